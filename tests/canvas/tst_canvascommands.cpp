// The canvas's element commands, as the editor page sends them: each one on a starting
// selection, then undone and redone, with the page compared exactly each time.
#include "CanvasFixture.h"
#include "CanvasTab.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "canvas/ImportLayout.h"
#include "canvas/ElCustomContent.h"

#include "elements/EditorFlags.h"
#include "elements/LineSegmentDragView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElStyle.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <memory>

namespace {

constexpr qint64 kText = 1765800000001;
constexpr qint64 kBarcode = 1765800000002;
constexpr qint64 kQr = 1765800000003;
constexpr qint64 kShape = 1765800000004;
constexpr qint64 kLine = 1765800000005;

// What a command may change of one element, in drawing order.
struct Snap {
    qint64 id;
    double x, y, w, h;
    int rotation;
    bool locked;
    double x1, y1, x2, y2;
    QString text;
    bool operator==(const Snap &) const = default;
};

// The data page shown and its elements.
struct Page {
    int dataPage = 1;
    std::vector<Snap> elements;
    bool operator==(const Page &) const = default;
    bool operator!=(const Page &) const = default;
};

Page pageOf(const EditCanvas &canvas)
{
    Page page{canvas.pageIndex(), {}};
    for (const ElDataPtr &el : canvas.elements()) {
        if (el->type == ElementType::background)
            continue;
        const auto *line = el->styleAs<ElLineStyle>();
        page.elements.push_back({el->id, el->frame.x, el->frame.y, el->frame.width, el->frame.height,
                                 el->style->rotation, el->state.isLock, line ? line->x1 : 0, line ? line->y1 : 0,
                                 line ? line->x2 : 0, line ? line->y2 : 0, el->content.currentText()});
    }
    return page;
}

QString describe(const Page &page)
{
    QStringList parts{QStringLiteral("page %1").arg(page.dataPage)};
    for (const Snap &s : page.elements)
        parts << QStringLiteral("%1:(%2,%3 %4x%5 r%6%7 %8)")
                     .arg(s.id % 100).arg(s.x).arg(s.y).arg(s.w).arg(s.h).arg(s.rotation)
                     .arg(s.locked ? QStringLiteral(" L") : QString(), s.text);
    return parts.join(QLatin1Char(' '));
}

// Commands that are no key: the pointer's and the in-place editor's.
enum Command { dragLineEnd = -1, editInPlace = -2 };
// What the page holds before the selection is made.
enum class Setup { fixture, turnedSlantedLine, threeDataPages };

void settle()
{
    // The bus delivers after the firing code returned; a handler may fire again.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

struct Tab : CanvasTab {
    explicit Tab(TemplateSet s) : CanvasTab(std::move(s)) { QTRY_VERIFY(!canvas->elements().empty()); }
    void key(ElementState state, bool pressed = false)
    {
        if (state == ElementState::multiSelect)
            held = pressed ? Qt::ControlModifier : Qt::NoModifier;
        EventBusExt::getDefault().fire(KeyboardElementEvent(set.id, state, pressed));
        settle();
    }
    // Selects the elements with the multi-select key held, as a user does.
    void select(const QList<qint64> &ids)
    {
        key(ElementState::multiSelect, true);
        for (qint64 id : ids)
            click(id);
        key(ElementState::multiSelect, false);
    }
};

} // namespace

class CanvasCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void init() { GlobalConfig::copyElDataList.clear(); }

