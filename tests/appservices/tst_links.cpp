/*
 * Drives LaunchLink with good, odd and refused links and checks what each one causes: an address
 * handed to the system, a toast, a dialog or nothing. The real URL opener is replaced once by a
 * recorder that appends to _opened, and init gives each test and data row a fresh window, an empty
 * record and an empty vendor configuration. Toasts and dialogs are then looked up through that
 * window, so a result belongs to the row that caused it. The sign-in state and the feedback page
 * factory are shared beyond a single test, so the test that changes them puts them back.
 */
#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "appservices/LaunchLink.h"

#include "account/LoginManager.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QTemporaryDir>
#include <QTest>

// Lets QTest carry the kind as a column of linkTable_data and fetch it again in linkTable.
Q_DECLARE_METATYPE(LaunchLink::Kind)

class TestLinks : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<QWidget> _window;
    QList<QUrl> _opened;

    // Toasts are found as children of the current window, so those of an earlier row are gone
    // along with its window.
    QList<ToastBox *> toasts() const { return _window->findChildren<ToastBox *>(); }

private slots:
    void initTestCase()
    {
        QVERIFY(SpUtils::init(_dir.filePath(QStringLiteral("prefs"))).ok());
        ApplicationServices::install();
        // Records the address in place of opening a browser or mail program, and answers true so
        // that LaunchLink takes the opening as a success. The lambda holds this, which works
        // because the test object outlives its test functions.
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
        // The context must point to the new window before a link is launched: the window of the
        // previous test has been destroyed.
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // Drops the mall address an earlier row may have set; the mall rows rely on starting
        // without one.
        Application::configuration = VendorPConfig{};
    }

    void cleanup()
    {
        // Dialogs are closed first and the event loop then runs for 20 ms, so that work they put
        // off can finish while their window still exists.
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        QTest::qWait(20);
        _window.reset();
    }

    // The table separates three ways of opening nothing: refused shows a toast, while unknownApp
    // and none stay silent. Only http and https addresses are handed to the system here; even
    // mailto is refused, though openTextLink accepts it.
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
        // QUrl turns the scheme into lower case, so the expected address begins with "https"
        // although the link does not.
        QTest::newRow("https with port and upper-case scheme")
            << "HTTPS://example.com:8443/x" << K::web << "https://example.com:8443/x" << false;
        // Recognised as the mall, yet nothing opens, because init has left the configuration
        // without a shop.
        QTest::newRow("label mall") << "label://app/mall" << K::mall << "" << false;
        QTest::newRow("label course") << "label://app/Course" << K::course << "" << false;
        QTest::newRow("label feedback") << "label://app/Feedback" << K::feedback << "" << false;
        // The path is compared with its case: "Course" opens the tutorial, "course" counts as an
        // unknown app link.
        QTest::newRow("label course in lower case does nothing") << "label://app/course" << K::unknownApp << "" << false;
        QTest::newRow("unknown label link does nothing") << "label://preview?previewId=3" << K::unknownApp << "" << false;
        QTest::newRow("file") << "file:///etc/passwd" << K::refused << "" << true;
        QTest::newRow("file without slashes") << "file:C:/Windows/system32/cmd.exe" << K::refused << "" << true;
        QTest::newRow("javascript") << "javascript:alert(document.cookie)" << K::refused << "" << true;
        QTest::newRow("ftp") << "ftp://files.example.com/a.zip" << K::refused << "" << true;
        QTest::newRow("mailto") << "mailto:sales@example.com" << K::refused << "" << true;
        QTest::newRow("a program path") << "C:\\Windows\\notepad.exe" << K::refused << "" << true;
        QTest::newRow("empty") << "" << K::none << "" << false;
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
        // classify is checked on its own first, so a failing row shows whether the sorting or the
        // action that follows from it is wrong.
        QCOMPARE(LaunchLink::classify(link), kind);
        LaunchLink::launcher(_window.get(), link);
        // An empty column means an empty list. Without the distinction the row would expect one
        // call with an empty QUrl.
        QCOMPARE(_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        const auto shown = toasts();
        QCOMPARE(shown.size(), qsizetype(refused ? 1 : 0));
        if (refused) {
            QCOMPARE(shown.first()->message(), I18n::tr(QStringLiteral("linkRefused")));
            QVERIFY(shown.first()->color() == ToastColors::forKind(-1));
        }
    }

    // Links of message texts: web pages and plain mail addresses, nothing else.
    void textLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened"); // the address handed to the system, or empty when refused
        QTest::newRow("mail address") << "mailto:help@shop.example" << "mailto:help@shop.example";
        QTest::newRow("web page") << "https://shop.example/help?a=1&b=2" << "https://shop.example/help?a=1&b=2";
        // A plain address is as far as mail links go: a query such as ?attach= or ?body= is
        // refused as a whole, not stripped and opened.
        QTest::newRow("mail with an attachment") << "mailto:help@shop.example?attach=/etc/passwd" << "";
        QTest::newRow("mail with a body") << "mailto:help@shop.example?body=hello" << "";
        QTest::newRow("two mail addresses") << "mailto:a@shop.example,b@shop.example" << "";
        QTest::newRow("mail without an address") << "mailto:" << "";
        QTest::newRow("address without mailto") << "help@shop.example" << "";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
    }

    void textLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // openTextLink reports by its result whether the link was opened, and each refusal comes
        // with one toast.
        QCOMPARE(LaunchLink::openTextLink(link), !opened.isEmpty());
        QCOMPARE(_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        QCOMPARE(toasts().size(), qsizetype(opened.isEmpty() ? 1 : 0));
    }

    void mallOpensTheConfiguredShop_data()
    {
        QTest::addColumn<std::optional<QString>>("mall");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web shop") << std::optional<QString>("https://shop.example.com") << "https://shop.example.com";
        QTest::newRow("no shop: nothing, no message") << std::optional<QString>() << "";
        // The configured address is checked as well. Unlike a file link launched directly, it is
        // passed over without a toast, since the user did not enter it.
        QTest::newRow("a shop that is a file is ignored") << std::optional<QString>("file:///tmp/x") << "";
    }

    void mallOpensTheConfiguredShop()
    {
        QFETCH(std::optional<QString>, mall);
        QFETCH(QString, opened);
        // Set after init has emptied the configuration, and read when the mall link is launched.
        Application::configuration.mall = mall;
        LaunchLink::launcher(_window.get(), LaunchLink::kMall);
        QCOMPARE(_opened, opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opened)});
        QVERIFY(toasts().isEmpty());
    }

    void feedbackNeedsASignedInUser()
    {
        LoginManager login;
        // launcher is not handed the login object, so it finds the sign-in state through shared
        // data. Logging out first makes sure that no earlier session opens the dialog.
        login.logout();
        LaunchLink::launcher(_window.get(), LaunchLink::kFeedback);
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());

        UserModel user;
        user.username = QStringLiteral("mara");
        login.login(user);
        int built = 0;
        // Counts the pages built: the launch below must open one dialog and ask for the page once.
        LaunchLink::setFeedbackPageFactory([&built] {
            ++built;
            return new QWidget;
        });
        LaunchLink::launcher(_window.get(), LaunchLink::kFeedback);
        QCOMPARE(DialogLayer::openDialogs(_window.get()).size(), qsizetype(1));
        QCOMPARE(built, 1);
        // The factory refers to the local variable built, so it has to be removed before this
        // function returns.
        LaunchLink::setFeedbackPageFactory({});
        login.logout();
    }

    void courseOpensTheTutorialDialog()
    {
        LaunchLink::launcher(_window.get(), LaunchLink::kCourse);
        const auto dialogs = DialogLayer::openDialogs(_window.get());
        QCOMPARE(dialogs.size(), qsizetype(1));
        // The tutorial is shown inside the program; no address goes to the system.
        QVERIFY(_opened.isEmpty());
    }
};

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
