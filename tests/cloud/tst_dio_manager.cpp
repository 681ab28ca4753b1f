/*
 * Runs the shared DioManager against local servers and checks what each request puts on the wire,
 * which callback ends it and what reaches the log. ServiceStandIn gives scripted replies and
 * records the requests it got, while FaultyService breaks a connection in one chosen way and
 * counts requests. The client calls back through the event loop, so a test starts a request, waits
 * with a QTRY macro until an Outcome or a local variable changes, and then compares. DioManager is
 * a singleton, so settings outlive a test: initTestCase() wires it to the members of the test
 * object, init() puts most settings back, and tests that change anything else restore it
 * themselves.
 */
#include "FaultyService.h"
#include "ServiceStandIn.h"

#include "cloud/DioManager.h"
#include "cloud/ShareRequest.h"
#include "cloud/UploadUtil.h"
#include "cloud/UserRequest.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/ProductBuild.h"

#include "../TestPaths.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Tally of the callbacks of one request. Counters instead of flags let a test notice a callback
// that fires twice or a success that comes along with a failure. The callbacks write into it by
// reference, so it has to live until the request has ended.
struct Outcome {
    int successes = 0;
    int failures = 0;
    int finished = 0;
    QString text; // "ok:<data>" or "err:<code>:<message>"
};

// Builds the success callback. The data is written as compact JSON, so a string keeps its quotes:
// data of fine is recorded as ok:"fine", and null data as ok:null.
DioManager::Success okInto(Outcome &o)
{
    return [&o](const Json &data) {
        ++o.successes;
        o.text = QStringLiteral("ok:") + fromStd(data.dump());
    };
}

// Builds the failure callback. The message is filled in last, so a percent sign inside it is not
// taken for a placeholder. Code 12 with the message null gives err:12:null.
DioManager::Failure errInto(Outcome &o)
{
    return [&o](int code, const QString &message) {
        ++o.failures;
        o.text = QStringLiteral("err:%1:%2").arg(code).arg(message);
    };
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calls a slot ending in _data once
// to fill the table of its test, and calls init() before each test and each row. A new test
// therefore needs its declaration here as well as its definition.
class TestDioManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void envelope_data();
    void envelope();
    void commonHeadersInOrder();
    void requestShapes_data();
    void requestShapes();
    void listWithFormIsNeverSent();
    void tokenGoesToTheServiceOnly();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void redirectsStayOnTheWeb();
    void tokenInvalidEndsEveryWaitingCall();
    void timeoutsAndNoNetwork_data();
    void timeoutsAndNoNetwork();
    void transportFailuresInOurWords_data();
    void transportFailuresInOurWords();
    void brokenReplies_data();
    void brokenReplies();
    void aPostIsNeverSentTwice_data();
    void aPostIsNeverSentTwice();
    void manyStalledRequestsAtOnce();
    void brokenUploadStoresNothing_data();
    void brokenUploadStoresNothing();
    void endlessRepliesEndBounded_data();
    void endlessRepliesEndBounded();
    void accountHeadersNeverFollowARedirectAway_data();
    void accountHeadersNeverFollowARedirectAway();
    void logNeverHoldsSecrets();
    void maskForLog_data();
    void maskForLog();
    void newShareCodeStaysOutOfTheLog();
    void derivedAddresses();
    void overTls_data();
    void overTls();

private:
    // The server behind the client's base address for the whole run. init() clears only the
    // requests it recorded, so a test sets the reply of each path it relies on.
    ServiceStandIn _service;
    // Read by the environment's token function at the moment it is called, so a test changes the
    // token by assigning here, with no new setEnvironment(). An empty optional leaves the header
    // out.
    std::optional<QString> _token;
    std::optional<QString> _vendorId;
    // What the environment answers when asked for the network. With false, a receive time-out is
    // reported as a missing network.
    bool _reachable = true;
    // Lines the client handed to its log sink since the last init().
    QStringList _log;
    // Number of TokenInvalidEvent deliveries since the last init().
    int _tokenInvalid = 0;
    // Holds what listen() returned for as long as the test object lives, so the counting goes on
    // through all tests.
    EventSubscription _sub;
};

// Connects the singleton to this object once. Values that no test varies are returned as
// constants; token, vendor id and reachability are read from the members through this, which is
// why init() can reset them by plain assignment.
void TestDioManager::initTestCase()
{
    // Port 0 means the server is not listening. Stopping here gives one clear failure instead of a
    // time-out in every later test.
    QVERIFY(_service.port() != 0);
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    DioManager::Environment env;
    env.languageCode = [] { return QStringLiteral("de"); };
    env.platform = [] { return QStringLiteral("linux"); };
    env.version = [] { return QStringLiteral("1.2.3"); };
    env.token = [this] { return _token; };
    env.vendorId = [this] { return _vendorId; };
    env.deviceId = [] { return std::optional<QString>(QStringLiteral("D-1")); };
    env.region = [] { return std::optional<QString>(QStringLiteral("DE")); };
    // The application id comes as a Result, not an optional: a missing token only drops a header,
    // but an error here fails the request before it is sent. commonHeadersInOrder() checks that.
    env.appId = [] { return Result<QString>(QStringLiteral("Lk3RpV9a")); };
    env.networkReachable = [this] { return _reachable; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([this](const QString &line) { _log << line; });
    _sub = EventBusExt::getDefault().listen<TokenInvalidEvent>(this, [this](const TokenInvalidEvent &) { ++_tokenInvalid; });
}

// Undoes what the previous test or row left behind in the members and in the singleton.
void TestDioManager::init()
{
    // Lets a test take received.front() as its own first request and compare the size with an
    // exact count.
    _service.received.clear();
    _token = QStringLiteral("T-HEADER-7");
    _vendorId = QStringLiteral("V-1");
    _reachable = true;
    _log.clear();
    _tokenInvalid = 0;
    // Several tests shorten the time-outs to a few hundred milliseconds; kept on, these could end
    // a later, healthy request.
    DioManager::getInstance().setTimeouts(DioManager::kConnectTimeoutMs, DioManager::kReceiveTimeoutMs);
    // The tests with endless bodies lower these limits, so the default of each kind is set again
    // here.
    for (ReplyKind kind : {ReplyKind::data, ReplyKind::templateFile, ReplyKind::file})
        DioManager::getInstance().setReplyBound(kind, DioManager::defaultReplyBound(kind));
}

// Each row is one HTTP reply and the single callback it must lead to. The rows cover three stages:
// the HTTP status, then whether the body is a usable JSON object, then the code inside it.
void TestDioManager::envelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("tokenInvalidEvents");

    // The type carries a charset parameter, so these rows also show that the parameter does not
    // stop a reply from counting as JSON.
    const QByteArray json = "application/json; charset=utf-8";
    QTest::newRow("code 0 with null data") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":0,"data":null})") << "ok:null" << 0;
    QTest::newRow("code 0 with an object") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":0,"data":{"a":[1]}})") << R"(ok:{"a":[1]})" << 0;
    // Besides 0, the codes 921 and 923 count as success and hand over their data.
    QTest::newRow("code 921 is success") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":921,"data":5})") << "ok:5" << 0;
    QTest::newRow("code 923 is success") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":923,"data":5})") << "ok:5" << 0;
    // The service's text is dropped: the reply says expired, yet the caller gets code 999 with an
    // empty message, and one event is published.
    QTest::newRow("code 999 signs out and still ends the call") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":999,"message":"expired"})") << "err:999:" << 1;
    // A reply body never reaches the caller's message: it may hold the session token.
    QTest::newRow("no code") << 200 << QByteArray("OK") << json << QByteArray(R"({"data":{"token":"t-9"}})") << "err:-3:没有返回数据，" << 0;
    // A null code is treated the same as an absent one.
    QTest::newRow("null code") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":null})") << "err:-3:没有返回数据，" << 0;
    // Without a message the caller gets the word null as text, not an empty string.
    QTest::newRow("other code without message") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":12})") << "err:12:null" << 0;
    QTest::newRow("other code with message") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":12,"message":"Kein Zugriff"})") << "err:12:Kein Zugriff" << 0;
    // Codes the client does not read as an int stay the service's failures, never the client's own -3.
    QTest::newRow("code past the signed 64-bit range") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":18446744073709551613,"message":"m"})") << "err:2147483647:m" << 0;
    // These two numbers show why the code must be clamped and not cut to 32 bits. -4294967299 plus
    // 2^32 is -3, and 18446744073709551613 is 2^64 - 3, so cutting would turn both into the
    // client's own -3. Clamping gives the smallest and the largest int instead.
    QTest::newRow("code past the int range") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":-4294967299,"message":"m"})") << "err:-2147483648:m" << 0;
    // A quoted "0" is not read as the number 0, so the reply is a bad one and no success.
    QTest::newRow("code that is not an integer") << 200 << QByteArray("OK") << json << QByteArray(R"({"code":"0"})") << "err:-3:netError.badReply" << 0;
    // Valid JSON is not enough: a list has no place for a code.
    QTest::newRow("body is a JSON list") << 200 << QByteArray("OK") << json << QByteArray("[1,2]") << "err:-3:netError.badReply" << 0;
    QTest::newRow("body is not JSON") << 200 << QByteArray("OK") << json << QByteArray("<html>oops") << "err:-3:netError.badReply" << 0;
    // The content type is decisive. The same body sent as JSON would be a success.
    QTest::newRow("JSON sent as plain text") << 200 << QByteArray("OK") << QByteArray("text/plain") << QByteArray(R"({"code":0})") << "err:-3:netError.badReply" << 0;
    // The HTTP status is looked at before the body, so the code 0 inside does not count. Status
    // and reason phrase become the caller's code and message.
    QTest::newRow("HTTP 500") << 500 << QByteArray("Internal Server Error") << json << QByteArray(R"({"code":0})") << "err:500:Internal Server Error" << 0;
    QTest::newRow("HTTP 201 is not 200") << 201 << QByteArray("Created") << json << QByteArray(R"({"code":0})") << "err:201:Created" << 0;
}

