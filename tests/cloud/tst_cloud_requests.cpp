#include "ServiceStandIn.h"

#include "cloud/AdminFeedbackRequest.h"
#include "cloud/DioManager.h"
#include "cloud/MaterialRequest.h"
#include "cloud/ShareRequest.h"
#include "cloud/TemplateRequest.h"

#include <QTest>

#include <functional>

namespace {
using Send = std::function<void(DioManager::Success, DioManager::Failure)>;

// Turns the plain JSON callback of a row into the typed list callback a request wants. The list
// itself is dropped, since shapes() counts only that an answer came. The callback is captured by
// value because the reply arrives after the row's lambda has returned.
template <typename T>
RequestReplies::ListSuccess<T> ignoreList(DioManager::Success s)
{
    return [s](const QList<T> &) { s(Json()); };
}
} // namespace
// Registers the function type with Qt's meta type system, through which a data column stores it
// and QFETCH gets it back. The macro has to stand outside the namespace that holds the alias.
Q_DECLARE_METATYPE(Send)

class TestCloudRequests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shapes_data();
    void shapes();
    void listReplies_data();
    void listReplies();
    void shareCodeGivesItsTemplate();
    void vendorIdOnlyForUsersWithOne_data();
    void vendorIdOnlyForUsersWithOne();
    void ignoreLoginFollowsTheConfiguration();
    void singlePublicUploadWaitsForItsAnswer_data();
    void singlePublicUploadWaitsForItsAnswer();
    void materialDeleteOnlyForAdministrators();

private:
    // An empty vendorId means a signed-in user without a vendor. A signed-out user is made by not
    // calling this at all.
    void signIn(std::optional<QString> vendorId, bool administrator = false);
    // Lives as long as the test object, so the address given to DioManager in initTestCase() stays
    // good for the whole run.
    ServiceStandIn _service;
};

void TestCloudRequests::initTestCase()
{
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    // An empty sink keeps request lines out of the test output.
    dio.setLogSink([](const QString &) {});
}

void TestCloudRequests::init()
{
    // A new Environment also drops hooks that an earlier test set, such as userVendorId or
    // ignoreLogin. Without that, the rows expecting ignoreLogin=false or no vendorId would depend
    // on the order of the tests.
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    env.networkReachable = [] { return true; };
    DioManager::getInstance().setEnvironment(std::move(env));
    // Tests compare received.size() with exact numbers and read received.front(), so no request of
    // an earlier row may be left in the list.
    _service.received.clear();
    _service.clearReplies();
}

void TestCloudRequests::signIn(std::optional<QString> vendorId, bool administrator)
{
    // Taken by reference: the hooks are changed in the live environment, and appId and
    // networkReachable from init() stay as they are. The lambdas copy the arguments, which are
    // gone by the time a request asks for them.
    auto &env = DioManager::getInstance().environment();
    env.userVendorId = [vendorId] { return vendorId; };
    env.userIsAdministrator = [administrator] { return administrator; };
}

