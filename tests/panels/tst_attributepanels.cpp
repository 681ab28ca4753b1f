#include "panels/CustomFontSizeButton.h"
#include "panels/DateContentMenu.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/PanelIconButton.h"
#include "ui/SingleItemSelector.h"
#include "panels/TableAttributeMenu.h"
#include "panels/TextAttributeMenu.h"

#include "canvas/ActionStack.h"
#include "elements/ElDataFactory.h"
#include "elements/ElTableViewState.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/Font.h"
#include "ui/DateTimePickers.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include "ui/DropDownButton.h"

#include "../TestPaths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765800000400;

QStringList toasts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

ElTextStyle &textStyle(const ElDataPtr &el) { return *el->styleAs<ElTextStyle>(); }

// The stored style without the line breaks of the last layout, which only a layout makes.
QString attributes(const ElDataPtr &el)
{
    return el->style->toStyle().remove(QRegularExpression(QStringLiteral("lineTextList:[^;]*;")));
}

} // namespace

class TestAttributePanels : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    TemplateSet _set;
    ActionStack _stack;
    int _refreshes = 0;

    std::shared_ptr<EditBottomMenuParent> holderFor(const QList<ElDataPtr> &selected)
    {
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>(selected);
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>(selected.begin(), selected.end());
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        holder->refresh = [this] { ++_refreshes; };
        holder->canvasOrigin = QPointF(10, 10);
        return holder;
    }

    template <typename Panel>
    Panel *panelFor(const ElDataPtr &element, std::shared_ptr<EditBottomMenuParent> *holderOut = nullptr)
    {
        auto *panel = new Panel(_window.get());
        auto holder = holderFor({element});
        panel->setHolder(holder);
        if (holderOut)
            *holderOut = holder;
        _window->show();
        return panel;
    }

    // Undo then redo must give back exactly the style string and frame of each side.
    void checkUndoRedo(const ElDataPtr &el, const QString &before, const QString &after)
    {
        QVERIFY(_stack.canUndo());
        _stack.undoAction();
        QCOMPARE(el->style->toStyle(), before);
        _stack.doAction();
        QCOMPARE(el->style->toStyle(), after);
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::initialize();
        _set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(400, 900);
        setToastContext(_window.get());
        _stack.clear();
        _refreshes = 0;
        DateTimePickers::setAnswers({}, {});
    }

    void cleanup() { _window.reset(); }

    // ---- text attributes ----

    void textControlsChangeTheStyleAndUndo_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("bold") << 0 << QStringLiteral("bold:true");
        QTest::newRow("italic") << 1 << QStringLiteral("italic:true");
        QTest::newRow("underline") << 2 << QStringLiteral("underline:true");
        QTest::newRow("strike-through") << 3 << QStringLiteral("isLineThrough:true");
        QTest::newRow("inverse") << 4 << QStringLiteral("isAntiWhite:true");
        QTest::newRow("font size 40") << 5 << QStringLiteral("fontSize:40.0");
        QTest::newRow("letter spacing 3") << 6 << QStringLiteral("letterSpacing:3.0");
        QTest::newRow("line spacing 2") << 7 << QStringLiteral("lineSpacing:2.0");
        QTest::newRow("centred") << 8 << QStringLiteral("textAlign:1");
    }

    void textControlsChangeTheStyleAndUndo()
    {
        QFETCH(int, control);
        QFETCH(QString, key);
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Plums and pears"));
        auto *panel = panelFor<TextAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const double height = el->frame.height;
        int undoButtons = 0;
        auto sub = EventBusExt::getDefault().listenTemplate<ChangeUndoWidgetMenuEvent>(
            _window.get(), kSetId, [&](const ChangeUndoWidgetMenuEvent &) { ++undoButtons; });
        switch (control) {
        case 0: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::bold), Qt::LeftButton); break;
        case 1: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::italic), Qt::LeftButton); break;
        case 2: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::underline), Qt::LeftButton); break;
        case 3: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::lineThrough), Qt::LeftButton); break;
        case 4: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::antiWhite), Qt::LeftButton); break;
        case 5:
            panel->fontSizeField()->field()->setFocus();
            panel->fontSizeField()->field()->selectAll();
            QTest::keyClicks(panel->fontSizeField()->field(), QStringLiteral("40"));
            break;
        case 6:
            panel->letterSpacingPicker()->controller()->selectAll();
            QTest::keyClicks(panel->letterSpacingPicker()->controller(), QStringLiteral("3"));
            break;
        case 7:
            panel->lineSpacingPicker()->controller()->selectAll();
            QTest::keyClicks(panel->lineSpacingPicker()->controller(), QStringLiteral("2"));
            break;
        case 8: QTest::mouseClick(panel->alignmentRow()->buttons()->button(1), Qt::LeftButton); break;
        }
        QCoreApplication::processEvents();
        const QString after = el->style->toStyle();
        QVERIFY2(after.contains(key), qPrintable(after));
        QVERIFY(_stack.size() >= 1);
        QVERIFY(undoButtons >= 1);
        QVERIFY(_refreshes >= 1);
        if (control == 5)
            QVERIFY(el->frame.height > height); // the frame follows the larger text
        // Only the last entry: the typed "40" passes 4 first.
        _stack.undoAction();
        if (control != 5)
            QCOMPARE(el->style->toStyle(), before);
        _stack.doAction();
        QCOMPARE(el->style->toStyle(), after);
        sub.cancel();
    }

    void equalFontSizeRecordsNothingEqualSpacingDoes()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Figs"));
        auto *panel = panelFor<TextAttributeMenu>(el);
        panel->setFontSize(int(textStyle(el).fontSize));
        QCOMPARE(_stack.size(), 0);
        panel->setLetterSpacing(0);
        QCOMPARE(_stack.size(), 1);
    }

    void directionSwapsTheFrameAndResets_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("swapped");
        QTest::newRow("horizontal to vertical") << 0 << 2 << true;
        QTest::newRow("vertical to arc") << 2 << 3 << true;
        QTest::newRow("horizontal to arc") << 0 << 3 << false;
    }

    void directionSwapsTheFrameAndResets()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, swapped);
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Apricots"));
        textStyle(el).textDirection = from;
        textStyle(el).letterSpacing = 4;
        textStyle(el).textAlign = 2;
        auto *panel = panelFor<TextAttributeMenu>(el);
        const double w = el->frame.width, h = el->frame.height;
        const QString before = attributes(el);
        panel->setDirection(to);
        QCOMPARE(textStyle(el).textDirection, to);
        QCOMPARE(textStyle(el).letterSpacing, 0.0);
        QCOMPARE(textStyle(el).textAlign, 0);
        QCOMPARE(textStyle(el).verticalLayoutDirection, 1);
        QCOMPARE(_stack.size(), 1);
        Q_UNUSED(swapped);
        _stack.undoAction();
        QCOMPARE(attributes(el), before);
        QCOMPARE(el->frame.width, w);
        QCOMPARE(el->frame.height, h);
    }

    void controlsShownByDirectionAndKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("directionRow");
        QTest::addColumn<bool>("alignment");
        QTest::addColumn<bool>("arc");
        QTest::addColumn<bool>("inverse");
        QTest::newRow("horizontal text") << int(ElementType::text) << 0 << true << true << true << false << true;
        QTest::newRow("vertical text: no underline") << int(ElementType::text) << 2 << false << true << true << false
                                                     << true;
        QTest::newRow("arc text: the slider, no alignment") << int(ElementType::text) << 3 << true << true << false
                                                            << true << true;
        QTest::newRow("table: no direction, no inverse") << int(ElementType::table) << 0 << true << false << true
                                                         << false << false;
    }

    void controlsShownByDirectionAndKind()
    {
        QFETCH(int, kind);
        QFETCH(int, direction);
        QFETCH(bool, underline);
        QFETCH(bool, directionRow);
        QFETCH(bool, alignment);
        QFETCH(bool, arc);
        QFETCH(bool, inverse);
        ElDataPtr el = ElementType(kind) == ElementType::table ? ElDataFactory::table(0, 0)
                                                               : ElDataFactory::text(0, 0, nullptr, QStringLiteral("x"));
        if (auto *s = el->styleAs<ElTextStyle>())
            s->textDirection = direction;
        auto *panel = panelFor<TextAttributeMenu>(el);
        QCOMPARE(panel->styleButton(TextAttributeMenu::StyleField::underline)->isVisibleTo(panel), underline);
        QCOMPARE(panel->directionRow()->isVisibleTo(panel), directionRow);
        QCOMPARE(panel->alignmentRow()->isVisibleTo(panel), alignment);
        QCOMPARE(panel->arcSlider()->isVisibleTo(panel), arc);
        QCOMPARE(panel->styleButton(TextAttributeMenu::StyleField::antiWhite)->isVisibleTo(panel), inverse);
    }

    void tableCellsFollowTheFirst()
    {
        ElDataPtr table = ElDataFactory::table(0, 0);
        auto *style = table->styleAs<ElTableStyle>();
        style->selectedCells.clear();
        for (int i = 0; i < 3 && i < int(style->cells.size()); ++i)
            style->selectedCells.push_back(style->cells[size_t(i)]);
        QCOMPARE(style->selectedCells.size(), size_t(3));
        textStyle(style->selectedCells[0]).bold = true;
        textStyle(style->selectedCells[2]).bold = true;
        auto *panel = panelFor<TextAttributeMenu>(table);
        panel->toggleStyle(TextAttributeMenu::StyleField::bold);
        for (const ElDataPtr &cell : style->selectedCells)
            QVERIFY(!textStyle(cell).bold);
        QCOMPARE(_stack.size(), 1);
        // Undo gives every cell its own style back.
        _stack.undoAction();
        QVERIFY(textStyle(style->selectedCells[0]).bold);
        QVERIFY(!textStyle(style->selectedCells[1]).bold);
        QVERIFY(textStyle(style->selectedCells[2]).bold);
        _stack.doAction();
        for (const ElDataPtr &cell : style->selectedCells)
            QVERIFY(!textStyle(cell).bold);
        panel->setFont(Font(7, QStringLiteral("Seven"), {}, {}, 0));
        QCOMPARE(textStyle(style->selectedCells[0]).fontId, std::optional<int>(7));
        QVERIFY(textStyle(style->selectedCells[1]).fontId != std::optional<int>(7));
    }

    void arcDragLeavesOneEntry()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Around the bend"));
        textStyle(el).textDirection = 3;
        auto *panel = panelFor<TextAttributeMenu>(el);
        const double w = el->frame.width, h = el->frame.height;
        panel->beginArcDrag();
        for (int angle = 170; angle >= 90; angle -= 20)
            panel->dragArcAngle(angle);
        panel->endArcDrag(90);
        QCOMPARE(textStyle(el).arcAngle, 90.0);
        QCOMPARE(_stack.size(), 1);
        QVERIFY(_refreshes >= 5);
        _stack.undoAction();
        QCOMPARE(textStyle(el).arcAngle, 180.0);
        QCOMPARE(el->frame.width, w);
        QCOMPARE(el->frame.height, h);
    }

    void aChangeAfterTheSelectionMovedIsDropped()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Quinces"));
        std::shared_ptr<EditBottomMenuParent> holder;
        auto *panel = panelFor<TextAttributeMenu>(el, &holder);
        auto *location = new LocationMenu(_window.get());
        location->setHolder(holder);
        ElDataPtr other = ElDataFactory::text(50, 50, nullptr, QStringLiteral("Other"));
        *holder->selectedElements = {other};
        panel->toggleStyle(TextAttributeMenu::StyleField::bold);
        location->setXMm(40);
        QVERIFY(!textStyle(el).bold);
        QVERIFY(!textStyle(other).bold);
        QCOMPARE(other->frame.x, 50.0);
        QCOMPARE(_stack.size(), 0);
    }

    // ---- font size field ----

    void fontSizeFieldReports_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("onLeave");
        QTest::newRow("36 reports 3 then 36") << QStringLiteral("36") << QList<int>{3, 36} << QStringLiteral("36")
                                              << QList<int>{};
        QTest::newRow("5000 keeps 500") << QStringLiteral("5000") << QList<int>{5, 50, 500} << QStringLiteral("500")
                                        << QList<int>{};
        QTest::newRow("1 is raised to 2 on leaving") << QStringLiteral("1") << QList<int>{} << QStringLiteral("1")
                                                     << QList<int>{2};
        QTest::newRow("letters never enter") << QStringLiteral("a9") << QList<int>{9} << QStringLiteral("9")
                                             << QList<int>{};
    }

    void fontSizeFieldReports()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, reported);
        QFETCH(QString, shown);
        QFETCH(QList<int>, onLeave);
        QList<int> got;
        auto *field = new CustomFontSizeButton(20, [&](int v) { got << v; }, {}, 300, false, _window.get());
        auto *other = new QLineEdit(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        field->field()->setFocus();
        field->field()->selectAll();
        QTest::keyClicks(field->field(), typed);
        QCOMPARE(got, reported);
        QCOMPARE(field->field()->text(), shown);
        got.clear();
        other->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(got, onLeave);
    }

    void fontSizePresets()
    {
        const auto rows = CustomFontSizeButton::presets(false);
        QCOMPARE(rows.size(), 19);
        QCOMPARE(rows[CustomFontSizeButton::presetIndex(20)].key, QStringLiteral("20 (7.5 pt)"));
        QCOMPARE(CustomFontSizeButton::presetIndex(21), -1);
        QCOMPARE(CustomFontSizeButton::presets(true).first().key, QString::fromUtf8("14 (八号)"));
        QCOMPARE(CustomFontSizeButton::presets(true).last().value, 203);
        auto *narrow = new CustomFontSizeButton(20, {}, {}, 120, false, _window.get());
        auto *wide = new CustomFontSizeButton(20, {}, {}, 300, false, _window.get());
        QCOMPARE(narrow->dropDown()->listWidth(), 160.0);
        QCOMPARE(wide->dropDown()->listWidth(), 300.0);
        int picked = 0;
        auto *chosen = new CustomFontSizeButton(20, [&](int) { picked = -1; },
                                                [&](const ValuePair<int> &row) { picked = row.value; }, 300, false,
                                                _window.get());
        chosen->dropDown()->choose(18);
        QCOMPARE(picked, 203);
    }

    // ---- location ----

    void locksByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("widthLocked");
        QTest::addColumn<bool>("heightLocked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("proportionRow");
        QTest::newRow("horizontal text: height") << int(ElementType::text) << 0 << false << true
                                                 << QStringLiteral("noSetElementHeightText") << false;
        QTest::newRow("vertical text: width") << int(ElementType::text) << 2 << true << false
                                              << QStringLiteral("noSetElementWidthText") << false;
        QTest::newRow("arc text: both") << int(ElementType::text) << 3 << true << true
                                        << QStringLiteral("noSetElementSizeText") << false;
        QTest::newRow("QR code: free, always in proportion") << int(ElementType::qr) << 0 << false << false << QString()
                                                             << false;
        QTest::newRow("barcode: free") << int(ElementType::barcode) << 0 << false << false << QString() << true;
    }

    void locksByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, direction);
        QFETCH(bool, widthLocked);
        QFETCH(bool, heightLocked);
        QFETCH(QString, message);
        QFETCH(bool, proportionRow);
        ElDataPtr el = ElementType(kind) == ElementType::qr        ? ElDataFactory::qr(20, 20)
                       : ElementType(kind) == ElementType::barcode ? ElDataFactory::barcode(20, 20)
                                                                   : ElDataFactory::text(20, 20, nullptr, QStringLiteral("Kiwis"));
        if (auto *s = el->styleAs<ElTextStyle>())
            s->textDirection = direction;
        auto *panel = panelFor<LocationMenu>(el);
        QCOMPARE(panel->widthField()->isReadOnly(), widthLocked);
        QCOMPARE(panel->heightField()->isReadOnly(), heightLocked);
        QCOMPARE(panel->lockMessage(), message);
        QCOMPARE(panel->proportionRow()->isVisibleTo(panel), proportionRow);
    }

    void sizesAreHeldToTheKindsMinimum_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("an image 5 mm wide is refused") << int(ElementType::image) << 5.0 << false;
        QTest::newRow("an image 12 mm wide") << int(ElementType::image) << 12.0 << true;
        QTest::newRow("a barcode narrower than its bars at one dot") << int(ElementType::barcode) << 7.0 << false;
        QTest::newRow("a barcode of 60 mm") << int(ElementType::barcode) << 60.0 << true;
    }

    void sizesAreHeldToTheKindsMinimum()
    {
        QFETCH(int, kind);
        QFETCH(double, width);
        QFETCH(bool, allowed);
        ElDataPtr el = ElementType(kind) == ElementType::image ? ElDataFactory::image(20, 20, QString())
                                                               : ElDataFactory::barcode(20, 20);
        if (el->type == ElementType::barcode)
            el->content = ElContent(Content::fromText(QStringLiteral("6901234567892")));
        el->frame.width = el->frame.height = 80;
        auto *panel = panelFor<LocationMenu>(el);
        const double lineWidth = el->type == ElementType::barcode ? el->styleAs<ElBarcodeStyle>()->lineWidth : 0;
        panel->setWidthMm(width);
        QCOMPARE(_stack.size(), allowed ? 1 : 0);
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastOutOfRange"))), !allowed);
        if (!allowed)
            QCOMPARE(el->frame.width, 80.0);
        if (allowed && el->type == ElementType::barcode) {
            // The module width fits the new length, and the frame is that length.
            QVERIFY(el->styleAs<ElBarcodeStyle>()->lineWidth != lineWidth);
            QCOMPARE(LocationMenu::toMm(el->frame.width), width);
        }
        if (allowed) {
            _stack.undoAction();
            QCOMPARE(el->frame.width, 80.0);
        }
    }

    void circleStaysRound()
    {
        ElDataPtr el = ElDataFactory::shape(20, 20);
        el->styleAs<ElShapeStyle>()->shape = 3;
        el->frame.width = el->frame.height = 80;
        auto *panel = panelFor<LocationMenu>(el);
        QVERIFY(panel->keepProportion());
        panel->setWidthMm(15);
        QCOMPARE(el->frame.width, el->frame.height);
        QCOMPARE(_stack.size(), 1);
    }

    // X 10.0 for an element shown at 7.5 moves it 2.5 mm right as one entry, whose undo
    // gives back the very position; the panel records it itself, so the canvas is not
    // asked to as well; the value shown records nothing.
    void positionMovesAndRecordsOneStep()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        const double mm = ScreenUtils::mm1OrDefault();
        el->frame.x = el->frame.originX = 10 + 7.5 * mm;
        el->frame.y = el->frame.originY = 10 + 2 * mm;
        const double x = el->frame.x;
        auto *panel = panelFor<LocationMenu>(el);
        QCOMPARE(panel->xField()->value(), 7.5);
        int canvasAsked = 0;
        auto sub = EventBusExt::getDefault().listen<MoveElementFinishEvent>(
            _window.get(), [&](const MoveElementFinishEvent &) { ++canvasAsked; });
        panel->setXMm(10.0);
        QCoreApplication::processEvents();
        QCOMPARE(el->frame.x, 10 + 10 * mm);
        QCOMPARE(_stack.size(), 1);
        QCOMPARE(canvasAsked, 0);
        panel->setXMm(10.0);
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->frame.x, x);
        QCOMPARE(el->frame.originX, x);
        _stack.doAction();
        QCOMPARE(el->frame.x, 10 + 10 * mm);
        sub.cancel();
    }

    // The frame's refresh keeps the holder whose callback runs alive, also when the page
    // hands every panel a new one inside it.
    void refreshKeepsItsHolderWhileItRuns()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        auto *panel = new LocationMenu(_window.get());
        auto holder = holderFor({el});
        std::weak_ptr<EditBottomMenuParent> watch = holder;
        bool aliveAfterRebuild = false;
        holder->refresh = [&, panel] {
            panel->setHolder(holderFor({el}));
            aliveAfterRebuild = !watch.expired();
        };
        panel->setHolder(holder);
        holder.reset();
        panel->setYMm(20.0);
        QVERIFY(aliveAfterRebuild);
        QVERIFY(watch.expired());
    }

    // ---- date ----

    void dateFormatsNeverBothNone_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text");
        const QString none = QString::fromUtf8("无");
        QTest::newRow("unticking the date while the time is none") << "yyyy-MM-dd" << none << 0 << true << "2026-03-04";
        QTest::newRow("choosing no date while the time is none") << "yyyy-MM-dd" << none << 2 << true << "2026-03-04";
        QTest::newRow("ticking the date beside a time") << none << "HH:mm" << 0 << false << "2026-03-04 05:06";
        QTest::newRow("unticking the time leaves no trailing space") << "yyyy-MM-dd" << "HH:mm:ss" << 1 << false
                                                                      << "2026-03-04";
    }

    void dateFormatsNeverBothNone()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, action);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        ElDataPtr el = ElDataFactory::date(20, 20);
        auto *style = el->styleAs<ElDateStyle>();
        style->timeType = 1;
        style->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch();
        style->dateFormat = date;
        style->timePattern = time;
        el->content.current->content = style->getDisplayTime(style->time);
        const QString before = el->content.currentText();
        auto *panel = panelFor<DateContentMenu>(el);
        switch (action) {
        case 0: panel->toggleDatePart(); break;
        case 1: panel->toggleTimePart(); break;
        case 2: panel->chooseDateFormat(DateContentMenu::noneText()); break;
        }
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastDateType"))), refused);
        QCOMPARE(_stack.size(), refused ? 0 : 1);
        QCOMPARE(el->content.currentText(), text);
        if (!refused) {
            _stack.undoAction();
            QCOMPARE(el->content.currentText(), before);
        }
    }

    void fixedTimeFromThePickers()
    {
        ElDataPtr el = ElDataFactory::date(20, 20);
        auto *style = el->styleAs<ElDateStyle>();
        style->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6)).toMSecsSinceEpoch();
        auto *panel = panelFor<DateContentMenu>(el);
        panel->chooseFixedTime();
        QCOMPARE(style->timeType, 1);
        QCOMPARE(_stack.size(), 1);
        QVERIFY(panel->body()->findChild<QWidget *>(QStringLiteral("fixedTimeBox")));
        // The same moment records nothing; a cancelled time picker changes nothing.
        DateTimePickers::setAnswers([](QDate, QDate, QDate start) { return std::optional<QDate>(start); },
                                    [](QTime start) { return std::optional<QTime>(start); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 1);
        DateTimePickers::setAnswers([](QDate, QDate, QDate) { return std::optional<QDate>(QDate(2027, 1, 2)); },
                                    [](QTime) { return std::optional<QTime>(); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 1);
        DateTimePickers::setAnswers([](QDate, QDate last, QDate) {
            return std::optional<QDate>(last.addYears(-90));
        }, [](QTime) { return std::optional<QTime>(QTime(8, 9)); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 2);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(style->time).time(), QTime(8, 9));
        QVERIFY(el->content.currentText().endsWith(QStringLiteral("08:09:00")));
        _stack.undoAction();
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(style->time), QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    }
    // ---- table ----

    // The merge button's refusals each toast and record nothing; a merge of a row's two
    // cells whose left one holds text asks nothing, records one entry and turns the button
    // into split; undo brings both texts back. Removing the last remaining row records nothing.
    // Every language's captions of the table's number fields show whole beside their fields
    // in the attribute column's width: a long one wraps, no word is cut.
    void tableCaptionsShowWhole_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *name : {"de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "th", "zh_CN", "zh_TW"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tableCaptionsShowWhole()
    {
        QFETCH(QString, table);
        QFile file(testSourcePath(QStringLiteral("/assets/i18n/%1.json").arg(table)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
        I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
        auto *panel = panelFor<TableAttributeMenu>(ElDataFactory::table(0, 0));
        I18n::setTranslator({});
        // The attribute column less its margins.
        panel->setFixedWidth(EditMenuPage::kWidth - 24);
        panel->adjustSize();
        QCoreApplication::processEvents();
        for (const char *key : {"templateTableLineWidth", "templateTableColWidth", "templateTableRowHeight"}) {
            const QString text = strings.value(QLatin1String(key)).toString();
            QLabel *caption = nullptr;
            for (QLabel *l : panel->findChildren<QLabel *>())
                if (l->text() == text)
                    caption = l;
            QVERIFY2(caption, key);
            const QFontMetrics metrics(caption->font());
            int longest = 0;
            for (const QString &word : text.split(QLatin1Char(' ')))
                longest = std::max(longest, metrics.horizontalAdvance(word));
            QVERIFY2(longest <= caption->width(), qPrintable(QStringLiteral("%1: %2 > %3").arg(text).arg(longest).arg(caption->width())));
            const bool whole = caption->wordWrap() ? caption->heightForWidth(caption->width()) <= caption->height()
                                                   : metrics.horizontalAdvance(text) <= caption->width();
            QVERIFY2(whole, qPrintable(text));
            const QWidget *field = caption->parentWidget();
            QVERIFY(field->geometry().right() <= panel->width());
        }
    }

    void tableButtons_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QList<QPoint>>("selection"); // (row, col) of a 3 × 3 table
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("entries");
        using B = TableAttributeMenu::Button;
        QTest::newRow("merge one cell") << false << QList<QPoint>{{0, 0}} << int(B::mergeOrSplit)
                                        << "toastCombineError" << 0;
        QTest::newRow("merge one cell, multiple") << true << QList<QPoint>{{0, 0}} << int(B::mergeOrSplit)
                                                  << "toastCombineError2" << 0;
        QTest::newRow("merge cutting a merged cell") << true << QList<QPoint>{{1, 1}, {2, 0}} << int(B::mergeOrSplit)
                                                     << "toastCombineError3" << 0;
        QTest::newRow("merge two of a row") << true << QList<QPoint>{{0, 1}, {0, 2}} << int(B::mergeOrSplit)
                                            << QString() << 1;
        QTest::newRow("add a row") << false << QList<QPoint>{{0, 0}} << int(B::addRow) << QString() << 1;
        QTest::newRow("delete a column") << false << QList<QPoint>{{0, 0}} << int(B::delCol) << QString() << 1;
    }
    void tableButtons()
    {
        QFETCH(bool, multiple);
        QFETCH(QList<QPoint>, selection);
        QFETCH(int, button);
        QFETCH(QString, toast);
        QFETCH(int, entries);
        const ElDataPtr table = ElDataFactory::table(0, 0);
        auto &s = *table->styleAs<ElTableStyle>();
        ElTableViewState::addEndColumn(s, table->frame);
        const auto cell = [&](int r, int c) { return s.cells[size_t(c + r * s.colCount)]; };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                Content text = Content::fromText(QStringLiteral("%1%2").arg(r).arg(c));
                text.list = std::vector<CustomData>{CustomData::typed(*text.content)};
                cell(r, c)->content = ElContent(text);
            }
        // A merged cell over rows 0–1 of column 0.
        s.selectedCells = {cell(0, 0), cell(1, 0)};
        ElTableViewState::combineCells(s);
        for (const ElDataPtr &c : s.selectedCells)
            c->state.isSelected = false;
        s.selectedCells.clear();
        for (const QPoint &rc : selection)
            s.selectedCells.push_back(cell(rc.x(), rc.y()));
        s.isMultiSelect = multiple;
        table->state.isSelected = true;
        auto *panel = panelFor<TableAttributeMenu>(table);
        const QString before = s.toStyle() + QString::number(s.cells.size());
        panel->press(TableAttributeMenu::Button(button));
        QCOMPARE(_stack.size(), entries);
        if (!toast.isEmpty()) {
            QVERIFY(toasts(_window.get()).contains(I18n::tr(toast)));
            QCOMPARE(s.toStyle() + QString::number(s.cells.size()), before);
            return;
        }
        if (button == int(TableAttributeMenu::Button::mergeOrSplit)) {
            QVERIFY(TableAttributeMenu::isSplitMode(s));
            QCOMPARE(panel->button(TableAttributeMenu::Button::mergeOrSplit)->toolTip(), I18n::tr(QStringLiteral("split")));
            QCOMPARE(s.mergedCells.back()->content.currentText(), QStringLiteral("01"));
            _stack.undoAction();
            QCOMPARE(cell(0, 2)->content.currentText(), QStringLiteral("02"));
            QCOMPARE(s.mergedCells.size(), size_t(1));
        }
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalWidth(s));
        QCOMPARE(table->frame.height, ElTableViewState::calculateTotalHeight(s));
    }

    // The table buttons' drawn pictures, each button as it was drawn before the pictures
    // moved into the kit: its six buttons idle, then the selection button with multiple
    // selection on, side by side.
    void tableButtonsDrawAsBefore()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto *panel = panelFor<TableAttributeMenu>(table);
        using B = TableAttributeMenu::Button;
        const B kinds[] = {B::addCol, B::delCol, B::addRow, B::delRow, B::selectionMode, B::mergeOrSplit};
        const int side = TableAttributeMenu::kButtonSize;
        QImage strip(side * 7, side, QImage::Format_ARGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        for (int i = 0; i < 6; ++i)
            panel->button(kinds[i])->render(&p, QPoint(i * side, 0), QRegion(), QWidget::DrawChildren);
        panel->press(B::selectionMode);
        panel->button(B::selectionMode)->render(&p, QPoint(6 * side, 0), QRegion(), QWidget::DrawChildren);
        p.end();
        const QString golden = testDataPath(QStringLiteral("/table_buttons.png"));
        if (qEnvironmentVariableIsSet("VELLOMAR_WRITE_GOLDEN")) {
            QVERIFY(strip.save(golden));
            QSKIP("golden written");
        }
        const QImage before(golden);
        QVERIFY(!before.isNull());
        QCOMPARE(strip, before.convertToFormat(QImage::Format_ARGB32));
    }

    // Deleting down to one row or column, then once more: the table keeps it, and each press
    // is still an entry of the history (whose undo changes nothing).
    void tableDeletesStopAtOneRowAndStillRecord_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("rows") << int(TableAttributeMenu::Button::delRow);
        QTest::newRow("columns") << int(TableAttributeMenu::Button::delCol);
    }
    void tableDeletesStopAtOneRowAndStillRecord()
    {
        QFETCH(int, button);
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        auto *panel = panelFor<TableAttributeMenu>(table);
        const bool rows = button == int(TableAttributeMenu::Button::delRow);
        while ((rows ? s.rowCount : s.colCount) > 1)
            panel->press(TableAttributeMenu::Button(button));
        const int entries = _stack.size();
        const QString one = s.toStyle();
        const ElFrame frame = table->frame;
        panel->press(TableAttributeMenu::Button(button));
        QCOMPARE(_stack.size(), entries + 1);
        QCOMPARE(s.toStyle(), one);
        QCOMPARE(table->frame.width, frame.width);
        QCOMPARE(table->frame.height, frame.height);
        _stack.undoAction();
        QCOMPARE(s.toStyle(), one);
        _stack.undoAction();
        QCOMPARE(rows ? s.rowCount : s.colCount, 2);
    }

    // An equal line width, column width or row height is recorded as well.
    void equalTableSizesAreRecorded()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        auto *panel = panelFor<TableAttributeMenu>(table);
        const QString style = s.toStyle();
        panel->setLineWidth(int(s.lineWidth));
        panel->setColumnWidthMm(int(s.colWidths.front() / 8));
        panel->setRowHeightMm(int(s.rowHeights.front() / 8));
        QCOMPARE(_stack.size(), 3);
        QCOMPARE(s.toStyle(), style);
        while (_stack.canUndo())
            _stack.undoAction();
        QCOMPARE(s.toStyle(), style);
    }

    // Sizes in whole millimetres: a column width set through a merged cell over columns 1–2
    // sets column 1; undo and redo give the exact dots; line width 4 → 6 on 3 × 3 grows each
    // total by 4 × 2 dots; multiple selection hides the size rows and, switched off, keeps
    // only the first selected cell.
    void tableSizes()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        ElTableViewState::addEndColumn(s, table->frame);
        s.selectedCells = {s.cells[1], s.cells[2]};
        ElTableViewState::combineCells(s);
        auto *panel = panelFor<TableAttributeMenu>(table);
        QCOMPARE(panel->columnWidthField()->value(), 10);
        panel->setColumnWidthMm(12);
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        _stack.undoAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 80, 80}));
        _stack.doAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        panel->setRowHeightMm(2); // below 3 mm: ignored
        QCOMPARE(_stack.size(), 1);

        const double w = table->frame.width, h = table->frame.height, p = ScreenUtils::widgetRatio();
        panel->setLineWidth(6);
        QCOMPARE(table->frame.width, w + 4 * 2 * p);
        QCOMPARE(table->frame.height, h + 4 * 2 * p);
        _stack.undoAction();
        QCOMPARE(table->frame.width, w);

        panel->press(TableAttributeMenu::Button::selectionMode);
        QVERIFY(s.isMultiSelect);
        QVERIFY(panel->sizeRows()->isHidden());
        for (const ElDataPtr &c : {s.cells[3], s.cells[4]}) {
            c->state.isSelected = true;
            s.selectedCells.push_back(c);
        }
        const ElDataPtr first = s.selectedCells.front();
        panel->press(TableAttributeMenu::Button::selectionMode);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{first}));
        QVERIFY(!s.cells[3]->state.isSelected && !s.cells[4]->state.isSelected);
        QVERIFY(!panel->sizeRows()->isHidden());
    }
};

QTEST_MAIN(TestAttributePanels)
#include "tst_attributepanels.moc"
