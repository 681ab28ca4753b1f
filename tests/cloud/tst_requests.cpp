#include "ServiceStandIn.h"

#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"
#include "cloud/UserRequest.h"
#include "cloud/VendorRequest.h"

#include "dataimport/ExcelImportPage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {
using Send = std::function<void(DioManager::Success, DioManager::Failure)>;
}
// Makes the callable usable as a column type in the data table of groups().
Q_DECLARE_METATYPE(Send)

class TestRequests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // QTest calls this before each test function and each data row, so a received.size() of 1 in
    // groups() means the request of that very row. Replies registered with setJson are not cleared
    // here.
    void init() { _service.received.clear(); }
    void groups_data();
    void groups();
    void loginGivesUserRecord();
    void loginReplyThatIsNoUserFails();
    void trackAppUseLeavesTheServicePath();
    void xlsParsedByTheService();

private:
    ServiceStandIn _service;
};

void TestRequests::initTestCase()
{
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    DioManager::Environment env;
    // The same id is expected in the body that trackAppUseLeavesTheServicePath compares, so the
    // two must change together.
    env.appId = [] { return Result<QString>(QStringLiteral("Tz7nQe2W")); };
    env.networkReachable = [] { return true; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});
}

void TestRequests::groups_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");

    // The body defaults to empty: only the two statistics rows post JSON, while the other POST
    // rows carry their parameters in the query.
    auto row = [](const char *name, Send send, const char *method, const char *path, const char *query, QByteArray body = {}) {
        QTest::newRow(name) << send << QString::fromLatin1(method) << QString::fromLatin1(path) << QString::fromUtf8(query) << body;
    };
    row("vendor detail", [](auto s, auto f) { VendorRequest::getDetail(s, f); }, "GET", "/label/vendor/detail", "");
    // Two leading spaces and the trailing space and tab must be gone: "  AB12 \t" goes out as
    // AB12.
    row("change vendor trims the code", [](auto s, auto f) { VendorRequest::changeVendor(QStringLiteral("  AB12 \t"), s, f); },
        "POST", "/label/vendor/detailByInvitationCode", "invitationCode=AB12");
    row("admin vendor id", [](auto s, auto f) { VendorRequest::getAdminVendorId(s, f); }, "GET", "/label/vendor/getAdminVendorId", "");
    row("config preview", [](auto s, auto f) { VendorRequest::doVendorConfigPreview(QStringLiteral("Pv12Ab34"), 1, s, f); },
        "GET", "/label/vendor/doConfigPreview", "previewId=Pv12Ab34&action=1");
    row("app notice", [](auto s, auto) { VendorRequest::getAppNotice(s); }, "GET", "/label/vendor/getAppNotice", "businessType=1");
    row("vendor configuration", [](auto s, auto f) { AppRequest::getPConfig(s, f); }, "GET", "/label/vendor/getPConfig", "");
    // labelPrintStatistic takes no callbacks, so the row reports success itself to satisfy the
    // wait on calls. The wait on received still proves that the request went out.
    row("print statistics", [](auto s, auto) { AppRequest::labelPrintStatistic(Json{{"printCount", 3}}); s(Json()); },
        "POST", "/label/labelPrintStatistic/track", "", QByteArray(R"({"printCount":3})"));
    row("client events as a list", [](auto s, auto f) { AppRequest::labelClientStatistic(Json::array({Json{{"name", "e"}}}), s, f); },
        "POST", "/label/labelPrintStatistic/trackClientEvents", "", QByteArray(R"([{"name":"e"}])"));
    row("register", [](auto s, auto f) { UserRequest::registerUser(QStringLiteral("dQ=="), QStringLiteral("cA=="), QStringLiteral("1234"), s, f); },
        "POST", "/label/appUser/register", "username=dQ==&password=cA==&verifyCode=1234");
    row("reset password", [](auto s, auto f) { UserRequest::resetPassword(QStringLiteral("dQ=="), QStringLiteral("cA=="), QStringLiteral("99"), s, f); },
        "POST", "/label/appUser/resetPassword", "username=dQ==&password=cA==&verifyCode=99");
    row("sms code", [](auto s, auto f) { UserRequest::sendVerifyCode(QStringLiteral("13800000000"), QStringLiteral("0"), s, f); },
        "POST", "/label/appUser/sendVerifyCode", "username=13800000000&type=0");
    // The path is compared as it arrived, so this row fails if the doubled slash is collapsed on
    // the way.
    row("mail code has two slashes after label", [](auto s, auto f) { UserRequest::sendMailVerifyCode(QStringLiteral("a@b.c"), QStringLiteral("2"), s, f); },
        "POST", "/label//appUser/sendMailVerifyCode", "username=a@b.c&type=2");
}

void TestRequests::groups()
{
    QFETCH(Send, send);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    _service.setJson(path, R"({"code":0,"data":"done"})");
    int calls = 0;
    // Success and failure both count, because this test is about what was sent and that the
    // request ended, not about how it ended.
    send([&](const Json &) { ++calls; }, [&](int, const QString &) { ++calls; });
    QTRY_COMPARE(_service.received.size(), 1);
    QTRY_VERIFY(calls >= 1);
    const auto &got = _service.received.front();
    QCOMPARE(got.method, method);
    QCOMPARE(got.path, path);
    // Characters such as @ and = may travel percent-encoded; comparing the decoded query keeps the
    // rows independent of that.
    QCOMPARE(got.query.toString(QUrl::FullyDecoded), query);
    QCOMPARE(got.body, body);
}

