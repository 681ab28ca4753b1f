#include "CloudTestKit.h"

#include "cloud/PrivateCloudFolders.h"
#include "cloud/PrivateFolderListPage.h"
#include "cloud/PrivateTemplateListPage.h"
#include "cloud/PrivateTemplateMovePage.h"
#include "cloud/PrivateTemplatePage.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QWidget>

namespace {

// The list comes from ContextMenuOverlay itself, not from a parent widget, so no caller has to
// know where a menu was opened.
void closeMenus()
{
    for (ContextMenuOverlay *menu : ContextMenuOverlay::openMenus())
        menu->close();
}

// Sends the move and enter events before the press because a grid's menu depends on what the
// pointer is over, not just on the press: in gridMenus a press on the name opens nothing. The
// events go straight to the tile, so the position of the real cursor doesn't matter.
void rightClick(QWidget *tile)
{
    const QPoint at = tile->rect().center();
    QMouseEvent move(QEvent::MouseMove, at, tile->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
    QEnterEvent enter(at, at, tile->mapToGlobal(at));
    QApplication::sendEvent(tile, &enter);
    QTest::mousePress(tile, Qt::RightButton, {}, at);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init() before and cleanup()
// after each test or data row. Tests share the window and the service, so anything a test leaves
// behind has to be undone in one of those two.
class TestPrivateCloud : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Also runs after a failed check has returned early from a test. The hold condition goes
    // first, since it may refer to locals of the test that set it, and then the replies still held
    // are let go. Dialogs and toasts are children of the shared window and would otherwise be
    // found by the next test's findChild() and toastTexts().
    void cleanup() { _f.service.setHold({}); _f.service.releaseHeld(); _pageHolder.reset(); closeMenus(); qDeleteAll(_window->findChildren<DialogLayer *>()); qDeleteAll(_window->findChildren<ToastBox *>()); }
    void listsTheRootAndOpensFolders();
    void lateListingOfAFolderLeftIsDropped();
    void newFolderNamesAndDepth();
    void keywordFilter_data();
    void keywordFilter();
    void sortingIsKeptForTheRun();
    void moveDialogNeverOffersTheMovedFolder();
    void renameChecksAndDelete();
    void gridMenus();
    void doubleClickDownloadsIntoATab();
    void loginViewFollowsSignIn();

private:
    PrivateTemplatePage *openPage();
    CloudFixture _f;
    // Parent of the pages, dialogs and toasts. Members are destroyed in reverse order, so the
    // window goes before the fixture declared above it.
    std::unique_ptr<QWidget> _window;
    // Owns the page although the page is also a child of _window. It is declared after _window so
    // that it is destroyed first: the page then leaves its parent's child list, and the window
    // doesn't delete it a second time.
    std::unique_ptr<PrivateTemplatePage> _pageHolder;
    QPointer<PrivateTemplatePage> _page;
    QString _folderA, _folderB;
};

void TestPrivateCloud::initTestCase()
{
    _f.setUp();
    _window = std::make_unique<QWidget>();
    _window->resize(1300, 860);
    _window->show();
    // The tests read toasts back with toastTexts() on this same window.
    setToastContext(_window.get());
}

// Gives each test two folders and two templates at the root, and one template inside A. The order
// of adding matters: with the newest first, B comes before A and Box before "my label", and the
// tests rely on that when they take front(). The sizes matter to keywordFilter.
void TestPrivateCloud::init()
{
    _f.cloud->privateEntries = QJsonArray();
    _folderA = _f.cloud->addPrivateFolder(QStringLiteral("A"));
    _folderB = _f.cloud->addPrivateFolder(QStringLiteral("B"));
    _f.cloud->addPrivateTemplate(QStringLiteral("my label"), QStringLiteral("u1"), QStringLiteral("0"), 403, 240);
    _f.cloud->addPrivateTemplate(QStringLiteral("Box"), QStringLiteral("u2"), QStringLiteral("0"), 800, 400);
    _f.cloud->addPrivateTemplate(QStringLiteral("inner"), QStringLiteral("u3"), QStringLiteral("0/") + _folderA, 240, 240);
    // Makes receivedAt(...).front() the first such request of the running test, not one left from
    // an earlier test.
    _f.service.received.clear();
    // The order is static and outlives the page, so a test that sorts by name would otherwise
    // change what the next one finds at the front.
    PrivateTemplatePage::_orderByType = SortType::TEMPLATE_CREATE_TIME;
}

// Makes a page under the shared window and hands it to _pageHolder, which deletes the page it held
// before. The returned pointer doesn't own the page and is good until the next openPage() or the
// end of the test.
PrivateTemplatePage *TestPrivateCloud::openPage()
{
    auto *page = new PrivateTemplatePage(_window.get());
    page->setGeometry(0, 0, 1200, 800);
    page->show();
    _page = page;
    _pageHolder.reset(page);
    return page;
}

void TestPrivateCloud::listsTheRootAndOpensFolders()
{
    PrivateTemplatePage *page = openPage();
    // templates() is an optional that stays empty until a listing has arrived, so having a value
    // marks the first reply.
    QTRY_VERIFY(page->templates().has_value());
    QTRY_COMPARE(page->loadState(), PageLoadState::content); // set by the rebuild that follows the reply
    QCOMPARE(page->folders().size(), 2);
    QCOMPARE(page->templates()->size(), 2);
    // Newest first.
    QCOMPARE(page->templates()->front().name, QStringLiteral("Box"));
    QCOMPARE(page->folders().front().name, QStringLiteral("B"));
    // The root is asked for by the parent "0", not by an empty parameter.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/personal/getTemplatesByParent")).front().param(QStringLiteral("parent")),
             std::optional<QString>(QStringLiteral("0")));

    // The pair holds the label for the path bar and the full path from the root, not the folder's
    // id alone.
    page->openIntoPath(TextPair{QStringLiteral("A"), QStringLiteral("0/") + _folderA});
    QTRY_COMPARE(page->templates()->size(), 1);
    QCOMPARE(page->templates()->front().name, QStringLiteral("inner"));
    QCOMPARE(page->paths().size(), 2);
    auto *bar = page->findChild<PrivatePathBar *>();
    QVERIFY(bar);
    // The path now has two entries, the root and A, yet only one of them is a link.
    QCOMPARE(bar->findChildren<QLabel *>(QStringLiteral("pathLink")).size(), 1);
    // Going back to index 0 cuts off the entries after it, so the path shrinks from two to one.
    page->jumpToPath(0);
    QTRY_COMPARE(page->templates()->size(), 2);
    QCOMPARE(page->paths().size(), 1);
}

// Folder A's listing answers after the user went on to folder B: B's path bar keeps B's
// entries, in the page and in the move dialog alike.
void TestPrivateCloud::lateListingOfAFolderLeftIsDropped()
{
    const QString listing = QStringLiteral("/label/personal/getTemplatesByParent");
    const QString pathA = QStringLiteral("0/") + _folderA;
    const QString pathB = QStringLiteral("0/") + _folderB;
    _f.cloud->addPrivateTemplate(QStringLiteral("in B"), QStringLiteral("u4"), pathB);
    DioManager::getInstance().setLogBodies(true);
    PrivateTemplatePage *page = openPage();
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    // Holds only the listings of A, so the root and B are still answered at once. The condition
    // stays in force for the move dialog further down.
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.param(QStringLiteral("parent")) == pathA; });
    page->openIntoPath(TextPair{QStringLiteral("A"), pathA});
    // A's request must have reached the service before the page moves on, or there would be no
    // late reply to release.
    QTRY_COMPARE(_f.service.heldCount(), 1);
    page->jumpToPath(0);
    page->openIntoPath(TextPair{QStringLiteral("B"), pathB});
    QVERIFY(_f.waitFor(listing, 3));
    QTRY_VERIFY(page->templates() && page->templates()->size() == 1 && page->templates()->front().name == QLatin1String("in B"));
    // Counts the replies to listings in the request log. A dropped reply changes nothing on the
    // page, so the log is the only sign here that it has come in.
    const auto answered = [&] {
        return std::count_if(_f.requestLog.begin(), _f.requestLog.end(), [](const QString &line) {
            return line.startsWith(QLatin1String("<<<")) && line.contains(QLatin1String("getTemplatesByParent"));
        });
    };
    // Read just before the release, after B's listing is on the page, so that the rise by one
    // stands for A's reply.
    qsizetype before = answered();
    QCOMPARE(_f.service.releaseHeld(), 1);
    // The client logs a reply before it hands it on: once logged, A's answer was handled.
    QTRY_COMPARE(answered(), before + 1);
    QCOMPARE(page->paths().last().value, pathB);
    QCOMPARE(page->templates()->size(), 1);
    // The name decides here: A also holds exactly one template, "inner", so the size would be 1
    // even if A's listing had replaced B's.
    QCOMPARE(page->templates()->front().name, QStringLiteral("in B"));

    // The dialog is checked by its folders, so A and B each get one subfolder, with different
    // names to tell the two listings apart.
    _f.cloud->addPrivateFolder(QStringLiteral("Under A"), pathA);
    _f.cloud->addPrivateFolder(QStringLiteral("Under B"), pathB);
    // The empty id means that no folder is being moved, so both A and B are offered.
    auto *mover = new PrivateTemplateMovePage([] {}, [](const QString &) {}, QString(), _window.get());
    // Deletes the dialog at the end of the test, as cleanup() doesn't look for move dialogs.
    std::unique_ptr<PrivateTemplateMovePage> holder(mover);
    mover->show();
    QTRY_COMPARE(mover->folders().size(), 2);
    mover->openIntoPath(TextPair{QStringLiteral("A"), pathA});
    QTRY_COMPARE(_f.service.heldCount(), 1);
    mover->jumpToPath(0);
    QTRY_COMPARE(mover->folders().size(), 2);
    mover->openIntoPath(TextPair{QStringLiteral("B"), pathB});
    QTRY_VERIFY(mover->folders().size() == 1 && mover->folders().front().name == QLatin1String("Under B"));
    before = answered();
    QCOMPARE(_f.service.releaseHeld(), 1);
    QTRY_COMPARE(answered(), before + 1);
    QCOMPARE(mover->folders().size(), 1);
    // As on the page, both listings have one entry, and only the name shows whose it is.
    QCOMPARE(mover->folders().front().name, QStringLiteral("Under B"));
}

