/*
 * Checks how links are sorted and launched and how the store of macOS file bookmarks behaves,
 * without opening anything outside the process. A recording opener collects the web addresses, and
 * FakeBookmarks takes the place of the system's bookmark service and notes its calls in a log that
 * the test reads. The window, the collected addresses, the configuration and the stored bookmarks
 * are shared by the tests, so init() resets them before each one. A link is judged by three
 * traces: the address opened, the toasts in the window and the dialogs over it.
 */
#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "shell/LaunchLink.h"
#include "shell/MacBookmarksUtils.h"

#include "account/LoginManager.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets a link's kind be a column of a test data table, which carries its values by meta type.
Q_DECLARE_METATYPE(LaunchLink::Kind)

namespace {

// A bookmark service that records what it was asked.
class FakeBookmarks : public SecureBookmarks {
public:
    // Shared between the test, the fake service and the files it resolves. MacBookmarksUtils takes
    // the service over by unique_ptr, so the test keeps its own hold on the log to read the
    // counts.
    struct Log {
        QStringList bookmarked;
        // Starts and stops are counted over all files together, not per path.
        int starts = 0;
        int stops = 0;
        // Paths whose bookmarks no longer resolve; a test may add to it while the service is in
        // use.
        QStringList unresolvable;
    };

    explicit FakeBookmarks(std::shared_ptr<Log> log) : _log(std::move(log)) {}

    class File : public ResolvedFile {
    public:
        File(QString path, std::shared_ptr<Log> log) : _path(std::move(path)), _log(std::move(log)) {}
        QString path() const override { return _path; }
        // Access is granted whenever it is asked for, so a failed opening in these tests comes
        // from resolve().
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

    // The bookmark is the path behind a "bm:" mark. The request is logged, so a test can also show
    // that the service was not asked at all.
    Result<QString> bookmark(const QString &path) override
    {
        _log->bookmarked << path;
        return QStringLiteral("bm:") + path;
    }
    Result<std::shared_ptr<ResolvedFile>> resolve(const QString &bookmark) override
    {
        // Cuts the three characters of "bm:" off again: "bm:/tmp/a.csv" gives "/tmp/a.csv". Both
        // methods must agree on the length of the mark.
        const QString path = bookmark.mid(3);
        if (_log->unresolvable.contains(path))
            return Error{QStringLiteral("stale bookmark")};
        return std::shared_ptr<ResolvedFile>(std::make_shared<File>(path, _log));
    }

private:
    std::shared_ptr<Log> _log;
};

} // namespace

class TestLinks : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<QWidget> _window;
    // Filled by the opener set in initTestCase() and emptied before each test.
    QList<QUrl> _opened;

    // Looks among the window's children, so it finds a toast only if the toast context is this
    // window.
    QList<ToastBox *> toasts() const { return _window->findChildren<ToastBox *>(); }

private slots:
    void initTestCase()
    {
        QVERIFY(SpUtils::init(_dir.filePath(QStringLiteral("prefs"))).ok());
        ApplicationServices::install();
        // Replaces the system's opener for the whole run. Returning true reports the address as
        // opened, so no launch fails on that account.
        LaunchLink::setUrlOpener([this](const QUrl &url) {
            _opened << url;
            return true;
        });
    }

