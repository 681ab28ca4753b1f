#include "AccountTestKit.h"
#include "../cloud/FaultyService.h"

#include "account/AccountForm.h"
#include "account/ChangePasswordPage.h"
#include "account/LoginPage.h"
#include "account/MinePopMenu.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "model/Log.h"
#include "model/ProductBuild.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CustomPopupMenu.h"
#include "ui/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kAccount = QStringLiteral("demo@vellomar.test");
const QString kPassword = QStringLiteral("secret1");

void type(QWidget *page, const char *field, const QString &text)
{
    auto *edit = page->findChild<QLineEdit *>(QString::fromLatin1(field));
    QVERIFY2(edit, field);
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestLoginPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passwordSignIn_data();
    void passwordSignIn();
    void codeSignIn_data();
    void codeSignIn();
    void inputChecks_data();
    void inputChecks();
    void codeTypePerForm_data();
    void codeTypePerForm();
    void countdownKeepsRunningAcrossForms();
    void secretsStayOutOfLogsAndPreferences_data();
    void secretsStayOutOfLogsAndPreferences();
    void signOutFromTheAccountMenu();
    void displayNames_data();
    void displayNames();
    void changePasswordChecks();
    void brokenSignInReplyShowsNoReplyText_data();
    void brokenSignInReplyShowsNoReplyText();
    void restoredSignInCarriesItsToken();
    void clientReportsCarryTheLocale();

private:
    LoginPage *openLogin();
    AccountFixture _f;
    QList<int> _loginEvents;
    EventSubscription _sub;
};

void TestLoginPage::initTestCase()
{
    _f.setUp();
    LangUtil::region = QStringLiteral("DE");
    _sub = EventBusExt::getDefault().listen<LoginSucceedEvent>(nullptr, [this](const LoginSucceedEvent &) {
        _loginEvents << 1;
    });
}

void TestLoginPage::init()
{
    _f.service.received.clear();
    _f.requestLog.clear();
    _loginEvents.clear();
    clearToasts(_f.window.get());
    _f.login->logout();
}

void TestLoginPage::cleanup()
{
    for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
        layer->close();
    QTest::qWait(1);
}

LoginPage *TestLoginPage::openLogin()
{
    auto *page = new LoginPage;
    showPageDialog(_f.window.get(), QStringLiteral("titleUserLogin"), page);
    return page;
}

void TestLoginPage::passwordSignIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("byEnter"); // Enter in the password field instead of the button
    QTest::newRow("right password signs in and closes") << kPassword << true << QString() << false;
    QTest::newRow("wrong password shows the service's message")
        << QStringLiteral("wrong99") << false << QStringLiteral("Wrong account or password@-1") << false;
    QTest::newRow("Enter in the password field signs in") << kPassword << true << QString() << true;
}

void TestLoginPage::passwordSignIn()
{
    QFETCH(QString, password);
    QFETCH(bool, signedIn);
    QFETCH(QString, toast);
    QFETCH(bool, byEnter);
    QPointer<LoginPage> page = openLogin();
    type(page, "account", kAccount);
    type(page, "password", password);
    if (byEnter)
        QTest::keyClick(page->findChild<QLineEdit *>(QStringLiteral("password")), Qt::Key_Return);
    else
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("submit")), Qt::LeftButton);
    QVERIFY(page->busy());
    QVERIFY(_f.waitFor(QStringLiteral("/label/appUser/loginByUser")));
    const auto sent = _f.service.receivedAt(QStringLiteral("/label/appUser/loginByUser")).first();
    QCOMPARE(sent.param(QStringLiteral("username")), QString::fromLatin1(kAccount.toUtf8().toBase64()));
    QCOMPARE(sent.param(QStringLiteral("password")), QString::fromLatin1(password.toUtf8().toBase64()));
    if (signedIn) {
        QTRY_VERIFY(LoginManager::currentUser().has_value());
        QCOMPARE(LoginManager::currentUser()->token, QStringLiteral("standin-token-demo"));
        QTRY_COMPARE(_loginEvents.size(), 1);
        QTRY_VERIFY(page.isNull()); // the dialog closed
        QCOMPARE(SpUtils::getUserInfo().value()->username, kAccount);
    } else {
        QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{toast});
        QVERIFY(!LoginManager::currentUser());
        QVERIFY(!page.isNull());
        QVERIFY(!page->busy());
        QVERIFY(_loginEvents.isEmpty());
    }
}