void TestPrivateCloud::newFolderNamesAndDepth()
{
    // The plain name is proposed while it is free. Otherwise a number is added and the first free
    // one wins: with the plain name and the one ending in 1 both taken, the proposal ends in 2.
    QCOMPARE(PrivateCloudFolders::proposedName({}), I18n::tr(QStringLiteral("newFolder")));
    PrivateCloudTemplate n0 = *PrivateCloudTemplate::fromJson(
        Json{{"id", "x"}, {"name", toStd(I18n::tr(QStringLiteral("newFolder")))}, {"createTime", 1}, {"isDir", true}});
    PrivateCloudTemplate n1 = n0;
    n1.name += QLatin1Char('1');
    QCOMPARE(PrivateCloudFolders::proposedName({n0, n1}), I18n::tr(QStringLiteral("newFolder")) + QLatin1Char('2'));

    PrivateTemplatePage *page = openPage();
    QTRY_VERIFY(page->templates().has_value());
    page->createNewFolder();
    RenameDialogContent *field = nullptr;
    // The assignment sits inside the macro because the macro evaluates its expression again on
    // each try, until the dialog has been built.
    QTRY_VERIFY((field = _window->findChild<RenameDialogContent *>(QStringLiteral("newFolderName"))) != nullptr);
    QCOMPARE(field->text(), I18n::tr(QStringLiteral("newFolder")));
    auto *layer = _window->findChild<DialogLayer *>();
    QVERIFY(layer);
    // Confirms the dialog by clicking its primary button, so the dialog's own name checks run as
    // they would for a user.
    const auto sure = [&] {
        for (auto *b : layer->findChildren<DialogTextButton *>())
            if (b->isPrimary())
                b->click();
    };
    // A refused name has to leave the dialog open: the same field is filled again for the next two
    // attempts.
    field->setText(QStringLiteral("a/b"));
    sure();
    QCOMPARE(toastTexts(_window.get()).last(), I18n::tr(QStringLiteral("toastCreateFolderError")) + QStringLiteral(" / "));
    // A name of spaces alone counts as empty.
    field->setText(QStringLiteral("   "));
    sure();
    QCOMPARE(toastTexts(_window.get()).last(), I18n::tr(QStringLiteral("toastTemplateNameNotEmpty")));
    // Both bad names were turned down before any request was sent.
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/personal/createDir")).isEmpty());
    field->setText(QStringLiteral("Kitchen"));
    sure();
    // The two folders from init() plus Kitchen.
    QTRY_COMPARE(page->folders().size(), 3);
    QVERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("createSucceed"))));
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/personal/createDir")).front().query.toString(QUrl::FullyDecoded),
             QStringLiteral("parent=0&name=Kitchen"));

    // Four levels below the root may hold no further folder.
    for (int i = 0; i < 4; ++i)
        page->openIntoPath(TextPair{QStringLiteral("L%1").arg(i), QStringLiteral("0/x%1").arg(i)});
    // The root plus four levels. The size is compared without waiting, so openIntoPath() must
    // extend the path at once and not when the reply comes; the service has no folders behind
    // these paths.
    QCOMPARE(page->paths().size(), 5);
    // Clears away any dialog still there, so that the last check can only find one opened by the
    // refused call below.
    qDeleteAll(_window->findChildren<DialogLayer *>());
    page->createNewFolder();
    QCOMPARE(toastTexts(_window.get()).last(), I18n::tr(QStringLiteral("toastCreateFolderNoMore")));
    QVERIFY(!_window->findChild<DialogLayer *>());
}

