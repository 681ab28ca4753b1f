/*
 * Drives the recent-templates page, the shared list, the tabbed template list and their card
 * actions against a real database file and a real main window. The usual path is to store rows
 * through TemplateDbHelper, build a page, wait for its loading to end, then press a menu entry or
 * click a card. Results are read back from the page, the open tabs, the toasts or dialogs, and
 * straight from the database with SQL. Share and upload are replaced by hooks that only record
 * what they were given. The window and the hooks are set up once and shared by the tests, so tabs,
 * dialogs, records and rows are reset between them.
 */
#include "library/LibraryActions.h"
#include "library/LocalTemplateItemV1.h"
#include "library/LocalTemplateV1Page.h"
#include "library/RecentTemplateListPage.h"
#include "library/RecentTemplatePage.h"
#include "library/TemplateListPage.h"
#include "library/TemplateStore.h"

#include "LibraryStoreFixture.h"
#include "appservices/Application.h"
#include "elements/TemplateWriteBack.h"
#include "appservices/HomeRefreshButton.h"
#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "print/PrintPage.h"
#include "shell/HomeRightSide.h"
#include "shell/MainPage.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace StoreFixture;

namespace {
// Test ids are this base plus a small number, so expectations can be written as 12 or 70 instead
// of a full id.
constexpr qint64 kBase = 1765900000000;
QString dbFile() { return TemplateDbHelper::getInstance().databaseFile(); }
QStringList liveToasts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}
// Keeps the order of the page, so comparing the result checks sorting as well as content: a set
// stored as kBase + 12 comes out as 12.
QList<qint64> shownIds(const RecentTemplatePage &page)
{
    QList<qint64> out;
    for (const TemplateSet &s : page.sets())
        out << s.id - kBase;
    return out;
}
// A menu as a list: "-" for a divider, "" for an empty place, else the label.
QStringList describe(const QList<ContextMenuEntry> &menu)
{
    QStringList out;
    for (const ContextMenuEntry &e : menu)
        out << (e.kind == ContextMenuEntry::Kind::divider ? QStringLiteral("-")
                : e.kind == ContextMenuEntry::Kind::sizedBox ? QString()
                                                             : e.text);
    return out;
}
// Runs the callback of the entry directly, without opening the menu on screen. Entries are matched
// by translated label, so the key must be the one the menu was built with. QFAIL returns from this
// helper only: the test is marked failed, but the caller goes on with its next line.
void press(const QList<ContextMenuEntry> &menu, const QString &key)
{
    for (const ContextMenuEntry &e : menu)
        if (e.kind == ContextMenuEntry::Kind::item && e.text == I18n::tr(key)) {
            e.onPressed();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no entry ") + key));
}
// Reads the dialog opened last. Gives an empty string when no dialog is open or it has no such
// label, so a test can poll this until the text appears.
QString alertText()
{
    const QList<DialogLayer *> open = DialogLayer::openDialogs();
    if (open.isEmpty())
        return QString();
    auto *text = open.last()->findChild<QLabel *>(QStringLiteral("alertText"));
    return text ? text->text() : QString();
}
// A set as the editor stores one bound to a sheet: in its template file, four typed texts
// and one text bound to kBoundRows rows, three labels per row, marked new.
constexpr int kBoundRows = 7;
TemplateSet saveBoundSet(qint64 id)
{
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Shelf"), 400, 240, 1, 2);
    set.tmOpen = 9000;
    set.templates.front().colNum = 3;
    set.templates.front().isNew = 1;
    std::vector<ElDataPtr> elements = textElements(4);
    TElement bound = textElement(5000, QStringLiteral("{price}"), 1);
    // The one text made by textElement is replaced by seven, "price 0" to "price 6". The number of
    // contents then tells this element apart from the four typed ones, which have one each.
    bound.contents.clear();
    for (int r = 0; r < kBoundRows; ++r)
        bound.contents.push_back(Content::fromText(QStringLiteral("price %1").arg(r)));
    elements.push_back(canvasElement(bound));
    // The path is checked too, because tests dereference localFilePath to damage the file. This
    // function returns a value, so QVERIFY, which does a bare return, cannot be used; a failed
    // setup ends the run instead.
    if (!TemplateUtils::saveElWidgets2TemplateSet(set, elements, QPointF(), true) || !set.localFilePath)
        qFatal("the bound set was not kept in a template file");
    if (!awaitLoop(TemplateDbHelper::getInstance().save(set)).ok())
        qFatal("the bound set was not stored");
    return set;
}
} // namespace

