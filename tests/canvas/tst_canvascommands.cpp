// The canvas's element commands, as the editor page sends them: each one on a starting
// selection, then undone and redone, with the page compared exactly each time.
#include "CanvasFixture.h"
#include "CanvasTab.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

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
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

constexpr qint64 kText = 1765800000001;
constexpr qint64 kBarcode = 1765800000002;
constexpr qint64 kQr = 1765800000003;
constexpr qint64 kLine = 1765800000005;

// What a command may change of one element, in drawing order.
struct Snap {
    qint64 id;
    double x, y, w, h;
    int rotation;
    bool locked;
    double x1, y1;
    bool operator==(const Snap &) const = default;
};

using Page = std::vector<Snap>;

Page pageOf(const EditCanvas &canvas)
{
    Page page;
    for (const ElDataPtr &el : canvas.elements()) {
        if (el->type == ElementType::background)
            continue;
        const auto *line = el->styleAs<ElLineStyle>();
        page.push_back({el->id, el->frame.x, el->frame.y, el->frame.width, el->frame.height, el->style->rotation,
                        el->state.isLock, line ? line->x1 : 0, line ? line->y1 : 0});
    }
    return page;
}

QString describe(const Page &page)
{
    QStringList parts;
    for (const Snap &s : page)
        parts << QStringLiteral("%1:(%2,%3 %4x%5 r%6%7)")
                     .arg(s.id % 100).arg(s.x).arg(s.y).arg(s.w).arg(s.h).arg(s.rotation)
                     .arg(s.locked ? QStringLiteral(" L") : QString());
    return parts.join(QLatin1Char(' '));
}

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

        const auto rotation = int(ElementState::rotation), lock = int(ElementState::lock),
                   del = int(ElementState::delete_), right = int(ElementState::right), cut = int(ElementState::corp);
        QTest::newRow("Ctrl+T turns a text") << QList<qint64>{kText} << QList<qint64>{} << rotation << true;
        QTest::newRow("Ctrl+T turns a group with a line")
            << QList<qint64>{kText, kLine} << QList<qint64>{} << rotation << true;
        QTest::newRow("Ctrl+T leaves a locked element") << QList<qint64>{kText} << QList<qint64>{kText} << rotation
                                                         << false;
        QTest::newRow("Ctrl+L locks") << QList<qint64>{kText, kBarcode} << QList<qint64>{} << lock << true;
        QTest::newRow("Ctrl+L with one locked unlocks all")
            << QList<qint64>{kText, kBarcode} << QList<qint64>{kBarcode} << lock << true;
        QTest::newRow("Ctrl+Delete deletes") << QList<qint64>{kText, kQr} << QList<qint64>{} << del << true;
        QTest::newRow("Ctrl+Delete keeps a locked element")
            << QList<qint64>{kText} << QList<qint64>{kText} << del << false;
        QTest::newRow("Ctrl+X cuts") << QList<qint64>{kBarcode} << QList<qint64>{} << cut << true;
        QTest::newRow("arrow nudges a line with its ends")
            << QList<qint64>{kLine} << QList<qint64>{} << right << true;
        QTest::newRow("arrow leaves a locked element")
            << QList<qint64>{kText} << QList<qint64>{kText} << right << false;
    }

    void commandUndoRedo()
    {
        QFETCH(QList<qint64>, selected);
        QFETCH(QList<qint64>, locked);
        QFETCH(int, command);
        QFETCH(bool, changes);
        Tab tab(loadFixture(_dir.path()));
        for (qint64 id : locked)
            tab.element(id)->state.isLock = true;
        tab.select(selected);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(selected.size()));
        QVERIFY(tab.canvas->singleSelectMode());
        const Page start = pageOf(*tab.canvas);
        const int entries = tab.stack.size();

        const auto state = ElementState(command);
        tab.key(state, true);
        if (state == ElementState::right)
            tab.key(state, false);
        const Page done = pageOf(*tab.canvas);
        QCOMPARE(done != start, changes);
        if (!changes) {
            QCOMPARE(tab.stack.size(), entries);
            return;
        }
        QCOMPARE(tab.stack.size(), entries + 1);
        QVERIFY(tab.stack.undoAction());
        settle();
        QVERIFY2(pageOf(*tab.canvas) == start,
                 qPrintable(describe(pageOf(*tab.canvas)) + QStringLiteral(" vs ") + describe(start)));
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
        QCOMPARE(tab.stack.size(), entries + 2);
        QVERIFY(tab.stack.undoAction());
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
        for (const Snap &s : pageOf(*tab.canvas))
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