// The expected names must be listed in sorted order, because the test sorts what it finds before
// comparing.
void TestPrivateCloud::keywordFilter_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("name, any case") << "Label" << QStringList{QStringLiteral("my label")};
    // The rows imply 8 size units to the millimetre: 240 / 8 = 30 fits the height of "my label"
    // and both sides of "inner", while Box, at 800 by 400, comes to 100 by 50 and stays out.
    QTest::newRow("width or height in mm") << "30" << QStringList{QStringLiteral("inner"), QStringLiteral("my label")};
    // "my label" is 403 by 240, and 403 / 8 is a little over 50, so the match works on whole
    // millimetres.
    QTest::newRow("size") << "50x30" << QStringList{QStringLiteral("my label")};
    QTest::newRow("nothing") << "zz" << QStringList{};
}

void TestPrivateCloud::keywordFilter()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, found);
    PrivateTemplatePage *page = openPage();
    QTRY_VERIFY(page->templates().has_value());
    // The keyword reaches the page over the event bus, together with the route it is meant for;
    // the test never calls the page directly.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list"), keyword));
    // A search uses another endpoint than the folder listing. It isn't bound to the open folder
    // either: "inner" lies in A and is still expected while the page is at the root.
    QTRY_VERIFY(_f.service.receivedAt(QStringLiteral("/label/personal/getTemplatesByGroup")).size() >= 1);
    QTRY_VERIFY(page->templates().has_value());
    QStringList names;
    for (const auto &t : *page->templates())
        names << t.name;
    names.sort();
    QCOMPARE(names, found);
    // A search shows no folders and no way to make one.
    QVERIFY(page->folders().isEmpty());
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("privateNewFolder"))->isEnabled());
}

