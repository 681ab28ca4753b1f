// The code panels (bar codes and 2D codes): what each control changes on the element and
// its frame, what it refuses, the kit's option lists, and that one press is one undo entry
// that gives back the style and the frame.
#include "PanelFixture.h"

#include "ui/DesktopNumberPicker.h"

#include <QLineEdit>

using namespace PanelTest;

namespace {
constexpr qint64 kSetId = 1765800002301;
} // namespace

// Each test builds one element, wraps it in a panel with panelFor, drives a setter or a real
// click, then compares the style, the frame and _stack.size(). Style fields written straight
// through styleAs only prepare a case: they bypass the undo stack, so the counts cover just what
// the panel did. Visibility is asked with isVisibleTo(panel), which answers for the panel's own
// layout even when the panel itself is not on screen.
class TestCodePanels : public QObject, PanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    // Qt Test calls init and cleanup around each test function and, for a test with data, around
    // each row. The exact counts of 0, 1 or 2 entries depend on every row starting with an empty
    // stack.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- barcode panel ----

    void newCodeShowsItsDefaults()
    {
        ElDataPtr el = ElDataFactory::barcode(20, 20);
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        QCOMPARE(panel->typeName()->text(), QStringLiteral("Code_128"));
        QCOMPARE(panel->positionRow()->index(), 0);
        QVERIFY(panel->paddingBox()->isVisibleTo(panel));
        QVERIFY(!panel->topPaddingBox()->isVisibleTo(panel));
        QCOMPARE(panel->modeSelector()->index(), 0);
        // A new code starts in simple mode, so the mode selector stands at 0 and the professional
        // rows stay hidden.
        QVERIFY(!panel->professionalBox()->isVisibleTo(panel));
        QVERIFY(panel->section(BarcodeAttributeMenu::Section::text)->isVisibleTo(panel));
        QVERIFY(panel->alignmentBox()->isVisibleTo(panel));
    }

    // b = (font 20 + padding 2) × 1 = 22; the bars keep their place on the label.
    void textPositionMovesTheFrame_data()
    {
        // Positions are 0 none, 1 above, 2 below, 3 both and, for add-on codes, 4. The code starts
        // at (100, 100) with a size of 300 by 80, and the frame column is the expected result.
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("0: below to none") << 0 << 2 << 0 << QRectF(100, 100, 300, 58);
        // Gaining a band above at rotation 0 moves the top up: y = 100 - 22 = 78 and height = 80 +
        // 22 = 102.
        QTest::newRow("0: none to above") << 0 << 0 << 1 << QRectF(100, 78, 300, 102);
        // The band above goes and one below comes, so the height stays 80 while the top drops to
        // 100 + 22 = 122.
        QTest::newRow("0: above to below") << 0 << 1 << 2 << QRectF(100, 122, 300, 80);
        // Turned by 90, the band below lies on the left: x = 100 - 22 = 78 and width = 300 + 22 =
        // 322. The band above lies on the right, so the next row keeps x at 100.
        QTest::newRow("90: none to below") << 90 << 0 << 2 << QRectF(78, 100, 322, 80);
        QTest::newRow("90: none to above") << 90 << 0 << 1 << QRectF(100, 100, 322, 80);
        // Going from both to below drops the band above, which at 180 lies at the bottom: the
        // height falls to 80 - 22 = 58 and y stays.
        QTest::newRow("180: 3 to 2") << 180 << 3 << 2 << QRectF(100, 100, 300, 58);
        // Going from both to above drops the band below, which at 270 lies on the right: the width
        // falls to 300 - 22 = 278 and x stays.
        QTest::newRow("270: 3 to 1") << 270 << 3 << 1 << QRectF(100, 100, 278, 80);
        QTest::newRow("0: 3 to 4 keeps the frame") << 0 << 3 << 4 << QRectF(100, 100, 300, 80);
    }
    void textPositionMovesTheFrame()
    {
        QFETCH(int, rotation);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QRectF, frame);
        // Type 24 offers positions 0 to 3 only, so the row that goes from 3 to 4 needs type 31, an
        // add-on code that has the fifth layout.
        ElDataPtr el = code(from >= 3 && to >= 3 ? 31 : 24, "978030640615", from, rotation);
        if (to == 4)
            el->styleAs<ElBarcodeStyle>()->codeType = 31;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        // The style text and the frame are copied before the setter runs, because checkUndoRedo
        // needs the old state after the element has changed.
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setTextPosition(to);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->textPosition, to);
        // The length along the bars is the code's own; the side across and the place are the table's.
        const QRectF now = box(*el);
        // For a turned code the side across the bars is the width, so only x and width are
        // compared. The y and height in the 90 and 270 rows of the table are not checked.
        if (el->styleAs<ElBarcodeStyle>()->isVertical()) {
            QCOMPARE(now.x(), frame.x());
            QCOMPARE(now.width(), frame.width());
        } else {
            QCOMPARE(now.y(), frame.y());
            QCOMPARE(now.height(), frame.height());
        }
        QCOMPARE(_stack.size(), 1);
        checkUndoRedo(el, before, start);
    }

    void samePositionRecordsNothing()
    {
        // The element already has position 2, simple mode and font size 20, so each of the three
        // calls repeats the current value. A setter that recorded without comparing first would
        // leave an entry here.
        ElDataPtr el = code(10, "ABC", 2);
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        panel->setTextPosition(2);
        panel->setMode(0);
        panel->setFontSize(20);
        QCOMPARE(_stack.size(), 0);
    }

    void typeChangeFallsBackToTextBelow_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("after");
        // A text position survives a type change only if the new type offers it; otherwise it
        // becomes 2, text below. Code 128 has positions 0 to 2, so 3 falls back to 2.
        QTest::newRow("ISBN above and below to Code 128") << 24 << 3 << 10 << "978030640615" << 2;
        QTest::newRow("EAN-13+5 layout 4 to EAN-13") << 32 << 4 << 16 << "590123412345" << 2;
        // The target is an add-on type too, so layout 4 is still offered and stays. In the row
        // above, EAN-13 has no layout 4 and the position falls back to 2.
        QTest::newRow("EAN-13+5 layout 4 to UPC-A+2") << 32 << 4 << 27 << "0360002914534" << 4;
        QTest::newRow("Code 128 above to EAN-13") << 10 << 1 << 16 << "590123412345" << 1;
    }
    void typeChangeFallsBackToTextBelow()
    {
        QFETCH(int, from);
        QFETCH(int, position);
        QFETCH(int, to);
        QFETCH(QString, content);
        QFETCH(int, after);
        ElDataPtr el = code(from, content, position);
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        // The one call may change both the type and the text position, yet it must leave a single
        // entry, so that one undo restores both together with the frame.
        panel->setCodeType(to);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->codeType, to);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->textPosition, after);
        QCOMPARE(_stack.size(), 1);
        // Undo derives the frame from the text positions: it comes back exactly.
        checkUndoRedo(el, before, start);
    }

    void itfBarWidthCarriesTheAutomaticBorder_data()
    {
        QTest::addColumn<int>("itfType");
        QTest::addColumn<double>("border");
        QTest::addColumn<double>("growth");
        // With the automatic border (itfType 0) the border takes the bar width, going from 1 to 3.
        // It lies on both sides across the bars, so the height grows by 2 × (3 - 1) = 4.
        QTest::newRow("automatic border follows the bar") << 0 << 3.0 << 4.0;
        QTest::newRow("custom border stays") << 1 << 1.0 << 0.0;
    }
    void itfBarWidthCarriesTheAutomaticBorder()
    {
        QFETCH(int, itfType);
        QFETCH(double, border);
        QFETCH(double, growth);
        ElDataPtr el = code(20, "1234567890123");
        auto *s = el->styleAs<ElBarcodeStyle>();
        // Professional mode has to be set before the panel is built, since the border rows checked
        // below belong to it.
        s->operateType = 1;
        s->itfType = itfType;
        s->borderWidth = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        QVERIFY(panel->borderTypeBox()->isVisibleTo(panel));
        // The border width can be edited only when the border is custom; an automatic one follows
        // the bar width and hides the row.
        QCOMPARE(panel->borderWidthBox()->isVisibleTo(panel), itfType == 1);
        const QString before = s->toStyle();
        const QRectF start = box(*el);
        panel->setBarWidth(3);
        QCOMPARE(s->lineWidth, 3.0);
        QCOMPARE(s->borderWidth, border);
        QCOMPARE(el->frame.height, start.height() + growth);
        checkUndoRedo(el, before, start);
    }

    // Typed as a user types it: 1.5 in the whole-number bar width keeps 1, never 15, and
    // the panel records that one change.
    void typedDecimalBarWidthKeepsTheWholeNumber()
    {
        ElDataPtr el = code(10, "ABC");
        auto *s = el->styleAs<ElBarcodeStyle>();
        s->operateType = 1;
        s->lineWidth = 3;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        QLineEdit *field = panel->barWidthField()->controller();
        field->setFocus();
        // Selecting the old text first makes the typed characters replace it instead of joining
        // the 3 that is there.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("1.5"));
        // The value is already applied while typing, before the field loses the focus. Losing the
        // focus afterwards must neither change it nor add a second entry.
        QCOMPARE(s->lineWidth, 1.0);
        panel->barWidthField()->clearFocus();
        QCOMPARE(s->lineWidth, 1.0);
        QCOMPARE(_stack.size(), 1);
    }

    void leavingProfessionalModeResetsTheOptions()
    {
        ElDataPtr el = code(10, "ABC");
        auto *s = el->styleAs<ElBarcodeStyle>();
        // The fields get values that differ from those expected after the reset, so that each
        // comparison shows whether the field was reset. drawSpacers is the exception: it must keep
        // its 1.
        s->operateType = 1;
        s->lineWidth = 2.5;
        s->borderWidth = 4;
        s->itfType = 1;
        s->characterNum = 2;
        s->drawSpacers = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        // Clicking the real button instead of calling setMode also covers the link from the
        // selector to the panel.
        panel->modeSelector()->buttons()->button(0)->click();
        QCOMPARE(s->operateType, 0);
        QCOMPARE(s->borderWidth, 1.0);
        QCOMPARE(s->itfType, 0);
        QCOMPARE(s->characterNum, 0);
        QCOMPARE(s->drawSpacers, 1);
        // Simple mode takes whole bar widths, so 2.5 becomes 3. All the resets and this rounding
        // share one undo entry.
        QCOMPARE(s->lineWidth, 3.0);
        QCOMPARE(_stack.size(), 1);
    }

    void rowsFollowTheType_data()
    {
        // The last column counts the buttons of the position row: 3 means positions 0 to 2, 4 adds
        // text above and below, and 5 adds the add-on layout. The spacers column holds a
        // translation key, not the caption as shown.
        QTest::addColumn<int>("codeType");
        QTest::addColumn<bool>("codeTables");
        QTest::addColumn<bool>("borderType");
        QTest::addColumn<QString>("spacers"); // the caption, empty when hidden
        QTest::addColumn<bool>("alignment");
        QTest::addColumn<int>("positions");
        QTest::newRow("Code 128") << 10 << true << false << QString() << true << 3;
        QTest::newRow("GS1-128") << 19 << true << false << QString() << true << 3;
        QTest::newRow("Code 39") << 12 << false << false << "drawStartCharacter" << true << 3;
        QTest::newRow("EAN-13") << 16 << false << false << "drawStaticZone" << false << 3;
        QTest::newRow("EAN-8") << 17 << false << false << "drawStaticZone" << false << 3;
        QTest::newRow("ISBN") << 24 << false << false << "drawStaticZone" << false << 4;
        QTest::newRow("ITF-16") << 21 << false << true << QString() << true << 3;
        QTest::newRow("UPC-E+5") << 30 << false << false << QString() << false << 5;
        QTest::newRow("Telepen") << 25 << false << false << QString() << true << 3;
    }
    void rowsFollowTheType()
    {
        QFETCH(int, codeType);
        QFETCH(bool, codeTables);
        QFETCH(bool, borderType);
        QFETCH(QString, spacers);
        QFETCH(bool, alignment);
        QFETCH(int, positions);
        // The same content serves every type, because the test looks only at which rows the type
        // brings, not at the drawn code.
        ElDataPtr el = code(codeType, "12345");
        // Without professional mode these rows would be hidden for every type and the table could
        // not tell the types apart.
        el->styleAs<ElBarcodeStyle>()->operateType = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        QCOMPARE(panel->characterSetBox()->isVisibleTo(panel), codeTables);
        QCOMPARE(panel->borderTypeBox()->isVisibleTo(panel), borderType);
        QCOMPARE(panel->spacersBox()->isVisibleTo(panel), !spacers.isEmpty());
        if (!spacers.isEmpty())
            QCOMPARE(panel->spacersLabel()->text(), I18n::tr(spacers));
        QCOMPARE(panel->alignmentBox()->isVisibleTo(panel), alignment);
        QCOMPARE(panel->positionRow()->buttons()->count(), positions);
        // In simple mode none of the professional rows show.
        panel->setMode(0);
        QVERIFY(!panel->professionalBox()->isVisibleTo(panel));
    }

    void fontSizeGrowsTheSideAcross_data()
    {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("growth");
        // The font goes from 20 to 40, so one line of text adds 40 - 20 = 20; the padding does not
        // change. Layout 4 of an add-on code has two lines and adds 2 × 20 = 40.
        QTest::newRow("text below") << 10 << 2 << 0 << 20.0;
        QTest::newRow("turned, text below") << 10 << 2 << 90 << 20.0;
        QTest::newRow("add-on, two lines") << 31 << 4 << 0 << 40.0;
    }
    void fontSizeGrowsTheSideAcross()
    {
        QFETCH(int, codeType);
        QFETCH(int, position);
        QFETCH(int, rotation);
        QFETCH(double, growth);
        ElDataPtr el = code(codeType, codeType == 31 ? "40063813339312" : "ABC", position, rotation);
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        const QRectF start = box(*el);
        const QString before = el->style->toStyle();
        panel->setFontSize(40);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->fontSize, 40.0);
        // Turned by 90, the text lies beside the bars, so the growth goes into the width instead
        // of the height.
        if (rotation == 90)
            QCOMPARE(el->frame.width, start.width() + growth);
        else
            QCOMPARE(el->frame.height, start.height() + growth);
        checkUndoRedo(el, before, start);
    }

    // ---- 2D code panel ----

    void scanQRIsRefused()
    {
        ElDataPtr el = qrCode(QStringLiteral("plums"));
        auto *panel = panelFor<QrAttributeMenu>(el);
        // The refusal has to come before the style is touched: the kind stays 0, nothing reaches
        // the stack, and the toast is the only effect.
        panel->kindDropDown()->choose(4);
        QCOMPARE(el->styleAs<ElQRCodeStyle>()->qrType, 0);
        QCOMPARE(_stack.size(), 0);
        QVERIFY(toasts(_window.get()).contains(I18n::tr(QStringLiteral("ScanQRToast"))));
    }

    // A PDF417 resized from the location panel fits its rows to the new height; undo gives
    // back the rows with the frame and the module width, redo the new ones.
    void pdf417ResizeUndoGivesBackTheRows()
    {
        ElDataPtr el = qrCode(QStringLiteral("pears and plums"), 1);
        auto *s = el->styleAs<ElQRCodeStyle>();
        auto *panel = panelFor<LocationMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF frame = box(*el);
        const double rows = s->moduleHeight;
        // The setter takes millimetres while the frame is in canvas units, so the height goes
        // through toMm before it is doubled.
        panel->setHeightMm(LocationMenu::toMm(el->frame.height) * 2);
        QCOMPARE(_stack.size(), 1);
        // Only growth is asked for, not an exact double, since the new value comes from fitting
        // the rows to the height.
        QVERIFY(s->moduleHeight > rows);
        checkUndoRedo(el, before, frame);
    }

    void pdf417TakesThreeTimesTheModuleWidth()
    {
        ElDataPtr el = qrCode(QStringLiteral("pears"), 1);
        auto *s = el->styleAs<ElQRCodeStyle>();
        s->lineWidth = 5;
        s->moduleHeight = 9;
        auto *panel = panelFor<QrAttributeMenu>(el);
        // The element is a PDF417 already. Choosing the same kind again still applies the rule, 3
        // × 5 = 15 in place of 9, and records it, unlike the barcode setters that ignore a
        // repeated value.
        panel->kindDropDown()->choose(1);
        QCOMPARE(s->moduleHeight, 15.0);
        QCOMPARE(_stack.size(), 1);
    }

    void optionsAreTriedOnTheContent_data()
    {
        QTest::addColumn<int>("qrType");
        QTest::addColumn<int>("option"); // 0 version, 1 error level, 2 columns, 3 security level
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("fits");
        const QString longText(300, QLatin1Char('x'));
        // The content is 300 letters. A version 1 code holds 17 bytes at most, even at the lowest
        // error level, while version 20 holds 382 at the highest.
        QTest::newRow("QR version 1 is too small") << 0 << 0 << 1 << false;
        QTest::newRow("QR version 20 holds it") << 0 << 0 << 20 << true;
        QTest::newRow("QR high error level still fits") << 0 << 1 << 4 << true;
        // Letters pack about two to a codeword, so 300 of them need some 150 codewords. One column
        // would need as many rows, above the limit of 90, while ten columns need fewer than 20.
        QTest::newRow("PDF417 one column needs too many rows") << 1 << 2 << 1 << false;
        QTest::newRow("PDF417 ten columns hold it") << 1 << 2 << 10 << true;
        // Level 8 adds 512 error correction codewords to about 150 of data, which stays below the
        // 928 a symbol can hold.
        QTest::newRow("PDF417 level 8 with automatic columns") << 1 << 3 << 8 << true;
    }
    void optionsAreTriedOnTheContent()
    {
        QFETCH(int, qrType);
        QFETCH(int, option);
        QFETCH(int, value);
        QFETCH(bool, fits);
        ElDataPtr el = qrCode(QString(300, QLatin1Char('x')), qrType);
        auto *s = el->styleAs<ElQRCodeStyle>();
        s->operateType = 1;
        auto *panel = panelFor<QrAttributeMenu>(el);
        // Pointers to members let one test body read whichever field the row changes. Their order
        // must match the option column and the cases of the switch below.
        int ElQRCodeStyle::*const fields[] = {&ElQRCodeStyle::qrTypeNumber, &ElQRCodeStyle::qrErrorCorrectLevel,
                                              &ElQRCodeStyle::pdfCols, &ElQRCodeStyle::securityLevel};
        const int old = s->*fields[option];
        switch (option) {
        case 0: panel->setVersion(value); break;
        case 1: panel->setErrorLevel(value); break;
        case 2: panel->setColumns(value); break;
        default: panel->setSecurityLevel(value); break;
        }
        // A refused option must leave the old value, no undo entry and a toast; an accepted one
        // gives the new value, one entry and no toast.
        QCOMPARE(s->*fields[option], fits ? value : old);
        QCOMPARE(_stack.size(), fits ? 1 : 0);
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastQRLengthError"))), !fits);
    }

    void moduleSizes()
    {
        ElDataPtr el = qrCode(QStringLiteral("figs"), 1);
        auto *s = el->styleAs<ElQRCodeStyle>();
        s->operateType = 1;
        s->lineWidth = 4;
        s->moduleHeight = 8;
        auto *panel = panelFor<QrAttributeMenu>(el);
        QVERIFY(panel->moduleHeightBox()->isVisibleTo(panel));
        QVERIFY(panel->pdfOptionsBox()->isVisibleTo(panel));
        // Neither value is taken: a width of 0, and a height of 3, which is less than the module
        // width of 4.
        panel->setModuleWidth(0);
        panel->setModuleHeight(3);
        QCOMPARE(_stack.size(), 0);
        panel->setModuleWidth(12);
        QCOMPARE(s->lineWidth, 12.0);
        // The height may not stay below the width, so the new width of 12 lifts it from 8 to 12.
        // Both changes belong to one entry, which is why two width changes make two entries at the
        // end.
        QCOMPARE(s->moduleHeight, 12.0);
        QVERIFY(!panel->widthWarning()->isVisibleTo(panel));
        panel->setModuleWidth(1);
        // A width of 1 draws a warning but is still accepted and recorded.
        QVERIFY(panel->widthWarning()->isVisibleTo(panel));
        QCOMPARE(_stack.size(), 2);
    }

    void modesShowAndReset()
    {
        ElDataPtr el = qrCode(QStringLiteral("kiwis"), 2);
        auto *s = el->styleAs<ElQRCodeStyle>();
        s->lineWidth = 2.5;
        auto *panel = panelFor<QrAttributeMenu>(el);
        QVERIFY(!panel->professionalBox()->isVisibleTo(panel));
        panel->setMode(1);
        // Switching to professional mode rounds the module width to a whole number as well, here
        // from 2.5 to 3.
        QCOMPARE(s->lineWidth, 3.0);
        // Data Matrix in professional mode: the module width alone.
        QVERIFY(panel->professionalBox()->isVisibleTo(panel));
        QVERIFY(!panel->qrOptionsBox()->isVisibleTo(panel));
        QVERIFY(!panel->pdfOptionsBox()->isVisibleTo(panel));
        QVERIFY(!panel->moduleHeightBox()->isVisibleTo(panel));
        s->qrTypeNumber = 7;
        s->pdfCols = 5;
        s->securityLevel = 6;
        // The fraction is put back so that the return to simple mode has something to round.
        s->lineWidth = 2.5;
        panel->setMode(0);
        QCOMPARE(s->qrTypeNumber, 0);
        QCOMPARE(s->pdfCols, 0);
        QCOMPARE(s->securityLevel, 2);
        // The height is three times the width as it was before rounding, 3 × 2.5 = 7.5. Rounding
        // the width first would give 9, so the order of the two steps matters.
        QCOMPARE(s->moduleHeight, 7.5);
        QCOMPARE(s->lineWidth, 3.0);
    }

    void templateQRShowsItsTemplate()
    {
        ElDataPtr el = qrCode(QStringLiteral("t"), ElQRCodeStyle::kTemplateQR);
        auto *s = el->styleAs<ElQRCodeStyle>();
        s->operateType = 1;
        s->relevanceName = QStringLiteral("Shelf labels");
        auto *panel = panelFor<QrAttributeMenu>(el);
        QCOMPARE(panel->kindName()->text(), QStringLiteral("Scan(QR)"));
        QVERIFY(panel->templateBox()->isVisibleTo(panel));
        QCOMPARE(panel->templateName()->text(),
                 QStringLiteral("(") + I18n::tr(QStringLiteral("textCurrent")) + QStringLiteral(")Shelf labels"));
        // Tapping the template row only shows the notice that the feature is unavailable; it must
        // not change the element or record anything.
        panel->tapTemplateRow();
        QVERIFY(toasts(_window.get()).contains(I18n::tr(QStringLiteral("warnUnavailableFeature"))));
        QCOMPARE(_stack.size(), 0);
    }

    // The code panels' option lists are the kit's drop-down over the kit's entries: a row
    // picked in the open list sets the option, and the face shows it.
    void optionListsAreTheKits()
    {
        ElDataPtr el = code(10, "12345");
        el->styleAs<ElBarcodeStyle>()->operateType = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        auto *drop = panel->characterSetBox()->findChild<DropDownButton *>();
        QVERIFY(drop);
        QCOMPARE(drop->items().size(), 4);
        drop->open();
        QVERIFY(drop->isOpen());
        // The rows match the items from 0 on, so row 3 is the last of the four code tables, and
        // picking it stores 3 in characterNum.
        QWidget *row = drop->list()->rows().at(3);
        const QLabel *text = row->findChild<QLabel *>();
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("128C"));
        // The view is made without a parent, so the unique_ptr has to free it. It is the reference
        // for the font size that a row in the open list must have.
        std::unique_ptr<QWidget> entry(valuePairEntryView(QStringLiteral("128C")));
        QCOMPARE(text->font().pixelSize(), entry->findChild<QLabel *>()->font().pixelSize());
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->characterNum, 3);
        QCOMPARE(_stack.size(), 1);
        auto *face = panel->characterSetBox()->findChild<PanelParts::OptionDropDown *>();
        QVERIFY(face);
        QCOMPARE(face->shownText(), QStringLiteral("128C"));
        QCOMPARE(drop->currentIndex(), 3);

        ElDataPtr pdf = qrCode(QStringLiteral("PDF417 content"), 1);
        auto *qrPanel = panelFor<QrAttributeMenu>(pdf);
        // This code is in simple mode, but findChildren does not look at visibility and returns
        // the hidden lists as well. The last one is the security level.
        QList<PanelParts::OptionDropDown *> lists = qrPanel->pdfOptionsBox()->findChildren<PanelParts::OptionDropDown *>();
        QCOMPARE(lists.size(), 2); // columns, security level
        lists.last()->button()->open();
        // Levels start at 0, so row 5 is level 5.
        QTest::mouseClick(lists.last()->button()->list()->rows().at(5), Qt::LeftButton);
        QCOMPARE(pdf->styleAs<ElQRCodeStyle>()->securityLevel, 5);
        QCOMPARE(lists.last()->shownText(), QStringLiteral("Level 5"));
    }
};

// The macro supplies main() with an application object. The class is declared in a .cpp file, so
// its moc output has to be included after it.
QTEST_MAIN(TestCodePanels)
#include "tst_codepanels.moc"