// One row for each request, with the exact method, path, query and body it must produce. Queries
// are written decoded, while bodies are compared byte for byte, so the order of the JSON keys
// counts as well.
void TestCloudRequests::shapes_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("body");
    auto row = [](const char *name, Send send, const char *method, const char *path, const char *query,
                  QByteArray body = {}) {
        // The query is read as UTF-8 because of the ü in the folder row; Latin-1 would turn its
        // two bytes into two characters.
        QTest::newRow(name) << send << QString::fromLatin1(method) << QString::fromLatin1(path)
                            << QString::fromUtf8(query) << body;
    };
    using TR = TemplateRequest;
    row("private list of a folder",
        [](auto s, auto f) { TR::getPrivateTemplateListByPath(QStringLiteral("0/ab12"), ignoreList<PrivateCloudTemplate>(s), f); },
        "GET", "/label/personal/getTemplatesByParent", "parent=0/ab12&pageSize=0&pageIndex=0");
    row("every private template", [](auto s, auto f) { TR::getPrivateTemplateListByGroup(ignoreList<PrivateCloudTemplate>(s), f); },
        "GET", "/label/personal/getTemplatesByGroup", "groupId=0&pageSize=0");
    row("new folder", [](auto s, auto f) { TR::createPrivateDir(QStringLiteral("0"), QStringLiteral("Küche"), s, f); },
        "POST", "/label/personal/createDir", "parent=0&name=Küche");
    row("rename", [](auto s, auto f) { TR::renamePrivateTemplate(QStringLiteral("t1"), QStringLiteral("B"), s, f); },
        "POST", "/label/personal/renameFile", "id=t1&name=B");
    row("delete template", [](auto s, auto f) { TR::deletePrivateTemplate(QStringLiteral("t1"), s, f); },
        "POST", "/label/personal/deleteTemplate", "templateId=t1");
    row("delete folder", [](auto s, auto f) { TR::deletePrivateDir(QStringLiteral("0"), QStringLiteral("d1"), s, f); },
        "POST", "/label/personal/deleteDir", "parent=0&id=d1");
    row("move", [](auto s, auto f) { TR::movePrivateFile(QStringLiteral("0/d1"), QStringLiteral("t1"), s, f); },
        "POST", "/label/personal/moveFile", "newParent=0/d1&id=t1");
    // The values after the callbacks are easy to mix up: 2 becomes colNum, "0/d1" becomes PARENT
    // and 3 becomes paperType. A description is not passed, yet desc is sent empty.
    row("private upload",
        [](auto s, auto f) {
            TR::upload2PrivateTemplate(QStringLiteral("https://s/t.json"), 400, 240, QStringLiteral("Box"),
                                       QStringLiteral("https://s/t.png"), s, f, 2, QStringLiteral("0/d1"), 3);
        },
        "POST", "/label/personal/uploadTemplate",
        "templateUrl=https://s/t.json&width=400&height=240&thumbnail=https://s/t.png&name=Box&colNum=2&desc=&paperType=3&PARENT=0/d1");
    row("public groups", [](auto s, auto f) { TR::getPublicTemplateGroups(ignoreList<ListGroupEntity>(s), f); },
        "GET", "/label/template/industry/v1/groups", "");
    row("public list", [](auto s, auto f) { TR::getPublicTemplateListByType(4, 7, ignoreList<NetTemplate>(s), f); },
        "GET", "/label/template/industry/v1/listTemplateByType", "group=4&type=7&count=0");
    // Here the values travel as a JSON body and the query stays empty. The missing paper type is
    // sent as null and the empty thumbnail as "", so neither key is left out.
    row("public upload",
        [](auto s, auto f) {
            TR::uploadPublicTemplate(4, 7, QStringLiteral("u"), 400, 240, QStringLiteral("Box"), QString(), s, f, 3,
                                     std::nullopt);
        },
        "POST", "/label/template/industry/v1/uploadByManager", "",
        R"({"group":4,"type":7,"template":{"templateUrl":"u","width":400,"height":240,"thumbnail":"","name":"Box","colNum":3,"desc":"","paperType":null}})");
    // This upload returns a future and takes no callbacks, so the row reports success itself at
    // once. The count in shapes() then says nothing about the reply, and the wait for the received
    // request does the work.
    row("single public upload has no colNum",
        [](auto s, auto) {
            (void)TR::uploadSingPublicTemplate(4, 7, QStringLiteral("u"), 8, 9, QStringLiteral("n"), QStringLiteral("th"), 1);
            s(Json());
        },
        "POST", "/label/template/industry/v1/uploadByManager", "",
        R"({"group":4,"type":7,"template":{"templateUrl":"u","width":8,"height":9,"thumbnail":"th","name":"n","desc":"","paperType":1}})");
    // The record is parsed from an id and a name only, so the expected body also pins the defaults
    // of the other fields, for example parent "0", colNum 1 and null for the absent vendorId.
    row("public edit", [](auto s, auto f) {
            NetTemplate t = *NetTemplate::fromJson(Json{{"id", "p1"}, {"name", "N"}});
            TR::editPublicTemplate(t, s, f);
        },
        "POST", "/label/template/industry/v1/editByManager", "",
        R"({"id":"p1","isDir":false,"parent":"0","group":0,"type":0,"typeName":null,"name":"N","thumbnail":"","url":"","fileSize":0,"description":null,"createTime":0,"createUserId":null,"width":0,"height":0,"purchaseLink":null,"vendorId":null,"colNum":1,"paperType":null})");
    row("public delete", [](auto s, auto f) { TR::deletePublicTemplate(QStringLiteral("p1"), 4, 7, s, f); },
        "POST", "/label/template/industry/v1/deleteByManager", "templateId=p1&group=4&type=7");
    // The type argument 1 goes out unchanged. ignoreLogin is false because init() sets no hook for
    // it; ignoreLoginFollowsTheConfiguration() covers the other value.
    row("share a cloud template", [](auto s, auto f) { ShareRequest::createShareCode(QStringLiteral("t1"), 1, s, f); },
        "POST", "/label/shareCode/createShareCode", "cloudTemplateId=t1&expires=0&type=1&ignoreLogin=false");
    row("share a local template",
        [](auto s, auto f) {
            ShareRequest::createLocalShareCode(QStringLiteral("https://s/t.json"), 400, 240, QStringLiteral("th"),
                                               QStringLiteral("Box"), s, f);
        },
        "POST", "/label/shareCode/createShareCode",
        "templateUrl=https://s/t.json&width=400&height=240&thumbnail=th&name=Box&expires=0&type=0&ignoreLogin=false");
    row("material groups", [](auto s, auto f) { MaterialRequest::getMaterialGroups_V1(ignoreList<ListGroupEntity>(s), f); },
        "GET", "/label/material/v1/types", "");
    row("materials of a category",
        [](auto s, auto f) { MaterialRequest::getMaterialListByType_V1(12, ignoreList<MaterialEntity>(s), f); },
        "GET", "/label/material/v1/listByType", "type=12");
    // Lists that were not set are missing from the body, but vendorId is still sent, as null.
    row("batch save", [](auto s, auto f) { MaterialRequest::setMaterialBatchSave_V1(BatchActions{}, s, f); },
        "POST", "/label/material/v1/batchSave", "", R"({"vendorId":null})");
}