void TestPrivateCloud::sortingIsKeptForTheRun()
{
    // Each sort rebuilds the grid and drops its thumbnails while they load.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
    PrivateTemplatePage *page = openPage();
    QTRY_VERIFY(page->templates().has_value());
    // The new order is checked without waiting, so sorting has to work on the entries already
    // loaded.
    page->sortPrivateFile(SortType::TEMPLATE_NAME);
    QCOMPARE(page->templates()->front().name, QStringLiteral("Box")); // "B" before "m"
    // This is the check that shows the change: by time B was first, whereas Box leads the
    // templates in both orders.
    QCOMPARE(page->folders().front().name, QStringLiteral("A"));
    // The sort control's menu: the two orders, the current one in the primary colour.
    auto *sortButton = page->findChild<QWidget *>(QStringLiteral("privateSort"));
    QTest::mouseClick(sortButton, Qt::LeftButton, {}, sortButton->rect().center());
    // Closing may delete the menu or merely hide it. The QPointer turns null in the first case,
    // and the wait after the click accepts either.
    QPointer<QWidget> menu;
    QTRY_VERIFY((menu = _window->findChild<QWidget *>(QStringLiteral("privateSortMenu"))) && menu->isVisible());
    QCOMPARE(menu->size(), QSize(160, 100));
    auto *byTime = menu->findChild<QLabel *>(QStringLiteral("OrderByCreateTime"));
    auto *byName = menu->findChild<QLabel *>(QStringLiteral("OrderByName"));
    QVERIFY(byTime && byName);
    // Copied before the click, as the label may be gone with its menu by the time the toast is
    // checked.
    const QString timeLabel = byTime->text();
    QCOMPARE(byName->palette().color(QPalette::WindowText), ThemeModelColors::primary_blue_black);
    QVERIFY(byTime->palette().color(QPalette::WindowText) != ThemeModelColors::primary_blue_black);
    QTest::mouseClick(byTime, Qt::LeftButton, {}, byTime->rect().center());
    QTRY_VERIFY(!menu || !menu->isVisible());
    QCOMPARE(PrivateTemplatePage::_orderByType, SortType::TEMPLATE_CREATE_TIME);
    QVERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("sortByTips")).replace(QStringLiteral("{}"), timeLabel)));
    // Back to the order that init() does not set, so that the next page can only have it from the
    // static field.
    page->sortPrivateFile(SortType::TEMPLATE_NAME);

    // The first page is gone before the second is made, so nothing but the static order can carry
    // over.
    _pageHolder.reset();
    PrivateTemplatePage *again = openPage();
    QTRY_VERIFY(again->templates().has_value());
    QCOMPARE(PrivateTemplatePage::_orderByType, SortType::TEMPLATE_NAME);
    QCOMPARE(again->folders().front().name, QStringLiteral("A"));
}