// Sends one GET per row and checks both directions: the callback made from the reply and the
// headers of the request.
void TestDioManager::envelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    QFETCH(int, tokenInvalidEvents);
    // The request below names only env/case; the /label/ in front comes from the base address.
    _service.setReply(QStringLiteral("/label/env/case"), {status, reason, contentType, body, false});

    Outcome o;
    DioManager::getInstance().get(QStringLiteral("env/case"), Json(), okInto(o), errInto(o),
                                  [&o](const ServiceReply &) { ++o.finished; });
    QTRY_COMPARE(o.finished, 1);
    // Exactly one of the two result callbacks may run, whatever the reply was.
    QCOMPARE(o.successes + o.failures, 1);
    QCOMPARE(o.text, outcome);
    // The event may arrive after the callback, so the count is waited for. Rows that expect 0 pass
    // at once.
    QTRY_COMPARE(_tokenInvalid, tokenInvalidEvents);

    // A failed reply must not make the client ask again.
    QCOMPARE(_service.received.size(), 1);
    const auto &got = _service.received.front();
    QCOMPARE(got.method, QStringLiteral("GET"));
    QCOMPARE(got.header("lang"), QByteArray("de"));
    QCOMPARE(got.header("platform"), QByteArray("linux"));
    QCOMPARE(got.header("client-version"), QByteArray("1.2.3"));
    QCOMPARE(got.header("token"), QByteArray("T-HEADER-7"));
    QCOMPARE(got.header("vendorId"), QByteArray("V-1"));
    QCOMPARE(got.header("deviceId"), QByteArray("D-1"));
    QCOMPARE(got.header("region"), QByteArray("DE"));
    QCOMPARE(got.header("appId"), QByteArray("Lk3RpV9a"));
}

// Checks the headers that depend on optional values, then the request that cannot be built, then
// how setEnvironment() merges a partly filled Environment.
void TestDioManager::commonHeadersInOrder()
{
    _service.setJson(QStringLiteral("/label/h"), R"({"code":0})");
    // The environment functions stay set but now return empty optionals, which is the case of a
    // user who is not signed in.
    _token.reset();
    _vendorId.reset();
    Outcome o;
    DioManager::getInstance().get(QStringLiteral("h"), Json(), okInto(o), errInto(o));
    QTRY_COMPARE(o.successes, 1);
    const auto &got = _service.received.front();
    QVERIFY(!got.hasHeader("token"));
    QVERIFY(!got.hasHeader("vendorId"));
    QStringList ours;
    const QList<QByteArray> names{"lang", "platform", "client-version", "token", "vendorId", "deviceId", "region", "appId"};
    // Walks the headers in the order they arrived, so the resulting list keeps the order on the
    // wire. Header names are compared without regard to case, as HTTP defines them, and headers
    // that are not in the list are skipped.
    for (const auto &[k, v] : got.headers)
        for (const QByteArray &n : names)
            if (k.compare(n, Qt::CaseInsensitive) == 0)
                ours << QString::fromLatin1(n);
    // Of the eight names, token and vendorId are missing and the other six keep their places.
    QCOMPARE(ours, (QStringList{"lang", "platform", "client-version", "deviceId", "region", "appId"}));

    // A system without an application id fails every request on the client side.
    DioManager::Environment noAppId;
    noAppId.appId = [] { return Result<QString>(Error{QStringLiteral("Undefined appId for linux")}); };
    // The function is saved because the next call replaces it in the shared environment, and
    // init() does not put it back.
    auto saved = DioManager::getInstance().environment().appId;
    DioManager::getInstance().setEnvironment(noAppId);
    Outcome failed;
    DioManager::getInstance().get(QStringLiteral("h"), Json(), okInto(failed), errInto(failed));
    QTRY_COMPARE(failed.failures, 1);
    // The text of the Error becomes the caller's message, under the client's own code -3.
    QCOMPARE(failed.text, QStringLiteral("err:-3:Undefined appId for linux"));
    // Still only the first request of this test, so the failing one never reached the server.
    QCOMPARE(_service.received.size(), 1);
    DioManager::getInstance().environment().appId = saved;

    // The sign-in sources given later are kept too; the rest stays as it was.
    DioManager::Environment roles;
    roles.userSignedIn = [] { return true; };
    roles.ignoreLogin = [] { return true; };
    roles.userIsAdministrator = [] { return true; };
    roles.userVendorId = [] { return std::optional<QString>(QStringLiteral("v9")); };
    DioManager::getInstance().setEnvironment(roles);
    // A reference to the live environment, so the checks below see what setEnvironment() made of
    // it.
    const DioManager::Environment &now = DioManager::getInstance().environment();
    QVERIFY(now.userSignedIn && now.userSignedIn());
    QVERIFY(now.ignoreLogin && now.ignoreLogin());
    QVERIFY(now.userIsAdministrator && now.userIsAdministrator());
    QVERIFY(now.userVendorId && now.userVendorId() == QStringLiteral("v9"));
    // roles left appId empty. That it still works shows that unset functions do not overwrite
    // those already there.
    QVERIFY(now.appId && now.appId().ok());
    // Cleared directly on the environment: a merge that keeps what is not given could not remove
    // them.
    DioManager::getInstance().environment().userSignedIn = {};
    DioManager::getInstance().environment().ignoreLogin = {};
    DioManager::getInstance().environment().userIsAdministrator = {};
    DioManager::getInstance().environment().userVendorId = {};
}

// The shape of a request depends on the method, on whether the parameters are a map or a list, on
// isBody and on the format. Each row fixes these and names the query, body and content type that
// must arrive.
void TestDioManager::requestShapes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<int>("format"); // -1 none, 0 form, 1 multipart
    QTest::addColumn<bool>("isBody");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("GET with an empty map sends no query") << "get" << QByteArray("{}") << -1 << false << "" << QByteArray() << QByteArray();
    // The expected query is written decoded, since the test compares it that way: the space in x y
    // stands for its encoded form.
    QTest::newRow("GET map as query") << "get" << QByteArray(R"({"a":1,"b":"x y","c":true})") << -1 << false << "a=1&b=x y&c=true" << QByteArray() << QByteArray();
    QTest::newRow("POST map without isBody goes in the query") << "post" << QByteArray(R"({"k":"v"})") << -1 << false << "k=v" << QByteArray() << QByteArray();
    QTest::newRow("POST map with isBody is a JSON body") << "post" << QByteArray(R"({"k":"v","n":2})") << -1 << true << "" << QByteArray(R"({"k":"v","n":2})") << QByteArray("application/json");
    // A form body is compared as raw bytes, so this row pins the encoding: a space becomes %20,
    // not a plus sign.
    QTest::newRow("POST map as a form") << "post" << QByteArray(R"({"k":"a b","n":2})") << 0 << false << "" << QByteArray("k=a%20b&n=2") << QByteArray("application/x-www-form-urlencoded;charset=utf-8");
    QTest::newRow("POST list is a JSON body whatever isBody says") << "post" << QByteArray(R"([{"e":1},2])") << -1 << false << "" << QByteArray(R"([{"e":1},2])") << QByteArray("application/json");
    QTest::newRow("POST empty map sends nothing") << "post" << QByteArray("{}") << -1 << true << "" << QByteArray() << QByteArray();
}