void TestLoginPage::codeSignIn_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("byEnter"); // Enter (the keypad's) in the code field
    QTest::newRow("current code signs in") << QStringLiteral("123456") << true << false;
    QTest::newRow("expired code is refused") << QStringLiteral("654321") << false << false;
    QTest::newRow("Enter in the code field signs in") << QStringLiteral("123456") << true << true;
}

void TestLoginPage::codeSignIn()
{
    QFETCH(QString, code);
    QFETCH(bool, signedIn);
    QFETCH(bool, byEnter);
    LoginPage *page = openLogin();
    QVERIFY(page->emailMode());
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("toCode")), Qt::LeftButton);
    QCOMPARE(page->form(), LoginState::verificationLogin);
    type(page, "account", kAccount);
    type(page, "code", code);
    if (byEnter)
        QTest::keyClick(page->findChild<QLineEdit *>(QStringLiteral("code")), Qt::Key_Enter, Qt::KeypadModifier);
    else
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("submit")), Qt::LeftButton);
    QVERIFY(_f.waitFor(QStringLiteral("/label/appUser/loginByMail")));
    // The account of the code sign-in travels as typed, not encoded.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/appUser/loginByMail")).first().param(QStringLiteral("username")),
             kAccount);
    if (signedIn) {
        QTRY_VERIFY(LoginManager::currentUser().has_value());
    } else {
        QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("The verification code has expired@-1")});
        QVERIFY(!LoginManager::currentUser());
    }
}

void TestLoginPage::inputChecks_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("toast"); // empty: the request goes out
    QTest::newRow("password form: empty account still goes") << 0 << QString() << QString() << kPassword << false
                                                            << QString();
    QTest::newRow("password form: 5 characters") << 0 << kAccount << QString() << QStringLiteral("abcde") << false
                                                 << QStringLiteral("userPasswordLengthError");
    QTest::newRow("password form: 18 characters go") << 0 << kAccount << QString() << QStringLiteral("a").repeated(18)
                                                     << false << QString();
    QTest::newRow("password form: 19 characters") << 0 << kAccount << QString() << QStringLiteral("a").repeated(19)
                                                  << false << QStringLiteral("userPasswordLengthError");
    QTest::newRow("code form: bad e-mail") << 1 << QStringLiteral("demo@") << QStringLiteral("123456") << QString()
                                           << false << QStringLiteral("toastFeedbackEmail");
    QTest::newRow("code form: five digits") << 1 << kAccount << QStringLiteral("12345") << QString() << false
                                            << QStringLiteral("userPasswordLengthError");
    QTest::newRow("register without the tick") << 2 << kAccount << QStringLiteral("123456") << kPassword << false
                                               << QStringLiteral("toastCheckUser");
    QTest::newRow("register with the tick") << 2 << kAccount << QStringLiteral("123456") << kPassword << true
                                            << QStringLiteral("titleUserRegisterSucceed@1");
    QTest::newRow("reset with a short password") << 3 << kAccount << QStringLiteral("123456") << QStringLiteral("abc")
                                                 << false << QStringLiteral("userPasswordLengthError");
}