void TestPrivateCloud::moveDialogNeverOffersTheMovedFolder()
{
    QString chosen;
    // Given A as the folder being moved, the dialog must list B alone. Otherwise a folder could be
    // moved into itself.
    PrivateTemplateMovePage chooser([] {}, [&](const QString &path) { chosen = path; }, _folderA, _window.get());
    chooser.show();
    QTRY_COMPARE(chooser.folders().size(), 1);
    QCOMPARE(chooser.folders().front().id, _folderB);
    // choose() reports the folder that is open in the dialog, not an entry in its list: "0" at the
    // root, and B's full path once B has been opened.
    chooser.choose();
    QCOMPARE(chosen, QStringLiteral("0"));
    chooser.openIntoPath(TextPair{QStringLiteral("B"), QStringLiteral("0/") + _folderB});
    QTRY_VERIFY(chooser.findChild<PrivatePathBar *>() != nullptr);
    chooser.choose();
    QCOMPARE(chosen, QStringLiteral("0/") + _folderB);

    // Moving through the page: the entry leaves the open folder on success.
    PrivateTemplatePage *page = openPage();
    QTRY_VERIFY(page->templates().has_value());
    const PrivateCloudTemplate box = page->templates()->front();
    page->moveTemplate(box);
    PrivateTemplateMovePage *dialog = nullptr;
    // The chooser above is still alive under the same window, so a plain findChild() could return
    // it in place of the dialog the page opened.
    const auto openedDialog = [&]() -> PrivateTemplateMovePage * {
        for (auto *candidate : _window->findChildren<PrivateTemplateMovePage *>())
            if (candidate != &chooser)
                return candidate;
        return nullptr;
    };
    QTRY_VERIFY((dialog = openedDialog()) != nullptr);
    // Box is a template, so no folder is left out this time.
    QTRY_COMPARE(dialog->folders().size(), 2);
    dialog->openIntoPath(TextPair{QStringLiteral("B"), QStringLiteral("0/") + _folderB});
    dialog->choose();
    QTRY_COMPARE(page->templates()->size(), 1);
    QVERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("moveSuccessful"))));
    // The new parent is sent as a full path, the moved entry by its id alone.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/personal/moveFile")).front().query.toString(QUrl::FullyDecoded),
             QStringLiteral("newParent=0/%1&id=%2").arg(_folderB, box.id));
}