void TestCloudRequests::shapes()
{
    QFETCH(Send, send);
    QFETCH(QString, path);
    // Null data will do for every row, since only the request is examined here.
    _service.setJson(path, R"({"code":0,"data":null})");
    int calls = 0;
    // Success and failure count alike: a row is about what was sent, not about how the request
    // judges a null answer.
    send([&](const Json &) { ++calls; }, [&](int, const QString &) { ++calls; });
    QTRY_COMPARE(_service.received.size(), 1);
    // The callbacks hold a reference to the local counter, so the function waits for an answer
    // before it goes on to the checks and returns.
    QTRY_VERIFY(calls >= 1);
    const auto &got = _service.received.front();
    QTEST(got.method, "method");
    QCOMPARE(got.path, path);
    // Decoding fully lets the table say Küche where the address carries percent codes.
    QTEST(got.query.toString(QUrl::FullyDecoded), "query");
    QTEST(got.body, "body");
}

void TestCloudRequests::listReplies_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count"); // -1: the request fails with -3
    QTest::newRow("null data") << QByteArray("null") << 0;
    // Data that is no array gives an empty list, just like null, and no error.
    QTest::newRow("an object") << QByteArray(R"({"id":"t"})") << 0;
    QTest::newRow("two entries") << QByteArray(R"([{"id":"d","isDir":true,"name":"D","createTime":1},{"id":"t","name":"T","createTime":2,"parent":"0/d"}])") << 2;
    // One bad entry spoils the whole list: the first entry is complete, the second lacks
    // createTime, and the caller gets the error instead of a list of one.
    QTest::newRow("one without createTime") << QByteArray(R"([{"id":"d","name":"D","createTime":1},{"id":"t","name":"T"}])") << -1;
}