// Sends each row through requestLabelHttp(), the call that takes the method as text, and compares
// the request as the server recorded it.
void TestDioManager::requestShapes()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, params);
    QFETCH(int, format);
    QFETCH(bool, isBody);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    // A POST without a body still names its type: Qt warns on stderr otherwise.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("content-type missing")));
    _service.setJson(QStringLiteral("/label/shape"), R"({"code":0,"data":"fine"})");
    RequestOptions options;
    options.isBody = isBody;
    // With -1 the optional format stays unset, which is not the same as choosing the form format,
    // whose number is 0.
    if (format >= 0)
        options.paramFormat = ParamFormat(format);
    Outcome o;
    // The parsed value is dereferenced without a check, so the params of a row must be valid JSON.
    DioManager::getInstance().requestLabelHttp(_service.baseAddress(), QStringLiteral("shape"), method, *parseJson(params),
                                               okInto(o), errInto(o), options);
    QTRY_COMPARE(o.successes + o.failures, 1);
    QCOMPARE(o.text, QStringLiteral("ok:\"fine\""));
    const auto &got = _service.received.front();
    // The method is given in lower case and must go out in capitals.
    QCOMPARE(got.method, method.toUpper());
    QCOMPARE(got.query.toString(QUrl::FullyDecoded), query);
    QCOMPARE(got.body, body);
    // An empty expected type means that the row makes no claim about the header.
    if (!contentType.isEmpty())
        QCOMPARE(got.header("Content-Type"), contentType);
}

// A list has no field names, so it cannot be written as form or multipart fields. The client
// refuses the combination itself with -3.
void TestDioManager::listWithFormIsNeverSent()
{
    RequestOptions options;
    options.paramFormat = ParamFormat::multipart;
    Outcome o;
    DioManager::getInstance().post(QStringLiteral("shape"), Json::array({1, 2}), okInto(o), errInto(o), options);
    QTRY_COMPARE(o.failures, 1);
    QCOMPARE(o.text, QStringLiteral("err:-3:post List 仅支持POST+json格式"));
    // Shows that the refusal came from the client and not from a reply.
    QVERIFY(_service.received.isEmpty());
}

// Separates the service from other hosts on three roads: a download, a raw request elsewhere, and
// a raw request to the service itself.
void TestDioManager::tokenGoesToTheServiceOnly()
{
    ServiceStandIn objectStore; // another server: the object store, a picture host
    objectStore.setReply(QStringLiteral("/pic.png"), {200, "OK", "image/png", QByteArray("PNGDATA"), false});
    objectStore.setReply(QStringLiteral("/t.json"), {200, "OK", "application/json", QByteArray(R"({"name":"x"})"), false});
    // This reply has no code. It still ends in success below, because a raw request does not
    // unwrap the envelope.
    _service.setJson(QStringLiteral("/label/labelPrintStatistic/trackClientEvents"), R"({"ok":true})");
    // Same machine as the service but a different port, so the client has to count the port as
    // part of what makes a server its own.
    const QString storeRoot = QStringLiteral("http://127.0.0.1:%1/").arg(objectStore.port());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pic.png"));
    int status = 0;
    DioManager::getInstance().downloadFile(storeRoot + QStringLiteral("pic.png"), file,
                                           [&](const ServiceReply &r) { status = r.statusCode; });
    QTRY_COMPARE(status, 200);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("PNGDATA"));

    Outcome raw;
    // The success callback gets the whole document, where get() and post() would hand over only
    // its data member.
    DioManager::getInstance().requestCustomHttp(storeRoot + QStringLiteral("t.json"), QStringLiteral("get"), Json(),
                                                okInto(raw), errInto(raw));
    QTRY_COMPARE(raw.successes, 1);
    QCOMPARE(raw.text, QStringLiteral(R"(ok:{"name":"x"})"));

    // The service's own headers say who asks: the device, the vendor, the login. Other
    // hosts hear none of them.
    QCOMPARE(objectStore.received.size(), 2);
    for (const auto &got : objectStore.received)
        for (const char *header : {"lang", "platform", "client-version", "token", "vendorId", "deviceId", "region", "appId"})
            QVERIFY2(!got.hasHeader(header), qPrintable(got.path + QLatin1Char(' ') + QLatin1String(header)));

    // Raw requests to the service's own server keep the token.
    Outcome own;
    // The address is written out in full here, so the client has to recognise its own service from
    // the address alone.
    DioManager::getInstance().requestCustomHttp(_service.baseAddress() + QStringLiteral("labelPrintStatistic/trackClientEvents"),
                                                QStringLiteral("post"), Json::array({1}), okInto(own), errInto(own), true);
    QTRY_COMPARE(own.successes, 1);
    QCOMPARE(_service.received.back().header("token"), QByteArray("T-HEADER-7"));

    // A failed download reports -1 and leaves no partial file.
    int failedStatus = 0;
    QString failedMessage;
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    // A download has one callback for both ends. The reply's statusCode tells them apart: 200 for
    // a stored file, -1 for a failure.
    DioManager::getInstance().downloadFile(storeRoot + QStringLiteral("nothing.png"), missing, [&](const ServiceReply &r) {
        failedStatus = r.statusCode;
        failedMessage = r.statusMessage;
    });
    QTRY_COMPARE(failedStatus, -1);
    // The server's status survives only in the text, as number and reason phrase, because the code
    // is always replaced by -1 here.
    QCOMPARE(failedMessage, QStringLiteral("404 Not Found"));
    QVERIFY(!QFile::exists(missing));
}

// In the addresses %1 is replaced by the path of a local file and %2 by the root of the picture
// server. Both are known only once the test runs.
void TestDioManager::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("file") << QStringLiteral("file://%1") << false;
    QTest::newRow("file in capitals") << QStringLiteral("FILE://%1") << false;
    QTest::newRow("qrc") << QStringLiteral("qrc:/qt-project.org/qmessagebox/images/qtlogo-64.png") << false;
    QTest::newRow("data") << QStringLiteral("data:text/plain;base64,TE9DQUwtU0VDUkVU") << false;
    QTest::newRow("relative") << QStringLiteral("secret.txt") << false;
    QTest::newRow("http") << QStringLiteral("%2pic.png") << true;
    QTest::newRow("http in capitals") << QStringLiteral("HTTP%2pic.png") << true;
}

// Downloads and raw requests read only the web: a file:, qrc: or data: address (which Qt
// would serve) ends in the error callback, and nothing is written.
void TestDioManager::onlyWebAddressesAreFetched()
{
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    ServiceStandIn pictures;
    pictures.setReply(QStringLiteral("/pic.png"), {200, "OK", "image/png", QByteArray("PNGDATA"), false});
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile s(secret);
    // The file must exist and hold known text; otherwise a refusal could not be told from a file
    // that was simply not there.
    QVERIFY(s.open(QIODevice::WriteOnly) && s.write("LOCAL-SECRET") > 0);
    s.close();
    // Makes the relative address secret.txt point at the real file, should it be taken for a local
    // path.
    QVERIFY(QDir::setCurrent(dir.path()));
    QString root = QStringLiteral("http://127.0.0.1:%1/").arg(pictures.port());
    if (address.startsWith(QLatin1String("HTTP")))
        root = root.mid(4);
    // The path goes in first and the root second, each into its own placeholder. Addresses without
    // a placeholder stay as they are.
    address.replace(QStringLiteral("%1"), secret).replace(QStringLiteral("%2"), root);

    const QString target = dir.filePath(QStringLiteral("copy.png"));
    int status = 0;
    DioManager::getInstance().downloadFile(address, target, [&](const ServiceReply &r) { status = r.statusCode; });
    // 0 is neither 200 nor -1, so it serves as the mark for no answer yet.
    QTRY_VERIFY(status != 0);
    QCOMPARE(status, fetched ? 200 : -1);
    QCOMPARE(QFile::exists(target), fetched);
    Outcome raw;
    DioManager::getInstance().requestCustomHttp(address, QStringLiteral("get"), Json(), okInto(raw), errInto(raw));
    QTRY_COMPARE(raw.successes + raw.failures, 1);
    // A raw request also succeeds with a reply of type image/png, whose body is not JSON.
    QCOMPARE(raw.successes, fetched ? 1 : 0);
    QVERIFY2(!raw.text.contains(QLatin1String("LOCAL-SECRET")), qPrintable(raw.text));
    // A fetched address is asked for twice, once by the download and once by the raw request. A
    // refused one must not reach the server at all.
    QCOMPARE(pictures.received.size(), fetched ? 2 : 0);
}