void TestPrivateCloud::renameChecksAndDelete()
{
    PrivateTemplatePage *page = openPage();
    QTRY_VERIFY(page->templates().has_value());
    const PrivateCloudTemplate box = page->templates()->front();
    page->renameTemplate(box);
    RenameDialogContent *field = nullptr;
    QTRY_VERIFY((field = _window->findChild<RenameDialogContent *>(QStringLiteral("renameField"))) != nullptr);
    auto *layer = _window->findChild<DialogLayer *>();
    // Captures layer by reference, so after layer is pointed at the delete dialog further down,
    // the same lambda confirms that one.
    const auto sure = [&] {
        for (auto *b : layer->findChildren<DialogTextButton *>())
            if (b->isPrimary())
                b->click();
    };
    field->setText(QStringLiteral("a/b"));
    sure();
    // A slash would be read as a path separator, and the name is refused before any request goes
    // out.
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/personal/renameFile")).isEmpty());
    field->setText(QStringLiteral("Crate"));
    sure();
    // The page still sorts by creation time, so the renamed entry keeps its place at the front.
    QTRY_COMPARE(page->templates()->front().name, QStringLiteral("Crate"));
    QVERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("renameSucceed"))));

    // Deleting a folder sends its own parent and id, and drops it from the grid.
    const PrivateCloudTemplate folder = page->folders().front();
    page->handleDelete(folder);
    QTRY_VERIFY((layer = _window->findChild<DialogLayer *>()) != nullptr);
    sure();
    QTRY_COMPARE(page->folders().size(), 1);
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/personal/deleteDir")).front().query.toString(QUrl::FullyDecoded),
             QStringLiteral("parent=0&id=") + folder.id);
}

// Builds both grids straight from JSON entries, without a page or a listing. Most of their
// callbacks are left empty, which also checks that menu entries with no action behind them can be
// pressed.
void TestPrivateCloud::gridMenus()
{
    int opened = 0;
    // The counter only rises when the path is "0/f1", so it checks the path handed over as well as
    // the call.
    PrivateFolderListPage folders({*PrivateCloudTemplate::fromJson(Json{{"id", "f1"}, {"name", "F"}, {"createTime", 1}, {"isDir", true}})},
                                  {}, {}, {}, [&](const TextPair &p) { opened += p.value == QLatin1String("0/f1"); }, _window.get());
    folders.setGeometry(0, 0, 600, 200);
    folders.show();
    QWidget *tile = folders.tiles().front();
    rightClick(tile);
    QTRY_COMPARE(ContextMenuOverlay::openMenus().size(), 1);
    closeMenus();
    // menuFor() gives the entries without showing a menu, so the texts and their order can be
    // compared directly.
    QCOMPARE(menuTexts(folders.menuFor(0)),
             QStringList({I18n::tr(QStringLiteral("localTemplates.open")), I18n::tr(QStringLiteral("move")),
                          I18n::tr(QStringLiteral("localTemplates.rename")), I18n::tr(QStringLiteral("delete"))}));
    // Without its action an entry only closes the menu; "open" still opens.
    for (const ContextMenuEntry &e : folders.menuFor(0))
        if (e.onPressed)
            e.onPressed();
    QCOMPARE(opened, 1);
    QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
    // A double click opens the folder too, which makes the second opening after the menu's "open".
    QCOMPARE(opened, 2);
    // The name below the picture is no part of the folder under the pointer.
    folders.setHovered(-1);
    // Six pixels above the tile's lower edge, which falls on the name and not on the picture.
    const QPoint nameAt(tile->width() / 2, tile->height() - 6);
    QMouseEvent move(QEvent::MouseMove, nameAt, tile->mapToGlobal(nameAt), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &move);
    QTest::mousePress(tile, Qt::RightButton, {}, nameAt);
    // That no menu opens can't be awaited as a condition, so the event loop gets a short time in
    // which one could have appeared.
    QTest::qWait(50);
    QVERIFY(ContextMenuOverlay::openMenus().isEmpty());

    PrivateTemplateListPage cards({*PrivateCloudTemplate::fromJson(Json{{"id", "t1"}, {"name", "T"}, {"createTime", 1}, {"colNum", 3},
                                                                         {"width", 400}, {"height", 240}})},
                                  {}, {}, {}, {}, _window.get());
    cards.setGeometry(0, 200, 600, 400);
    cards.show();
    // A plain left click opens nothing; with Ctrl held it opens the card's menu.
    QWidget *card = cards.tiles().front();
    QEnterEvent enter(card->rect().center(), card->rect().center(), card->mapToGlobal(card->rect().center()));
    QApplication::sendEvent(card, &enter);
    QTest::mousePress(card, Qt::LeftButton, {}, card->rect().center());
    QTest::qWait(50);
    QVERIFY(ContextMenuOverlay::openMenus().isEmpty());
    // The key goes to the window and the modifier is passed with the click, so the card sees Ctrl
    // held whichever of the two is consulted. The release below keeps the key from staying down
    // for what follows.
    QTest::keyPress(_window.get(), Qt::Key_Control);
    QTest::mousePress(card, Qt::LeftButton, Qt::ControlModifier, card->rect().center());
    QTRY_COMPARE(ContextMenuOverlay::openMenus().size(), 1);
    QTest::keyRelease(_window.get(), Qt::Key_Control);
    closeMenus();
    // Templates have download and share ahead of the three entries they have in common with
    // folders.
    QCOMPARE(menuTexts(cards.menuFor(0)),
             QStringList({I18n::tr(QStringLiteral("down")), I18n::tr(QStringLiteral("share")), I18n::tr(QStringLiteral("move")),
                          I18n::tr(QStringLiteral("localTemplates.rename")), I18n::tr(QStringLiteral("delete"))}));
}

