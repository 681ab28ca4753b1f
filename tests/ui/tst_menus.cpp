// The context menu and the custom pop-up menu: where they open, how they close.
#include "ui/ContextMenu.h"
#include "ui/CustomPopupMenu.h"
#include "ui/ThemeModelColors.h"

#include <QLabel>
#include <QTest>

namespace {
// Four items with three dividers between them. With a log, an action notes its name and whether a
// menu was still open when it ran, which makes the order of closing and acting visible. The
// pointer is captured, so the list must outlive the menu.
QList<ContextMenuEntry> sevenEntries(QStringList *log = nullptr)
{
    auto item = [log](const QString &name) {
        return ContextMenuEntry::item(name, [log, name] {
            if (log)
                log->append(name + (ContextMenuOverlay::openMenus().isEmpty() ? " after close" : " while open"));
        });
    };
    return {item("open"), ContextMenuEntry::divider(), item("move"), ContextMenuEntry::divider(),
            item("rename"), ContextMenuEntry::divider(), item("delete")};
}

// A shown window for one test. Its destructor closes whatever menus are still open before the
// widget itself goes, so the next test starts with an empty openMenus().
struct Window {
    QWidget w;
    explicit Window(QSize size = QSize(1000, 800))
    {
        w.resize(size);
        w.show();
        // The tests send mouse events and read geometry, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }
    ~Window()
    {
        for (ContextMenuOverlay *m : ContextMenuOverlay::openMenus())
            m->close();
    }
};

// Mouse moves are sent to the window, so an item's centre has to be given in window coordinates.
QPoint centreIn(QWidget *child, QWidget *window) { return child->mapTo(window, child->rect().center()); }
} // namespace

class TestMenus : public QObject {
    Q_OBJECT

private slots:
    void contextMenuPosition_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("menuHeight");
        QTest::addColumn<QPointF>("topLeft");

        // The top is 300 - 50 = 250, and 250 + 163 = 413 still lies within 800. The left edge is
        // the pointer's x.
        QTest::newRow("room below: top 50 px above the pointer")
            << QPointF(100, 300) << QSizeF(1000, 800) << 163.0 << QPointF(100, 250);
        // Downwards 730 + 163 = 893 passes 800, so the bottom goes to the pointer: 780 - 163 =
        // 617. To the right 900 + 180 = 1080 passes 1000, so the right edge goes to 950, which
        // puts the left one at 770.
        QTest::newRow("near the bottom right: bottom at the pointer, right edge 50 px right of it")
            << QPointF(900, 780) << QSizeF(1000, 800) << 163.0 << QPointF(770, 617);
        // Downwards needs 100 + 163 = 263 of 200, and upwards would start at 150 - 163 = -13, so
        // the fixed top of 30 applies.
        QTest::newRow("fits neither below nor above: top at 30")
            << QPointF(100, 150) << QSizeF(1000, 200) << 163.0 << QPointF(100, 30);
        // 100 + 180 = 280 passes 200, and 150 - 180 = -30 lies left of the window.
        QTest::newRow("fits neither right nor left: starts at 0")
            << QPointF(100, 300) << QSizeF(200, 800) << 163.0 << QPointF(0, 250);
        // 637 + 163 is 800 exactly: touching the window's edge still counts as fitting.
        QTest::newRow("exactly fits below")
            << QPointF(10, 687) << QSizeF(1000, 800) << 163.0 << QPointF(10, 637);
    }

    void contextMenuPosition()
    {
        QFETCH(QPointF, pointer);
        QFETCH(QSizeF, window);
        QFETCH(qreal, menuHeight);
        QFETCH(QPointF, topLeft);
        const ContextMenuAnchor anchor{pointer.x(), pointer.y(), pointer.x() + 50, pointer.y() - 50};
        // The leading :: is needed, because this method has the same name and would hide the free
        // function.
        QCOMPARE(::contextMenuPosition(anchor, window, QSizeF(180, menuHeight)), topLeft);
    }

