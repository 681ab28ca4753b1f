#include "library/LibraryActions.h"
#include "library/LocalTemplateItemV1.h"
#include "library/LocalTemplateV1Page.h"
#include "library/RecentTemplateListPage.h"
#include "library/RecentTemplatePage.h"
#include "library/TemplateListPage.h"

#include "LibraryStoreFixture.h"
#include "appservices/Application.h"
#include "appservices/HomeRefreshButton.h"
#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QtTest>

using namespace StoreFixture;

namespace {
constexpr qint64 kBase = 1765900000000;
QString dbFile() { return TemplateDbHelper::getInstance().databaseFile(); }
QStringList liveToasts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}
QList<qint64> shownIds(const RecentTemplatePage &page)
{
    QList<qint64> out;
    for (const TemplateSet &s : page.sets())
        out << s.id - kBase;
    return out;
}
} // namespace

class TestRecentTemplates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.path()).ok());
        LangUtil::init(QStringLiteral("en_US"));
        QVERIFY(awaitLoop(TemplateDbHelper::getInstance().opened()).ok());
        _window = new QWidget;
        _window->resize(1100, 700);
        _window->show();
        setToastContext(_window);
    }
    void cleanupTestCase() { delete _window; }

    void init()
    {
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("delete from table_templateSet; select 'ok';")), QStringLiteral("ok"));
    }

    void fill(int sets)
    {
        QList<TemplateFile> rows;
        for (int i = 1; i <= sets; ++i) {
            TemplateFile f = TemplateFile::createTemplateSet(kBase + i, QStringLiteral("Set %1").arg(i), QStringLiteral("0"), 400, 240, 1, 1);
            f.tmOpen = 1000 + i; // opened in id order: the last is the newest
            rows << f;
        }
        rows << TemplateFile::createDirectory(QStringLiteral("dir"), kBase + 99, QStringLiteral("Folder"), QStringLiteral("0"), 1, 1);
        QCOMPARE(awaitLoop(TemplateDbHelper::getInstance().saveTemplateFileList(rows)), int(rows.size()));
    }

    void tenNewestOpenedNoFolders_data()
    {
        QTest::addColumn<int>("sets");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::newRow("twelve opened show the ten newest") << 12 << QList<qint64>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3};
        QTest::newRow("three show all three") << 3 << QList<qint64>{3, 2, 1};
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
        QTRY_VERIFY(!page.loading());
        QCOMPARE(shownIds(page), shown);
        QCOMPARE(page.loadState(), shown.isEmpty() ? PageLoadState::empty : PageLoadState::content);
    }

    void deletingACardRemovesOnlyThatCard()
    {
        fill(11);
        RecentTemplatePage page(_window);
        page.resize(1000, 600);
        page.show();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.sets().size(), 10);
        const TemplateSet newest = page.sets().first();
        const QList<ContextMenuEntry> menu = page.list()->menuFor(newest);
        QCOMPARE(menu.last().text, I18n::tr(QStringLiteral("delete")));
        menu.last().onPressed();
        QCoreApplication::processEvents();
        bool pressed = false;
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
        QVERIFY(QFile(picture).open(QIODevice::WriteOnly));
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
        QTRY_VERIFY(liveToasts().contains(I18n::tr(toastKey)));
        QCOMPARE(deleted, !refused);
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet_share where id=%1").arg(id)),
                 refused ? QStringLiteral("1") : QStringLiteral("0"));
        if (refused) {
            QVERIFY(QFileInfo::exists(picture));
            sqlite3(dbFile(), QStringLiteral("drop trigger keep_shared; delete from table_templateSet_share;"));
        } else {
            QTRY_VERIFY(!QFileInfo::exists(full(*folder)));
        }
    }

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
        page.setCurrentIndex(int(keys.size()) - 1);
        QVERIFY(page.currentPage() != static_cast<QWidget *>(page.localPage()));
        int refreshes = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<HomePageRefreshEvent>(nullptr, [&](const HomePageRefreshEvent &e) {
            if (e.route == QStringLiteral("/template/list") && !e.search)
                ++refreshes;
        });
        page.refreshButton()->tap();
        page.refreshButton()->tap(); // still turning: no second refresh
        QTRY_COMPARE(refreshes, 1);
        QTest::qWait(50);
        QCOMPARE(refreshes, 1);
        Application::configuration.disableLogin = false;
    }

private:
    QTemporaryDir _home;
    QWidget *_window = nullptr;
};

QTEST_MAIN(TestRecentTemplates)
#include "tst_recenttemplates.moc"