void TestCloudRequests::listReplies()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    const QByteArray reply = R"({"code":0,"data":)" + data + "}";
    _service.setJson(QStringLiteral("/label/personal/getTemplatesByParent"), reply);
    // Optionals tell an empty list from no answer yet; the null row ends with got set and holding
    // 0 entries.
    std::optional<QList<PrivateCloudTemplate>> got;
    std::optional<std::pair<int, QString>> failed;
    TemplateRequest::getPrivateTemplateListByPath(
        QStringLiteral("0"), [&](const QList<PrivateCloudTemplate> &l) { got = l; },
        [&](int c, const QString &m) { failed = std::make_pair(c, m); });
    QTRY_VERIFY(got || failed);
    if (count < 0) {
        // The wait ended with one of the two set, so once got is ruled out, failed holds a value
        // and may be read.
        QVERIFY(!got);
        QCOMPARE(failed->first, -3);
        QCOMPARE(failed->second, QStringLiteral("netError.badReply"));
        return;
    }
    QVERIFY(!failed);
    QCOMPARE(got->size(), count);
    if (count == 2) {
        QVERIFY(got->at(0).isDir);
        // The folder came without a parent, and its path still starts at "0". That path, "0/d", is
        // the same string its child carries as parent.
        QCOMPARE(got->at(0).path(), QStringLiteral("0/d"));
        QCOMPARE(got->at(1).parent, QStringLiteral("0/d"));
    }
}

void TestCloudRequests::shareCodeGivesItsTemplate()
{
    _service.setJson(QStringLiteral("/label/shareCode/getTemplateByShareCode"),
                     R"({"code":0,"data":{"id":"s1","name":"Shared","url":"https://s/f.json","width":403}})");
    std::optional<NetTemplate> got;
    const QString code = QStringLiteral("0123456789abcdef0123456789abcdef");
    ShareRequest::getTemplateByShareCode(code, [&](const NetTemplate &t) { got = t; }, [](int, const QString &) {});
    QTRY_VERIFY(got);
    QCOMPARE(got->url, QStringLiteral("https://s/f.json"));
    // The path has been called once so far, so front() is that request.
    QCOMPARE(_service.received.front().query.toString(), QStringLiteral("shareCode=") + code);

    // A code the service knows nothing of answers data null: no record, an error.
    _service.setJson(QStringLiteral("/label/shareCode/getTemplateByShareCode"), R"({"code":0,"data":null})");
    // Starts at 0 for no answer, and success would make it 1, so -3 can only come from the failure
    // callback.
    int code2 = 0;
    ShareRequest::getTemplateByShareCode(code, [&](const NetTemplate &) { code2 = 1; }, [&](int c, const QString &) { code2 = c; });
    QTRY_COMPARE(code2, -3);
}

void TestCloudRequests::vendorIdOnlyForUsersWithOne_data()
{
    QTest::addColumn<int>("user"); // 0 signed out, 1 signed in without vendor, 2 with vendor "v7"
    QTest::addColumn<QString>("groupsQuery");
    QTest::addColumn<QString>("listQuery");
    // Without a vendor id the parameter is left out of the query altogether, not sent empty.
    QTest::newRow("signed out") << 0 << "" << "type=3";
    QTest::newRow("no vendor id") << 1 << "" << "type=3";
    QTest::newRow("vendor v7") << 2 << "vendorId=v7" << "type=3&vendorId=v7";
}

void TestCloudRequests::vendorIdOnlyForUsersWithOne()
{
    QFETCH(int, user);
    // User 0 leaves the hook unset as init() made it, while user 1 has a hook that returns
    // nothing. Both must lead to the same requests.
    if (user > 0)
        signIn(user == 2 ? std::optional<QString>(QStringLiteral("v7")) : std::nullopt);
    _service.setJson(QStringLiteral("/label/template/industry/v1/groups"), R"({"code":0,"data":[]})");
    _service.setJson(QStringLiteral("/label/material/v1/listByType"), R"({"code":0,"data":[]})");
    _service.setJson(QStringLiteral("/label/material/v1/batchSave"), R"({"code":0,"data":null})");
    TemplateRequest::getPublicTemplateGroups([](const auto &) {}, [](int, const QString &) {});
    MaterialRequest::getMaterialListByType_V1(3, [](const auto &) {}, [](int, const QString &) {});
    BatchActions actions;
    // A list that is set but empty is sent as "create":[], unlike an unset one, which is left out.
    actions.create = QList<MaterialEntity>{};
    MaterialRequest::setMaterialBatchSave_V1(actions, [](const Json &) {}, [](int, const QString &) {});
    QTRY_COMPARE(_service.received.size(), 3);
    // The three requests run side by side and may arrive in any order, so each is looked up by its
    // path rather than by position.
    QTEST(_service.receivedAt(QStringLiteral("/label/template/industry/v1/groups")).front().query.toString(), "groupsQuery");
    QTEST(_service.receivedAt(QStringLiteral("/label/material/v1/listByType")).front().query.toString(), "listQuery");
    QCOMPARE(_service.receivedAt(QStringLiteral("/label/material/v1/batchSave")).front().body,
             user == 2 ? QByteArray(R"({"vendorId":"v7","create":[]})") : QByteArray(R"({"vendorId":null,"create":[]})"));
}

void TestCloudRequests::ignoreLoginFollowsTheConfiguration()
{
    _service.setJson(QStringLiteral("/label/shareCode/createShareCode"), R"({"code":0,"data":"c0de"})");
    // The hook is added to the environment init() made, and the request has to carry its value:
    // true here gives ignoreLogin=true.
    DioManager::getInstance().environment().ignoreLogin = [] { return true; };
    QString shareCode;
    // The service answers with a bare string as data, which reaches the callback as JSON and is
    // unpacked there.
    ShareRequest::createShareCode(QStringLiteral("p9"), ShareRequest::kPublicTemplate,
                                  [&](const Json &d) { shareCode = fromStd(d.get<std::string>()); }, [](int, const QString &) {});
    QTRY_COMPARE(shareCode, QStringLiteral("c0de"));
    QCOMPARE(_service.received.front().query.toString(), QStringLiteral("cloudTemplateId=p9&expires=0&type=2&ignoreLogin=true"));
}

void TestCloudRequests::singlePublicUploadWaitsForItsAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("accepted");
    // Two codes besides 0 count as accepted, 921 and 923. Any other code in the table must give
    // false, and the future still has to finish.
    QTest::newRow("0") << 0 << true;
    QTest::newRow("921") << 921 << true;
    QTest::newRow("923") << 923 << true;
    QTest::newRow("500") << 500 << false;
    QTest::newRow("999 token refused") << 999 << false;
}