void TestLoginPage::inputChecks()
{
    QFETCH(int, form);
    QFETCH(QString, account);
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(bool, tick);
    QFETCH(QString, toast);
    LoginPage *page = openLogin();
    page->setForm(LoginState(form), LoginState::loginByUser);
    type(page, "account", account);
    if (form != 0)
        type(page, "code", code);
    if (form != 1)
        type(page, "password", password);
    if (tick)
        page->tickAgreement(true);
    page->submit();
    if (toast.isEmpty() || toast.endsWith(QLatin1String("@1"))) {
        QTRY_VERIFY(!_f.service.received.isEmpty());
        if (!toast.isEmpty()) {
            QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{toast});
            QCOMPARE(page->form(), LoginState::loginByUser); // back to the password form
        }
    } else {
        QCOMPARE(toastsShown(_f.window.get()), QStringList{toast + QStringLiteral("@-1")});
        QTest::qWait(50);
        QVERIFY(_f.service.received.isEmpty());
    }
}

void TestLoginPage::codeTypePerForm_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("type");
    QTest::newRow("code sign-in asks for type 0") << 1 << QStringLiteral("0");
    QTest::newRow("registration asks for type 1") << 2 << QStringLiteral("1");
    QTest::newRow("password reset asks for type 2") << 3 << QStringLiteral("2");
}

void TestLoginPage::codeTypePerForm()
{
    QFETCH(int, form);
    QFETCH(QString, type);
    LoginPage *page = openLogin();
    page->setForm(LoginState(form), LoginState::loginByUser);
    ::type(page, "account", kAccount);
    page->requestCode();
    QVERIFY(_f.waitFor(QStringLiteral("/label//appUser/sendMailVerifyCode")));
    QCOMPARE(_f.service.received.first().param(QStringLiteral("type")), type);
    QTRY_VERIFY(!page->codeButton()->accepting());
}

void TestLoginPage::countdownKeepsRunningAcrossForms()
{
    LoginPage *page = openLogin();
    page->setForm(LoginState::register_, LoginState::loginByUser);
    type(page, "account", kAccount);
    page->requestCode();
    QTRY_VERIFY(!page->codeButton()->accepting());
    const QString before = page->codeButton()->text();
    QTRY_COMPARE_WITH_TIMEOUT(page->codeButton()->text(), QStringLiteral("59s"), 2500);
    QVERIFY(before != QStringLiteral("59s"));
    page->setForm(LoginState::loginByUser, LoginState::loginByUser);
    page->setForm(LoginState::register_, LoginState::loginByUser);
    QVERIFY(!page->codeButton()->accepting());
    QVERIFY(page->codeButton()->countdown() <= 59);
    // A second request during the countdown sends nothing.
    _f.service.received.clear();
    page->requestCode();
    QTest::qWait(50);
    QVERIFY(_f.service.received.isEmpty());
}

// Each account flow against the stand-in, with the standard output and error caught as the
// process writes them (request log, debug log, developer lines), in the build's own logging
// and with every developer line switched on; the preferences file is read afterwards.
void TestLoginPage::secretsStayOutOfLogsAndPreferences_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("serviceFails"); // the failure line writes the address with its query
    QTest::addColumn<bool>("developerLines");
    QTest::addColumn<QString>("account");
    const QString phone = QStringLiteral("13800000000");
    const struct {
        const char *name;
        int form;
        const char *path;
        bool fails;
        QString account;
    } flows[] = {
        {"password sign-in", 0, "/label/appUser/loginByUser", false, kAccount},
        {"code sign-in", 1, "/label/appUser/loginByMail", false, kAccount},
        {"code sign-in the service fails", 1, "/label/appUser/loginByMail", true, kAccount},
        {"code sign-in by phone", 1, "/label/appUser/loginBySms", false, phone},
        {"code sign-in by phone the service fails", 1, "/label/appUser/loginBySms", true, phone},
        {"registration", 2, "/label/appUser/register", false, kAccount},
        {"password reset", 3, "/label/appUser/resetPassword", false, kAccount},
        {"password reset the service fails", 3, "/label/appUser/resetPassword", true, kAccount},
    };
    for (const auto &f : flows)
        for (const bool developer : {false, true})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(f.name),
                                                                  developer ? QStringLiteral("developer lines")
                                                                            : QStringLiteral("the build's own log"))))
                << f.form << QString::fromLatin1(f.path) << f.fails << developer << f.account;
}