    void commonMenuOpensWhereComputed_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QRect>("panel");
        // The height of 163 comes from four items of 40 px and three dividers of 1 px. The
        // positions are those of the first two rows above, now measured on a real menu.
        QTest::newRow("middle of the window") << QPoint(100, 300) << QRect(100, 250, 180, 163);
        QTest::newRow("bottom right corner") << QPoint(900, 780) << QRect(770, 617, 180, 163);
    }

    void commonMenuOpensWhereComputed()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QRect, panel);
        Window win;
        showCommonContextMenu(&win.w, sevenEntries(), pointer);
        // Read right after the call without an event loop in between, so the menu must open
        // synchronously.
        const QList<ContextMenuOverlay *> menus = ContextMenuOverlay::openMenus(&win.w);
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->panelGeometry(), panel);
        // items() holds the four entries that can be tapped and leaves out the dividers; the
        // indexes used in later tests rely on this.
        QCOMPARE(menus.first()->items().size(), 4);
        QCOMPARE(menus.first()->items().first()->height(), 40);
    }

    void themeDefaults()
    {
        const ContextMenuThemeData d = contextMenuThemeOf(std::nullopt);
        QCOMPARE(*d.itemHeight, 34.0);
        QCOMPARE(*d.menuHorizontalPadding, 16.0);
        QCOMPARE(*d.iconSize, 18.0);
        QCOMPARE(d.iconColor->rgba(), 0xFFFFFFFFu);
        QCOMPARE(d.textStyle->fontSize, 14.0);
        QCOMPARE(d.hoverColor->rgba(), 0xFF333333u);
        QCOMPARE(d.pressedColor->rgba(), 0xFF3D99F5u);
        QCOMPARE(d.backgroundColor->rgba(), 0xFF000000u);
        QCOMPARE(d.borderColor->rgba(), 0xFF757575u);

        // Incomplete data is filled, but its horizontal padding is not kept: 30 gives way to 16,
        // while the item height of 40 stays.
        ContextMenuThemeData partial;
        partial.menuHorizontalPadding = 30;
        partial.itemHeight = 40;
        const ContextMenuThemeData filled = contextMenuThemeOf(partial);
        QCOMPARE(*filled.menuHorizontalPadding, 16.0);
        QCOMPARE(*filled.itemHeight, 40.0);
        // Complete data is used as it is.
        ContextMenuThemeData complete = filled;
        complete.menuHorizontalPadding = 30;
        QCOMPARE(contextMenuThemeOf(complete), complete);
        // The two differ in the padding alone, 16 against 30, so the hash has to take that field
        // in.
        QVERIFY(qHash(filled) != qHash(complete));
    }

    void itemStatesFollowThePointer()
    {
        Window win;
        showCommonContextMenu(&win.w, sevenEntries(), QPoint(100, 300));
        // Index 1 is "move", since dividers are not counted.
        auto *item = static_cast<ContextMenuItemView *>(ContextMenuOverlay::openMenus().first()->items().at(1));
        const QColor grey = QColor::fromRgba(0xFFE4E4E4);
        QCOMPARE(item->background(), grey);
        QTest::mouseMove(&win.w, centreIn(item, &win.w));
        // Hover arrives through the event loop, so it is waited for, while press and release below
        // are delivered directly and checked at once.
        QTRY_VERIFY(item->hovered());
        QCOMPARE(item->background(), ThemeModelColors::primary_blue_black);
        QTest::mousePress(item, Qt::LeftButton, {}, item->rect().center());
        QVERIFY(item->pressed());
        QCOMPARE(item->background(), ThemeModelColors::primary_blue_black);
        // Releasing beside the item cancels the tap: nothing closes.
        QTest::mouseRelease(item, Qt::LeftButton, {}, QPoint(-5, -5));
        QVERIFY(!item->pressed());
        QCOMPARE(ContextMenuOverlay::openMenus().size(), 1);
        QTest::mouseMove(&win.w, QPoint(600, 700));
        QTRY_VERIFY(!item->hovered());
        QCOMPARE(item->background(), grey);
    }

    void tapsClose_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("an item closes the menu before its action runs") << "item" << QStringList{"move after close"};
        QTest::newRow("a click outside closes it without an action") << "outside" << QStringList{};
        QTest::newRow("a click on a divider counts as outside") << "divider" << QStringList{};
    }

    void tapsClose()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, log);
        Window win;
        QStringList got;
        // The future finishes when the menu closes, with or without an action chosen.
        QFuture<void> done = showCommonContextMenu(&win.w, sevenEntries(&got), QPoint(100, 300));
        ContextMenuOverlay *menu = ContextMenuOverlay::openMenus().first();
        QPoint at(700, 100);
        if (where == "item")
            at = centreIn(menu->items().at(1), &win.w);
        else if (where == "divider")
            at = menu->panelGeometry().topLeft() + QPoint(90, 40); // the 1 px row under the first item
        // Click whatever the window shows at that point, as a user would.
        QWidget *hit = win.w.childAt(at);
        QVERIFY(hit);
        // The click goes to the widget found there, with the point mapped into its own
        // coordinates. Sending it straight to an item or the overlay would not show who receives a
        // click on a divider.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&win.w, at));
        QTRY_VERIFY(ContextMenuOverlay::openMenus().isEmpty());
        QVERIFY(done.isFinished());
        QCOMPARE(got, log);
    }

    void itemWithoutActionStillCloses()
    {
        Window win;
        QFuture<void> done = showCommonContextMenu(&win.w, {ContextMenuEntry::item("plain")}, QPoint(50, 50));
        QWidget *item = ContextMenuOverlay::openMenus().first()->items().first();
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
        QVERIFY(ContextMenuOverlay::openMenus().isEmpty());
        QVERIFY(done.isFinished());
    }

    void popupLayout_data()
    {
        QTest::addColumn<QRectF>("anchor"); // in the layout area, which starts 10 px into the window
        QTest::addColumn<qreal>("verticalMargin");
        QTest::addColumn<QSizeF>("arrow");
        QTest::addColumn<int>("position");
        QTest::addColumn<QRectF>("content");
        QTest::addColumn<QRectF>("upArrow");
        QTest::addColumn<QRectF>("downArrow");

        const QSizeF arrow(20, 20);
        // The centre is x = 450, so the panel spans 350 to 550. Its top is 700 - 20 - 150 = 530.
        // The arrow starts at 679.9, overlapping the panel's bottom edge of 680 by 0.1. The arrow
        // not in use is parked at x = -100.
        QTest::newRow("a control below the middle opens above, the down arrow under the panel")
            << QRectF(400, 700, 100, 30) << 0.0 << arrow << int(MenuPosition::topCenter)
            << QRectF(350, 530, 200, 150) << QRectF(-100, 0, 20, 20) << QRectF(440, 679.9, 20, 20);
        // Centred on x = 10 the panel would start at -90 and is moved to 0. The arrow keeps to the
        // control's centre: 10 - 10 = 0.
        QTest::newRow("far left: the panel starts at the area's edge, the arrow stays on the control")
            << QRectF(-10, 50, 40, 30) << 0.0 << arrow << int(MenuPosition::bottomLeft)
            << QRectF(0, 100, 200, 150) << QRectF(0, 80.1, 20, 20) << QRectF(-100, 0, 20, 20);
        // The centre is 970, so the panel would end at 1070; it is moved to 980 - 200 = 780, while
        // the arrow stays at 960.
        QTest::newRow("far right: the panel's right edge is the area's right edge")
            << QRectF(950, 50, 40, 30) << 0.0 << arrow << int(MenuPosition::bottomRight)
            << QRectF(780, 100, 200, 150) << QRectF(960, 80.1, 20, 20) << QRectF(-100, 0, 20, 20);
        // 50 + 30 + 12 = 92. With a zero arrow size both arrow rectangles are empty instead of
        // parked.
        QTest::newRow("no arrow: the panel's top is the margin under the control")
            << QRectF(400, 50, 100, 30) << 12.0 << QSizeF(0, 0) << int(MenuPosition::bottomCenter)
            << QRectF(350, 92, 200, 150) << QRectF() << QRectF();
        // The control's bottom edge is 370 + 30 = 400, half of the area's 800. The panel follows
        // at 400 + 20 = 420.
        QTest::newRow("a control exactly at the middle opens below")
            << QRectF(400, 370, 100, 30) << 0.0 << arrow << int(MenuPosition::bottomCenter)
            << QRectF(350, 420, 200, 150) << QRectF(440, 400.1, 20, 20) << QRectF(-100, 0, 20, 20);
    }

    void popupLayout()
    {
        QFETCH(QRectF, anchor);
        QFETCH(qreal, verticalMargin);
        QFETCH(QSizeF, arrow);
        QFETCH(int, position);
        QFETCH(QRectF, content);
        QFETCH(QRectF, upArrow);
        QFETCH(QRectF, downArrow);
        const PopupMenuLayout l = popupMenuLayout(QSizeF(980, 800), anchor, verticalMargin, QSizeF(200, 150), arrow);
        QCOMPARE(int(l.position), position);
        QCOMPARE(l.content, content);
        QCOMPARE(l.arrow, upArrow);
        QCOMPARE(l.downArrow, downArrow);
    }

    void popupOpensAndClosesWithItsController()
    {
        Window win;
        CustomPopupMenuController controller;
        QList<bool> changes;
        auto *label = new QLabel("Sort");
        CustomPopupMenu::Options options;
        options.arrowColor = Qt::white;
        options.arrowSize = 20;
        options.menuOnChange = [&](bool shown) { changes.append(shown); };
        auto *menu = new CustomPopupMenu(
            label, &controller, [] { return new QLabel("By name\nBy date"); }, 0, options, &win.w);
        menu->setGeometry(0, 40, 60, 24);
        menu->show();
        QTest::mouseClick(menu, Qt::LeftButton);
        QVERIFY(controller.menuIsShowing());
        QVERIFY(menu->overlay());
        // At the far left the panel starts 10 px from the window edge.
        QCOMPARE(menu->overlay()->content()->x(), 10);
        // The control's top and height plus the arrow size; the margin passed above is 0.
        QCOMPARE(menu->overlay()->content()->y(), 40 + 24 + 20);
        // This point lies on the overlay but away from the panel, so it counts as a click outside.
        QTest::mouseClick(menu->overlay(), Qt::LeftButton, {}, QPoint(900, 700));
        QVERIFY(!controller.menuIsShowing());
        QVERIFY(!menu->overlay());
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void popupShownTwiceLeavesOneOverlay()
    {
        Window win;
        CustomPopupMenuController controller;
        auto *menu = new CustomPopupMenu(new QLabel("Account"), &controller, [] { return new QLabel("Sign out"); },
                                         12, &win.w);
        menu->setGeometry(300, 10, 100, 30);
        menu->show();
        controller.showMenu();
        controller.showMenu();
        // Overlays removed with deleteLater live on until the event loop runs. Handling the
        // deferred deletes here makes the count below show what really remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(win.w.findChildren<PopupMenuOverlay *>().size(), 1);
        controller.hideMenu();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(win.w.findChildren<PopupMenuOverlay *>().size(), 0);
    }

    void popupEscapeAndDisposal()
    {
        Window win;
        CustomPopupMenuController controller;
        QList<bool> changes;
        CustomPopupMenu::Options options;
        options.showArrow = false;
        options.menuOnChange = [&](bool shown) { changes.append(shown); };
        auto *menu = new CustomPopupMenu(
            new QLabel("Account"), &controller, [] { return new QLabel("Sign out"); }, 12, options, &win.w);
        menu->setGeometry(300, 10, 100, 30);
        menu->show();
        controller.showMenu();
        QTest::keyClick(menu->overlay(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!menu->overlay());
        QVERIFY(controller.menuIsShowing()); // only the overlay went away
        // The owner hears that the menu is gone, so a triangle next to it turns back.
        QCOMPARE(changes, (QList<bool>{true, false}));
        // The controller still says the menu is showing, yet a click must open a new overlay and
        // report true again.
        QTest::mouseClick(menu, Qt::LeftButton);
        QVERIFY(menu->overlay());
        QCOMPARE(changes, (QList<bool>{true, false, true}));
        // Deleting the control must take its open overlay along, though the overlay sits elsewhere
        // in the window.
        delete menu;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(win.w.findChildren<PopupMenuOverlay *>().size(), 0);
        controller.hideMenu(); // no listener left, nothing breaks
    }
};

// Creates a widget application, which the menus and labels need.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