// A web host that sends the download on to a local file gets nothing of it.
void TestDioManager::redirectsStayOnTheWeb()
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile s(secret);
    QVERIFY(s.open(QIODevice::WriteOnly) && s.write("LOCAL-SECRET") > 0);
    s.close();
    QTcpServer host;
    QVERIFY(host.listen(QHostAddress::LocalHost));
    // Answers whatever arrives with a redirect to the local file. The scheme of the first address
    // is allowed, so only a check on the redirect target can stop this one.
    connect(&host, &QTcpServer::newConnection, &host, [&host, secret] {
        QTcpSocket *socket = host.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, secret] {
            socket->readAll();
            // The zero length completes the reply, so the client acts on the redirect at once and
            // does not wait for a body.
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + QUrl::fromLocalFile(secret).toEncoded()
                          + "\r\nContent-Length: 0\r\n\r\n");
            socket->flush();
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/pic.png").arg(host.serverPort());
    const QString target = dir.filePath(QStringLiteral("copy.png"));
    int status = 0;
    DioManager::getInstance().downloadFile(address, target, [&](const ServiceReply &r) { status = r.statusCode; });
    QTRY_VERIFY(status != 0);
    QCOMPARE(status, -1);
    // Had the redirect been followed, the contents of the local file would now be here.
    QVERIFY(!QFile::exists(target));
}

// Several calls are under way when the service reports the session as expired. Each of them must
// end through its own callback, and none may be dropped after the first one has raised the event.
void TestDioManager::tokenInvalidEndsEveryWaitingCall()
{
    _service.setJson(QStringLiteral("/label/a"), R"({"code":999})");
    _service.setJson(QStringLiteral("/label/b"), R"({"code":999,"message":"token expired"})");
    // Callers that show a loading overlay take it down in either callback.
    int overlays = 0;
    QList<int> codes;
    // All three calls start before the event loop handles any reply. The counter goes up here and
    // down in either callback, so it reaches 0 only if each call ends.
    for (const char *path : {"a", "b", "a"}) {
        ++overlays;
        DioManager::getInstance().get(QString::fromLatin1(path), Json(),
                                      [&](const Json &) { --overlays; },
                                      [&](int code, const QString &message) {
                                          --overlays;
                                          codes << code;
                                          // The second path sends a text of its own, which must
                                          // not show up. The check sits inside the callback, so a
                                          // failure leaves only the callback and is recorded by Qt
                                          // Test.
                                          QVERIFY(message.isEmpty());
                                      });
    }
    QTRY_COMPARE(overlays, 0);
    QCOMPARE(codes, (QList<int>{999, 999, 999}));
    // One event per expired reply; they are not merged into one.
    QTRY_COMPARE(_tokenInvalid, 3);
}

void TestDioManager::timeoutsAndNoNetwork_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("silent service is a receive time-out") << true << "err:-2:netError.receiveTimeout";
    // The time-out itself is the same in both rows. Only what the environment says about the
    // network changes the code from -2 to -3 and the text with it.
    QTest::newRow("without network even a time-out says so") << false << "err:-3:netError.checkNetConnect";
}

void TestDioManager::timeoutsAndNoNetwork()
{
    QFETCH(bool, reachable);
    QFETCH(QString, outcome);
    _reachable = reachable;
    // A reply marked silent leaves the request without an answer, so the receive time-out is what
    // ends the call.
    ServiceStandIn::Reply silent;
    silent.silent = true;
    _service.setReply(QStringLiteral("/label/silent"), silent);
    // Only the receive limit is shortened: 300 ms is well inside the 5000 ms the test waits.
    DioManager::getInstance().setTimeouts(DioManager::kConnectTimeoutMs, 300);
    Outcome o;
    DioManager::getInstance().get(QStringLiteral("silent"), Json(), okInto(o), errInto(o));
    QTRY_COMPARE_WITH_TIMEOUT(o.failures, 1, 5000);
    QCOMPARE(o.successes, 0);
    QCOMPARE(o.text, outcome);
}

void TestDioManager::transportFailuresInOurWords_data()
{
    QTest::addColumn<QString>("address"); // "{closed}" stands for a port nobody listens on
    QTest::addColumn<QString>("outcome");
    // init() leaves the network marked reachable, so the refused connection alone must lead to
    // this message.
    QTest::newRow("refused connection reads as no network")
        << "http://127.0.0.1:{closed}/label/x" << "err:-3:netError.checkNetConnect";
    // Qt has no support for this scheme, so the failure comes without any connection.
    QTest::newRow("any other failure asks to try again") << "gopher://127.0.0.1/x" << "err:-3:netError.tryAgain";
}

// Failures without a reply reach the caller as the client's own messages; the network
// layer's text ("Connection refused", "Protocol is unknown") goes to the log only.
void TestDioManager::transportFailuresInOurWords()
{
    QFETCH(QString, address);
    QFETCH(QString, outcome);
    // Listening once makes the system pick a free port. After close() nobody listens on it, so a
    // connection is refused at once instead of timing out.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    address.replace(QStringLiteral("{closed}"), QString::number(closed));
    Outcome o;
    DioManager::getInstance().requestCustomHttp(address, QStringLiteral("get"), Json(), okInto(o), errInto(o));
    QTRY_COMPARE_WITH_TIMEOUT(o.failures, 1, 5000);
    QCOMPARE(o.successes, 0);
    QCOMPARE(o.text, outcome);
    // Failure lines start with three exclamation marks. The caller sees only the client's own
    // text, so the log has to show that the failure was noted.
    QVERIFY(std::any_of(_log.begin(), _log.end(), [](const QString &line) { return line.startsWith(QLatin1String("!!! ")); }));
}

using Fault = FaultyService::Fault;

// A sign-in reply: cut at three quarters it still holds the session token.
const QByteArray kSignInReply =
    R"({"code":0,"data":{"token":"standin-token-demo","username":"demo@vellomar.test","nickname":"Demo"},"message":"ok"})";

// Crosses four roads with seven faults. Three combinations are left out, which gives 25 rows.
void TestDioManager::brokenReplies_data()
{
    QTest::addColumn<QString>("road"); // service request, multipart upload, raw request, download
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // One expectation per fault, shared by the roads. A code of 0 stands for success, and the
    // message is then not looked at.
    const struct {
        const char *name;
        Fault fault;
        int code;
        const char *message;
    } faults[] = {
        {"whole reply", Fault::none, 0, ""},
        {"closed before any reply", Fault::closedUnanswered, -3, "netError.checkNetConnect"},
        {"closed before the declared length", Fault::cutBody, -3, "netError.badReply"},
        {"closed before the last chunk", Fault::cutChunked, -3, "netError.badReply"},
        {"stalled after the headers", Fault::stallAfterHeaders, -2, "netError.receiveTimeout"},
        {"stalled in the body", Fault::stallInBody, -2, "netError.receiveTimeout"},
        {"connection never taken", Fault::neverAccepts, -1, "netError.connectTimeout"},
    };
    // The first two roads send a POST, the last two a GET. The skipped rows below and the request
    // count in the test depend on that.
    for (const char *road : {"service", "upload", "raw", "download"})
        for (const auto &f : faults) {
            // Qt does not always notice a chunked body closed at a chunk's end; the roads
            // that read JSON tell by the body, a download of any file cannot.
            if (QLatin1String(road) == QLatin1String("download") && f.fault == Fault::cutChunked)
                continue;
            // A GET closed unanswered Qt asks again on new connections, a few times: whether
            // its giving up or the receive time-out comes first is a matter of timing.
            const bool get = QLatin1String(road) == QLatin1String("raw") || QLatin1String(road) == QLatin1String("download");
            if (get && f.fault == Fault::closedUnanswered)
                continue;
            // A download reports every failure as -1 with the failure's text.
            const int code = QLatin1String(road) == QLatin1String("download") && f.code != 0 ? -1 : f.code;
            // The fault travels as an int, and the test casts it back to Fault.
            QTest::addRow("%s: %s", road, f.name) << QString::fromLatin1(road) << int(f.fault) << code
                                                  << QString::fromLatin1(f.message);
        }
}