void TestLoginPage::secretsStayOutOfLogsAndPreferences()
{
    QFETCH(int, form);
    QFETCH(QString, path);
    QFETCH(bool, serviceFails);
    QFETCH(bool, developerLines);
    QFETCH(QString, account);
    const QString code = QStringLiteral("123456");
    // Sign-ins by phone are offered in the mainland.
    const bool byPhone = AccountPatterns::isMobile(account);
    LangUtil::region = byPhone ? QStringLiteral("CN") : QStringLiteral("DE");
    auto region = qScopeGuard([] { LangUtil::region = QStringLiteral("DE"); });
    DioManager &dio = DioManager::getInstance();
    if (serviceFails)
        _f.service.setResponder([path](const ServiceStandIn::Received &r) -> std::optional<ServiceStandIn::Reply> {
            if (r.path != path)
                return std::nullopt;
            return ServiceStandIn::Reply{500, "Server Error", "text/plain", "", false};
        });
    if (developerLines) {
        setLogEnabled(true);
        dio.setLogBodies(true);
    }

    // The process's own standard output and error go to files while the flow runs.
    QTemporaryDir dir;
    const QString outPath = dir.filePath(QStringLiteral("stdout.txt")), errPath = dir.filePath(QStringLiteral("stderr.txt"));
    std::fflush(stdout);
    std::fflush(stderr);
    const int keptOut = dup(1), keptErr = dup(2);
    const int outFd = ::open(QFile::encodeName(outPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(keptOut >= 0 && keptErr >= 0 && outFd >= 0 && errFd >= 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    dio.setLogSink({});
    const auto restore = [&] {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(keptOut, 1);
        dup2(keptErr, 2);
        for (int fd : {keptOut, keptErr, outFd, errFd})
            ::close(fd);
        dio.setLogSink([this](const QString &line) { _f.requestLog << line; });
        setLogEnabled(!isProductBuild());
        dio.setLogBodies(!isProductBuild());
        _f.service.setResponder({});
    };
    auto guard = qScopeGuard(restore);

    QPointer<LoginPage> page = openLogin();
    page->setForm(LoginState(form), LoginState::loginByUser);
    type(page, "account", account);
    if (form != 0)
        type(page, "code", code);
    if (form != 1)
        type(page, "password", kPassword);
    if (form == 2)
        page->tickAgreement(true);
    page->submit();
    QVERIFY(_f.waitFor(path));
    const auto sent = _f.service.receivedAt(path).first();
    if (form != 0)
        QCOMPARE(sent.param(QStringLiteral("verifyCode")), code);
    QTRY_VERIFY(page.isNull() || !page->busy());
    if (form < 2 && !serviceFails)
        QTRY_VERIFY(LoginManager::currentUser().has_value());
    (void)SpUtils::flush();
    guard.dismiss();
    restore();

    QFile out(outPath), err(errPath), store(SpUtils::fileName());
    QVERIFY(out.open(QIODevice::ReadOnly) && err.open(QIODevice::ReadOnly) && store.open(QIODevice::ReadOnly));
    const QByteArray written = out.readAll(), errors = err.readAll(), stored = store.readAll();
    const QByteArray encoded = kPassword.toUtf8().toBase64();
    for (const auto &[where, bytes] : {std::pair{"standard output", written}, std::pair{"standard error", errors},
                                       std::pair{"preferences", stored}}) {
        for (const QByteArray &secret : {code.toUtf8(), kPassword.toUtf8(), encoded, QByteArray("standin-token-demo")})
            QVERIFY2(!bytes.contains(secret), qPrintable(QStringLiteral("%1 holds %2:\n%3")
                                                             .arg(QLatin1String(where), QString::fromUtf8(secret),
                                                                  QString::fromUtf8(bytes))));
    }
    // The account is the user's to keep in the preferences, not the log's.
    const QByteArray accountBytes = account.toUtf8();
    const QByteArray encodedAccount = QUrl::toPercentEncoding(account);
    for (const auto &[where, bytes] : {std::pair{"standard output", written}, std::pair{"standard error", errors}}) {
        for (const QByteArray &personal : {accountBytes, encodedAccount, accountBytes.toBase64()})
            QVERIFY2(!bytes.contains(personal), qPrintable(QStringLiteral("%1 holds %2:\n%3")
                                                               .arg(QLatin1String(where), QString::fromUtf8(personal),
                                                                    QString::fromUtf8(bytes))));
    }
    // What was written is the request log at work, not an empty one.
    if (developerLines || serviceFails)
        QVERIFY2(written.contains(path.mid(7).toUtf8()), written.constData());
    // A product build writes no request lines and no debug lines of its own.
    if (isProductBuild() && !developerLines) {
        QVERIFY2(!written.contains(">>>") && !written.contains("<<<"), written.constData());
        QVERIFY2(!errors.contains("--"), errors.constData());
    }
}

void TestLoginPage::signOutFromTheAccountMenu()
{
    UserModel user;
    user.username = kAccount;
    user.token = QStringLiteral("tok");
    _f.login->login(user);
    QList<int> outs;
    EventSubscription sub = EventBusExt::getDefault().listen<LogoutSucceedEvent>(
        nullptr, [&outs](const LogoutSucceedEvent &) { outs << 1; });
    auto *menu = new MinePopMenu(_f.window.get());
    menu->show();
    QCOMPARE(menu->findChild<QLabel *>(QStringLiteral("displayName"))->text(), QStringLiteral("demo"));
    menu->controller()->showMenu();
    QTRY_VERIFY(menu->menuOpen());
    QPushButton *out = _f.window->findChild<QPushButton *>(QStringLiteral("userButton"));
    QVERIFY(out);
    QTest::mouseClick(out, Qt::LeftButton);
    QVERIFY(!LoginManager::currentUser());
    QVERIFY(!SpUtils::getUserInfo().value().has_value());
    QTRY_COMPARE(outs.size(), 1);
    sub.cancel();
    delete menu;
}

void TestLoginPage::displayNames_data()
{
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("roleId");
    QTest::addColumn<QString>("badge");
    QTest::newRow("mobile nickname masked") << QStringLiteral("13812345678") << kAccount << QStringLiteral("138****5678")
                                            << QString() << QString();
    QTest::newRow("e-mail cut at the @") << QStringLiteral("jo.doe@x.org") << kAccount << QStringLiteral("jo.doe")
                                         << QStringLiteral("c8e2a6f4b0d9e7c5a3f1b8d6e4c2a0f9")
                                         << QStringLiteral("images/ic_admin_super.png");
    QTest::newRow("empty nickname takes the user name") << QString() << QStringLiteral("plainname") << QStringLiteral("plainname")
                                                        << QStringLiteral("c5a8e1f3b7d04c92a6f9b2e5d8c1b64e")
                                                        << QStringLiteral("images/ic_admin.png");
    QTest::newRow("11 characters shown whole") << QStringLiteral("abcdefghijk") << kAccount << QStringLiteral("abcdefghijk")
                                               << QStringLiteral("7e3a9c5b2d4f6a8e0c1b3d5f7a9e2c4b")
                                               << QStringLiteral("images/ic_admin.png");
    QTest::newRow("12 characters cut") << QStringLiteral("abcdefghijkl") << kAccount << QStringLiteral("abcdefghijk...")
                                       << QStringLiteral("7E3A9C5B2D4F6A8E0C1B3D5F7A9E2C4B") << QString();
}

void TestLoginPage::displayNames()
{
    QFETCH(QString, nickname);
    QFETCH(QString, username);
    QFETCH(QString, shown);
    QFETCH(QString, roleId);
    QFETCH(QString, badge);
    UserModel user;
    user.nickname = nickname;
    user.username = username;
    QCOMPARE(MinePopMenu::displayName(user), shown);
    const std::optional<Role> role = roleId.isEmpty() ? std::nullopt : std::optional<Role>(Role{roleId, {}, {}});
    QCOMPARE(MinePopMenu::badgeFor(role), badge);
}

void TestLoginPage::changePasswordChecks()
{
    auto *page = new ChangePasswordPage;
    showPageDialog(_f.window.get(), QStringLiteral("changePassword"), page);
    QVERIFY(page->emailMode()); // not a Chinese interface
    type(page, "account", kAccount);
    page->change();
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("userLoginPasswordHint@-1")});
    clearToasts(_f.window.get());
    type(page, "code", QStringLiteral("123"));
    type(page, "password", QStringLiteral("x"));
    page->change();
    QVERIFY(_f.waitFor(QStringLiteral("/label/appUser/resetPassword")));
    QCOMPARE(_f.service.received.first().param(QStringLiteral("verifyCode")), QStringLiteral("123"));
    QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("The verification code has expired@-1")});
}

