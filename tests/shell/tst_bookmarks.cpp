// The bookmark store that keeps access to the spreadsheets a template refreshes from.
#include "shell/MacBookmarksUtils.h"

#include "storage/SpUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A bookmark service that records what it was asked.
class FakeBookmarks : public SecureBookmarks {
public:
    // The service, the files it hands out and the test share one log, so the counts stay readable
    // after the store under test has taken ownership of the service.
    struct Log {
        QStringList bookmarked;
        int starts = 0;
        int stops = 0;
        // Paths for which resolve() fails; a test can add one after its bookmark was made.
        QStringList unresolvable;
    };

    explicit FakeBookmarks(std::shared_ptr<Log> log) : _log(std::move(log)) {}

    // Grants access each time it is asked and counts the starts and stops in the shared log.
    class File : public ResolvedFile {
    public:
        File(QString path, std::shared_ptr<Log> log) : _path(std::move(path)), _log(std::move(log)) {}
        QString path() const override { return _path; }
        bool startAccess() override
        {
            ++_log->starts;
            return true;
        }
        void stopAccess() override { ++_log->stops; }

    private:
        QString _path;
        std::shared_ptr<Log> _log;
    };

    Result<QString> bookmark(const QString &path) override
    {
        _log->bookmarked << path;
        // The bookmark is the path behind a three-character prefix, which resolve() cuts off
        // again: "bm:/x/a.csv" gives "/x/a.csv".
        return QStringLiteral("bm:") + path;
    }
    Result<std::shared_ptr<ResolvedFile>> resolve(const QString &bookmark) override
    {
        const QString path = bookmark.mid(3);
        if (_log->unresolvable.contains(path))
            return Error{QStringLiteral("stale bookmark")};
        return std::shared_ptr<ResolvedFile>(std::make_shared<File>(path, _log));
    }

private:
    std::shared_ptr<Log> _log;
};

} // namespace

class TestBookmarks : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase() { QVERIFY(SpUtils::init(_dir.filePath(QStringLiteral("prefs"))).ok()); }

    // Runs before each test, since the preferences outlive a single test and a bookmark stored by
    // one would otherwise show up in the next.
    void init() { SpUtils::Prefs::remove(SpKeys::macBookmarks); }

    void bookmarksAreMacOnly()
    {
        if (MacBookmarksUtils::isSupported())
            QSKIP("macOS offers the bookmark service");
        // The second round checks that asking again gives the same error as the first time, not a
        // null instance without a reason.
        for (int i = 0; i < 2; ++i) {
            PlatformError error;
            QVERIFY(!MacBookmarksUtils::instance(&error));
            QCOMPARE(error.code, QStringLiteral("-1"));
            QCOMPARE(error.message, QStringLiteral("MacBookmarks仅可用Macos，不支持其它平台"));
        }
        // The error argument may be left out.
        QVERIFY(!MacBookmarksUtils::instance());
    }

    void bookmarkStore()
    {
        const QString file = _dir.filePath(QStringLiteral("prices.xlsx"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        auto log = std::make_shared<FakeBookmarks::Log>();
        {
            // This store is gone at the end of the block, so the one built after it can know the
            // bookmark only from the preferences.
            MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(log));
            // No such file was created: the path is dropped before the service is asked, and
            // nothing is stored.
            utils.addBookmark(_dir.filePath(QStringLiteral("gone.xlsx")));
            QVERIFY(!SpUtils::Prefs::contains(SpKeys::macBookmarks));
            QVERIFY(log->bookmarked.isEmpty());
            utils.addBookmark(file);
            QCOMPARE(utils.bookmarks().value(file), QStringLiteral("bm:") + file);
        }
        // A later run reads the stored map.
        MacBookmarksUtils later(std::make_unique<FakeBookmarks>(log));
        QCOMPARE(later.bookmarks().keys(), QStringList{file});

        // Deleting a path that was never bookmarked writes nothing.
        SpUtils::Prefs::setString(SpKeys::macBookmarks, QStringLiteral("untouched"));
        // The marker set above would be overwritten by any write of the map, so finding it intact
        // proves that none took place.
        later.deleteBookmark(_dir.filePath(QStringLiteral("never.xlsx")));
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::macBookmarks), std::optional<QString>("untouched"));
        // This was the only entry, so the emptied map is written as "{}" in place of the marker.
        later.deleteBookmark(file);
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::macBookmarks), std::optional<QString>("{}"));
    }

    void damagedStoreStartsEmpty()
    {
        // Cut-off JSON counts as no bookmarks.
        SpUtils::Prefs::setString(SpKeys::macBookmarks, QStringLiteral("{not json"));
        MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(std::make_shared<FakeBookmarks::Log>()));
        QVERIFY(utils.bookmarks().isEmpty());
    }

    void fileAccess()
    {
        const QString a = _dir.filePath(QStringLiteral("a.csv"));
        const QString b = _dir.filePath(QStringLiteral("b.csv"));
        // Both files have to exist, because addBookmark() passes over a path without a file.
        for (const QString &path : {a, b}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto log = std::make_shared<FakeBookmarks::Log>();
        MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(log));

        // A path without a bookmark is no error: the result is ok and holds false, and no access
        // is started.
        const Result<bool> without = utils.openFileAccess(a);
        QVERIFY(without.ok());
        QVERIFY(!*without);
        QCOMPARE(log->starts, 0);

        utils.addBookmark(a);
        utils.addBookmark(b);
        QVERIFY(*utils.openFileAccess(a));
        // Opening an open path again succeeds, yet the path is listed once and a single stop
        // closes it.
        QVERIFY(*utils.openFileAccess(a));
        QCOMPARE(utils.openedPaths(), QStringList{a});
        utils.stopFileAccess(a);
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 1);
        // The path is no longer open, so the service gets no second stop.
        utils.stopFileAccess(a);
        QCOMPARE(log->stops, 1);

        QVERIFY(*utils.openFileAccess(a));
        QVERIFY(*utils.openFileAccess(b));
        // Two files are open here, which takes the count of stops from 1 to 3.
        utils.stopAllOpenedFileAccess();
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 3);

        // Deleting forgets an open file without stopping its access.
        QVERIFY(*utils.openFileAccess(b));
        utils.deleteBookmark(b);
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 3);

        // The bookmark of a is still stored, so the open gets as far as resolve(), whose error
        // text reaches the caller unchanged; the path must not be listed as open.
        log->unresolvable << a;
        const Result<bool> stale = utils.openFileAccess(a);
        QVERIFY(!stale.ok());
        QCOMPARE(stale.error(), QStringLiteral("stale bookmark"));
        QVERIFY(utils.openedPaths().isEmpty());
    }
};

QTEST_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
