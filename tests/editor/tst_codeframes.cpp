// The frames of the codes of an open page: a 1D code that quotes another element follows
// that element's content as soon as a part is added to it in the content panel; a 2D code
// switched to PDF417, and a 1D code switched to a longer symbology, stay on the label; undo
// gives every old frame back.
#include "TestPaths.h"
#include "PageInput.h"

#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "elements/ExtendedTextField.h"
#include "elements/TemplateWriteBack.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/EditMenuPage.h"
#include "panels/BarcodeAttributeMenu.h"
#include "panels/Glyphs.h"
#include "panels/QrAttributeMenu.h"
#include "panels/TextContentMenu.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "ui/DropDownButton.h"
#include "ui/EditorShortcuts.h"

#include <ZXing/ReadBarcode.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000500;
constexpr qint64 kText = kSetId + 1;
constexpr qint64 kTextCode = kSetId + 2;
constexpr qint64 kQr = kSetId + 3;
constexpr qint64 kQrCode = kSetId + 4;

// A Code 128 whose one part quotes the element quoted.
ElDataPtr quotingCode(qint64 id, qint64 quoted, double y)
{
    ElDataPtr code = ElDataFactory::barcode(40, y);
    code->id = id;
    CustomData quote = CustomData::create();
    quote.from = CustomData::kQuote;
    quote.content = QString::number(quoted);
    code->content.current->list = std::vector<CustomData>{quote};
    return code;
}

QString zxingRead(const QImage &image, ZXing::BarcodeFormat format = ZXing::BarcodeFormat::PDF417)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format).setTryHarder(true));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// A label 30 mm high with one Code 128 of content at 5 mm, 5 mm, 2 dots a bar, that ends
// spareMm before the label's right edge (whole millimetres).
TemplateSet linearCodeSet(int spareMm, int operateType, const QString &content)
{
    const double mm = ScreenUtils::mm1OrDefault();
    ElDataPtr code = ElDataFactory::barcode(5 * mm, 5 * mm);
    code->id = kQrCode;
    code->content.current->list = std::vector<CustomData>{CustomData::typed(content)};
    code->content.current->content = content;
    auto *style = code->styleAs<ElBarcodeStyle>();
    style->operateType = operateType;
    style->lineWidth = 2;
    code->frame.height = 12 * mm;
    ElWidget::setElBarCodeWidgetSize(*code);
    const int widthMm = int(std::ceil((code->frame.x + code->frame.width) / mm)) + spareMm;
    const int w = widthMm * 8, h = 30 * 8;
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Linear"), w, h, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, w, h, kSetId, kSetId));
    (void)TemplateUtils::saveElWidgets2TemplateSet(set, {code}, QPointF());
    return set;
}

// A label of the size given in mm with one 10 mm wide QR code of content at 5 mm, 5 mm.
TemplateSet squareCodeSet(int widthMm, int heightMm, int operateType,
                          const QString &content = QStringLiteral("1234567"))
{
    const int w = widthMm * 8, h = heightMm * 8;
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Square"), w, h, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, w, h, kSetId, kSetId));
    const double mm = ScreenUtils::mm1OrDefault();
    ElDataPtr qr = ElDataFactory::qr(5 * mm, 5 * mm);
    qr->id = kQr;
    qr->content.current->list = std::vector<CustomData>{CustomData::typed(content)};
    qr->content.current->content = content;
    auto *style = qr->styleAs<ElQRCodeStyle>();
    style->operateType = operateType;
    ElCodeSizing::fitQrToSize(*qr, *style, 10 * mm, 10 * mm);
    ElQRCode::setElQRWidgetSize(*qr, true);
    (void)TemplateUtils::saveElWidgets2TemplateSet(set, {qr}, QPointF());
    return set;
}