// A reply cut off or stalled is a transport failure with the client's own code and text,
// never a whole reply, and nothing of what arrived reaches the caller's message.
void TestDioManager::brokenReplies()
{
    QFETCH(QString, road);
    QFETCH(int, fault);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Each row gets its own server, so the request count starts at 0 and no broken connection is
    // carried over.
    FaultyService service(Fault(fault), kSignInReply);
    QVERIFY(service.port() != 0);
    DioManager &dio = DioManager::getInstance();
    // The two limits belong to different faults: a connection never taken runs into the first and
    // gives -1, a stalled reply runs into the second and gives -2.
    dio.setTimeouts(1000, 500);

    QTemporaryDir dir;
    const QString upload = dir.filePath(QStringLiteral("sheet.xls"));
    {
        // The inner block closes the file before the upload reads it, so the 64 KiB are on disk by
        // then.
        QFile f(upload);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'x'));
    }
    const QString downloaded = dir.filePath(QStringLiteral("got.json"));

    Outcome o;
    const auto finished = [&o](const ServiceReply &) { ++o.finished; };
    if (road == QLatin1String("service")) {
        // Without isBody the map goes into the query, so this POST has an empty body, in contrast
        // to the upload.
        dio.requestLabelHttp(service.address(QStringLiteral("label/")), QStringLiteral("appUser/loginByUser"),
                             QStringLiteral("post"), Json{{"username", "ZGVtbw=="}}, okInto(o), errInto(o), {}, finished);
    } else if (road == QLatin1String("upload")) {
        RequestOptions options;
        options.paramFormat = ParamFormat::multipart;
        options.files.push_back({QStringLiteral("file"), FilePart{upload, {}}});
        dio.requestLabelHttp(service.address(QStringLiteral("label/")), QStringLiteral("tool/parseExcel"),
                             QStringLiteral("post"), Json::object(), okInto(o), errInto(o), options, finished);
    } else if (road == QLatin1String("raw")) {
        dio.requestCustomHttp(service.address(QStringLiteral("t.json")), QStringLiteral("get"), Json(), okInto(o),
                              errInto(o), false, finished);
    } else {
        // Brings the single download callback into the form of the others: 200 counts as success
        // and anything else as a failure with code and text, so the checks below serve all roads.
        dio.downloadFile(service.address(QStringLiteral("t.json")), downloaded, [&o](const ServiceReply &r) {
            ++o.finished;
            ++(r.statusCode == 200 ? o.successes : o.failures);
            o.text = r.statusCode == 200 ? QStringLiteral("ok") : QStringLiteral("err:%1:%2").arg(r.statusCode).arg(r.statusMessage);
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(o.finished, 1, 10000);
    // Also holds for a cut or stalled reply: it must not end in both callbacks or in neither.
    QCOMPARE(o.successes + o.failures, 1);
    // A POST may have changed data on the service, so it goes once whatever the connection
    // did; a GET Qt may ask again on a new connection.
    if (fault != int(Fault::neverAccepts)) {
        // Exactly one for the two POST roads. The GET roads need at least one, as Qt may repeat
        // them. A server that never accepts is left out of the count.
        if (road == QLatin1String("service") || road == QLatin1String("upload"))
            QCOMPARE(service.requests(), 1);
        else
            QVERIFY(service.requests() >= 1);
    }
    if (code == 0) {
        QCOMPARE(o.successes, 1);
        if (road == QLatin1String("download")) {
            // Compares byte for byte, so a file that is short or changed would fail.
            QFile f(downloaded);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), kSignInReply);
        }
        return;
    }
    QCOMPARE(o.text, QStringLiteral("err:%1:%2").arg(code).arg(message));
    // Only a whole download is ever written.
    QVERIFY(!QFile::exists(downloaded));
    // A broken reply still brought part of the JSON. Neither its braces nor the word token may
    // have got into the message.
    QVERIFY2(!o.text.contains(QLatin1String("token")) && !o.text.contains(QLatin1Char('{')), qPrintable(o.text));
}

// One row per way a POST can carry its parameters, since each may take another path down to Qt.
void TestDioManager::aPostIsNeverSentTwice_data()
{
    QTest::addColumn<QByteArray>("params");
    QTest::addColumn<int>("format"); // -1 none, 0 form, 1 multipart
    QTest::addColumn<bool>("isBody");
    // Parses to a null value, which means no parameters at all.
    QTest::newRow("no body") << QByteArray("null") << -1 << false;
    QTest::newRow("map in the query") << QByteArray(R"({"id":7})") << -1 << false;
    QTest::newRow("JSON body") << QByteArray(R"({"id":7})") << -1 << true;
    QTest::newRow("list as JSON body") << QByteArray("[1,2]") << -1 << false;
    QTest::newRow("form body") << QByteArray(R"({"id":7})") << 0 << false;
    // Fields only, no file.
    QTest::newRow("multipart fields") << QByteArray(R"({"id":7,"name":"a"})") << 1 << false;
}

// A connection closed after the request and before any reply: the service may have carried
// the change out, so it is reported, never sent a second time.
void TestDioManager::aPostIsNeverSentTwice()
{
    QFETCH(QByteArray, params);
    QFETCH(int, format);
    QFETCH(bool, isBody);
    // The server takes the request and then closes. From outside this looks like a request that
    // never arrived, which makes it tempting to repeat.
    FaultyService service(Fault::closedUnanswered);
    RequestOptions options;
    options.isBody = isBody;
    if (format >= 0)
        options.paramFormat = ParamFormat(format);
    Outcome o;
    DioManager::getInstance().requestLabelHttp(service.address(QStringLiteral("label/")),
                                               QStringLiteral("personal/deleteTemplate"), QStringLiteral("post"),
                                               *parseJson(params), okInto(o), errInto(o), options,
                                               [&o](const ServiceReply &) { ++o.finished; });
    QTRY_COMPARE_WITH_TIMEOUT(o.finished, 1, 10000);
    // Reported as a missing connection, with the client's own code -3.
    QCOMPARE(o.text, QStringLiteral("err:-3:netError.checkNetConnect"));
    // The heart of the test: a second request here could carry out the same change twice.
    QCOMPARE(service.requests(), 1);
}

// Requests beyond what one connection pool runs at once still connect at once: waiting
// behind stalled replies is no connect time-out.
void TestDioManager::manyStalledRequestsAtOnce()
{
    FaultyService service(Fault::stallAfterHeaders, kSignInReply);
    // The connect limit is far below the receive limit. A request that waited in a queue for a
    // stalled one to end would need about 1500 ms and so break the 300 ms first.
    DioManager::getInstance().setTimeouts(300, 1500);
    // Qt opens at most six connections to one host at a time per QNetworkAccessManager by default,
    // so nine requests are more than one manager serves at once.
    constexpr int n = 9;
    QList<int> codes;
    for (int i = 0; i < n; ++i)
        DioManager::getInstance().requestCustomHttp(service.address(QStringLiteral("r%1").arg(i)), QStringLiteral("get"),
                                                    Json(), [](const Json &) {},
                                                    [&codes](int code, const QString &) { codes << code; });
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), n, 10000);
    // A single connect time-out among the codes would mean that a request had waited in line.
    QCOMPARE(codes, QList<int>(n, DioManager::kReceiveTimeoutCode));
    QCOMPARE(service.requests(), n);
}

// Each kind of failure gives the same -1, so the caller need not tell them apart; only the whole
// reply gives 0.
void TestDioManager::brokenUploadStoresNothing_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("code");
    QTest::newRow("whole reply") << int(Fault::none) << 0;
    QTest::newRow("closed before any reply") << int(Fault::closedUnanswered) << -1;
    QTest::newRow("closed before the declared length") << int(Fault::cutBody) << -1;
    QTest::newRow("closed before the last chunk") << int(Fault::cutChunked) << -1;
    QTest::newRow("stalled in the body") << int(Fault::stallInBody) << -1;
    QTest::newRow("a body that never ends") << int(Fault::endless) << -1;
    QTest::newRow("a body that trickles on forever") << int(Fault::trickle) << -1;
}