    void init()
    {
        _opened.clear();
        _window = std::make_unique<QWidget>();
        _window->resize(GlobalConfig::windowSize());
        // The window is new for each test, so the toast context has to be set again.
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // An empty configuration: a test that needs a shop sets it after this.
        Application::configuration = VendorPConfig{};
        SpUtils::Prefs::remove(SpKeys::macBookmarks);
    }

    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        // Lets the event loop finish the closing of the dialogs before their window is destroyed.
        QTest::qWait(20);
        _window.reset();
    }

    void linkTable_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<LaunchLink::Kind>("kind");
        QTest::addColumn<QString>("opened"); // the address handed to the system, or empty
        QTest::addColumn<bool>("refused");   // an error toast tells the user

        using K = LaunchLink::Kind;
        QTest::newRow("http") << "http://www.example.com/labels?size=50x30" << K::web
                              << "http://www.example.com/labels?size=50x30" << false;
        QTest::newRow("https") << "https://example.com/a/b#part" << K::web << "https://example.com/a/b#part" << false;
        // QUrl writes the scheme in lower case, so the expected address differs from the link as
        // typed.
        QTest::newRow("https with port and upper-case scheme")
            << "HTTPS://example.com:8443/x" << K::web << "https://example.com:8443/x" << false;
        // The three known label links open no address here: no shop is configured, nobody is
        // signed in, and the course link shows a dialog instead. None of them counts as refused.
        QTest::newRow("label mall") << "label://app/mall" << K::mall << "" << false;
        QTest::newRow("label course") << "label://app/Course" << K::course << "" << false;
        QTest::newRow("label feedback") << "label://app/Feedback" << K::feedback << "" << false;
        // The page name is matched with its case: "Course" is known, "course" is not.
        QTest::newRow("label course in lower case does nothing") << "label://app/course" << K::unknownApp << "" << false;
        QTest::newRow("unknown label link does nothing") << "label://preview?previewId=3" << K::unknownApp << "" << false;
        // From here on, schemes other than the web's and the application's own are refused, and
        // the user is told so with a toast.
        QTest::newRow("file") << "file:///etc/passwd" << K::refused << "" << true;
        QTest::newRow("file without slashes") << "file:C:/Windows/system32/cmd.exe" << K::refused << "" << true;
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << K::refused << "" << true;
        QTest::newRow("ftp") << "ftp://files.example.com/a.zip" << K::refused << "" << true;
        QTest::newRow("mailto") << "mailto:sales@example.com" << K::refused << "" << true;
        // A drive letter before a colon has the form of a URL scheme, so a Windows path is worth a
        // row of its own.
        QTest::newRow("a program path") << "C:\\Windows\\notepad.exe" << K::refused << "" << true;
        // An empty link is a kind of its own: nothing opens, but no error is shown either.
        QTest::newRow("empty") << "" << K::none << "" << false;
        // A web scheme alone is not enough; the link must also name a host and be well formed.
        QTest::newRow("malformed: no host") << "https://" << K::refused << "" << true;
        QTest::newRow("malformed: space in host") << "https://exa mple.com" << K::refused << "" << true;
        QTest::newRow("malformed: no colon") << "http//example.com" << K::refused << "" << true;
        QTest::newRow("malformed: no scheme") << "www.example.com" << K::refused << "" << true;
    }

    void linkTable()
    {
        QFETCH(QString, link);
        QFETCH(LaunchLink::Kind, kind);
        QFETCH(QString, opened);
        QFETCH(bool, refused);
        QCOMPARE(LaunchLink::classify(link), kind);
        LaunchLink::launcher(_window.get(), link);
        // Comparing whole lists also catches an address opened twice, or one opened for a link
        // that should open none.
        QCOMPARE(_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        const auto shown = toasts();
        QCOMPARE(shown.size(), qsizetype(refused ? 1 : 0));
        if (refused) {
            QCOMPARE(shown.first()->message(), I18n::tr(QStringLiteral("linkRefused")));
            QVERIFY(shown.first()->color() == ToastColors::forKind(-1));
        }
    }

    void mallOpensTheConfiguredShop_data()
    {
        QTest::addColumn<std::optional<QString>>("mall");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web shop") << std::optional<QString>("https://shop.example.com") << "https://shop.example.com";
        QTest::newRow("no shop: nothing, no message") << std::optional<QString>() << "";
        // The configured address is filtered as well, but silently: a file address typed as a link
        // gives a toast, while the same kind of address in the configuration acts as no shop.
        QTest::newRow("a shop that is a file is ignored") << std::optional<QString>("file:///tmp/x") << "";
    }

    void mallOpensTheConfiguredShop()
    {
        QFETCH(std::optional<QString>, mall);
        QFETCH(QString, opened);
        Application::configuration.mall = mall;
        LaunchLink::launcher(_window.get(), LaunchLink::kMall);
        QCOMPARE(_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        QVERIFY(toasts().isEmpty());
    }

    void feedbackNeedsASignedInUser()
    {
        LoginManager login;
        // Starts from a known signed-out state, in which the feedback link must open no dialog.
        login.logout();
        LaunchLink::launcher(_window.get(), LaunchLink::kFeedback);
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());

        UserModel user;
        user.username = QStringLiteral("mara");
        login.login(user);
        int built = 0;
        // Counts the pages built, so the test shows that one launch builds one page and not only
        // that a dialog appeared.
        LaunchLink::setFeedbackPageFactory([&built] {
            ++built;
            return new QWidget;
        });
        LaunchLink::launcher(_window.get(), LaunchLink::kFeedback);
        QCOMPARE(DialogLayer::openDialogs(_window.get()).size(), qsizetype(1));
        QCOMPARE(built, 1);
        // The factory holds a reference to the local counter, so it has to be taken out before
        // this function returns.
        LaunchLink::setFeedbackPageFactory({});
        login.logout();
    }

    void courseOpensTheTutorialDialog()
    {
        LaunchLink::launcher(_window.get(), LaunchLink::kCourse);
        const auto dialogs = DialogLayer::openDialogs(_window.get());
        QCOMPARE(dialogs.size(), qsizetype(1));
        // The course link is answered inside the application, with no address handed to the
        // opener.
        QVERIFY(_opened.isEmpty());
    }

    void bookmarksAreMacOnly()
    {
        if (MacBookmarksUtils::isSupported())
            QSKIP("macOS offers the bookmark service");
        // Asked twice, so that a first failed call cannot leave something behind that makes the
        // second succeed.
        for (int i = 0; i < 2; ++i) {
            PlatformError error;
            QVERIFY(!MacBookmarksUtils::instance(&error));
            QCOMPARE(error.code, QStringLiteral("-1"));
            QCOMPARE(error.message, QStringLiteral("MacBookmarks仅可用Macos，不支持其它平台"));
        }
        // The error argument may be left out; the answer is still null.
        QVERIFY(!MacBookmarksUtils::instance());
    }

    void bookmarkStore()
    {
        const QString file = _dir.filePath(QStringLiteral("prices.xlsx"));
        {
            // The inner block closes the file, so it is on the disk before a bookmark is asked
            // for.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        auto log = std::make_shared<FakeBookmarks::Log>();
        {
            MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(log));
            // A file that does not exist is passed over before the service is asked, and the
            // preference is not even created.
            utils.addBookmark(_dir.filePath(QStringLiteral("gone.xlsx")));
            QVERIFY(!SpUtils::Prefs::contains(SpKeys::macBookmarks));
            QVERIFY(log->bookmarked.isEmpty());
            utils.addBookmark(file);
            QCOMPARE(utils.bookmarks().value(file), QStringLiteral("bm:") + file);
        }
        // A later run reads the stored map.
        MacBookmarksUtils later(std::make_unique<FakeBookmarks>(log));
        // The second object gets no bookmark from the test, so the key it reports can come only
        // from the preference that the first one wrote.
        QCOMPARE(later.bookmarks().keys(), QStringList{file});

        // Deleting a path that was never bookmarked writes nothing.
        SpUtils::Prefs::setString(SpKeys::macBookmarks, QStringLiteral("untouched"));
        // The text "untouched" is a marker: any write of the map would replace it.
        later.deleteBookmark(_dir.filePath(QStringLiteral("never.xlsx")));
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::macBookmarks), std::optional<QString>("untouched"));
        // The marker is no map, yet the deletion still finds the file, because the object works on
        // the map it holds in memory. Removing the only entry writes an empty map, "{}".
        later.deleteBookmark(file);
        QCOMPARE(SpUtils::Prefs::getString(SpKeys::macBookmarks), std::optional<QString>("{}"));
    }

    void damagedStoreStartsEmpty()
    {
        SpUtils::Prefs::setString(SpKeys::macBookmarks, QStringLiteral("{not json"));
        MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(std::make_shared<FakeBookmarks::Log>()));
        // Text that is not JSON counts as an empty map and not as an error.
        QVERIFY(utils.bookmarks().isEmpty());
    }

    void fileAccess()
    {
        const QString a = _dir.filePath(QStringLiteral("a.csv"));
        const QString b = _dir.filePath(QStringLiteral("b.csv"));
        for (const QString &path : {a, b}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        auto log = std::make_shared<FakeBookmarks::Log>();
        MacBookmarksUtils utils(std::make_unique<FakeBookmarks>(log));

        // A path without a bookmark is no error: the result is ok but holds false, and no access
        // is started.
        const Result<bool> without = utils.openFileAccess(a);
        QVERIFY(without.ok());
        QVERIFY(!*without);
        QCOMPARE(log->starts, 0);

        utils.addBookmark(a);
        utils.addBookmark(b);
        // Opening a path twice lists it once, and a single stop ends it. The second stop below
        // finds nothing open and leaves the count at 1.
        QVERIFY(*utils.openFileAccess(a));
        QVERIFY(*utils.openFileAccess(a));
        QCOMPARE(utils.openedPaths(), QStringList{a});
        utils.stopFileAccess(a);
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 1);
        utils.stopFileAccess(a);
        QCOMPARE(log->stops, 1);

        QVERIFY(*utils.openFileAccess(a));
        QVERIFY(*utils.openFileAccess(b));
        // Stops both open files, so the count goes from 1 to 3.
        utils.stopAllOpenedFileAccess();
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 3);

        // Deleting forgets an open file without stopping its access.
        QVERIFY(*utils.openFileAccess(b));
        utils.deleteBookmark(b);
        QVERIFY(utils.openedPaths().isEmpty());
        QCOMPARE(log->stops, 3);

        // The bookmark of a is still stored but can no longer be resolved. The service's error
        // text comes through unchanged and the path is not listed as open.
        log->unresolvable << a;
        const Result<bool> stale = utils.openFileAccess(a);
        QVERIFY(!stale.ok());
        QCOMPARE(stale.error(), QStringLiteral("stale bookmark"));
        QVERIFY(utils.openedPaths().isEmpty());
    }
};

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