    // Each command on a starting selection: the page after it, after its undo (exactly
    // the start) and after its redo (exactly the command's result).
    void commandUndoRedo_data()
    {
        QTest::addColumn<QList<qint64>>("selected");
        QTest::addColumn<QList<qint64>>("locked");
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("awayPage"); // shown before the undo and the redo; 0 for none

        const auto row = [](const char *name, QList<qint64> selected, QList<qint64> locked, int command,
                            bool changes, Setup setup = Setup::fixture, int awayPage = 0) {
            QTest::newRow(name) << selected << locked << command << changes << int(setup) << awayPage;
        };
        const auto rotation = int(ElementState::rotation), lock = int(ElementState::lock),
                   del = int(ElementState::delete_), right = int(ElementState::right), cut = int(ElementState::corp);
        row("Ctrl+T turns a text", {kText}, {}, rotation, true);
        row("Ctrl+T turns a group with a line", {kText, kLine}, {}, rotation, true);
        row("Ctrl+T leaves a locked element", {kText}, {kText}, rotation, false);
        row("Ctrl+L locks", {kText, kBarcode}, {}, lock, true);
        row("Ctrl+L with one locked unlocks all", {kText, kBarcode}, {kBarcode}, lock, true);
        row("Ctrl+Delete deletes", {kText, kQr}, {}, del, true);
        row("Ctrl+Delete keeps a locked element", {kText}, {kText}, del, false);
        row("Ctrl+X cuts", {kBarcode}, {}, cut, true);
        row("arrow nudges a line with its ends", {kLine}, {}, right, true);
        row("arrow leaves a locked element", {kText}, {kText}, right, false);
        row("end drag of a turned slanted line", {kLine}, {}, dragLineEnd, true, Setup::turnedSlantedLine);
        row("end drag of a slanted line", {kLine}, {}, dragLineEnd, true, Setup::turnedSlantedLine);
        row("in-place edit on data page 2, undone from page 3", {}, {}, editInPlace, true, Setup::threeDataPages, 3);
    }

    void commandUndoRedo()
    {
        QFETCH(QList<qint64>, selected);
        QFETCH(QList<qint64>, locked);
        QFETCH(int, command);
        QFETCH(bool, changes);
        QFETCH(int, setup);
        QFETCH(int, awayPage);
        TemplateSet set = loadFixture(_dir.path());
        if (Setup(setup) == Setup::threeDataPages)
            for (TElement &e : set.templates.front().elements)
                if (e.id == kText)
                    e.contents = {Content::fromText(QStringLiteral("row 1")), Content::fromText(QStringLiteral("row 2")),
                                  Content::fromText(QStringLiteral("row 3"))};
        Tab tab(std::move(set));
        if (Setup(setup) == Setup::turnedSlantedLine) {
            const ElDataPtr line = tab.element(kLine);
            auto *style = line->styleAs<ElLineStyle>();
            style->x2 += 40;
            style->y2 += 60;
            LineSegmentDragView::frameFromEnds(*line);
            if (QByteArray(QTest::currentDataTag()).contains("turned")) {
                tab.click(kLine);
                tab.key(ElementState::rotation, true);
                tab.key(ElementState::unSelectedAll);
            }
        }
        if (Setup(setup) == Setup::threeDataPages) {
            tab.canvas->switchTemplate(2);
            settle();
        }
        for (qint64 id : locked)
            tab.element(id)->state.isLock = true;
        tab.select(selected);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(selected.size()));
        QVERIFY(tab.canvas->singleSelectMode());
        const Page start = pageOf(*tab.canvas);
        const int entries = tab.stack.size();