// The object store's put: a reply that breaks off leaves the file unstored.
void TestDioManager::brokenUploadStoresNothing()
{
    // An upload first asks the service for a token and then sends the file to the store. This
    // first step gets a good reply, so the fault can only hit the second one.
    _service.setJson(QStringLiteral("/apptemp/gettoken.do"),
                     R"({"LIST":[{"SESSIONID":"KESTROVA_LABEL","EXPIRES":"7200","CREATE_TIME":"0","TOKEN":"upload-token-7"}]})");
    QFETCH(int, fault);
    QFETCH(int, code);
    FaultyService store(Fault(fault), R"({"key":"picture-key.png","hash":"Fq1"})");
    UploadUtil::setUploadAddress(store.address(QStringLiteral("objectstore/upload")));
    // Ends the stalled rows quickly. The two endless bodies keep sending data, and the bound set
    // next ends those.
    UploadUtil::setTransferTimeout(500);
    // At most 64 KiB or 1500 ms for a reply. init() sets the default again before the next row.
    DioManager::getInstance().setReplyBound(ReplyKind::data, {64 * 1024, 1500});
    // A token kept from an earlier upload would let this one skip the first step, so each row
    // starts without one.
    UploadUtil::resetToken();
    // Runs on each way out, also when a comparison fails and returns early. init() does not cover
    // these two settings.
    const auto restore = qScopeGuard([] {
        UploadUtil::setTransferTimeout(UploadUtil::kTransferTimeoutMs);
        UploadUtil::resetToken();
    });
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    {
        QFile f(picture);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PNG-BYTES");
    }
    // Stays empty until the callback has run, so a report with code 0 is not mistaken for no
    // report.
    std::optional<std::tuple<int, QString, std::optional<QString>>> report;
    UploadUtil::uploadFile({picture, QStringLiteral("picture-key.png")},
                           [&report](int got, const QString &key, const std::optional<QString> &message) {
                               report = {got, key, message};
                           });
    QTRY_VERIFY_WITH_TIMEOUT(report.has_value(), 10000);
    QCOMPARE(std::get<0>(*report), code);
    // Success comes with no message at all, not with an empty one. Each failure has the same fixed
    // text.
    QCOMPARE(std::get<2>(*report), code == 0 ? std::nullopt : std::optional<QString>(QString::fromUtf8(UploadUtil::kPutFailed)));
    // The file is sent once; a broken reply does not start a second upload.
    QCOMPARE(store.requests(), 1);
}

// Three roads with three replies each: one that grows fast and passes the size limit, one that
// grows slowly and passes the deadline, and one that is whole but too large from the start.
void TestDioManager::endlessRepliesEndBounded_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("outcome");
    for (const char *road : {"service", "raw", "download"}) {
        // A download reports every failure as -1.
        const bool download = QLatin1String(road) == QLatin1String("download");
        // The row name is put together at run time, because each road gets the same three cases.
        QTest::newRow(QByteArray(road).append(": endless").constData()) << QString::fromLatin1(road) << int(Fault::endless)
                                           << QStringLiteral("err:%1:netError.replyTooLarge").arg(download ? -1 : -3);
        QTest::newRow(QByteArray(road).append(": trickling").constData()) << QString::fromLatin1(road) << int(Fault::trickle)
                                             << QStringLiteral("err:%1:netError.receiveTimeout").arg(download ? -1 : -2);
        // Whole, but declared larger than its kind may be: not waited for.
        QTest::newRow(QByteArray(road).append(": whole but too large").constData())
            << QString::fromLatin1(road) << int(Fault::none)
            << QStringLiteral("err:%1:netError.replyTooLarge").arg(download ? -1 : -3);
    }
}

// A reply that never ends, fast or a few bytes at a time, or one larger than its kind may
// be, fails once it passes that size or its deadline, whichever comes first; a download
// leaves no file.
void TestDioManager::endlessRepliesEndBounded()
{
    QFETCH(QString, road);
    QFETCH(int, fault);
    QFETCH(QString, outcome);
    const Fault how = Fault(fault);
    // The whole reply is 2 MiB of spaces, above both limits set below. The others begin a JSON
    // list and never close it, so they look like a good reply for as long as they run.
    FaultyService service(how, how == Fault::none ? QByteArray(2 * 1024 * 1024, ' ') : QByteArray(R"({"code":0,"data":[)"));
    DioManager &dio = DioManager::getInstance();
    // The receive time-out alone never fires: every 100 ms brings more.
    dio.setTimeouts(1000, 500);
    // A bound is a size in bytes and a deadline in milliseconds. The service road may take 256
    // KiB, the file kinds 1 MiB, all of them 1500 ms. The endless body reaches the size first, the
    // trickling one the deadline.
    dio.setReplyBound(ReplyKind::data, {256 * 1024, 1500});
    dio.setReplyBound(ReplyKind::templateFile, {1024 * 1024, 1500});
    dio.setReplyBound(ReplyKind::file, {1024 * 1024, 1500});
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.ktemplate"));
    Outcome o;
    ServiceReply got;
    // Keeps the reply as well, so the test can look at its body after the end.
    const auto finished = [&](const ServiceReply &r) {
        ++o.finished;
        got = r;
    };
    if (road == QLatin1String("service")) {
        dio.requestLabelHttp(service.address(QStringLiteral("label/")), QStringLiteral("template/industry/v1/listTemplateByType"),
                             QStringLiteral("get"), Json(), okInto(o), errInto(o), {}, finished);
    } else if (road == QLatin1String("raw")) {
        // Names the kind itself, so this raw request gets the 1 MiB limit of template files.
        dio.requestCustomHttp(service.address(QStringLiteral("t.ktemplate")), QStringLiteral("get"), Json(), okInto(o),
                              errInto(o), false, finished, ReplyKind::templateFile);
    } else {
        dio.downloadFile(service.address(QStringLiteral("t.ktemplate")), target, [&](const ServiceReply &r) {
            finished(r);
            o.text = QStringLiteral("err:%1:%2").arg(r.statusCode).arg(r.statusMessage);
        });
    }
    // Leaves ample time beyond the 1500 ms deadline, so running out of it means that the bound did
    // not work.
    QTRY_COMPARE_WITH_TIMEOUT(o.finished, 1, 8000);
    QCOMPARE(o.successes, 0);
    QCOMPARE(o.text, outcome);
    // Nothing of it is kept: no body, no file, no temporary file beside it.
    QVERIFY(got.body.isEmpty());
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestDioManager::accountHeadersNeverFollowARedirectAway_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("away"); // to another port of the same machine, or the service's own
    for (const char *road : {"get", "post", "raw", "download"}) {
        QTest::newRow(QByteArray(road).append(": to another host").constData()) << QString::fromLatin1(road) << true;
        QTest::newRow(QByteArray(road).append(": within the service").constData()) << QString::fromLatin1(road) << false;
    }
}