// Qt Test runs the private slots that take no arguments, in the order declared. A slot ending in
// _data fills the table for the test of the same name, and init and cleanup run around each row of
// that table.
class TestRecentTemplates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The home is redirected before files, settings and the database are opened below, so that
        // they are set up with the temporary directory in place.
        isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.path()).ok());
        LangUtil::init(QStringLiteral("en_US"));
        TemplateUtils::installTemplateStore();
        QVERIFY(awaitLoop(TemplateDbHelper::getInstance().opened()).ok());
        // The main window: the menus ask it which sets are open in editor tabs.
        _window = new MainPage;
        _window->resize(1100, 700);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        setToastContext(_window);
        // The menus learn through this hook which sets are open; it has to return the sets of the
        // real tabs for the refusal of open sets to work.
        LibraryEnvironment::openTemplateSets = [] { return MainPage::templateSetList(); };
        // Both cloud hooks note the action with the short id, such as "share 1", and keep a copy
        // of the set, so a test can check which set was passed and how complete it is.
        LibraryEnvironment::shareTemplate = [this](QWidget *, const TemplateSet &set) {
            _cloudCalls << QStringLiteral("share %1").arg(set.id - kBase);
            _cloudSet = set;
        };
        LibraryEnvironment::uploadTemplate = [this](QWidget *, const TemplateSet &set) {
            _cloudCalls << QStringLiteral("upload %1").arg(set.id - kBase);
            _cloudSet = set;
        };
    }
    void cleanupTestCase() { delete _window; }
    // Runs after a failed test as well, so state left by an early return does not reach the next
    // one.
    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        for (ContextMenuOverlay *menu : ContextMenuOverlay::openMenus())
            menu->close();
        // Tabs are closed from the end, which leaves the remaining indexes valid, and the loop
        // stops with the first tab still there. Tests rely on this when they expect a tab count of
        // 2 after opening one set.
        while (_window->tabCount() > 1)
            _window->pageDelete(_window->tabCount() - 1);
        _cloudCalls.clear();
        _cloudSet.reset();
        // Tests that change the switch may fail before they restore it, so it is put back here
        // too.
        Application::configuration.disableLogin = false;
        // Dialogs may take a moment to close. A leftover one would be found by the next test,
        // which looks at the last open dialog.
        QTRY_VERIFY(DialogLayer::openDialogs().isEmpty());
    }

    void init()
    {
        // The select after the delete gives a value to compare, and the whole statement is
        // repeated until that value comes back. Only the table of own sets is emptied; tests that
        // write shared rows have to remove them themselves.
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("delete from table_templateSet; select 'ok';")), QStringLiteral("ok"));
    }

    // Stores the given number of sets plus one folder, so fill(3) writes four rows. It takes an
    // argument, so Qt Test does not run it as a test even though it is among the slots.
    void fill(int sets)
    {
        QList<TemplateFile> rows;
        for (int i = 1; i <= sets; ++i) {
            TemplateFile f = TemplateFile::createTemplateSet(kBase + i, QStringLiteral("Set %1").arg(i), QStringLiteral("0"), 400, 240, 1, 1);
            f.tmOpen = 1000 + i; // opened in id order: the last is the newest
            rows << f;
        }
        // The folder is there to be left out: if the page listed it, 99 would turn up among the
        // shown ids.
        rows << TemplateFile::createDirectory(QStringLiteral("dir"), kBase + 99, QStringLiteral("Folder"), QStringLiteral("0"), 1, 1);
        QCOMPARE(awaitLoop(TemplateDbHelper::getInstance().saveTemplateFileList(rows)), int(rows.size()));
    }

    void tenNewestOpenedNoFolders_data()
    {
        QTest::addColumn<int>("sets");
        QTest::addColumn<QList<qint64>>("shown");
        // Twelve sets have tmOpen 1001 to 1012. The page keeps the ten highest, 1012 down to 1003,
        // so sets 2 and 1 drop out.
        QTest::newRow("twelve opened show the ten newest") << 12 << QList<qint64>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3};
        QTest::newRow("three show all three") << 3 << QList<qint64>{3, 2, 1};
        // The folder is still stored in this case, so the empty view has to appear although the
        // table has a row.
        QTest::newRow("none shows the empty view") << 0 << QList<qint64>{};
    }
    void tenNewestOpenedNoFolders()
    {
        QFETCH(int, sets);
        QFETCH(QList<qint64>, shown);
        fill(sets);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        // The page loads through the event loop. Its sets and load state are compared only after
        // loading has ended, and QTRY_VERIFY keeps the loop running meanwhile.
        QTRY_VERIFY(!page.loading());
        QCOMPARE(shownIds(page), shown);
        QCOMPARE(page.loadState(), shown.isEmpty() ? PageLoadState::empty : PageLoadState::content);
    }

    // With eleven sets stored the page shows 11 to 2. Deleting 11 must leave the nine cards 10 to
    // 2, without fetching set 1 to fill the gap until the page is told to reload.
    void deletingACardRemovesOnlyThatCard()
    {
        fill(11);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.sets().size(), 10);
        // A copy, because the page drops this set from its list while the test still needs the id.
        const TemplateSet newest = page.sets().first();
        const QList<ContextMenuEntry> menu = page.list()->menuFor(newest);
        QCOMPARE(menu.last().text, I18n::tr(QStringLiteral("delete")));
        menu.last().onPressed();
        // Lets the confirmation dialog come up before its buttons are searched.
        QCoreApplication::processEvents();
        bool pressed = false;
        // The confirm button is found by its translated label and clicked as a user would; the
        // flag makes the test fail if no such button exists.
        for (QAbstractButton *b : DialogLayer::openDialogs().last()->findChildren<QAbstractButton *>())
            if (b->text() == I18n::tr(QStringLiteral("buttonSure"))) {
                QTest::mouseClick(b, Qt::LeftButton);
                pressed = true;
                break;
            }
        QVERIFY(pressed);
        QTRY_COMPARE(page.sets().size(), 9);
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where id=%1").arg(newest.id)), QStringLiteral("0"));
        // Set 1, the 11th newest, waits for the next reload.
        QVERIFY(!shownIds(page).contains(1));
        // An event for another route must not reload this page. There is no change to poll for, so
        // the test waits a little and checks that the count is still nine.
        EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list")));
        QTest::qWait(50);
        QCOMPARE(page.sets().size(), 9);
        EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/recent")));
        QTRY_COMPARE(page.sets().size(), 10);
        QVERIFY(shownIds(page).contains(1));
    }

    // A shared card's files go only once its row is gone; a refused delete keeps both.
    void sharedDeleteTakesTheFilesOnlyWithTheRow_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the library refuses the delete") << true;
        QTest::newRow("the row is deleted") << false;
    }
    void sharedDeleteTakesTheFilesOnlyWithTheRow()
    {
        QFETCH(bool, refused);
        const qint64 id = kBase + 70;
        TemplateSet shared = TemplateSet::create(id, QStringLiteral("Shared"), 400, 240, 1, 1);
        shared.tmShareType = 1;
        QVERIFY(awaitLoop(TemplateDbHelper::getInstance().save(shared, TemplateSource::shareToMe)).ok());
        const Result<QString> folder = FileUtils::createTemplateSetDir(id);
        QVERIFY(folder.ok());
        const QString picture = full(*folder) + QStringLiteral("/image1.png");
        // Opening the temporary QFile for writing creates an empty file, which is enough to see
        // later whether the folder was removed.
        QVERIFY(QFile(picture).open(QIODevice::WriteOnly));
        // The trigger makes SQLite abort any delete on the shared table, so the refusal comes from
        // the database itself while other statements still work.
        if (refused)
            QCOMPARE(sqlite3(dbFile(), QStringLiteral("create trigger keep_shared before delete on table_templateSet_share "
                                                      "begin select raise(abort, 'kept'); end; select 'ok';")),
                     QStringLiteral("ok"));
        bool deleted = false;
        LibraryActions::deleteSharedTemplate(_window, shared, TemplateSource::shareToMe, [&deleted] { deleted = true; });
        QCoreApplication::processEvents();
        bool pressed = false;
        for (QAbstractButton *b : DialogLayer::openDialogs().last()->findChildren<QAbstractButton *>())
            if (b->text() == I18n::tr(QStringLiteral("buttonSure"))) {
                QTest::mouseClick(b, Qt::LeftButton);
                pressed = true;
                break;
            }
        QVERIFY(pressed);
        const QString toastKey = refused ? QStringLiteral("deleteFailHint") : QStringLiteral("deleteSucceed");
        // The toast shows that the attempt has ended either way; only then is it meaningful to
        // check the callback flag and the row.
        QTRY_VERIFY(liveToasts().contains(I18n::tr(toastKey)));
        QCOMPARE(deleted, !refused);
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet_share where id=%1").arg(id)),
                 refused ? QStringLiteral("1") : QStringLiteral("0"));
        if (refused) {
            QVERIFY(QFileInfo::exists(picture));
            // The trigger is dropped first, since it would also abort the delete that follows. It
            // is stored in the database file, so leaving it would block deletes in later tests.
            sqlite3(dbFile(), QStringLiteral("drop trigger keep_shared; delete from table_templateSet_share;"));
        } else {
            // Polled, because the files may disappear slightly after the toast is shown.
            QTRY_VERIFY(!QFileInfo::exists(full(*folder)));
        }
    }

    // The page is never shown here, so both the first load and the reload after the event must
    // work without it being visible. Two sets become three.
    void libraryChangesReloadEvenWhileHidden()
    {
        fill(2);
        RecentTemplatePage page(_window);
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.sets().size(), 2);
        QList<TemplateFile> more{TemplateFile::createTemplateSet(kBase + 50, QStringLiteral("New"), QStringLiteral("0"), 8, 8, 1, 1)};
        QCOMPARE(awaitLoop(TemplateDbHelper::getInstance().saveTemplateFileList(more)), 1);
        EventBusExt::getDefault().fire(LocalTemplateUpdateEvent{});
        QTRY_COMPARE(page.sets().size(), 3);
    }

    void listPageTabsFollowTheLoginSwitch_data()
    {
        QTest::addColumn<bool>("disableLogin");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("login on: three tabs") << false
                                              << QStringList{"fragmentTemplateLocal", "fragmentTemplateNet", "fragmentTemplatePub"};
        QTest::newRow("login off: no private tab") << true << QStringList{"fragmentTemplateLocal", "fragmentTemplatePub"};
    }
    void listPageTabsFollowTheLoginSwitch()
    {
        QFETCH(bool, disableLogin);
        QFETCH(QStringList, keys);
        Application::configuration.disableLogin = disableLogin;
        TemplateListPage page(_window);
        QCOMPARE(page.tabKeys(), keys);
        QCOMPARE(page.titleViews().size(), keys.size());
        QCOMPARE(page.currentIndex(), 0);
        QCOMPARE(page.currentPage(), static_cast<QWidget *>(page.localPage()));
        // The last tab is the public one in both cases: index 2 with three tabs, index 1 with two.
        page.setCurrentIndex(int(keys.size()) - 1);
        QVERIFY(page.currentPage() != static_cast<QWidget *>(page.localPage()));
        int refreshes = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<HomePageRefreshEvent>(nullptr, [&](const HomePageRefreshEvent &e) {
            // Only a plain refresh of the template list is counted; events for other routes or
            // with a search are left out.
            if (e.route == QStringLiteral("/template/list") && !e.search)
                ++refreshes;
        });
        page.refreshButton()->tap();
        page.refreshButton()->tap(); // still turning: no second refresh
        QTRY_COMPARE(refreshes, 1);
        // Gives a second event time to arrive, since the polling above stops as soon as the first
        // is counted.
        QTest::qWait(50);
        QCOMPARE(refreshes, 1);
        Application::configuration.disableLogin = false;
    }

    // ---- the card menu ----

    void ownMenuFollowsTheLoginSwitch_data()
    {
        QTest::addColumn<bool>("disableLogin");
        QTest::addColumn<QStringList>("entries");
        // Data slots run after initTestCase, so these labels are already in the language chosen
        // there.
        const QString edit = I18n::tr(QStringLiteral("edit")), print = I18n::tr(QStringLiteral("print")),
                      share = I18n::tr(QStringLiteral("share")), upload = I18n::tr(QStringLiteral("upload")),
                      del = I18n::tr(QStringLiteral("delete"));
        QTest::newRow("accounts: upload listed") << false << QStringList{edit, "-", print, "-", share, upload, "-", del};
        QTest::newRow("no accounts: an empty place for upload") << true << QStringList{edit, "-", print, "-", share, "", "-", del};
    }
    void ownMenuFollowsTheLoginSwitch()
    {
        QFETCH(bool, disableLogin);
        QFETCH(QStringList, entries);
        Application::configuration.disableLogin = disableLogin;
        fill(1);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        const QList<ContextMenuEntry> menu = page.list()->menuFor(page.sets().first());
        QCOMPARE(describe(menu), entries);
        // Share is pressed under both settings, since it has to work whether or not login is
        // switched off.
        press(menu, QStringLiteral("share"));
        QTRY_COMPARE(_cloudCalls, QStringList{QStringLiteral("share 1")});
        // A shared template can only be edited (as a copy) or deleted.
        RecentTemplateListPage shared(TemplateSource::shareToMe, {}, _window);
        // The same own set is passed to a list made for shared templates and gets the short menu,
        // so the entries depend on the source of the list and not on the set.
        QCOMPARE(describe(shared.menuFor(page.sets().first())),
                 (QStringList{I18n::tr(QStringLiteral("edit")), "-", I18n::tr(QStringLiteral("delete"))}));
    }

    // Print, share, upload and delete of a set open in a tab are refused with the hint,
    // which Enter dismisses; edit brings the tab forward.
    void setOpenInATabIsRefused()
    {
        // The keys go to the active window.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        fill(2);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        // The newest set, 2, is opened first and set 1 after it, so the tab under test is no
        // longer the current one when edit is pressed later.
        const TemplateSet open = page.sets().first();
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(open)));
        QTRY_VERIFY(MainPage::isOpen(open.id));
        const int tab = _window->currentIndex();
        const TemplateSet other = page.sets().last();
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(other)));
        QTRY_VERIFY(MainPage::isOpen(other.id));
        QVERIFY(_window->currentIndex() != tab);
        const QList<ContextMenuEntry> menu = page.list()->menuFor(open);
        for (const char *key : {"print", "share", "upload", "delete"}) {
            press(menu, QString::fromLatin1(key));
            QTRY_COMPARE(alertText(), I18n::tr(QStringLiteral("temNeedSave")));
            // Exactly one dialog means the hint came instead of the usual confirmation, not on top
            // of it.
            QCOMPARE(DialogLayer::openDialogs().size(), 1);
            // The key is sent to the focused widget, so the test waits until focus is inside the
            // dialog; otherwise Enter would go to another widget and the hint would stay open.
            QTRY_VERIFY(QApplication::focusWidget() && DialogLayer::openDialogs().last()->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY2(DialogLayer::openDialogs().isEmpty(), key);
        }
        // The refusals must leave no trace: no cloud call, no print page, and both the row and its
        // card still there.
        QVERIFY(_cloudCalls.isEmpty());
        QVERIFY(!_window->findChild<PrintPage *>());
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where id=%1").arg(open.id)), QStringLiteral("1"));
        QCOMPARE(page.sets().size(), 2);
        press(menu, QStringLiteral("edit"));
        QTRY_COMPARE(_window->currentIndex(), tab);
        // The first tab plus the two opened sets: edit switched to the existing tab and opened no
        // further one.
        QCOMPARE(_window->tabCount(), 3);
    }

    // The list shows what the library keeps beside each row: a damaged or missing template
    // file neither hides the card nor changes what it shows.
    void listsWithoutReadingTheTemplateFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("file intact") << "none";
        QTest::newRow("file damaged") << "garbage";
        QTest::newRow("file gone") << "gone";
    }
    void listsWithoutReadingTheTemplateFile()
    {
        QFETCH(QString, damage);
        const TemplateSet set = saveBoundSet(kBase + 70);
        const QString file = full(*set.localFilePath);
        QVERIFY(damageFile(file, damage));
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.loadState(), PageLoadState::content);
        QCOMPARE(shownIds(page), QList<qint64>{70});
        LocalTemplateItemV1 *card = nullptr;
        // The card may be built after loading ends, so the lookup is repeated and the pointer
        // found is kept for the checks below.
        QTRY_VERIFY((card = page.list()->grid()->cardOf(set.id)) != nullptr);
        QCOMPARE(card->templateSet()->name, QStringLiteral("Shelf"));
        // The column count and the new mark were set in saveBoundSet. They must read the same in
        // all three cases, so they cannot depend on the template file.
        QCOMPARE(card->templateSet()->templates.front().colNum, 3);
        QVERIFY(card->showsNewTag());
        // Listed sets carry no elements, which is why card actions have to read the whole set
        // again.
        QVERIFY(card->templateSet()->templates.front().elements.empty());
    }

    // Whatever acts on a listed card gets the whole set, read again by its id, also through
    // a copy of the listed row.
    void cardActionsGetTheWholeSet_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("edit from the menu") << "edit";
        QTest::newRow("double click") << "double click";
        QTest::newRow("print") << "print";
        QTest::newRow("share") << "share";
        QTest::newRow("upload") << "upload";
    }
    void cardActionsGetTheWholeSet()
    {
        QFETCH(QString, action);
        const TemplateSet stored = saveBoundSet(kBase + 71);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.sets().size(), 1);
        LocalTemplateItemV1 *card = nullptr;
        QTRY_VERIFY((card = page.list()->grid()->cardOf(stored.id)) != nullptr && card->isVisible());
        const TemplateSet &listed = page.sets().first();
        // Lists how many contents each element has. A set without its elements gives an empty
        // list, and one that lost its bound rows gives a different last number.
        const auto elementsOf = [](const TemplateSet &set) {
            QStringList out;
            for (const TElement &e : set.templates.front().elements)
                out << QString::number(e.contents.size());
            return out;
        };
        const QStringList whole = elementsOf(stored);
        // Checks the expected value itself first: four typed texts with one content each and the
        // bound one with seven, so 1, 1, 1, 1, 7.
        QCOMPARE(whole, (QStringList{"1", "1", "1", "1", QString::number(kBoundRows)}));
        // The double click needs a visible card, hence the isVisible check above. The other
        // actions are entries of the menu.
        if (action == QLatin1String("double click"))
            QTest::mouseDClick(card, Qt::LeftButton, {}, card->rect().center());
        else
            press(page.list()->menuFor(listed), action);
        if (action == QLatin1String("print")) {
            PrintPage *p = nullptr;
            // The print page counts as ready once it has a print button; up to 20 seconds are
            // allowed for it.
            QVERIFY(QTest::qWaitFor([&] { return (p = _window->findChild<PrintPage *>()) && p->printButton(); }, 20000));
            QCOMPARE(p->task().templ.elements.size(), size_t(whole.size()));
        } else if (action == QLatin1String("share") || action == QLatin1String("upload")) {
            QTRY_VERIFY(_cloudSet.has_value());
            QCOMPARE(elementsOf(*_cloudSet), whole);
        } else {
            QTRY_COMPARE(_window->tabCount(), 2);
            // Tabs are closed after each test, so the first set in the list is the one just
            // opened.
            QCOMPARE(elementsOf(*MainPage::templateSetList().first()), whole);
        }
    }

    void printStartsAtTheRememberedPage_data()
    {
        QTest::addColumn<int>("remembered"); // -1: none
        QTest::addColumn<QString>("from");
        // With five pages in the set, a remembered 3 is used as the start, while 0 and no stored
        // value both lead to page 1.
        QTest::newRow("none remembered") << -1 << "1";
        QTest::newRow("0 remembered") << 0 << "1";
        QTest::newRow("3 remembered") << 3 << "3";
    }
    void printStartsAtTheRememberedPage()
    {
        QFETCH(int, remembered);
        QFETCH(QString, from);
        const qint64 id = kBase + 60;
        TemplateFile row = TemplateFile::createTemplateSet(id, QStringLiteral("Rows"), QStringLiteral("0"), 400, 240, 1, 1);
        row.pageSize = 5;
        row.tmOpen = 5000;
        QCOMPARE(awaitLoop(TemplateDbHelper::getInstance().saveTemplateFileList({row})), 1);
        // Remembered pages are kept in the settings, which init does not clear. Removing the value
        // here covers a previous row that failed before its own removal at the end.
        SpUtils::removeTemplateIndex(QString::number(id));
        if (remembered >= 0)
            SpUtils::saveTemplateIndex(QString::number(id), remembered);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.sets().first().id, id);
        press(page.list()->menuFor(page.sets().first()), QStringLiteral("print"));
        PrintPage *p = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (p = _window->findChild<PrintPage *>()) && p->printButton(); }, 20000));
        QCOMPARE(p->task().pageCount, 5);
        QCOMPARE(p->fromField()->text(), from);
        SpUtils::removeTemplateIndex(QString::number(id));
    }

    // Editing a shared template opens an own copy; the shared row only gets its opened
    // mark, and the card loses its new tag.
    void sharedEditOpensACopy()
    {
        const qint64 id = kBase + 80;
        TemplateSet shared = TemplateSet::create(id, QStringLiteral("Shared"), 400, 240, 1, 1);
        shared.tmShareType = 1;
        shared.templates.front().isNew = 1;
        shared.templates.front().elements.push_back(textElement(5, QStringLiteral("from a friend")));
        QVERIFY(awaitLoop(TemplateDbHelper::getInstance().save(shared, TemplateSource::shareToMe)).ok());
        // The columns that editing must leave alone. The opened mark is left out because it is
        // expected to change from 0 to 1, and it is queried on its own.
        const QString columns = QStringLiteral("select name, templates, tm_share_type from table_templateSet_share where id=%1").arg(id);
        const QString before = sqlite3(dbFile(), columns);
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select tm_is_opened from table_templateSet_share where id=%1").arg(id)), QStringLiteral("0"));
        RecentTemplateListPage list(TemplateSource::shareToMe, {}, _window);
        list.resize(1000, 600);
        list.show();
        // The list is given its set by hand here, so no loading has to be awaited, only the
        // building of the card.
        list.setSets({shared});
        LocalTemplateItemV1 *card = nullptr;
        QTRY_VERIFY((card = list.grid()->cardOf(id)) != nullptr);
        QVERIFY(card->showsNewTag());
        press(list.menuFor(shared), QStringLiteral("edit"));
        QTRY_COMPARE(_window->tabCount(), 2);
        const TemplateSet *copy = MainPage::templateSetList().first();
        QVERIFY(copy->id != id);
        QCOMPARE(copy->templates.front().elements.front().contents.front().displayText(), QStringLiteral("from a friend"));
        // The open tab holds the copy under a new id, so the shared template itself does not count
        // as open and can be edited again below.
        QVERIFY(!MainPage::isOpen(id));
        QTRY_VERIFY(!card->showsNewTag());
        QVERIFY(card->templateSet()->tmIsOpened.value_or(false));
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select tm_is_opened from table_templateSet_share where id=%1").arg(id)), QStringLiteral("1"));
        QCOMPARE(sqlite3(dbFile(), columns), before);
        // Editing again opens one more copy.
        press(list.menuFor(shared), QStringLiteral("edit"));
        QTRY_COMPARE(_window->tabCount(), 3);
        // init clears only the own sets, so the shared row is removed here.
        sqlite3(dbFile(), QStringLiteral("delete from table_templateSet_share;"));
    }

    // A right click always opens the menu; a left click only while Ctrl is held, as the
    // click reports it: a key the application still counts as held (its release went to a
    // window that closed) is not.
    void menuOpensOnRightClickOrHeldKey()
    {
        fill(1);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        LocalTemplateItemV1 *card = nullptr;
        QTRY_VERIFY((card = page.list()->grid()->cardOf(page.sets().first().id)) != nullptr && card->isVisible());
        const QPoint at = card->rect().center();
        QTest::mouseClick(card, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(ContextMenuOverlay::openMenus().isEmpty());
        QTest::mouseClick(card, Qt::RightButton, {}, at);
        QTRY_COMPARE(ContextMenuOverlay::openMenus().size(), 1);
        ContextMenuOverlay::openMenus().first()->close();
        QTRY_VERIFY(ContextMenuOverlay::openMenus().isEmpty());
        // Return stands in for some key that is still down. The click after it reports no
        // modifiers, so no menu may open.
        QTest::keyPress(card, Qt::Key_Return);
        QTest::mouseClick(card, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        QVERIFY(ContextMenuOverlay::openMenus().isEmpty());
        QTest::keyRelease(card, Qt::Key_Return);
        QTest::keyPress(card, Qt::Key_Control);
        // The modifier has to be passed with the click: the key press before it does not add one
        // to the simulated mouse event.
        QTest::mouseClick(card, Qt::LeftButton, Qt::ControlModifier, at);
        QTest::keyRelease(card, Qt::Key_Control);
        QTRY_COMPARE(ContextMenuOverlay::openMenus().size(), 1);
    }

private:
    // Holds the settings and the redirected home; QTemporaryDir deletes the directory when the
    // test object goes, which is after cleanupTestCase has deleted the window.
    QTemporaryDir _home;
    MainPage *_window = nullptr;
    QStringList _cloudCalls;
    // Empty until a cloud hook has run, so a test can wait for it to get a value; cleared after
    // each test.
    std::optional<TemplateSet> _cloudSet;
};

// Creates the application object and runs the test class. The moc output is included after it
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestRecentTemplates)
#include "tst_recenttemplates.moc"