        if (command == dragLineEnd) {
            const auto *style = tab.element(kLine)->styleAs<ElLineStyle>();
            QTest::qWait(350); // apart from the selecting click: no double click
            tab.drag(tab.at(QPointF(style->x2, style->y2)), QPoint(30, -20));
        } else if (command == editInPlace) {
            const QPoint at = tab.centreOf(kText);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            settle();
            QVERIFY(tab.canvas->textEditor());
            tab.canvas->textEditor()->field()->selectAll();
            QTest::keyClicks(tab.canvas->textEditor()->field(), QStringLiteral("typed"));
            tab.clickAt(QPoint(3, 3));
            QVERIFY(!tab.canvas->textEditor());
        } else {
            const auto state = ElementState(command);
            tab.key(state, true);
            if (state == ElementState::right)
                tab.key(state, false);
        }
        const Page done = pageOf(*tab.canvas);
        QCOMPARE(done != start, changes);
        if (!changes) {
            QCOMPARE(tab.stack.size(), entries);
            return;
        }
        QCOMPARE(tab.stack.size(), entries + 1);
        const auto goAway = [&] {
            if (awayPage) {
                tab.canvas->switchTemplate(awayPage);
                settle();
                QCOMPARE(tab.canvas->pageIndex(), awayPage);
            }
        };
        goAway();
        QVERIFY(tab.stack.undoAction());
        settle();
        QVERIFY2(pageOf(*tab.canvas) == start,
                 qPrintable(describe(pageOf(*tab.canvas)) + QStringLiteral(" vs ") + describe(start)));
        goAway();
        QVERIFY(tab.stack.doAction());
        settle();
        QVERIFY2(pageOf(*tab.canvas) == done,
                 qPrintable(describe(pageOf(*tab.canvas)) + QStringLiteral(" vs ") + describe(done)));
    }

    // A nudge is half a millimetre per press; a line's end points follow.
    void nudgeStep()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.click(kLine);
        const ElDataPtr line = tab.element(kLine);
        const double x = line->frame.x, x1 = line->styleAs<ElLineStyle>()->x1;
        tab.key(ElementState::left, true);
        tab.key(ElementState::left, false);
        const double half = ScreenUtils::mm1OrDefault() / 2;
        QCOMPARE(line->frame.x, x - half);
        QCOMPARE(line->styleAs<ElLineStyle>()->x1, x1 - half);
        // A second arrow while one is held neither moves nor ends the first.
        tab.key(ElementState::up, true);
        tab.key(ElementState::down, true);
        tab.key(ElementState::down, false);
        QCOMPARE(line->frame.x, x - half);
        tab.key(ElementState::up, false);
        QCOMPARE(tab.stack.size(), 2);
    }

    // Held past 200 ms the selection keeps moving until the key comes up: two entries,
    // undoing both puts it back. A lost key-up (focus gone) stops it as well.
    void heldArrowRepeats()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.click(kText);
        const ElDataPtr text = tab.element(kText);
        const double x = text->frame.x;
        tab.key(ElementState::right, true);
        QTest::qWait(400);
        tab.key(ElementState::right, false);
        QTest::qWait(60);
        const double moved = text->frame.x - x;
        QVERIFY2(moved > 4 * ScreenUtils::mm1OrDefault() / 2, qPrintable(QString::number(moved)));
        QCOMPARE(tab.stack.size(), 2);
        QVERIFY(tab.stack.undoAction());
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(text->frame.x, x);
    }

    // The font shortcuts come with the multi-select key held, so they read the whole
    // selection: a bold text and a plain barcode both turn plain, then both bold; one undo
    // gives each its own style back. A barcode's text has no underline.
    void fontShortcuts()
    {
        Tab tab(loadFixture(_dir.path()));
        const ElDataPtr text = tab.element(kText), code = tab.element(kBarcode);
        text->styleAs<ElTextStyle>()->bold = true;
        tab.select({kText, kBarcode});
        const QString textStart = text->style->toStyle(), codeStart = code->style->toStyle();
        const auto bolds = [&] {
            return std::pair(text->styleAs<ElTextStyle>()->bold, code->styleAs<ElBarcodeStyle>()->bold);
        };
        tab.key(ElementState::multiSelect, true);
        tab.key(ElementState::bold, true);
        QCOMPARE(bolds(), std::pair(false, false));
        tab.key(ElementState::bold, true);
        QCOMPARE(bolds(), std::pair(true, true));
        tab.key(ElementState::multiSelect, false);
        QCOMPARE(tab.stack.size(), 2);
        QVERIFY(tab.stack.undoAction());
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(text->style->toStyle(), textStart);
        QCOMPARE(code->style->toStyle(), codeStart);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(bolds(), std::pair(false, false));
        QVERIFY(tab.stack.doAction());
        QCOMPARE(bolds(), std::pair(true, true));

        // Apart from the last click on it, or it would open for editing.
        QTest::qWait(350);
        tab.click(kBarcode);
        const int entries = tab.stack.size();
        const QString codeNow = code->style->toStyle();
        tab.key(ElementState::multiSelect, true);
        tab.key(ElementState::underline, true);
        tab.key(ElementState::italic, true);
        tab.key(ElementState::multiSelect, false);
        QVERIFY(code->styleAs<ElBarcodeStyle>()->italic);
        // A code's text takes no underline: that key changes nothing and records nothing.
        QCOMPARE(tab.stack.size(), entries + 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(code->style->toStyle(), codeNow);
    }

    void selectAllAndNone()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.key(ElementState::selectedAll);
        QCOMPARE(tab.canvas->selectedElements().size(), tab.canvas->elements().size() - 2);
        QVERIFY(!tab.canvas->singleSelectMode());
        tab.key(ElementState::unSelectedAll);
        QVERIFY(tab.canvas->selectedElements().empty());
        QVERIFY(tab.canvas->singleSelectMode());
    }

    // A press on a member of a group keeps the group (so it can be dragged); the release of
    // a click collapses it to that element. With the multi-select key held a click on a
    // member takes it out.
    void groupPressAndClickRelease()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.select({kText, kBarcode, kQr});
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(3));
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(3));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        settle();
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        QCOMPARE(tab.canvas->selectedElements().front()->id, kBarcode);

        tab.select({kText});
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        tab.key(ElementState::multiSelect, true);
        tab.click(kText);
        tab.key(ElementState::multiSelect, false);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        QCOMPARE(tab.canvas->selectedElements().front()->id, kBarcode);
    }

    // A palette kind is armed; the next click places it there, selected, one undo entry.
    // Two placed in a row lie where they were clicked, not on one spot. A right click disarms.
    void armAndPlace()
    {
        Tab tab(loadFixture(_dir.path()));
        const size_t count = tab.canvas->elements().size();
        const QPointF o = tab.canvas->origin();
        const QList<QPointF> spots{o + QPointF(100, 40), o + QPointF(200, 120)};
        for (const QPointF &spot : spots) {
            EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, tab.set.id));
            settle();
            QVERIFY(tab.canvas->armedType().has_value());
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.canvas->canvasToWidget(spot).toPoint());
            settle();
            QVERIFY(!tab.canvas->armedType());
            const ElDataPtr added = tab.canvas->elements().back();
            QVERIFY(std::abs(added->frame.x - spot.x()) < 1);
            QVERIFY(std::abs(added->frame.y - spot.y()) < 1);
            QCOMPARE(tab.canvas->selectedElements().front(), added);
        }
        QCOMPARE(tab.canvas->elements().size(), count + 2);
        QVERIFY(tab.canvas->elements()[count]->id != tab.canvas->elements()[count + 1]->id);
        QCOMPARE(tab.stack.size(), 2);

        EventBusExt::getDefault().fire(AddElementEvent(ElementType::barcode, tab.set.id));
        settle();
        QTest::mouseClick(tab.canvas.get(), Qt::RightButton, {}, tab.canvas->canvasToWidget(o).toPoint());
        settle();
        QVERIFY(!tab.canvas->armedType());
        QCOMPARE(tab.canvas->elements().size(), count + 2);
    }

    // An armed kind clicked onto the grey desk beside the label lands on the label.
    void armedKindsLandOnTheLabel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("beyond"); // from the label's bottom-right corner, or top-left when negative
        for (const auto &[name, kind] : {std::pair("text", ElementType::text), std::pair("barcode", ElementType::barcode),
                                         std::pair("QR", ElementType::qr), std::pair("date", ElementType::date),
                                         std::pair("line", ElementType::line), std::pair("shape", ElementType::shape),
                                         std::pair("table", ElementType::table)}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 below right").arg(name))) << int(kind) << QPointF(30, 20);
            QTest::newRow(qPrintable(QStringLiteral("%1 above left").arg(name))) << int(kind) << QPointF(-30, -20);
        }
    }
    void armedKindsLandOnTheLabel()
    {
        QFETCH(int, kind);
        QFETCH(QPointF, beyond);
        Tab tab(loadFixture(_dir.path()));
        const QRectF label(tab.canvas->origin(),
                           QSizeF(tab.canvas->labelSize().width, tab.canvas->labelSize().height));
        const QPointF spot = beyond.x() > 0 ? label.bottomRight() + beyond : label.topLeft() + beyond;
        const QPoint at = tab.canvas->canvasToWidget(spot).toPoint();
        QVERIFY(tab.canvas->rect().contains(at));
        EventBusExt::getDefault().fire(AddElementEvent(ElementType(kind), tab.set.id));
        settle();
        QVERIFY(tab.canvas->armedType());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        settle();
        const ElDataPtr added = tab.canvas->elements().back();
        QCOMPARE(int(added->type), kind);
        const QRectF box(added->frame.x, added->frame.y, added->frame.width, added->frame.height);
        QVERIFY2(label.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(box),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
        if (const auto *line = added->styleAs<ElLineStyle>(); line && added->type == ElementType::line) {
            QVERIFY(label.contains(QPointF(line->x1, line->y1)));
            QVERIFY(label.contains(QPointF(line->x2, line->y2)));
        }
        QVERIFY(tab.stack.undoAction());
        settle();
        QVERIFY(std::find(tab.canvas->elements().begin(), tab.canvas->elements().end(), added)
                == tab.canvas->elements().end());
    }


    // An imported code column gets the module a label printer prints reliably, two dots,
    // and its frame grows for it, at the label's left edge with its quiet zone; one too long
    // for the label at two dots keeps them (its rows are named and marked before a print)
    // rather than narrow to bars a thermal head closes up.
    void importedCodeKeepsToTheLabel_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("fits");
        QTest::newRow("a short column gets two-dot bars") << QStringLiteral("A-1001") << true;
        QTest::newRow("a long column keeps two-dot bars")
            << QStringLiteral("LONG-ITEM-%1").arg(QString(40, QLatin1Char('7'))) << false;
    }
    void importedCodeKeepsToTheLabel()
    {
        QFETCH(QString, content);
        QFETCH(bool, fits);
        Tab tab(loadFixture(_dir.path()));
        const QRectF label(tab.canvas->origin(), QSizeF(tab.canvas->labelSize().width, tab.canvas->labelSize().height));
        AddExcelElementsEvent::Column c;
        for (int row = 0; row < 3; ++row)
            c.contents.push_back(Content::fromText(content + QString::number(row)));
        c.elementType = ElementType::barcode;
        c.fileName = QStringLiteral("goods.csv");
        c.path = _dir.filePath(QStringLiteral("goods.csv"));
        EventBusExt::getDefault().fire(AddExcelElementsEvent(tab.set.id, {c}));
        settle();
        const ElDataPtr el = tab.canvas->elements().back();
        const double module = el->styleAs<ElBarcodeStyle>()->lineWidth;
        const QRectF box(el->frame.x, el->frame.y, el->frame.width, el->frame.height);
        QCOMPARE(module, 2.0);
        QCOMPARE(el->frame.x, label.left() + 10 * module * ScreenUtils::widgetRatio());
        QCOMPARE(label.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(box), fits);
    }

    // Spreadsheet imports one after another: the first lands where the import rule puts
    // it, each later one inside the label and clear of what earlier imports placed, quiet
    // zones included. Undo
    // takes the last one off and leaves the rest as they were; redo brings it back to the
    // same place.
    void importsDoNotCoverEachOther_data()
    {
        QTest::addColumn<QList<int>>("kinds"); // one element kind per column
        QTest::addColumn<int>("imports");
        QTest::addColumn<bool>("room"); // whether the label has room for every import apart
        const int text = int(ElementType::text), code = int(ElementType::barcode), qr = int(ElementType::qr);
        QTest::newRow("a text column twice") << QList<int>{text} << 2 << true;
        QTest::newRow("a text and a barcode column twice") << QList<int>{text, code} << 2 << true;
        QTest::newRow("a text column four times") << QList<int>{text} << 4 << true;
        // Half as high as the label: the second finds no room, and moves off the first's corner.
        QTest::newRow("a tall 2D code column twice") << QList<int>{qr} << 2 << false;
    }
    void importsDoNotCoverEachOther()
    {
        QFETCH(QList<int>, kinds);
        QFETCH(int, imports);
        QFETCH(bool, room);
        Tab tab(loadFixture(_dir.path()));
        const QRectF label(tab.canvas->origin(), QSizeF(tab.canvas->labelSize().width, tab.canvas->labelSize().height));
        // What each takes on its largest page, a code's quiet zones included.
        const auto boxOf = [](const ElDataPtr &el) { return ImportLayout::roomOf(*el).around(*el); };
        const auto text = [](const QRectF &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        std::vector<ElDataPtr> earlier;
        for (int round = 0; round < imports; ++round) {
            std::vector<AddExcelElementsEvent::Column> columns;
            for (int i = 0; i < kinds.size(); ++i) {
                AddExcelElementsEvent::Column c;
                for (int row = 0; row < 3; ++row)
                    c.contents.push_back(Content::fromText(QStringLiteral("%1%2-%3").arg(round).arg(i).arg(4001 + row)));
                c.elementType = ElementType(kinds[i]);
                c.codeType = kinds[i] == int(ElementType::qr) ? 1 : 99;
                c.column = i;
                c.fileName = QStringLiteral("goods.csv");
                c.path = _dir.filePath(QStringLiteral("goods.csv"));
                columns.push_back(std::move(c));
            }
            const Page before = pageOf(*tab.canvas);
            const size_t count = tab.canvas->elements().size();
            EventBusExt::getDefault().fire(AddExcelElementsEvent(tab.set.id, columns));
            settle();
            QCOMPARE(tab.canvas->elements().size(), count + size_t(kinds.size()));
            const std::vector<ElDataPtr> made(tab.canvas->elements().end() - kinds.size(), tab.canvas->elements().end());
            if (round == 0) {
                // One column at the left edge a third down, a code in by its quiet zone; two
                // share the row a quarter down.
                const double h = label.height(), n = double(kinds.size());
                QCOMPARE(made.front()->frame.x, label.left() + ImportLayout::roomOf(*made.front()).quiet.left());
                QCOMPARE(made.front()->frame.y, label.top() + h / (n + 2));
            }
            for (const ElDataPtr &el : made) {
                QVERIFY2(label.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(boxOf(el)), qPrintable(text(boxOf(el))));
                for (const ElDataPtr &old : earlier) {
                    const QString what = text(boxOf(el)) + QStringLiteral(" covers ") + text(boxOf(old));
                    if (room)
                        QVERIFY2(!boxOf(el).intersects(boxOf(old)), qPrintable(what));
                    else
                        QVERIFY2(QLineF(boxOf(el).topLeft(), boxOf(old).topLeft()).length() >= 1, qPrintable(what));
                }
            }
            const Page placed = pageOf(*tab.canvas);
            QVERIFY(tab.stack.undoAction());
            settle();
            QVERIFY2(pageOf(*tab.canvas).elements == before.elements,
                     qPrintable(describe(pageOf(*tab.canvas)) + QStringLiteral(" vs ") + describe(before)));
            QVERIFY(tab.stack.doAction());
            settle();
            QVERIFY2(pageOf(*tab.canvas).elements == placed.elements,
                     qPrintable(describe(pageOf(*tab.canvas)) + QStringLiteral(" vs ") + describe(placed)));
            earlier.insert(earlier.end(), made.begin(), made.end());
        }
    }

    // An undone delete brings each element back at its own layer, unselected.
    void undoneDeleteKeepsLayers()
    {
        Tab tab(loadFixture(_dir.path()));
        const std::vector<ElDataPtr> before = tab.canvas->elements();
        tab.select({kText, kQr});
        tab.key(ElementState::delete_);
        QVERIFY(!tab.element(kText));
        QVERIFY(tab.stack.undoAction());
        settle();
        QVERIFY(tab.canvas->elements() == before);
        QVERIFY(!tab.element(kText)->state.isSelected);
    }

    // The four layer moves of the selection, as the menu's and toolbar's events.
    void layerMoves_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QList<qint64>>("order"); // after the move, the six elements bottom up
        // Stored order: text 1, barcode 2, QR 3, shape 4, line 5, picture 6; barcode and line selected.
        QTest::newRow("front") << int(LayerAction::front) << QList<qint64>{1, 3, 4, 6, 2, 5};
        QTest::newRow("back") << int(LayerAction::back) << QList<qint64>{2, 5, 1, 3, 4, 6};
        QTest::newRow("forward") << int(LayerAction::forward) << QList<qint64>{1, 3, 2, 4, 6, 5};
        QTest::newRow("backward") << int(LayerAction::backward) << QList<qint64>{2, 1, 3, 5, 4, 6};
    }

    void layerMoves()
    {
        QFETCH(int, action);
        QFETCH(QList<qint64>, order);
        Tab tab(loadFixture(_dir.path()));
        tab.select({kBarcode, kLine});
        const Page start = pageOf(*tab.canvas);
        EventBusExt::getDefault().fire(ChangeElementLayerEvent(LayerAction(action), tab.set.id));
        settle();
        QList<qint64> now;
        for (const Snap &s : pageOf(*tab.canvas).elements)
            now << s.id - 1765800000000;
        QCOMPARE(now, order);
        QVERIFY(tab.stack.undoAction());
        QVERIFY(pageOf(*tab.canvas) == start);
    }

    // A right click opens the menu; its entries act on the selection.
    void contextMenu()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.click(kText, Qt::RightButton);
        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QVERIFY(tab.element(kText)->state.isSelected);
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(entries.size(), 9);
        QCOMPARE(entries[1], QStringLiteral("-"));
        QVERIFY(menu->actions()[4]->menu());
        QCOMPARE(menu->actions()[4]->menu()->actions().size(), 3);
        QCOMPARE(menu->actions()[8]->menu()->actions().size(), 4);
        const QString lockText = entries[0];
        menu->actions()[0]->trigger(); // lock
        menu->close();
        settle();
        QVERIFY(tab.element(kText)->state.isLock);

        // On a locked element the first entry unlocks (clicks apart, not a double click).
        QTest::qWait(350);
        tab.click(kText, Qt::RightButton);
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QVERIFY(menu->actions()[0]->text() != lockText);
        menu->actions()[0]->trigger();
        menu->close();
        settle();
        QVERIFY(!tab.element(kText)->state.isLock);

        // Rotate 180 from the submenu, then duplicate.
        QTest::qWait(350);
        tab.click(kText, Qt::RightButton);
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        menu->actions()[4]->menu()->actions()[1]->trigger();
        menu->close();
        settle();
        QCOMPARE(tab.element(kText)->style->rotation, 180);
        const size_t count = tab.canvas->elements().size();
        QTest::qWait(350);
        tab.click(kText, Qt::RightButton);
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        menu->actions()[2]->trigger(); // copy: duplicate
        menu->close();
        settle();
        QCOMPARE(tab.canvas->elements().size(), count + 1);
    }

    // A drag with the secondary button moves nothing; its release opens the menu.
    void rightDragMovesNothing()
    {
        Tab tab(loadFixture(_dir.path()));
        const Page start = pageOf(*tab.canvas);
        const QPoint from = tab.centreOf(kText);
        QTest::mousePress(tab.canvas.get(), Qt::RightButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            QMouseEvent move(QEvent::MouseMove, from + QPoint(10 * i, 5 * i), tab.canvas->mapToGlobal(from + QPoint(10 * i, 5 * i)),
                             Qt::NoButton, Qt::RightButton, Qt::NoModifier);
            QApplication::sendEvent(tab.canvas.get(), &move);
        }
        QTest::mouseRelease(tab.canvas.get(), Qt::RightButton, {}, from + QPoint(40, 20));
        settle();
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(qobject_cast<QMenu *>(menu));
        menu->close();
        settle();
        QVERIFY2(pageOf(*tab.canvas) == start, qPrintable(describe(pageOf(*tab.canvas))));
        QCOMPARE(tab.stack.size(), 0);
    }

    // While the template background page is open, a line still opens its menu; other
    // elements do not.
    void lineMenuOverTheBackgroundPage()
    {
        Tab tab(loadFixture(_dir.path()));
        EditorFlags::backgroundPageOpen = true;
        const auto reset = qScopeGuard([] { EditorFlags::backgroundPageOpen = false; });
        tab.click(kLine, Qt::RightButton);
        QWidget *menu = QApplication::activePopupWidget();
        QVERIFY(qobject_cast<QMenu *>(menu));
        menu->close();
        settle();
        QTest::qWait(350); // apart from the last click
        tab.click(kText, Qt::RightButton);
        QVERIFY(!QApplication::activePopupWidget());
    }

    // Copy, paste: 10 pixels on each time, the pasted ones selected; nothing selected puts
    // the group 5 pixels inside the label; another tab takes the kept elements too.
    void copyPaste()
    {
        Tab tab(loadFixture(_dir.path()));
        tab.select({kText, kBarcode});
        const ElDataPtr text = tab.element(kText);
        tab.key(ElementState::copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("VellomarElementCopy"));
        tab.key(ElementState::paste);
        const auto &sel = tab.canvas->selectedElements();
        QCOMPARE(sel.size(), size_t(2));
        QCOMPARE(sel.front()->frame.x, text->frame.x + 10);
        QCOMPARE(sel.front()->frame.y, text->frame.y + 10);
        QVERIFY(sel.front()->id != sel.back()->id);
        QVERIFY(sel.front()->id != kText);
        tab.key(ElementState::paste);
        QCOMPARE(tab.canvas->selectedElements().front()->frame.x, text->frame.x + 20);
        QCOMPARE(tab.stack.size(), 2);

        TemplateSet other = loadFixture(_dir.path());
        other.id += 1;
        Tab second(std::move(other));
        const size_t count = second.canvas->elements().size();
        second.key(ElementState::paste);
        QCOMPARE(second.canvas->elements().size(), count + 2);
        double left = 1e9, top = 1e9;
        for (const ElDataPtr &el : second.canvas->selectedElements()) {
            left = std::min(left, el->frame.x);
            top = std::min(top, el->frame.y);
        }
        QCOMPARE(left, second.canvas->origin().x() + 5);
        QCOMPARE(top, second.canvas->origin().y() + 5);
        QVERIFY(second.stack.undoAction());
        settle();
        QCOMPARE(second.canvas->elements().size(), count);
    }

    // A refused quoting element keeps the others' paste moving on: each paste into another
    // template lands 10 pixels further, not on the last one.
    void pasteAfterRefusalMovesOn()
    {
        Tab source(loadFixture(_dir.path()));
        CustomData quote = CustomData::create();
        quote.from = CustomData::kQuote;
        quote.content = QString::number(kBarcode);
        source.element(kText)->content.current->list = std::vector<CustomData>{quote};
        QVERIFY(source.element(kText)->isNoPaste());
        source.select({kText, kQr});
        source.key(ElementState::copy);

        TemplateSet other = loadFixture(_dir.path());
        other.id += 1;
        Tab target(std::move(other));
        target.click(kShape);
        QList<double> xs;
        for (int i = 0; i < 3; ++i) {
            target.key(ElementState::paste);
            const auto &pasted = target.canvas->selectedElements();
            QCOMPARE(pasted.size(), size_t(1));
            QCOMPARE(pasted.front()->type, ElementType::qr);
            xs << pasted.front()->frame.x;
        }
        QCOMPARE(xs[1] - xs[0], 10.0);
        QCOMPARE(xs[2] - xs[1], 10.0);
        // Back in its own template the quoting element is still kept.
        const size_t count = source.canvas->elements().size();
        source.key(ElementState::paste);
        QCOMPARE(source.canvas->elements().size(), count + 2);
    }

    // Text and picture files from the system clipboard become new elements.
    void pasteFromSystemClipboard()
    {
        Tab tab(loadFixture(_dir.path()));
        const size_t count = tab.canvas->elements().size();
        QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
        tab.key(ElementState::paste);
        QCOMPARE(tab.canvas->elements().size(), count + 1);
        const ElDataPtr text = tab.canvas->elements().back();
        QCOMPARE(text->type, ElementType::text);
        QCOMPARE(text->content.currentText(), QStringLiteral("abc"));
        // With the pointer off the canvas the new element lies inside the label.
        QVERIFY(text->frame.x >= tab.canvas->origin().x());
        QVERIFY(text->frame.y >= tab.canvas->origin().y());

        QStringList files;
        for (int i = 0; i < 2; ++i) {
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(i ? Qt::red : Qt::blue);
            files << _dir.filePath(QStringLiteral("pasted%1.png").arg(i));
            QVERIFY(picture.save(files.last()));
        }
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
        QGuiApplication::clipboard()->setMimeData(data);
        tab.key(ElementState::paste);
        QCOMPARE(tab.canvas->elements().size(), count + 3);
        const auto &pictures = tab.canvas->selectedElements();
        QCOMPARE(pictures.size(), size_t(2));
        QCOMPARE(pictures[0]->type, ElementType::image);
        const double step = 3 * ScreenUtils::mm1OrDefault();
        QCOMPARE(pictures[1]->frame.x - pictures[0]->frame.x, step);
        QVERIFY(tab.stack.undoAction());
        settle();
        QCOMPARE(tab.canvas->elements().size(), count + 1);

        QGuiApplication::clipboard()->setText(QString());
        tab.key(ElementState::paste);
        QCOMPARE(tab.canvas->elements().size(), count + 1);
    }
};

QTEST_MAIN(CanvasCommandsTest)
#include "tst_canvascommands.moc"