// The token, device, vendor and application ids are for the service alone: a redirect to
// anywhere else is not followed, so the other host hears nothing; one within the service
// is followed as before.
void TestDioManager::accountHeadersNeverFollowARedirectAway()
{
    QFETCH(QString, road);
    QFETCH(bool, away);
    ServiceStandIn elsewhere;
    elsewhere.setJson(QStringLiteral("/label/moved"), R"({"code":0,"data":"elsewhere"})");
    _service.setJson(QStringLiteral("/label/moved"), R"({"code":0,"data":"home"})");
    // Both targets have the same path and differ only in the port, so the client has to judge the
    // redirect by the server it leads to.
    const QByteArray target = ((away ? elsewhere.baseAddress() : _service.baseAddress()) + QStringLiteral("moved")).toUtf8();
    _service.setRedirect(QStringLiteral("/label/old"), target);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("got.json"));
    Outcome o;
    const auto finished = [&o](const ServiceReply &) { ++o.finished; };
    DioManager &dio = DioManager::getInstance();
    // Each road starts at the same old address on the service. The raw request and the download
    // name it in full, the other two by its last part.
    if (road == QLatin1String("get"))
        dio.get(QStringLiteral("old"), Json(), okInto(o), errInto(o), finished);
    else if (road == QLatin1String("post"))
        dio.post(QStringLiteral("old"), Json{{"id", 7}}, okInto(o), errInto(o), {}, finished);
    else if (road == QLatin1String("raw"))
        dio.requestCustomHttp(_service.baseAddress() + QStringLiteral("old"), QStringLiteral("get"), Json(), okInto(o),
                              errInto(o), false, finished);
    else
        dio.downloadFile(_service.baseAddress() + QStringLiteral("old"), file, [&o](const ServiceReply &r) {
            // The text is written with err: even for a 200. The rows that succeed check only the
            // counters, so it does not matter there.
            ++o.finished;
            ++(r.statusCode == 200 ? o.successes : o.failures);
            o.text = QStringLiteral("err:%1:%2").arg(r.statusCode).arg(r.statusMessage);
        });
    QTRY_COMPARE_WITH_TIMEOUT(o.finished, 1, 5000);
    // Gives a request that was wrongly sent on the time to arrive. Without the pause the count
    // below could be 0 merely because it was taken too early.
    QTest::qWait(100);
    for (const ServiceStandIn::Received &got : elsewhere.received)
        for (const char *header : {"token", "deviceId", "vendorId", "appId"})
            QVERIFY2(!got.hasHeader(header), qPrintable(got.path + QLatin1Char(' ') + QLatin1String(header)));
    // The other server must have heard nothing, not just a request without the account headers.
    if (away) {
        QCOMPARE(elsewhere.received.size(), 0);
        QCOMPARE(o.successes, 0);
        // Said as what happened, with the redirect's own status where the caller sees codes.
        const QString refused = I18n::tr(QStringLiteral("netError.redirectRefused"));
        // A download replaces the status with -1; the other roads pass on the redirect's own 302.
        QCOMPARE(o.text, road == QLatin1String("download") ? QStringLiteral("err:-1:") + refused : QStringLiteral("err:302:") + refused);
        QVERIFY(!QFile::exists(file));
        return;
    }
    QCOMPARE(o.successes, 1);
    // Looks only at the new address, because the service also recorded the request to the old one.
    const QList<ServiceStandIn::Received> moved = _service.receivedAt(QStringLiteral("/label/moved"));
    QCOMPARE(moved.size(), 1);
    // Within the service the token has to go along on the redirect, or the second request would
    // arrive as one from nobody.
    QCOMPARE(moved.first().header("token"), QByteArray("T-HEADER-7"));
}

// Signs in once with success and once with a failure, then searches the collected log for the
// password, the token in the reply and the token in the header.
void TestDioManager::logNeverHoldsSecrets()
{
    // Request lines and reply bodies too, as builds that are not product builds write them.
    DioManager::getInstance().setLogBodies(true);
    // init() does not reset this switch, so the guard puts it back to what the kind of build calls
    // for, also after a failed comparison.
    const auto productDefault = qScopeGuard([] { DioManager::getInstance().setLogBodies(!isProductBuild()); });
    const QString password = QStringLiteral("UzQicgE2CFDuwwO="); // as the login dialog prepares it
    _service.setJson(QStringLiteral("/label/appUser/loginByUser"),
                     R"({"code":0,"data":{"username":"ann","token":"tok-SECRET-42","vendorId":"V9"}})");
    std::optional<UserModel> user;
    Outcome o;
    UserRequest::loginByUser(QStringLiteral("YW5u"), password, [&](const UserModel &u) { user = u; }, errInto(o));
    QTRY_VERIFY(user.has_value());
    QCOMPARE(user->token, std::optional<QString>(QStringLiteral("tok-SECRET-42")));
    // The password travels in the query and is therefore part of the address. Any log line that
    // names the address has to mask it.
    QCOMPARE(_service.received.front().query.queryItemValue(QStringLiteral("password")), password);
    QCOMPARE(_service.received.front().body, QByteArray());

    // A failing login writes its failure line too.
    _service.setReply(QStringLiteral("/label/appUser/loginByUser"), {500, "Server Error", "text/plain", "", false});
    // The failure line names the address too, so it is a second place where the password could
    // slip through.
    UserRequest::loginByUser(QStringLiteral("YW5u"), password, [](const UserModel &) {}, errInto(o));
    QTRY_COMPARE(o.failures, 1);

    // Makes sure there is something to search. With an empty log the checks for absent text would
    // pass without showing anything.
    QVERIFY(_log.size() >= 3);
    const QString all = _log.join(QLatin1Char('\n'));
    // The path has to stay readable: masking must not remove the whole line.
    QVERIFY2(all.contains(QLatin1String("appUser/loginByUser")), qPrintable(all));
    QVERIFY2(!all.contains(password), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("tok-SECRET-42")), qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("T-HEADER-7")), "headers are never written");
}

// Pairs of a log text and what must be left of it. Secrets vanish entirely, accounts and contacts
// keep a few characters at each end, and other values stay as they are.
void TestDioManager::maskForLog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    // The masked value ends at the next ampersand, so z=1 survives. The username a is too short to
    // keep any characters and is hidden as a whole.
    QTest::newRow("query password") << "http://h/label/x?username=a&password=p%3D&z=1" << "http://h/label/x?username=***&password=***&z=1";
    QTest::newRow("JSON token") << R"({"token":"abc","n":1})" << R"({"token":"***","n":1})";
    // The key matches in capitals as well, and EXPIRES beside it is kept.
    QTest::newRow("upload token list") << R"({"LIST":[{"TOKEN":"q:1","EXPIRES":"3600"}]})" << R"({"LIST":[{"TOKEN":"***","EXPIRES":"3600"}]})";
    QTest::newRow("new password in a form") << "oldPassword=a&newPassword=b" << "oldPassword=***&newPassword=***";
    // No question mark or ampersand stands before this first key, only a space.
    QTest::newRow("form body with the password first") << "POST http://h/label/x body: password=abc&u=1" << "POST http://h/label/x body: password=***&u=1";
    QTest::newRow("verification code in a query")
        << "POST http://h/label/appUser/loginBySms?username=155&verifyCode=123456"
        << "POST http://h/label/appUser/loginBySms?username=***&verifyCode=***";
    // The encoded username keeps its first two and last two characters as they stand in the text,
    // so dQ%3D%3D becomes dQ***3D. The status after the address is not touched.
    QTest::newRow("code and password of a registration")
        << "http://h/label/appUser/register?username=dQ%3D%3D&password=cA%3D%3D&verifyCode=123456 => 500 Server Error"
        << "http://h/label/appUser/register?username=dQ***3D&password=***&verifyCode=*** => 500 Server Error";
    QTest::newRow("share code in a query") << "http://h/label/shareCode/getTemplateByShareCode?shareCode=K7Q2ZP"
                                           << "http://h/label/shareCode/getTemplateByShareCode?shareCode=***";
    QTest::newRow("invitation code in a JSON body") << R"({"invitationCode":"INV-9","x":2})"
                                                    << R"({"invitationCode":"***","x":2})";
    QTest::newRow("other values untouched") << R"({"nickname":"ann","code":0})" << R"({"nickname":"ann","code":0})";
    // The person's account keeps a few characters, enough to tell whose line it was.
    QTest::newRow("phone of a code sign-in that failed")
        << "!!! http://h/label/appUser/loginBySms?username=13800000000&verifyCode=123456 => 500 Server Error"
        << "!!! http://h/label/appUser/loginBySms?username=13***00&verifyCode=*** => 500 Server Error";
    // In an e-mail address only the part before the at sign is shortened, here demo to de***. The
    // domain stays, and the encoded sign %40 is recognised like the plain one.
    QTest::newRow("percent-encoded e-mail address in a query")
        << "http://h/label/appUser/loginByMail?username=demo%40vellomar.test&verifyCode=1"
        << "http://h/label/appUser/loginByMail?username=de***%40vellomar.test&verifyCode=***";
    QTest::newRow("account of a sign-in reply")
        << R"({"code":0,"data":{"username":"demo@vellomar.test","nickname":"Demo","token":"t"}})"
        << R"({"code":0,"data":{"username":"de***@vellomar.test","nickname":"Demo","token":"***"}})";
    // An account that is encoded as a whole shows no at sign, so it is shortened like a number:
    // two characters at each end.
    QTest::newRow("encoded account of a password sign-in in a form")
        << "username=ZGVtb0B2ZWxsb21hci50ZXN0&password=c2VjcmV0MQ%3D%3D"
        << "username=ZG***N0&password=***";
    // The plus sign counts as a character, which leaves +4 at the front and 78 at the back.
    QTest::newRow("contact of a feedback report") << R"({"contact":"+4915112345678","content":"<x>"})"
                                                  << R"({"contact":"+4***78","content":"<x>"})";
    // Here no key gives the value away, so addresses and numbers are recognised by their form
    // within the text. The encoded plus sign is not decoded first: the two characters kept in
    // front are %2.
    QTest::newRow("addresses and numbers in any other text")
        << R"({"content":"write to help@shop.test, call 13912345678 or %2B4915112345678"})"
        << R"({"content":"write to he***@shop.test, call 13***78 or %2***78"})";
    // The counterpart to the rows above: these numbers have eleven to thirteen digits, about as
    // many as a phone number, and must still stay readable.
    QTest::newRow("ids, times and counts untouched")
        << R"({"id":1700000000001,"createTime":1700000000000,"count":12345678901,"v":"2.4.0"})"
        << R"({"id":1700000000001,"createTime":1700000000000,"count":12345678901,"v":"2.4.0"})";
}

