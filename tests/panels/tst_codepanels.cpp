// The code, line, shape and picture panels: what each control changes on the element and
// its frame, what it refuses, and that one press is one undo entry that gives back the
// style and the frame.
#include "panels/BarcodeAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/ImageAttributeMenu.h"
#include "panels/LineAttributeMenu.h"
#include "panels/LocationMenu.h"
#include "panels/PanelParts.h"
#include "panels/QrAttributeMenu.h"
#include "panels/ShapeAttributeMenu.h"
#include "panels/TextAttributeMenu.h"

#include "canvas/ActionStack.h"
#include "canvas/CanvasServices.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "elements/LineSegmentDragView.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/SingleItemSelector.h"
#include "ui/PanelIcons.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

constexpr qint64 kSetId = 1765800002301;

QStringList toasts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

QRectF box(const ElData &e) { return {e.frame.x, e.frame.y, e.frame.width, e.frame.height}; }

ElDataPtr code(int codeType, const QString &content, int textPosition = 2, int rotation = 0)
{
    ElDataPtr el = ElDataFactory::barcode(100, 100);
    el->content.setContent(Content::fromText(content));
    auto *s = el->styleAs<ElBarcodeStyle>();
    s->codeType = codeType;
    s->textPosition = textPosition;
    s->rotation = rotation;
    el->frame = ElFrame{100, 100, 300, 80, 0, 100, 100};
    // The length along the bars is the code's own, as undo derives it again.
    ElWidget::setElBarCodeWidgetSize(*el);
    return el;
}

ElDataPtr qrCode(const QString &content, int qrType = 0)
{
    ElDataPtr el = ElDataFactory::qr(40, 40);
    el->content.setContent(Content::fromText(content));
    el->styleAs<ElQRCodeStyle>()->qrType = qrType;
    ElQRCode::setElQRWidgetSize(*el, true);
    return el;
}

// A line between two points given in millimetres from the canvas origin (10, 10).
ElDataPtr line(QPointF p1, QPointF p2, double widthDots = 4)
{
    ElDataPtr el = ElDataFactory::line(0, 0);
    auto *s = el->styleAs<ElLineStyle>();
    const double mm = ScreenUtils::mm1OrDefault();
    s->lineWidth = widthDots;
    s->x1 = 10 + p1.x() * mm;
    s->y1 = 10 + p1.y() * mm;
    s->x2 = 10 + p2.x() * mm;
    s->y2 = 10 + p2.y() * mm;
    LineSegmentDragView::frameFromEnds(*el);
    return el;
}

} // namespace