void TestRequests::loginGivesUserRecord()
{
    _service.setJson(QStringLiteral("/label/appUser/loginBySms"),
                     R"({"code":0,"data":{"username":"138","nickname":"N","token":"t1","role":{"roleId":"r","display":true}}})");
    std::optional<UserModel> user;
    UserRequest::loginBySms(QStringLiteral("138"), QStringLiteral("4321"), [&](const UserModel &u) { user = u; },
                            [](int, const QString &) {});
    // Has to hold before user is dereferenced below; a failed QTRY_VERIFY leaves the function.
    QTRY_VERIFY(user.has_value());
    QCOMPARE(user->nickname, std::optional<QString>(QStringLiteral("N")));
    QVERIFY(user->role && user->role->display == std::optional<bool>(true));
    QCOMPARE(_service.received.front().query.toString(QUrl::FullyDecoded), QStringLiteral("username=138&verifyCode=4321"));
}

void TestRequests::loginReplyThatIsNoUserFails()
{
    // The envelope reports success with code 0, but username is a number where a string is wanted.
    // The failure therefore comes from turning the data into a UserModel, not from the service.
    const QByteArray reply = R"({"code":0,"data":{"username":5}})";
    _service.setJson(QStringLiteral("/label/appUser/loginByMail"), reply);
    int code = 0;
    QString message;
    bool succeeded = false;
    UserRequest::loginByEmailCode(QStringLiteral("a@b.c"), QStringLiteral("1"), [&](const UserModel &) { succeeded = true; },
                                  [&](int c, const QString &m) { code = c; message = m; });
    // code starts at 0, so this can pass only after the failure callback has run.
    QTRY_COMPARE(code, -3);
    QVERIFY(!succeeded);
    QCOMPARE(message, QStringLiteral("netError.badReply"));
}

void TestRequests::trackAppUseLeavesTheServicePath()
{
    _service.setJson(QStringLiteral("/app/appUseStatistic/track"), R"({"ok":1})");
    AppRequest::trackAppUse(QStringLiteral("UnknownDeviceId"), QStringLiteral("de"), QStringLiteral("AT"), QStringLiteral("2.0"));
    QTRY_COMPARE(_service.received.size(), 1);
    const auto &got = _service.received.front();
    QCOMPARE(got.method, QStringLiteral("POST"));
    QCOMPARE(got.path, QStringLiteral("/app/appUseStatistic/track"));
    // Compared byte for byte, so the order of the keys matters too. appId comes from the
    // environment set in initTestCase, and appChannel is filled in by the request, since the call
    // does not pass it.
    QCOMPARE(got.body, QByteArray(R"({"appId":"Tz7nQe2W","deviceId":"UnknownDeviceId","appChannel":"Website","lang":"de","region":"AT","appVersion":"2.0"})"));
}

void TestRequests::xlsParsedByTheService()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD0\xCF\x11\xE0 legacy workbook bytes"));
    // Closing flushes the buffered bytes, so the upload finds the complete file.
    f.close();
    _service.setJson(QStringLiteral("/label/tool/parseExcel"),
                     R"({"code":0,"data":{"sheets":[{"name":"Blatt","rows":[{"rowCells":["a",null]}]}]}})");

    AppRequest::installExcelParser();
    std::optional<ExcelData> data;
    int calls = 0;
    ExcelImportPage::readXlsExcelFromServer(path, [&](std::optional<ExcelData> d, const QString &) {
        ++calls;
        data = std::move(d);
    });
    QTRY_COMPARE(calls, 1);
    QVERIFY(data);
    QCOMPARE(data->sheets.front().name, QStringLiteral("Blatt"));
    // A null cell keeps its place: ["a",null] gives two cells, not one.
    QCOMPARE(data->sheets.front().rows.front().rowCells.size(), size_t(2));

    const auto &got = _service.received.front();
    QCOMPARE(got.path, QStringLiteral("/label/tool/parseExcel"));
    // Only the start is compared because the multipart boundary follows the type.
    QVERIFY(got.header("Content-Type").startsWith("multipart/form-data"));
    QVERIFY(got.body.contains("name=\"file\"; filename=\"old.xls\""));
    QVERIFY(got.body.contains("legacy workbook bytes"));

    // The service's own error reaches the caller as it comes.
    _service.setJson(QStringLiteral("/label/tool/parseExcel"), R"({"code":500,"message":"Datei defekt"})");
    QString message;
    ExcelImportPage::readXlsExcelFromServer(path, [&](std::optional<ExcelData> d, const QString &m) {
        ++calls;
        // A failure here leaves only the lambda, after calls was raised but before message is set.
        QVERIFY(!d);
        message = m;
    });
    QTRY_COMPARE(calls, 2);
    QCOMPARE(message, QStringLiteral("Datei defekt"));
}

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