void TestDioManager::maskForLog()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    // The leading colons are needed: inside the class the plain name means this test slot, which
    // hides the free function.
    QCOMPARE(::maskForLog(text), masked);
}

// Creates a share code and then uses it, so the code passes once through a reply and once through
// a request.
void TestDioManager::newShareCodeStaysOutOfTheLog()
{
    DioManager::getInstance().setLogBodies(true);
    // As in logNeverHoldsSecrets(), the guard restores the switch that init() leaves alone.
    const auto productDefault = qScopeGuard([] { DioManager::getInstance().setLogBodies(!isProductBuild()); });
    // The new code is the plain value of data, without a key that would mark it as secret, so
    // masking by key names would not catch it.
    _service.setJson(QStringLiteral("/label/shareCode/createShareCode"), R"({"code":0,"data":"K7Q2ZP","message":"ok"})");
    _service.setJson(QStringLiteral("/label/shareCode/getTemplateByShareCode"), R"({"code":0,"data":null,"message":"ok"})");
    Outcome o;
    ShareRequest::createShareCode(QStringLiteral("c1"), 0, okInto(o), errInto(o));
    QTRY_COMPARE(o.successes, 1);
    ShareRequest::getTemplateByShareCode(QStringLiteral("K7Q2ZP"), [&o](const NetTemplate &) { ++o.successes; },
                                         errInto(o));
    // The second reply has null data. The test accepts either callback for it, since only the log
    // matters here, and so waits for the sum.
    QTRY_COMPARE(o.successes + o.failures, 2);
    const QString all = _log.join(QLatin1Char('\n'));
    // Both calls must have left a trace, or the search for the code below would prove nothing.
    QVERIFY2(all.contains(QLatin1String("createShareCode")) && all.contains(QLatin1String("getTemplateByShareCode")),
             qPrintable(all));
    QVERIFY2(!all.contains(QLatin1String("K7Q2ZP")), qPrintable(all));
}

// The two further addresses are built from the base address: the host stays, and the label part
// gives way to another path.
void TestDioManager::derivedAddresses()
{
    DioManager &dio = DioManager::getInstance();
    // The base address is set once in initTestCase() and not by init(), so it has to be put back
    // by hand for the tests that follow.
    const QString saved = dio.baseAddress();
    dio.setBaseAddress(QStringLiteral("https://api.example.test/label/"));
    QCOMPARE(dio.statisticsAddress(), QStringLiteral("https://api.example.test/app/appUseStatistic/track"));
    QCOMPARE(dio.uploadTokenAddress(), QStringLiteral("https://api.example.test/apptemp/gettoken.do"));
    dio.setBaseAddress(saved);
}

void TestDioManager::overTls_data()
{
    QTest::addColumn<bool>("trusted");  // the client knows the server's certificate
    QTest::addColumn<bool>("endless");  // the body never ends
    QTest::addColumn<QString>("outcome");
    QTest::newRow("a trusted certificate") << true << false << QStringLiteral("ok:\"over tls\"");
    QTest::newRow("a body that never ends, over TLS") << true << true << QStringLiteral("err:-3:netError.replyTooLarge");
    // A certificate that fails the check gets the general message, like other failures that have
    // no text of their own.
    QTest::newRow("a certificate nobody vouches for") << false << false << QStringLiteral("err:-3:netError.tryAgain");
}

// The service is reached over https: a certificate the system trusts carries the exchange,
// with the same bounds as over http; one it does not trust sends nothing.
void TestDioManager::overTls()
{
    QFETCH(bool, trusted);
    QFETCH(bool, endless);
    QFETCH(QString, outcome);
    QVERIFY(QSslSocket::supportsSsl());
    QFile certFile(testDataPath(QStringLiteral("/loopback.crt")));
    QFile keyFile(testDataPath(QStringLiteral("/loopback.key")));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    // The same certificate serves twice: the server presents it, and the client adds it to its
    // authorities in the trusted rows.
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    QVERIFY(!certificate.isNull() && !key.isNull());
    QSslServer server;
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(certificate);
    serving.setPrivateKey(key);
    server.setSslConfiguration(serving);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    // QSslServer queues a connection only once it is encrypted, so the sockets taken here have
    // finished the handshake. A client that refuses the certificate never gets as far as a
    // request.
    connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
        // The function returns a QTcpSocket pointer, but the sockets that QSslServer creates are
        // QSslSocket objects.
        auto *socket = static_cast<QSslSocket *>(server.nextPendingConnection());
        connect(socket, &QSslSocket::readyRead, socket, [socket, endless, &requests] {
            // The blank line ends the headers, so a request counts only once they are complete.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            ++requests;
            if (!endless) {
                // The length of 10 is the eight characters of the text plus its two quotes.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n\"over tls\"");
                // Closes only after the data written so far has gone out, so the reply is not cut
                // short.
                socket->disconnectFromHost();
                return;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
            const auto more = [socket] {
                // One chunk of the chunked encoding: the size in hexadecimal, 4000 for 16384
                // bytes, then the data and a line end. No chunk of size 0 is ever sent, so the
                // body has no end.
                static const QByteArray chunk = "4000\r\n" + QByteArray(0x4000, ' ') + "\r\n";
                // Fills up only until 256 KiB wait in the two buffers, the plain and the encrypted
                // one. Without this limit the loop would never return to the event loop and memory
                // would grow.
                while (socket->state() == QAbstractSocket::ConnectedState
                       && socket->bytesToWrite() + socket->encryptedBytesToWrite() < 256 * 1024)
                    socket->write(chunk);
            };
            // Each time data has gone out, the buffers are filled again. The call after this one
            // starts the cycle.
            connect(socket, &QSslSocket::bytesWritten, socket, more);
            more();
        });
    });
    // The default configuration holds for the whole process. It must be put back after each row,
    // or the row with the unknown certificate would still trust it from the rows before.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });
    if (trusted) {
        QSslConfiguration client = before;
        client.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(client);
    }
    // The 5000 ms leave enough time for the endless body to pass 256 KiB first, so the row ends
    // with the size message and not with a time-out.
    DioManager::getInstance().setReplyBound(ReplyKind::data, {256 * 1024, 5000});
    Outcome o;
    DioManager::getInstance().requestCustomHttp(QStringLiteral("https://127.0.0.1:%1/t").arg(server.serverPort()),
                                                QStringLiteral("get"), Json(), okInto(o), errInto(o), false,
                                                [&o](const ServiceReply &) { ++o.finished; });
    QTRY_COMPARE_WITH_TIMEOUT(o.finished, 1, 10000);
    QCOMPARE(o.text, outcome);
    // In the row without trust the count stays 0: the address and headers were not sent to a
    // server that could not prove who it is.
    QCOMPARE(requests, trusted ? 1 : 0);
}

// Runs the tests with an event loop but without a GUI, so no display is needed. The class with
// Q_OBJECT is defined in a source file, which is why the generated moc file has to be included
// after it.
QTEST_GUILESS_MAIN(TestDioManager)
#include "tst_dio_manager.moc"