// An 80 x 60 mm label: a text and a QR code, each quoted by a Code 128 of its own. Every
// element has an id of its own (the factories take the current millisecond).
TemplateSet quotedSet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Quoted"), 640, 480, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, 640, 480, kSetId, kSetId));
    ElDataPtr text = ElDataFactory::text(40, 20, nullptr, QStringLiteral("Apples"));
    text->id = kText;
    ElDataPtr qr = ElDataFactory::qr(360, 20);
    qr->id = kQr;
    qr->content.current->list->front().content = QStringLiteral("Pears");
    const std::vector<ElDataPtr> elements{text, quotingCode(kTextCode, kText, 120), qr,
                                          quotingCode(kQrCode, kQr, 260)};
    (void)TemplateUtils::saveElWidgets2TemplateSet(set, elements, QPointF());
    return set;
}

QRectF frameOf(const ElData &el) { return {el.frame.x, el.frame.y, el.frame.width, el.frame.height}; }

// What a 2D code looks like: its kind, its modules and its frame.
struct CodeShot {
    int kind;
    double lineWidth, moduleHeight;
    QRectF frame;

    bool operator==(const CodeShot &o) const
    {
        return kind == o.kind && lineWidth == o.lineWidth && moduleHeight == o.moduleHeight
            && frame == o.frame;
    }
    QString text() const
    {
        const double mm = ScreenUtils::mm1OrDefault();
        return QStringLiteral("kind %1, modules %2 x %3 dots, %4 x %5 mm")
            .arg(kind)
            .arg(lineWidth)
            .arg(moduleHeight)
            .arg(frame.width() / mm)
            .arg(frame.height() / mm);
    }
};

} // namespace

class TestCodeFrames : public QObject, PageInput {
    Q_OBJECT