void TestCloudRequests::singlePublicUploadWaitsForItsAnswer()
{
    QFETCH(int, code);
    // For 921 this builds {"code":921,"data":null,"message":"m"}.
    _service.setJson(QStringLiteral("/label/template/industry/v1/uploadByManager"),
                     QByteArray(R"({"code":)") + QByteArray::number(code) + R"(,"data":null,"message":"m"})");
    QFuture<bool> result = TemplateRequest::uploadSingPublicTemplate(1, 2, QStringLiteral("u"), 8, 8, QStringLiteral("n"),
                                                                     QString(), std::nullopt);
    // No event loop has run since the call, so no reply can have been handled yet. A future that
    // is finished here would have been answered without waiting for the service.
    QVERIFY(!result.isFinished());
    QTRY_VERIFY(result.isFinished());
    QTEST(result.result(), "accepted");
}

void TestCloudRequests::materialDeleteOnlyForAdministrators()
{
    _service.setJson(QStringLiteral("/label/material/v1/deleteById"), R"({"code":0,"data":null})");
    int calls = 0;
    // The vendor is the same in both halves, so only the administrator flag can make the
    // difference.
    signIn(QStringLiteral("v7"), false);
    // Refused without a request, but answered: a waiting caller must not wait forever.
    int refusals = 0;
    // Adds 1 only when the code is -3; a refusal with another code leaves the count at 0 and fails
    // the check below.
    MaterialRequest::materialDeleteById_V1(3, QStringLiteral("m1"), [&](const Json &) { ++calls; },
                                           [&](int code, const QString &) { refusals += code == -3; });
    // That nothing is sent cannot be waited for with a condition, so a wrongly sent request gets
    // 200 ms to show up.
    QTest::qWait(200);
    QCOMPARE(_service.received.size(), 0);
    QCOMPARE(calls, 0);
    QCOMPARE(refusals, 1);

    signIn(QStringLiteral("v7"), true);
    MaterialRequest::materialDeleteById_V1(3, QStringLiteral("m1"), [&](const Json &) { ++calls; },
                                           [&](int, const QString &) { ++calls; });
    // Nothing was received in the first half, so the request read next is the administrator's,
    // with the vendor id added to its query.
    QTRY_COMPARE(calls, 1);
    QCOMPARE(_service.received.front().query.toString(), QStringLiteral("type=3&id=m1&vendorId=v7"));
}

// The requests need an event loop but no windows. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCloudRequests)
#include "tst_cloud_requests.moc"