void TestLoginPage::brokenSignInReplyShowsNoReplyText_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("toast");
    using Fault = FaultyService::Fault;
    QTest::newRow("closed before the declared length") << int(Fault::cutBody) << "netError.badReply@-1";
    QTest::newRow("closed before the last chunk") << int(Fault::cutChunked) << "netError.badReply@-1";
    QTest::newRow("stalled in the body") << int(Fault::stallInBody) << "netError.receiveTimeout@-1";
}

// The sign-in reply holds the session token: a part of it on screen would show it.
void TestLoginPage::brokenSignInReplyShowsNoReplyText()
{
    QFETCH(int, fault);
    QFETCH(QString, toast);
    const QByteArray reply =
        R"({"code":0,"data":{"username":"demo@vellomar.test","nickname":"Demo","token":"standin-token-demo","vendorId":"KSTVLDSK"},"message":"ok"})";
    FaultyService service(FaultyService::Fault(fault), reply);
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(service.address(QStringLiteral("label/")));
    dio.setTimeouts(DioManager::kConnectTimeoutMs, 500);
    const auto restore = qScopeGuard([this, &dio] {
        dio.setBaseAddress(_f.service.baseAddress());
        dio.setTimeouts(DioManager::kConnectTimeoutMs, DioManager::kReceiveTimeoutMs);
    });
    QPointer<LoginPage> page = openLogin();
    type(page, "account", kAccount);
    type(page, "password", kPassword);
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("submit")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toastsShown(_f.window.get()), QStringList{toast}, 10000);
    QCOMPARE(service.requests(), 1);
    QVERIFY(!LoginManager::currentUser());
    QVERIFY(!page.isNull() && !page->busy());
    QVERIFY(_loginEvents.isEmpty());
}