class TestCodePanels : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    TemplateSet _set;
    ActionStack _stack;
    QTemporaryDir _dir;

    template <typename Panel>
    Panel *panelFor(const ElDataPtr &element)
    {
        auto *panel = new Panel(_window.get());
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{element});
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>(1, element);
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        holder->refresh = [] {};
        holder->canvasOrigin = QPointF(10, 10);
        panel->setHolder(holder);
        _window->show();
        return panel;
    }

    // Undo gives back the style and frame of before, redo those of after.
    void checkUndoRedo(const ElDataPtr &el, const QString &style, const QRectF &frame)
    {
        const QString after = el->style->toStyle();
        const QRectF afterFrame = box(*el);
        QVERIFY(_stack.undoAction());
        QCOMPARE(el->style->toStyle(), style);
        QCOMPARE(box(*el), frame);
        QVERIFY(_stack.doAction());
        QCOMPARE(el->style->toStyle(), after);
        QCOMPARE(box(*el), afterFrame);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::initialize();
        QCOMPARE(ScreenUtils::widgetRatio(), 1.0);
        _set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(400, 1200);
        setToastContext(_window.get());
        _stack.clear();
    }

    void cleanup() { _window.reset(); }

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
        QVERIFY(!panel->professionalBox()->isVisibleTo(panel));
        QVERIFY(panel->section(BarcodeAttributeMenu::Section::text)->isVisibleTo(panel));
        QVERIFY(panel->alignmentBox()->isVisibleTo(panel));
    }

    // b = (font 20 + padding 2) × 1 = 22; the bars keep their place on the label.
    void textPositionMovesTheFrame_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("0: below to none") << 0 << 2 << 0 << QRectF(100, 100, 300, 58);
        QTest::newRow("0: none to above") << 0 << 0 << 1 << QRectF(100, 78, 300, 102);
        QTest::newRow("0: above to below") << 0 << 1 << 2 << QRectF(100, 122, 300, 80);
        QTest::newRow("90: none to below") << 90 << 0 << 2 << QRectF(78, 100, 322, 80);
        QTest::newRow("90: none to above") << 90 << 0 << 1 << QRectF(100, 100, 322, 80);
        QTest::newRow("180: 3 to 2") << 180 << 3 << 2 << QRectF(100, 100, 300, 58);
        QTest::newRow("270: 3 to 1") << 270 << 3 << 1 << QRectF(100, 100, 278, 80);
        QTest::newRow("0: 3 to 4 keeps the frame") << 0 << 3 << 4 << QRectF(100, 100, 300, 80);
    }
    void textPositionMovesTheFrame()
    {
        QFETCH(int, rotation);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QRectF, frame);
        ElDataPtr el = code(from >= 3 && to >= 3 ? 31 : 24, "978030640615", from, rotation);
        if (to == 4)
            el->styleAs<ElBarcodeStyle>()->codeType = 31;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setTextPosition(to);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->textPosition, to);
        // The length along the bars is the code's own; the side across and the place are the table's.
        const QRectF now = box(*el);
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
        QTest::newRow("ISBN above and below to Code 128") << 24 << 3 << 10 << "978030640615" << 2;
        QTest::newRow("EAN-13+5 layout 4 to EAN-13") << 32 << 4 << 16 << "590123412345" << 2;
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
        s->operateType = 1;
        s->itfType = itfType;
        s->borderWidth = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        QVERIFY(panel->borderTypeBox()->isVisibleTo(panel));
        QCOMPARE(panel->borderWidthBox()->isVisibleTo(panel), itfType == 1);
        const QString before = s->toStyle();
        const QRectF start = box(*el);
        panel->setBarWidth(3);
        QCOMPARE(s->lineWidth, 3.0);
        QCOMPARE(s->borderWidth, border);
        QCOMPARE(el->frame.height, start.height() + growth);
        checkUndoRedo(el, before, start);
    }

    void leavingProfessionalModeResetsTheOptions()
    {
        ElDataPtr el = code(10, "ABC");
        auto *s = el->styleAs<ElBarcodeStyle>();
        s->operateType = 1;
        s->lineWidth = 2.5;
        s->borderWidth = 4;
        s->itfType = 1;
        s->characterNum = 2;
        s->drawSpacers = 1;
        auto *panel = panelFor<BarcodeAttributeMenu>(el);
        panel->modeSelector()->buttons()->button(0)->click();
        QCOMPARE(s->operateType, 0);
        QCOMPARE(s->borderWidth, 1.0);
        QCOMPARE(s->itfType, 0);
        QCOMPARE(s->characterNum, 0);
        QCOMPARE(s->drawSpacers, 1);
        QCOMPARE(s->lineWidth, 3.0);
        QCOMPARE(_stack.size(), 1);
    }

    void rowsFollowTheType_data()
    {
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
        ElDataPtr el = code(codeType, "12345");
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
        panel->setHeightMm(LocationMenu::toMm(el->frame.height) * 2);
        QCOMPARE(_stack.size(), 1);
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
        QTest::newRow("QR version 1 is too small") << 0 << 0 << 1 << false;
        QTest::newRow("QR version 20 holds it") << 0 << 0 << 20 << true;
        QTest::newRow("QR high error level still fits") << 0 << 1 << 4 << true;
        QTest::newRow("PDF417 one column needs too many rows") << 1 << 2 << 1 << false;
        QTest::newRow("PDF417 ten columns hold it") << 1 << 2 << 10 << true;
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
        int ElQRCodeStyle::*const fields[] = {&ElQRCodeStyle::qrTypeNumber, &ElQRCodeStyle::qrErrorCorrectLevel,
                                              &ElQRCodeStyle::pdfCols, &ElQRCodeStyle::securityLevel};
        const int old = s->*fields[option];
        switch (option) {
        case 0: panel->setVersion(value); break;
        case 1: panel->setErrorLevel(value); break;
        case 2: panel->setColumns(value); break;
        default: panel->setSecurityLevel(value); break;
        }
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
        panel->setModuleWidth(0);
        panel->setModuleHeight(3);
        QCOMPARE(_stack.size(), 0);
        panel->setModuleWidth(12);
        QCOMPARE(s->lineWidth, 12.0);
        QCOMPARE(s->moduleHeight, 12.0);
        QVERIFY(!panel->widthWarning()->isVisibleTo(panel));
        panel->setModuleWidth(1);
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
        QCOMPARE(s->lineWidth, 3.0);
        // Data Matrix in professional mode: the module width alone.
        QVERIFY(panel->professionalBox()->isVisibleTo(panel));
        QVERIFY(!panel->qrOptionsBox()->isVisibleTo(panel));
        QVERIFY(!panel->pdfOptionsBox()->isVisibleTo(panel));
        QVERIFY(!panel->moduleHeightBox()->isVisibleTo(panel));
        s->qrTypeNumber = 7;
        s->pdfCols = 5;
        s->securityLevel = 6;
        s->lineWidth = 2.5;
        panel->setMode(0);
        QCOMPARE(s->qrTypeNumber, 0);
        QCOMPARE(s->pdfCols, 0);
        QCOMPARE(s->securityLevel, 2);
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
        panel->tapTemplateRow();
        QVERIFY(toasts(_window.get()).contains(I18n::tr(QStringLiteral("warnUnavailableFeature"))));
        QCOMPARE(_stack.size(), 0);
    }

    // ---- line panel ----

    void lengthMovesTheSecondEnd_data()
    {
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        QTest::addColumn<double>("length");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("level") << QPointF(10, 5) << QPointF(40, 5) << 35.0 << QPointF(45, 5);
        QTest::newRow("upright") << QPointF(10, 5) << QPointF(10, 25) << 30.0 << QPointF(10, 35);
        QTest::newRow("rising to the right") << QPointF(10, 20) << QPointF(16, 12) << 20.0 << QPointF(22, 4);
        QTest::newRow("falling to the right") << QPointF(10, 20) << QPointF(16, 28) << 20.0 << QPointF(22, 36);
    }
    void lengthMovesTheSecondEnd()
    {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(double, length);
        QFETCH(QPointF, expected);
        ElDataPtr el = line(p1, p2);
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setLengthMm(length);
        auto *s = el->styleAs<ElLineStyle>();
        const double mm = ScreenUtils::mm1OrDefault();
        QCOMPARE(QPointF(s->x1, s->y1), QPointF(10 + p1.x() * mm, 10 + p1.y() * mm));
        QVERIFY(std::abs(s->x2 - (10 + expected.x() * mm)) < 1e-6);
        QVERIFY(std::abs(s->y2 - (10 + expected.y() * mm)) < 1e-6);
        QCOMPARE(panel->lengthField()->value(), length);
        QCOMPARE(box(*el), LineSegmentDragView::frameOfEnds(*s));
        QCOMPARE(_stack.size(), 1);
        checkUndoRedo(el, before, start);
        // The shown length is the rounded one: entering it again records nothing.
        panel->setLengthMm(length);
        QCOMPARE(_stack.size(), 1);
    }

    void endPointsKeepTheirOrder_data()
    {
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        QTest::addColumn<int>("coordinate");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("X1 past X2") << QPointF(10, 5) << QPointF(40, 5) << 0 << 41.0 << "toastXDottedSetError";
        QTest::newRow("X2 before X1") << QPointF(10, 5) << QPointF(40, 5) << 2 << 9.0 << "toastXDottedSetError";
        QTest::newRow("equal X with Y1 above becomes upright") << QPointF(10, 5) << QPointF(40, 9) << 2 << 10.0
                                                                << QString();
        QTest::newRow("upright: Y1 below Y2") << QPointF(10, 5) << QPointF(10, 25) << 1 << 26.0
                                              << "toastYDottedSetError";
        QTest::newRow("upright: Y1 on Y2") << QPointF(10, 5) << QPointF(10, 25) << 1 << 25.0 << "toastYDottedSetError";
        QTest::newRow("slanted: any Y") << QPointF(10, 5) << QPointF(40, 9) << 1 << 80.0 << QString();
    }
    void endPointsKeepTheirOrder()
    {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(int, coordinate);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        ElDataPtr el = line(p1, p2);
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        panel->setCoordinateMm(coordinate, value);
        if (refusal.isEmpty()) {
            QCOMPARE(panel->coordinateField(coordinate)->value(), value);
            QCOMPARE(_stack.size(), 1);
        } else {
            QCOMPARE(el->style->toStyle(), before);
            QCOMPARE(_stack.size(), 0);
            QVERIFY(toasts(_window.get()).contains(I18n::tr(refusal)));
            // The field shows the stored value again.
            QVERIFY(panel->coordinateField(coordinate)->value() != value);
        }
    }

    void widthFramesTheStrokeAndTypeRecordsOnlyAChange()
    {
        ElDataPtr el = line(QPointF(10, 10), QPointF(30, 25));
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setLineWidth(10);
        auto *s = el->styleAs<ElLineStyle>();
        const double theta = std::atan((s->y2 - s->y1) / (s->x2 - s->x1));
        QVERIFY(std::abs(el->frame.width - (s->x2 - s->x1 + std::abs(std::sin(theta)) * 10)) < 1e-9);
        QVERIFY(std::abs(el->frame.height - (s->y2 - s->y1 + std::abs(std::cos(theta)) * 10)) < 1e-9);
        checkUndoRedo(el, before, start);
        panel->setLineType(0);
        QCOMPARE(_stack.size(), 1);
        panel->lineTypeDropDown()->choose(3);
        QCOMPARE(s->lineType, 3);
        QCOMPARE(_stack.size(), 2);
        _stack.undoAction();
        QCOMPARE(s->lineType, 0);
    }

    // The line and shape panels tell the editor page's bars first, then the undo buttons.
    void lineAndShapeTellTheBarsBeforeTheUndoButtons()
    {
        QStringList order;
        auto bus = EventBusExt::getDefault().listen<EditEvent>(_window.get(), [&](const EditEvent &e) {
            if (dynamic_cast<const ChangeTemplateTopMenuEvent *>(&e))
                order << QStringLiteral("top");
            else if (dynamic_cast<const ChangeUndoWidgetMenuEvent *>(&e))
                order << QStringLiteral("undo");
        });
        auto *linePanel = panelFor<LineAttributeMenu>(line(QPointF(10, 10), QPointF(30, 25)));
        linePanel->setLineWidth(10);
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{QStringLiteral("top"), QStringLiteral("undo")}));
        order.clear();
        auto *shapePanel = panelFor<ShapeAttributeMenu>(ElDataFactory::shape(0, 0));
        shapePanel->setLineWidth(12);
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{QStringLiteral("top"), QStringLiteral("undo")}));
        bus.cancel();
    }

    // ---- the kit's picture selectors in the panels ----

    // Each choice is the kit's selector at its size: a press changes the element once, and
    // the pressed button shows its selected picture on the primary colour.
    void choicesUseTheKitsSelectors_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("pictures");
        const auto names = [](const QList<PanelIcon> &icons) {
            QStringList out;
            for (PanelIcon i : icons)
                out << PanelIcons::name(i);
            return out;
        };
        QTest::newRow("text direction") << "direction" << 29 << 1 << 2
                                        << names({PanelIcon::directionLtr, PanelIcon::directionTtb, PanelIcon::directionArc});
        QTest::newRow("vertical text's column order") << "order" << 29 << 0 << 0
                                                      << names({PanelIcon::layoutLtr, PanelIcon::layoutRtl});
        QTest::newRow("vertical text's alignment") << "textAlign" << 29 << 2 << 2
                                                   << names({PanelIcon::alignTop, PanelIcon::alignMiddle, PanelIcon::alignBottom});
        QTest::newRow("code's text position") << "position" << 40 << 2 << 1
                                              << names({PanelIcon::barTextBottom, PanelIcon::barTextNone, PanelIcon::barTextTop});
        QTest::newRow("code's text alignment") << "codeAlign" << 29 << 0 << 0
                                               << names({PanelIcon::alignLeft, PanelIcon::alignCenter, PanelIcon::alignRight});
        QTest::newRow("shape kind") << "shape" << 29 << 3 << 3
                                    << names({PanelIcon::shapeRect, PanelIcon::shapeRoundRect, PanelIcon::shapeEllipse,
                                              PanelIcon::shapeCircle, PanelIcon::shapeTriangle});
    }
    void choicesUseTheKitsSelectors()
    {
        QFETCH(QString, choice);
        QFETCH(int, height);
        QFETCH(int, press);
        QFETCH(int, expected);
        QFETCH(QStringList, pictures);
        ElDataPtr el;
        QWidget *selector = nullptr;
        MToggleButtons *buttons = nullptr;
        std::function<int()> value;
        if (choice == "direction" || choice == "order" || choice == "textAlign") {
            el = ElDataFactory::text(0, 0, nullptr, QStringLiteral("Ab"));
            auto *s = el->styleAs<ElTextStyle>();
            if (choice != "direction") {
                s->textDirection = 2;
                s->textAlign = 1;
                s->verticalLayoutDirection = 1;
            }
            auto *panel = panelFor<TextAttributeMenu>(el);
            ImageSingleItemSelector *row = choice == "direction" ? panel->directionRow()
                                           : choice == "order"   ? panel->columnOrderRow()
                                                                 : panel->alignmentRow();
            selector = row;
            buttons = row->buttons();
            value = [s, choice] {
                return choice == "direction" ? s->textDirection
                       : choice == "order"   ? s->verticalLayoutDirection
                                             : s->textAlign;
            };
        } else if (choice == "position" || choice == "codeAlign") {
            el = code(10, "12345", 2); // Code 128, text below
            auto *panel = panelFor<BarcodeAttributeMenu>(el);
            auto *s = el->styleAs<ElBarcodeStyle>();
            if (choice == "position") {
                selector = panel->positionRow();
                buttons = panel->positionRow()->buttons();
                value = [s] { return s->textPosition; };
            } else {
                s->textAlign = 1;
                panel->rebuild();
                selector = panel->alignmentRow();
                buttons = panel->alignmentRow()->buttons();
                value = [s] { return s->textAlign; };
            }
        } else {
            el = ElDataFactory::shape(0, 0);
            auto *panel = panelFor<ShapeAttributeMenu>(el);
            selector = panel->kindRow();
            buttons = panel->kindRow()->buttons();
            value = [el] { return el->styleAs<ElShapeStyle>()->shape; };
        }
        QVERIFY(selector->isVisibleTo(_window.get()));
        QCOMPARE(buttons->height(), height);
        QCOMPARE(buttons->borderRadius(), 5.0);
        QCOMPARE(buttons->count(), int(pictures.size()));
        const auto shown = [buttons](int i) { return buttons->button(i)->findChild<SelectorPicture *>()->name(); };
        QTest::mouseClick(buttons->button(press), Qt::LeftButton);
        QCOMPARE(value(), expected);
        QCOMPARE(_stack.size(), 1);
        for (int i = 0; i < buttons->count(); ++i) {
            QCOMPARE(buttons->isSelected(i), i == press);
            QCOMPARE(shown(i), i == press ? pictures[i].chopped(4) + QStringLiteral("_selected.png") : pictures[i]);
        }
        const QImage drawn = buttons->grab().toImage();
        const QRect pressed = buttons->button(press)->geometry();
        QCOMPARE(drawn.pixelColor(pressed.left() + 2, pressed.center().y()), ThemeModelColors::primary_blue_black);
        // The same press again changes nothing.
        QTest::mouseClick(buttons->button(press), Qt::LeftButton);
        QCOMPARE(_stack.size(), 1);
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
        QWidget *row = drop->list()->rows().at(3);
        const QLabel *text = row->findChild<QLabel *>();
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("128C"));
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
        QList<PanelParts::OptionDropDown *> lists = qrPanel->pdfOptionsBox()->findChildren<PanelParts::OptionDropDown *>();
        QCOMPARE(lists.size(), 2); // columns, security level
        lists.last()->button()->open();
        QTest::mouseClick(lists.last()->button()->list()->rows().at(5), Qt::LeftButton);
        QCOMPARE(pdf->styleAs<ElQRCodeStyle>()->securityLevel, 5);
        QCOMPARE(lists.last()->shownText(), QStringLiteral("Level 5"));
    }

    // ---- shape panel ----

    void kindsSetTheirProportions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("square to ellipse widens") << 2 << QSizeF(160, 160) << QSizeF(240, 160);
        QTest::newRow("oblong to ellipse keeps") << 2 << QSizeF(240, 160) << QSizeF(240, 160);
        QTest::newRow("circle takes the height") << 3 << QSizeF(240, 160) << QSizeF(160, 160);
        QTest::newRow("triangle") << 4 << QSizeF(100, 160) << QSizeF(160 / std::cos(std::numbers::pi / 6), 160);
        QTest::newRow("rounded keeps") << 1 << QSizeF(240, 160) << QSizeF(240, 160);
    }
    void kindsSetTheirProportions()
    {
        QFETCH(int, kind);
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, expected);
        ElDataPtr el = ElDataFactory::shape(20, 30);
        el->frame.width = size.width();
        el->frame.height = size.height();
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        QTest::mouseClick(panel->kindRow()->buttons()->button(kind), Qt::LeftButton);
        QCOMPARE(el->styleAs<ElShapeStyle>()->shape, kind);
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), expected);
        QCOMPARE(QPointF(el->frame.x, el->frame.y), QPointF(20, 30));
        QCOMPARE(_stack.size(), 1);
    }

    void outlineWidthKeepsRoomForItself()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        el->frame.width = el->frame.height = 24; // 3 mm
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        panel->setLineWidth(20);
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(40, 40));
        el->styleAs<ElShapeStyle>()->shape = 3;
        el->frame.width = 60;
        panel->setLineWidth(30);
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(60, 60));
        panel->setLineWidth(0);
        QCOMPARE(_stack.size(), 2);
    }

    void fillAndPolygonShowTheirControls()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        QVERIFY(panel->outlineBox()->isVisibleTo(panel));
        panel->fillSwitch()->click();
        QVERIFY(el->styleAs<ElShapeStyle>()->isFill);
        QVERIFY(!panel->outlineBox()->isVisibleTo(panel));
        panel->setLineType(0);
        QCOMPARE(_stack.size(), 1);
        el->styleAs<ElShapeStyle>()->shape = 5;
        el->styleAs<ElShapeStyle>()->isFill = false;
        panel->rebuild();
        QVERIFY(!panel->kindBox()->isVisibleTo(panel));
        QVERIFY(panel->outlineBox()->isVisibleTo(panel));
        el->styleAs<ElShapeStyle>()->shape = 9;
        panel->rebuild();
        QCOMPARE(panel->kindRow()->index(), 0);
    }

    // What the two panels set is what a saved and reloaded template holds.
    void lineAndShapeStylesRoundTrip()
    {
        ElDataPtr l = line(QPointF(10, 10), QPointF(30, 25));
        auto *linePanel = panelFor<LineAttributeMenu>(l);
        linePanel->setLineWidth(6);
        linePanel->lineTypeDropDown()->choose(4);
        ElDataPtr sh = ElDataFactory::shape(40, 40);
        auto *shapePanel = panelFor<ShapeAttributeMenu>(sh);
        shapePanel->setKind(1);
        shapePanel->lineTypeDropDown()->choose(2);
        shapePanel->setLineWidth(5);
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {l, sh}, QPointF(10, 10)));
        QCOMPARE(set.templates.front().elements.size(), std::size_t(2));
        for (std::size_t i = 0; i < 2; ++i) {
            const ElDataPtr original = i == 0 ? l : sh;
            const Result<ElDataPtr> read = ElData::fromElement(set.templates.front().elements[i], 1.0, true);
            QVERIFY(read);
            const auto *a = original->styleAs<ElLineStyle>();
            const auto *b = (*read)->styleAs<ElLineStyle>();
            QCOMPARE(b->lineType, a->lineType);
            QCOMPARE(b->lineWidth, a->lineWidth);
            if (i == 1) {
                QCOMPARE((*read)->styleAs<ElShapeStyle>()->shape, 1);
            } else {
                QVERIFY(std::abs(b->x2 - b->x1 - (a->x2 - a->x1)) < 1e-6);
                QVERIFY(std::abs(b->y2 - b->y1 - (a->y2 - a->y1)) < 1e-6);
            }
        }
    }

    // ---- picture panels ----

    void restoringTheSizeFollowsThePicture()
    {
        const QString file = _dir.filePath(QStringLiteral("wide.png"));
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(file));
        ElDataPtr el = ElDataFactory::image(30, 40, QString());
        el->content.setContent(Content::fromText(file));
        const double mm = ScreenUtils::mm1OrDefault();
        el->frame.width = 30 * mm;
        el->frame.height = 15 * mm;
        auto *panel = panelFor<ImageAttributeMenu>(el);
        QTest::mouseClick(panel->initializeButton(), Qt::LeftButton);
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height),
                 QRectF(30, 40, 10 * mm, 5 * mm));
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->frame.width, 30 * mm);
        // A missing picture makes a 10 mm square.
        panel->initializeImage(_dir.filePath(QStringLiteral("gone.png")));
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(10 * mm, 10 * mm));
    }

    void scalingRecordsEveryTap()
    {
        ElDataPtr el = ElDataFactory::image(0, 0, QString());
        auto *panel = panelFor<ImageAttributeMenu>(el);
        QVERIFY(panel->scalingBox(0)->selected());
        QTest::mouseClick(panel->scalingBox(1), Qt::LeftButton);
        QCOMPARE(el->styleAs<ElImageStyle>()->scale, 1);
        QVERIFY(panel->scalingBox(1)->selected());
        QTest::mouseClick(panel->scalingBox(1), Qt::LeftButton);
        QCOMPARE(_stack.size(), 2);
        _stack.undoAction();
        _stack.undoAction();
        QCOMPARE(el->styleAs<ElImageStyle>()->scale, 0);
    }

    void aNewPictureTakesItsProportions()
    {
        const QString file = _dir.filePath(QStringLiteral("image1765800000000.png"));
        QImage picture(300, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QVERIFY(picture.save(file));
        ElDataPtr el = ElDataFactory::image(0, 0, QString());
        const double mm = ScreenUtils::mm1OrDefault();
        el->frame.width = el->frame.height = 20 * mm;
        auto *panel = panelFor<ImageAttributeMenu>(el);
        panel->takeNewPicture(file);
        QCOMPARE(el->content.currentText(), file);
        QVERIFY(std::abs(el->frame.height - 20 * mm / 3) < 1e-9);
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->content.currentText(), QString());
    }

    void logoWithoutAMaterialSourceSaysSo()
    {
        ElDataPtr el = ElDataFactory::logo(0, 0, QString());
        auto *panel = panelFor<LogoAttributeMenu>(el);
        CanvasServices::showMaterialBrowser = {};
        QTest::mouseClick(panel->changeButton(), Qt::LeftButton);
        QVERIFY(toasts(_window.get()).contains(I18n::tr(QStringLiteral("warnUnavailableFeature"))));
        QCOMPARE(_stack.size(), 0);
    }

    // The logo's new picture comes from the materials browser and is copied into the set's
    // folder; a browser closed without a choice, or a material whose file is gone, changes
    // nothing and says nothing.
    void logoTakesAMaterial_data()
    {
        QTest::addColumn<int>("choice"); // 0 none, 1 a material, 2 a vanished file
        QTest::newRow("material") << 1;
        QTest::newRow("closed") << 0;
        QTest::newRow("file gone") << 2;
    }
    void logoTakesAMaterial()
    {
        QFETCH(int, choice);
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", _dir.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
        const QString material = _dir.filePath(QStringLiteral("material.png"));
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(material));
        ElDataPtr el = ElDataFactory::logo(0, 0, QString());
        auto *panel = panelFor<LogoAttributeMenu>(el);
        QWidget *openedOver = nullptr;
        CanvasServices::showMaterialBrowser = [&](QWidget *context, CanvasServices::PlaceMaterial place) {
            openedOver = context;
            if (choice == 1)
                place(material);
            else if (choice == 2)
                place(_dir.filePath(QStringLiteral("gone.png")));
        };
        QTest::mouseClick(panel->changeButton(), Qt::LeftButton);
        CanvasServices::showMaterialBrowser = {};
        QCOMPARE(openedOver, panel);
        QVERIFY(toasts(_window.get()).isEmpty());
        if (choice != 1) {
            QCOMPARE(el->content.currentText(), QString());
            QCOMPARE(_stack.size(), 0);
            return;
        }
        const QString copy = el->content.currentText();
        QVERIFY(!copy.isEmpty() && copy != material);
        const auto file = FileUtils::getFile(copy);
        QVERIFY(file && QFileInfo(*file).absolutePath().contains(QString::number(kSetId)));
        QCOMPARE(QImage(*file).size(), QSize(200, 100));
        QCOMPARE(_stack.size(), 1);
    }
};

QTEST_MAIN(TestCodePanels)
#include "tst_codepanels.moc"