    void open(const TemplateSet &set, qint64 last)
    {
        showPage(set);
        QTRY_VERIFY(element(last));
    }
    void press(Qt::Key key)
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : _page, key, Qt::ControlModifier);
        settle();
    }
    void undo() { press(Qt::Key_Z); }
    void redo() { press(Qt::Key_Y); }
    bool select(const ElDataPtr &el)
    {
        // A single click, however soon after the one before: a second one would open the text.
        el->lastClickTime = 0;
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(el));
        settle();
        return QTest::qWaitFor([&] { return _page->selectedElements().size() == 1; });
    }
    // What zxing-cpp reads of a 2D code (or a Code 128) as the canvas draws it, without the
    // selection's outline and handles over it.
    QString readCode(const ElDataPtr &el)
    {
        QTest::keyClick(_page, Qt::Key_Escape);
        settle();
        if (!QTest::qWaitFor([&] { return _page->selectedElements().isEmpty(); }))
            return QStringLiteral("(still selected)");
        const QRectF at = frameOf(*el);
        const QRect shown = QRectF(canvas()->canvasToWidget(at.topLeft()), canvas()->canvasToWidget(at.bottomRight()))
                                .toAlignedRect()
                                .adjusted(-20, -20, 20, 20);
        const ZXing::BarcodeFormat formats[] = {ZXing::BarcodeFormat::QRCode, ZXing::BarcodeFormat::PDF417,
                                                ZXing::BarcodeFormat::DataMatrix, ZXing::BarcodeFormat::Aztec};
        const auto *qr = el->styleAs<ElQRCodeStyle>();
        return zxingRead(canvas()->grab(shown).toImage(), qr ? formats[qr->qrType] : ZXing::BarcodeFormat::Code128);
    }
    QRectF labelRect() const
    {
        return QRectF(canvas()->origin(), QSizeF(canvas()->labelSize().width, canvas()->labelSize().height));
    }

    // The frame the page's full composition gives the code for what it shows now.
    double composedWidth(const ElDataPtr &code)
    {
        const double now = code->frame.width;
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
        const double composed = code->frame.width;
        code->frame.width = now;
        return composed;
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    void init() { editorShortcutsEnabled = true; }

    void cleanup() { _window.reset(); }

    void aPartAddedToTheQuotedElementLengthensTheCode_data()
    {
        QTest::addColumn<qint64>("quoted");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        QTest::newRow("serial part added to a text") << kText << kTextCode << "serial" << "Apples0000";
        QTest::newRow("typed part added to a text") << kText << kTextCode << "text" << "Apples0000";
        QTest::newRow("serial part added to a QR code") << kQr << kQrCode << "serial" << "Pears0000";
        QTest::newRow("typed part added to a QR code") << kQr << kQrCode << "text" << "Pears0000";
    }
    void aPartAddedToTheQuotedElementLengthensTheCode()
    {
        QFETCH(qint64, quoted);
        QFETCH(qint64, code);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        open(quotedSet(), kQrCode);
        const ElDataPtr quoting = element(code);
        const QString shownBefore = quoting->content.currentText();
        const double before = quoting->frame.width;
        QCOMPARE(before, composedWidth(quoting));

        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(element(quoted)));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *content = qobject_cast<TextContentMenu *>(_page->menuPage()->panel(QStringLiteral("TextContentMenu")));
        QVERIFY(content);
        GlyphButton *add = button == QLatin1String("serial") ? content->addSerialButton() : content->addTextButton();
        QTest::mouseClick(add, Qt::LeftButton);
        settle();

        QCOMPARE(quoting->content.currentText(), shown);
        const double after = quoting->frame.width;
        QVERIFY2(after > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QCOMPARE(after, composedWidth(quoting));

        // Undo gives back the quoted content and with it the code's old frame.
        undo();
        QCOMPARE(quoting->content.currentText(), shownBefore);
        QCOMPARE(quoting->frame.width, before);
    }

    // A code lengthened in place is drawn at the size its symbol needs, so that it reads.
    void aCodeLengthenedInPlaceReads_data()
    {
        QTest::addColumn<bool>("linear");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Code 128") << true << "4567890123";
        QTest::newRow("QR code") << false << "345678901234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    }
    void aCodeLengthenedInPlaceReads()
    {
        QFETCH(bool, linear);
        QFETCH(QString, typed);
        const QString start = QStringLiteral("12");
        if (linear)
            open(linearCodeSet(60, 0, start), kQrCode);
        else
            open(squareCodeSet(60, 40, 0, start), kQr);
        const ElDataPtr code = element(linear ? kQrCode : kQr);
        QVERIFY(code);
        QVERIFY(select(code));
        const QPoint centre = centreOf(code);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centre);
        settle();
        QVERIFY(canvas()->textEditor());
        ExtendedTextField *field = canvas()->textEditor()->field();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, typed);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        QVERIFY(!canvas()->textEditor());
        QCOMPARE(code->content.currentText(), start + typed);
        QCOMPARE(readCode(code), start + typed);
    }

    // A square code switched to PDF417 keeps its module width and gets rows three modules
    // high, unless that symbol would pass the label's edge: then its modules get smaller,
    // so that it ends on the label and still reads.
    void aCodeSwitchedToPdf417StaysOnTheLabel_data()
    {
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("operateType");
        QTest::addColumn<bool>("moduleKept");
        QTest::newRow("50 x 30 label: smaller modules") << 50 << 0 << false;
        QTest::newRow("50 x 30 label, whole-dot modules") << 50 << 1 << false;
        QTest::newRow("120 x 30 label: the module width kept") << 120 << 0 << true;
    }
    void aCodeSwitchedToPdf417StaysOnTheLabel()
    {
        QFETCH(int, widthMm);
        QFETCH(int, operateType);
        QFETCH(bool, moduleKept);
        open(squareCodeSet(widthMm, 30, operateType), kQr);
        const ElDataPtr qr = element(kQr);
        auto *style = qr->styleAs<ElQRCodeStyle>();
        const QRectF before(qr->frame.x, qr->frame.y, qr->frame.width, qr->frame.height);
        const double moduleBefore = style->lineWidth;
        QVERIFY(labelRect().contains(before));

        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(qr));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *panel = qobject_cast<QrAttributeMenu *>(_page->menuPage()->panel(QStringLiteral("QrAttributeMenu")));
        QVERIFY(panel);
        const int entries = _page->actionStack()->size();
        panel->kindDropDown()->choose(1);
        settle();

        QCOMPARE(style->qrType, 1);
        QCOMPARE(_page->actionStack()->size(), entries + 1);
        const QRectF after(qr->frame.x, qr->frame.y, qr->frame.width, qr->frame.height);
        QCOMPARE(after.topLeft(), before.topLeft());
        QVERIFY2(labelRect().adjusted(0, 0, 0.001, 0.001).contains(after),
                 qPrintable(QStringLiteral("%1 + %2 past %3").arg(after.x()).arg(after.width()).arg(labelRect().right())));
        QCOMPARE(style->moduleHeight, 3 * style->lineWidth);
        if (moduleKept) {
            QCOMPARE(style->lineWidth, moduleBefore);
        } else {
            QVERIFY(style->lineWidth < moduleBefore);
            // It uses the room it has: one dot more of module width would not fit.
            if (operateType == 0)
                QVERIFY(qAbs(after.right() - labelRect().right()) < 0.01);
            else
                QVERIFY(after.right() + after.width() / style->lineWidth > labelRect().right());
        }
        if (operateType != 0)
            QCOMPARE(style->lineWidth, std::floor(style->lineWidth));
        const QRect shown = QRectF(canvas()->canvasToWidget(after.topLeft()), canvas()->canvasToWidget(after.bottomRight()))
                                .toAlignedRect()
                                .adjusted(-20, -20, 20, 20);
        // Read without the selection's outline and handles over it.
        QTest::keyClick(_page, Qt::Key_Escape);
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 0);
        const QImage picture = canvas()->grab(shown).toImage();
        QCOMPARE(zxingRead(picture), QStringLiteral("1234567"));

        undo();
        QCOMPARE(style->qrType, 0);
        QCOMPARE(style->lineWidth, moduleBefore);
        QCOMPARE(QRectF(qr->frame.x, qr->frame.y, qr->frame.width, qr->frame.height), before);
    }

    // A 2D code switched from kind to kind gets back, on its return to a kind it had, the
    // modules it had in that kind, where it kept shrinking before (a PDF417 made to fit the
    // label left its small modules to every kind after it). Each undo gives back the step
    // before, each redo the step after, and every symbol drawn on the way still reads.
    void aCodeSwitchedBackToAKindGetsItsModulesBack_data()
    {
        QTest::addColumn<int>("widthMm");
        QTest::addColumn<int>("heightMm");
        QTest::addColumn<int>("operateType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("kinds"); // the kinds chosen one after another
        const QString longData = QStringLiteral("Lot 4711-B, best before 2026-05-31, packed in Hall 3 by line 12; "
                                                "keep dry and below 25 C, net 750 g");
        QTest::newRow("QR, PDF417, Data Matrix, QR three times") << 50 << 30 << 0 << "1234567" << "1 2 0 1 2 0 1 2 0";
        QTest::newRow("the same in whole-dot modules") << 50 << 30 << 1 << "1234567" << "1 2 0 1 2 0 1 2 0";
        QTest::newRow("QR, Data Matrix, QR") << 50 << 30 << 0 << "1234567" << "2 0 2 0";
        QTest::newRow("QR, Aztec, QR") << 50 << 30 << 0 << "1234567" << "3 0 3 0";
        QTest::newRow("PDF417 with long data") << 60 << 40 << 0 << longData << "1 2 1 3 1 0";
        QTest::newRow("PDF417 with long data, whole dots") << 60 << 40 << 1 << longData << "1 2 1 3 1 0";
        QTest::newRow("room for every kind") << 150 << 60 << 0 << "1234567" << "1 2 3 0 1 0";
    }
    void aCodeSwitchedBackToAKindGetsItsModulesBack()
    {
        QFETCH(int, widthMm);
        QFETCH(int, heightMm);
        QFETCH(int, operateType);
        QFETCH(QString, content);
        QFETCH(QString, kinds);
        open(squareCodeSet(widthMm, heightMm, operateType, content), kQr);
        const ElDataPtr qr = element(kQr);
        auto *style = qr->styleAs<ElQRCodeStyle>();
        const auto shot = [&] { return CodeShot{style->qrType, style->lineWidth, style->moduleHeight, frameOf(*qr)}; };
        const QString storedBefore = style->toStyle();
        std::vector<CodeShot> steps{shot()};
        std::map<int, CodeShot> left; // the last look of each kind the code left
        QVERIFY(select(qr));
        for (const QString &word : kinds.split(QLatin1Char(' '))) {
            const int kind = word.toInt();
            auto *panel = qobject_cast<QrAttributeMenu *>(_page->menuPage()->panel(QStringLiteral("QrAttributeMenu")));
            QVERIFY(panel);
            left.insert_or_assign(style->qrType, shot());
            panel->kindDropDown()->choose(kind);
            settle();
            const CodeShot now = shot();
            QCOMPARE(now.kind, kind);
            QVERIFY2(labelRect().adjusted(0, 0, 0.001, 0.001).contains(now.frame), qPrintable(now.text()));
            if (left.contains(kind))
                QVERIFY2(now == left.at(kind),
                         qPrintable(now.text() + QStringLiteral(" came back as ") + left.at(kind).text()));
            QCOMPARE(readCode(qr), content);
            steps.push_back(now);
            QVERIFY(select(qr));
        }
        // Back at its first kind, the code is stored as it was.
        QCOMPARE(style->toStyle(), storedBefore);

        for (size_t i = steps.size() - 1; i-- > 0;) {
            undo();
            QVERIFY2(shot() == steps[i], qPrintable(shot().text() + QStringLiteral(" after undo, not ") + steps[i].text()));
        }
        for (size_t i = 1; i < steps.size(); ++i) {
            redo();
            QVERIFY2(shot() == steps[i], qPrintable(shot().text() + QStringLiteral(" after redo, not ") + steps[i].text()));
        }
        QCOMPARE(readCode(qr), content);
    }

    // A Code 128 switched to another 1D symbology keeps its bar width while the code ends on
    // the label; a longer one gets narrower bars (whole dots in professional mode, never
    // under one dot) until it ends there, and still reads. Undo gives back the exact frame.
    void aCodeSwitchedToALongerSymbologyStaysOnTheLabel_data()
    {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("spareMm");
        QTest::addColumn<int>("operateType");
        QTest::addColumn<QString>("format"); // what zxing-cpp reads it as; empty: it cannot
        QTest::newRow("ITF-14") << 20 << "1234567890123" << 1 << 0 << "ITF";
        QTest::newRow("ITF-14, whole dots") << 20 << "1234567890123" << 1 << 1 << "ITF";
        QTest::newRow("ITF-14, room enough: bars kept") << 20 << "1234567890123" << 40 << 0 << "ITF";
        QTest::newRow("ITF-16") << 21 << "123456789012345" << 1 << 0 << "ITF";
        QTest::newRow("ITF") << 18 << "12345678901234" << 1 << 0 << "ITF";
        QTest::newRow("EAN-13") << 16 << "690123456789" << 1 << 0 << "EAN13";
        QTest::newRow("EAN-8, whole dots") << 17 << "1234567" << 1 << 1 << "EAN8";
        QTest::newRow("UPC-A") << 14 << "01234567890" << 1 << 0 << "UPCA";
        QTest::newRow("UPC-E") << 15 << "0123456" << 1 << 0 << "UPCE";
        QTest::newRow("Code 39") << 12 << "1234567" << 1 << 0 << "Code39";
        QTest::newRow("Code 39, whole dots") << 12 << "1234567" << 1 << 1 << "Code39";
        QTest::newRow("Code 93") << 13 << "1234567" << 1 << 0 << "Code93";
        QTest::newRow("Codabar") << 11 << "1234567" << 1 << 0 << "Codabar";
        QTest::newRow("GS1-128") << 19 << "(01)12345678901231" << 1 << 0 << "Code128";
        QTest::newRow("ISBN") << 24 << "978012345678" << 1 << 0 << "EAN13";
        QTest::newRow("Telepen") << 25 << "1234567" << 1 << 0 << "";
        QTest::newRow("RM4SCC") << 26 << "1234567" << 1 << 0 << "";
    }
    void aCodeSwitchedToALongerSymbologyStaysOnTheLabel()
    {
        QFETCH(int, codeType);
        QFETCH(QString, content);
        QFETCH(int, spareMm);
        QFETCH(int, operateType);
        QFETCH(QString, format);
        open(linearCodeSet(spareMm, operateType, content), kQrCode);
        const ElDataPtr code = element(kQrCode);
        auto *style = code->styleAs<ElBarcodeStyle>();
        const QRectF before(code->frame.x, code->frame.y, code->frame.width, code->frame.height);
        const double barBefore = style->lineWidth;
        QVERIFY(labelRect().contains(before));

        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(code));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *panel = qobject_cast<BarcodeAttributeMenu *>(
            _page->menuPage()->panel(QStringLiteral("BarcodeAttributeMenu")));
        QVERIFY(panel);
        const QList<BarCodeType> &types = ElBarcodeStyle::barcodeTypes();
        const auto kind = std::find_if(types.begin(), types.end(), [&](const BarCodeType &t) { return t.codeType == codeType; });
        QVERIFY(kind != types.end());
        const int entries = _page->actionStack()->size();
        panel->typeDropDown()->choose(int(kind - types.begin()));
        settle();

        QCOMPARE(style->codeType, codeType);
        QCOMPARE(_page->actionStack()->size(), entries + 1);
        const QRectF after(code->frame.x, code->frame.y, code->frame.width, code->frame.height);
        QCOMPARE(after.topLeft(), before.topLeft());
        QVERIFY2(labelRect().adjusted(0, 0, 0.001, 0.001).contains(after),
                 qPrintable(QStringLiteral("%1 + %2 past %3, bars %4")
                                .arg(after.x())
                                .arg(after.width())
                                .arg(labelRect().right())
                                .arg(style->lineWidth)));
        QVERIFY(style->lineWidth >= 1);
        QVERIFY(style->lineWidth <= barBefore);
        if (operateType != 0)
            QCOMPARE(style->lineWidth, std::floor(style->lineWidth));
        if (spareMm >= 40)
            QCOMPARE(style->lineWidth, barBefore);
        if (style->lineWidth < barBefore) {
            // It uses the room it has: bars one dot wider would not fit.
            if (operateType == 0)
                QVERIFY2(qAbs(after.right() - labelRect().right()) < 0.5,
                         qPrintable(QStringLiteral("%1 against %2").arg(after.right()).arg(labelRect().right())));
            else
                QVERIFY(after.right() + after.width() / style->lineWidth > labelRect().right());
        }
        const QRect shown = QRectF(canvas()->canvasToWidget(after.topLeft()), canvas()->canvasToWidget(after.bottomRight()))
                                .toAlignedRect()
                                .adjusted(-20, -20, 20, 20);
        QTest::keyClick(_page, Qt::Key_Escape);
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 0);
        if (!format.isEmpty()) {
            // zxing-cpp reads an ITF-14 or ITF-16 only from inside its bearer box.
            const bool bearer = codeType == 20 || codeType == 21;
            const QImage picture = canvas()->grab(bearer ? shown.adjusted(26, 26, -26, -26) : shown).toImage();
            const QString read = zxingRead(picture, ZXing::BarcodeFormatFromString(format.toStdString()));
            if (read.isEmpty())
                picture.save(testShotPath(QStringLiteral("unread-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
            QVERIFY2(!read.isEmpty() && read.contains(QString(content).remove(QLatin1Char('(')).remove(QLatin1Char(')')).left(7)),
                     qPrintable(QStringLiteral("read \"%1\", bars %2").arg(read).arg(style->lineWidth)));
        }

        undo();
        QCOMPARE(style->codeType, 10);
        QCOMPARE(style->lineWidth, barBefore);
        QCOMPARE(QRectF(code->frame.x, code->frame.y, code->frame.width, code->frame.height), before);
    }
};

QTEST_MAIN(TestCodeFrames)
#include "tst_codeframes.moc"