// A stored sign-in is checked at start-up with its own token, so the service can confirm it.
void TestLoginPage::restoredSignInCarriesItsToken()
{
    UserModel user;
    user.username = kAccount;
    user.token = QStringLiteral("stored-token");
    user.vendorId = QStringLiteral("KSTVLDSK");
    SpUtils::saveUserInfo(user);
    const QString base = _f.service.baseAddress();
    ApplicationServices::installServiceEnvironment();
    DioManager::getInstance().environment().appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    DioManager::getInstance().environment().networkReachable = [] { return true; };
    bool settled = false;
    Application::initLogin([&settled] { settled = true; });
    QTRY_VERIFY(settled);
    const auto checks = _f.service.receivedAt(QStringLiteral("/label/vendor/getAdminVendorId"));
    QCOMPARE(checks.size(), 1);
    QCOMPARE(checks.first().header("token"), QByteArray("stored-token"));
    QCOMPARE(LoginManager::currentUser()->token, QStringLiteral("stored-token"));
}

void TestLoginPage::clientReportsCarryTheLocale()
{
    LangUtil::init(QStringLiteral("de_DE"));
    QCOMPARE(Application::labelClient().locale, QStringLiteral("de_DE"));
    const Json event = Application::labelClient().toJson();
    QCOMPARE(fromStd(event["locale"].get<std::string>()), QStringLiteral("de_DE"));
}

QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