// Follows a template from the stored file to the editor: the double click fetches the entry's url,
// and the parsed set is announced in a TemplateEditEvent, which the test catches in place of an
// editor tab.
void TestPrivateCloud::doubleClickDownloadsIntoATab()
{
    const QByteArray setJson = dumpJson(setWith(31, QStringLiteral("Down"), {textElement(1, QStringLiteral("hello"))}).toJson());
    _f.cloud->objects.insert(QStringLiteral("down.ktemplate"), setJson);
    // Shares ownership of the set, so it can still be examined after the event is gone.
    std::shared_ptr<const TemplateSet> edited;
    auto sub = EventBusExt::getDefault().listen<TemplateEditEvent>(_window.get(), [&](const TemplateEditEvent &e) { edited = e.set; });
    PrivateCloudTemplate entry = *PrivateCloudTemplate::fromJson(
        Json{{"id", "t9"}, {"name", "Down"}, {"createTime", 1}, {"url", toStd(_f.cloud->resourceBase() + QStringLiteral("down.ktemplate"))}});
    PrivateTemplateListPage cards({entry}, {}, {}, {}, {}, _window.get());
    cards.setGeometry(0, 0, 600, 400);
    cards.show();
    QWidget *card = cards.tiles().front();
    QEnterEvent enter(card->rect().center(), card->rect().center(), card->mapToGlobal(card->rect().center()));
    QApplication::sendEvent(card, &enter);
    QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
    QTRY_VERIFY(edited != nullptr);
    QCOMPARE(edited->name, QStringLiteral("Down"));
    QCOMPARE(*edited->templates.front().elements.front().contents.front().content, QStringLiteral("hello"));

    // A file that is gone: the overlay goes away and the failure is told.
    entry.url = _f.cloud->resourceBase() + QStringLiteral("gone.ktemplate");
    // Called without a grid, so the failure has to be told through the toast context and not
    // through a card. The toast carries the HTTP status as its reason.
    PrivateTemplateListPage::handleDownload(entry);
    QTRY_VERIFY(toastTexts(_window.get()).contains(I18n::withReason(I18n::tr(QStringLiteral("downloadFailed")), QStringLiteral("404 Not Found"))));
}

void TestPrivateCloud::loginViewFollowsSignIn()
{
    bool in = false;
    // The lambda reads the local variable anew on each call, so the test can sign the user in
    // later by setting it.
    DioManager::getInstance().environment().userSignedIn = [&in] { return in; };
    PrivateTemplatePage *page = openPage();
    QWidget *login = page->findChild<QWidget *>(QStringLiteral("privateLoginView"));
    QTRY_VERIFY(login->isVisible());
    int asked = 0;
    auto sub = EventBusExt::getDefault().listen<ShowLoginEvent>(_window.get(), [&](const ShowLoginEvent &) { ++asked; });
    // The button only asks for a login through an event; the test counts these to see that one
    // click asks once.
    page->findChild<QPushButton *>(QStringLiteral("privateLogin"))->click();
    QTRY_COMPARE(asked, 1);
    in = true;
    // The flag is set before the event is fired, so a page that asks again on hearing it finds the
    // user signed in. The login view then hides and the listing that was missing is loaded.
    EventBusExt::getDefault().fire(LoginSucceedEvent{});
    QTRY_VERIFY(!login->isVisible());
    QTRY_VERIFY(page->templates().has_value());
    // The environment outlives this test and the condition set above refers to a local variable,
    // so it is replaced before returning.
    DioManager::getInstance().environment().userSignedIn = [] { return true; };
}

// Supplies main() with a QApplication, which the widgets need. The moc include below is there
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPrivateCloud)
#include "tst_private_cloud.moc"
