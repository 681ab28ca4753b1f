/*
 * Runs a table of requests against a table of reply faults and checks three things for each pair:
 * the exact outcome text, the growth of peak memory, and that the same request succeeds
 * afterwards. roads() says what to send, where the fault strikes and what a good answer looks
 * like, while expectedOf and told work out the text that the fault must produce. The test
 * registers the good reply, lays the fault over it, runs the road, then restores the good reply
 * and runs it again. Timeouts and size bounds live in shared objects, so init shortens them before
 * each row and cleanup puts the defaults back.
 */
#include "CloudTestKit.h"
#include "FaultyService.h"

#include "../PeakMemory.h"
#include "../TestPictures.h"

#include "cloud/AdminFeedbackRequest.h"
#include "cloud/AppRequest.h"
#include "cloud/MaterialRequest.h"
#include "cloud/ShareRequest.h"
#include "cloud/TemplateRequest.h"
#include "cloud/TemplateTransfer.h"
#include "cloud/UploadUtil.h"
#include "cloud/UserRequest.h"
#include "cloud/VendorRequest.h"
#include "library/ThumbnailCache.h"
#include "model/I18n.h"
#include "ui/CommonWidgets.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <functional>

// Every request the application makes, against every way its reply can go wrong on the
// way: each ends by its deadline with its own message, its memory stays within its bound,
// and the next request to the same place is answered.
namespace {

using Done = std::function<void(const QString &outcome)>; // "ok" or "err:…"

// How a road tells a failure: as its callback has it.
enum class Report {
    callback, // (code, message)
    download, // a download: -1 and the message
    setFile,  // a cloud template: the reason alone
    token,    // the object store's fixed text for no token
    put,      // the object store's fixed text for a put that stored nothing
    logged,   // no callback: the request log says how it ended
    picture,  // a picture shown: loaded, or the error picture
};

struct Road {
    const char *name;
    QString path; // where the fault strikes
    // Body of the 200 reply that setWell registers, and also of the 401 reply in the
    // endlessRefusal case.
    QByteArray well; // what the path answers when all is well
    Report report = Report::callback;
    // Starts the request and returns; done is called later from the event loop. Roads marked
    // Report::logged ignore done, and run() reads their outcome from the request log.
    std::function<void(CloudFixture &f, Done done)> run;
};

// data is inserted as raw JSON, so a string has to bring its own quotes: envelope(R"("123456")")
// gives {"code":0,"data":"123456","message":"ok"}.
QByteArray envelope(const QByteArray &data) { return R"({"code":0,"data":)" + data + R"(,"message":"ok"})"; }

DioManager::Success ok(Done done) { return [done](const Json &) { done(QStringLiteral("ok")); }; }
// Code and message are joined in the form that told() builds, for example err:302: followed by the
// message. A change to one form needs the same change in the other.
DioManager::Failure err(Done done)
{
    return [done](int code, const QString &message) { done(QStringLiteral("err:%1:%2").arg(code).arg(message)); };
}
// T appears only in the returned type and cannot be deduced, so callers name it, as in
// okList<NetTemplate>(d).
template <typename T>
RequestReplies::ListSuccess<T> okList(Done done)
{
    return [done](const QList<T> &) { done(QStringLiteral("ok")); };
}

// A real template set, serialised, because the download road reports ok only when the reply parses
// into a TemplateSet.
QByteArray templateFile()
{
    return QByteArray::fromStdString(setWith(1700000000000, QStringLiteral("Road"), {textElement(1, QStringLiteral("A"))}).toJson().dump());
}

QString sheetFile()
{
    // Static, so the directory outlives the asynchronous upload that reads the file and is removed
    // when the process ends. The file is written anew on each call.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xls"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(2048, '\x01'));
    return path;
}

QString pictureFile()
{
    static QTemporaryDir dir;
    // The content is no decodable picture; the roads that use this file only upload its bytes.
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("PNG-BYTES");
    return path;
}

const QList<Road> &roads()
{
    using TR = TemplateRequest;
    // Built once and never changed, so the data function can pass a plain index and the test can
    // hold a reference to the entry.
    static const QList<Road> all = {
        {"sign-in", QStringLiteral("/label/appUser/loginByUser"),
         envelope(R"({"username":"demo@vellomar.test","nickname":"Demo","token":"t-1","vendorId":"V","role":{"roleId":"0000","roleName":"user","display":true}})"),
         Report::callback,
         [](CloudFixture &, Done d) {
             UserRequest::loginByUser(QStringLiteral("ZGVtbw=="), QStringLiteral("c2VjcmV0MQ=="),
                                      [d](const UserModel &) { d(QStringLiteral("ok")); }, err(d));
         }},
        {"registration", QStringLiteral("/label/appUser/register"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) {
             UserRequest::registerUser(QStringLiteral("ZGVtbw=="), QStringLiteral("c2VjcmV0MQ=="), QStringLiteral("123456"),
                                       ok(d), err(d));
         }},
        {"verification code", QStringLiteral("/label/appUser/sendVerifyCode"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { UserRequest::sendVerifyCode(QStringLiteral("a@b.test"), QStringLiteral("0"), ok(d), err(d)); }},
        {"vendor configuration", QStringLiteral("/label/vendor/getPConfig"), envelope("{}"), Report::callback,
         [](CloudFixture &, Done d) { AppRequest::getPConfig(ok(d), err(d)); }},
        {"invitation code", QStringLiteral("/label/vendor/detailByInvitationCode"), envelope("{}"), Report::callback,
         [](CloudFixture &, Done d) { VendorRequest::changeVendor(QStringLiteral("DEMO"), ok(d), err(d)); }},
        {"private list", QStringLiteral("/label/personal/getTemplatesByParent"), envelope("[]"), Report::callback,
         [](CloudFixture &, Done d) { TR::getPrivateTemplateListByPath(QStringLiteral("0"), okList<PrivateCloudTemplate>(d), err(d)); }},
        {"createDir", QStringLiteral("/label/personal/createDir"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { TR::createPrivateDir(QStringLiteral("0"), QStringLiteral("D"), ok(d), err(d)); }},
        {"renameFile", QStringLiteral("/label/personal/renameFile"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { TR::renamePrivateTemplate(QStringLiteral("t1"), QStringLiteral("B"), ok(d), err(d)); }},
        {"moveFile", QStringLiteral("/label/personal/moveFile"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { TR::movePrivateFile(QStringLiteral("0/d1"), QStringLiteral("t1"), ok(d), err(d)); }},
        {"private registration", QStringLiteral("/label/personal/uploadTemplate"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) {
             TR::upload2PrivateTemplate(QStringLiteral("https://s/t.ktemplate"), 400, 240, QStringLiteral("Box"),
                                        QStringLiteral("https://s/t.png"), ok(d), err(d), 1, QStringLiteral("0"), std::nullopt);
         }},
        {"public list", QStringLiteral("/label/template/industry/v1/listTemplateByType"), envelope("[]"), Report::callback,
         [](CloudFixture &, Done d) { TR::getPublicTemplateListByType(1, 11, okList<NetTemplate>(d), err(d)); }},
        {"public registration", QStringLiteral("/label/template/industry/v1/uploadByManager"), envelope("null"),
         Report::callback,
         [](CloudFixture &, Done d) {
             TR::uploadPublicTemplate(1, 11, QStringLiteral("https://s/t.ktemplate"), 400, 240, QStringLiteral("Box"),
                                      QString(), ok(d), err(d), 1, std::nullopt);
         }},
        {"createShareCode", QStringLiteral("/label/shareCode/createShareCode"), envelope(R"("123456")"), Report::callback,
         [](CloudFixture &, Done d) {
             ShareRequest::createLocalShareCode(QStringLiteral("https://s/t.ktemplate"), 400, 240, QStringLiteral("th"),
                                                QStringLiteral("Box"), ok(d), err(d));
         }},
        {"template by share code", QStringLiteral("/label/shareCode/getTemplateByShareCode"),
         envelope(R"({"id":"s1","name":"Shared"})"), Report::callback,
         [](CloudFixture &, Done d) {
             ShareRequest::getTemplateByShareCode(QStringLiteral("123456"), [d](const NetTemplate &) { d(QStringLiteral("ok")); },
                                                  err(d));
         }},
        {"materials", QStringLiteral("/label/material/v1/listByType"), envelope("[]"), Report::callback,
         [](CloudFixture &, Done d) { MaterialRequest::getMaterialListByType_V1(12, okList<MaterialEntity>(d), err(d)); }},
        {"material batch save", QStringLiteral("/label/material/v1/batchSave"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { MaterialRequest::setMaterialBatchSave_V1(BatchActions{}, ok(d), err(d)); }},
        {"feedback", QStringLiteral("/label/feedback/add"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { AdminFeedbackRequest::feedback(AddFeedback{}, false, ok(d), err(d)); }},
        {"spreadsheet parse", QStringLiteral("/label/tool/parseExcel"), envelope(R"({"sheets":[]})"), Report::callback,
         [](CloudFixture &, Done d) { AppRequest::parseExcelFromServer(sheetFile(), ok(d), err(d)); }},
        {"error reports", QStringLiteral("/label/labelPrintStatistic/trackClientEvents"), envelope("null"), Report::callback,
         [](CloudFixture &, Done d) { AppRequest::labelClientStatistic(Json::array({Json{{"md5", "a"}}}), ok(d), err(d)); }},
        {"print statistics", QStringLiteral("/label/labelPrintStatistic/track"), envelope("null"), Report::logged,
         [](CloudFixture &, Done) { AppRequest::labelPrintStatistic(Json{{"templateId", "1"}, {"count", 2}}); }},
        {"usage statistics", QStringLiteral("/app/appUseStatistic/track"), envelope("null"), Report::logged,
         [](CloudFixture &, Done) {
             AppRequest::trackAppUse(QStringLiteral("D-1"), QStringLiteral("en"), QStringLiteral("US"), QStringLiteral("1.0"));
         }},
        {"upload token", QStringLiteral("/apptemp/gettoken.do"),
         R"({"LIST":[{"SESSIONID":"KESTROVA_LABEL","EXPIRES":"7200","CREATE_TIME":"0","TOKEN":"upload-token-7"}]})",
         Report::token,
         [](CloudFixture &, Done d) {
             // Drops any token already held, so that the upload has to ask the token address,
             // which is where this road's fault strikes.
             UploadUtil::resetToken();
             UploadUtil::uploadFile({pictureFile(), QStringLiteral("road-token.png")},
                                    [d](int code, const QString &, const std::optional<QString> &message) {
                                        // Code 0 is success. The message is optional, and a
                                        // missing one becomes empty text.
                                        d(code == 0 ? QStringLiteral("ok") : QStringLiteral("err:%1:%2").arg(code).arg(message.value_or(QString())));
                                    });
         }},
        {"object store", QStringLiteral("/objectstore/upload"), R"({"key":"road-put.png","hash":"F"})", Report::put,
         [](CloudFixture &, Done d) {
             // The token is left alone here, since the fault belongs to the put and not to the
             // token request.
             UploadUtil::uploadFile({pictureFile(), QStringLiteral("road-put.png")},
                                    [d](int code, const QString &, const std::optional<QString> &message) {
                                        d(code == 0 ? QStringLiteral("ok") : QStringLiteral("err:%1:%2").arg(code).arg(message.value_or(QString())));
                                    });
         }},
        {"template download", QStringLiteral("/files/road.ktemplate"), templateFile(), Report::setFile,
         [](CloudFixture &f, Done d) {
             TemplateUtils::downloadNetTemplate(f.service.rootAddress() + QStringLiteral("files/road.ktemplate"), 1700000000001,
                                                [d](const Result<TemplateSet> &set) {
                                                    // The error is a bare reason without a code, which
                                                    // is why told() leaves the code out for
                                                    // Report::setFile.
                                                    d(set ? QStringLiteral("ok") : QStringLiteral("err:") + set.error());
                                                });
         }},
        {"picture download", QStringLiteral("/files/road.png"), QByteArray("PNG-BYTES"), Report::download,
         [](CloudFixture &f, Done d) {
             DioManager::getInstance().downloadFile(f.service.rootAddress() + QStringLiteral("files/road.png"),
                                                    f.home.filePath(QStringLiteral("road.png")), [d](const ServiceReply &r) {
                                                        // Success and failure come through the same
                                                        // callback, so the status code tells them apart; for
                                                        // the faults told() expects it to be -1.
                                                        d(r.statusCode == 200 ? QStringLiteral("ok")
                                                                              : QStringLiteral("err:%1:%2").arg(r.statusCode).arg(r.statusMessage));
                                                    });
         }},
        {"list picture", QStringLiteral("/files/card.png"), TestPictures::solidPng(qRgb(200, 0, 0)), Report::picture,
         [](CloudFixture &f, Done d) {
             auto *image = new CacheWebImage(f.service.rootAddress() + QStringLiteral("files/card.png"));
             QObject::connect(image, &CacheWebImage::statusChanged, image, [image, d] {
                 // The first status change settles the road, and anything but loaded counts as the
                 // error picture. The image is deleted with deleteLater because this code runs
                 // inside its own signal.
                 d(image->status() == CacheWebImage::Status::loaded ? QStringLiteral("ok") : QStringLiteral("err:picture"));
                 image->deleteLater();
             });
         }},
        {"thumbnail", QStringLiteral("/files/thumb.png"), TestPictures::solidPng(qRgb(200, 0, 0)), Report::picture,
         [](CloudFixture &f, Done d) {
             ThumbnailCache &thumbnails = ThumbnailCache::instance();
             // Without an empty cache the picture could be served from memory and the request
             // would never meet the fault.
             thumbnails.clear();
             const QString address = f.service.rootAddress() + QStringLiteral("files/thumb.png");
             auto *watch = new QObject;
             // Connected before the picture is asked for, so the signal cannot be missed. watch is
             // the context object: deleting it ends the connection, so a later run of this road
             // does not call this run's callback.
             QObject::connect(&thumbnails, &ThumbnailCache::ready, watch, [watch, address, d](const QString &thumbnail) {
                 // The cache is shared and announces thumbnails by address, so those of others are
                 // passed over.
                 if (thumbnail != address)
                     return;
                 d(ThumbnailCache::instance().failed(address) ? QStringLiteral("err:picture") : QStringLiteral("ok"));
                 watch->deleteLater();
             });
             (void)thumbnails.picture(address);
         }},
    };
    return all;
}

// How the reply goes wrong.
enum class Break { endless, trickle, gzipBomb, deflateBomb, endlessHeaders, endlessRefusal, lost, cut, stalled, redirected };

// The code a callback receives and the I18n key of its message, before told() fits them to the way
// a road reports.
struct Expected {
    int code;
    const char *key;
};

Expected expectedOf(Break b)
{
    switch (b) {
    // Both end by time. The trickle keeps sending and runs into the whole deadline, while the
    // stalled reply goes silent after its headers.
    case Break::trickle:
    case Break::stalled:
        return {DioManager::kReceiveTimeoutCode, "netError.receiveTimeout"};
    case Break::lost:
        return {DioManager::kClientFailureCode, "netError.checkNetConnect"};
    case Break::cut:
        return {DioManager::kClientFailureCode, "netError.badReply"};
    case Break::redirected:
        return {302, "netError.redirectRefused"};
    // Covers the three endless cases and the two compression bombs, where the size bound ends the
    // reply. The endless 401 belongs here too: it is reported as too large, not as a refusal with
    // code 401.
    default:
        return {DioManager::kClientFailureCode, "netError.replyTooLarge"};
    }
}

// Turns one fault into the text for one kind of road. A refused redirect is err:302: and the
// message for a callback, err:-1: and the message for a download, and err: and the message for a
// template. Token and put roads give their own fixed text whatever the fault was.
QString told(Report report, Expected e)
{
    const QString message = I18n::tr(QString::fromLatin1(e.key));
    switch (report) {
    case Report::download:
        return QStringLiteral("err:-1:") + message;
    case Report::setFile:
        return QStringLiteral("err:") + message;
    case Report::token:
        return QStringLiteral("err:-1:") + QString::fromUtf8(UploadUtil::kTokenFailed);
    case Report::put:
        return QStringLiteral("err:-1:") + QString::fromUtf8(UploadUtil::kPutFailed);
    case Report::picture:
        return QStringLiteral("err:picture");
    // Logged roads share the callback form because run() rebuilds code and message from the log
    // line.
    case Report::callback:
    case Report::logged:
        break;
    }
    return QStringLiteral("err:%1:%2").arg(e.code).arg(message);
}

} // namespace

class TestServiceRoads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyRoadEndsBoundedAndTheNextIsAnswered_data();
    void everyRoadEndsBoundedAndTheNextIsAnswered();

private:
    // The road's outcome: what its callback said, or for a road without one what the
    // request log says of it.
    QString run(const Road &road);
    void setWell(const Road &road);

    CloudFixture _f;
    // Copied when the test object is built, before init first overwrites the shared bound, so that
    // cleanup can restore it.
    const ReplyBound _pictures = pictureBound();
};

void TestServiceRoads::initTestCase()
{
    _f.setUp();
    // The memory check of each row rests on this counter. A failure in initTestCase keeps QTest
    // from running the rows at all.
    QVERIFY2(PeakMemory::reset(), "the kernel does not count peak memory here");
}

void TestServiceRoads::init()
{
    DioManager &dio = DioManager::getInstance();
    // Short for the test; the trickle sends every 100 ms, so only the whole deadline ends it.
    dio.setTimeouts(2000, 500);
    // Each bound is a size in bytes and a whole deadline in milliseconds. The trickle sends every
    // 100 ms and so never reaches the 500 ms of silence, but 800 ms ends it after about eight
    // pieces.
    dio.setReplyBound(ReplyKind::data, {256 * 1024, 800});
    dio.setReplyBound(ReplyKind::templateFile, {1024 * 1024, 800});
    dio.setReplyBound(ReplyKind::file, {1024 * 1024, 800});
    UploadUtil::setTransferTimeout(500);
    // pictureBound() hands out a reference, so this assignment changes the bound for the whole
    // process until cleanup.
    pictureBound() = {1024 * 1024, 800};
    _f.service.clearReplies();
    _f.requestLog.clear();
}

// QTest calls this after a failed row as well, so shortened limits do not leak past the row that
// set them.
void TestServiceRoads::cleanup()
{
    DioManager &dio = DioManager::getInstance();
    dio.setTimeouts(DioManager::kConnectTimeoutMs, DioManager::kReceiveTimeoutMs);
    for (ReplyKind kind : {ReplyKind::data, ReplyKind::templateFile, ReplyKind::file})
        dio.setReplyBound(kind, DioManager::defaultReplyBound(kind));
    UploadUtil::setTransferTimeout(UploadUtil::kTransferTimeoutMs);
    pictureBound() = _pictures;
}

// Puts the service into the state where this road succeeds. It is used before the fault is set and
// again before the second run.
void TestServiceRoads::setWell(const Road &road)
{
    _f.service.clearReplies();
    // Comes after clearReplies, which would otherwise drop it, and before the road's own reply, so
    // that the latter has the last word if both concern the same path.
    _f.tokenRoute();
    const QByteArray type = road.path.endsWith(QLatin1String(".png")) ? "image/png" : "application/json";
    // Forgets loaded and failed thumbnails alike, so the second run fetches again instead of
    // repeating the first outcome.
    ThumbnailCache::instance().clear();
    _f.service.setReply(road.path, ServiceStandIn::Reply{200, "OK", type, road.well, false});
}

// Starts the road and spins the event loop for up to 10 seconds, far beyond the limits set in
// init, so a road that misses its deadline is noticed without hanging the test.
QString TestServiceRoads::run(const Road &road)
{
    _f.requestLog.clear();
    std::optional<QString> outcome;
    road.run(_f, [&outcome](const QString &o) {
        // Only the first report counts; a later one cannot replace it.
        if (!outcome)
            outcome = o;
    });
    if (road.report == Report::logged) {
        // Once it has ended, "!!! <address> => <code> <message>" tells a failure.
        (void)QTest::qWaitFor([&] { return DioManager::getInstance().running() == 0; }, 10000);
        const QRegularExpression failed(QStringLiteral("^!!! (\\S+) => (-?\\d+) (.*)$"));
        // Assumes success once nothing is running; the loop below overrides that if the log holds
        // a failure for this road's path. The log was emptied at the start, so lines of earlier
        // runs do not count.
        if (DioManager::getInstance().running() == 0)
            outcome = QStringLiteral("ok");
        for (const QString &line : std::as_const(_f.requestLog))
            if (const QRegularExpressionMatch m = failed.match(line); m.hasMatch() && line.contains(road.path))
                outcome = QStringLiteral("err:%1:%2").arg(m.captured(2), m.captured(3));
    } else {
        (void)QTest::qWaitFor([&] { return outcome.has_value(); }, 10000);
    }
    // told() never produces this text, so a road that hangs shows up as a readable mismatch.
    return outcome.value_or(QStringLiteral("never ended"));
}

// Has to stand at global scope, outside the unnamed namespace, and ahead of the first
// addColumn<Break>.
Q_DECLARE_METATYPE(Break)

void TestServiceRoads::everyRoadEndsBoundedAndTheNextIsAnswered_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<Break>("fault");
    const std::pair<Break, const char *> faults[] = {
        {Break::endless, "a body that never ends"},
        {Break::trickle, "a body that trickles on for ever"},
        {Break::gzipBomb, "a gzip bomb"},
        {Break::deflateBomb, "a deflate bomb"},
        {Break::endlessHeaders, "headers that never end"},
        {Break::endlessRefusal, "a 401 whose body never ends"},
        {Break::lost, "the reply lost after the work"},
        {Break::cut, "the reply cut short"},
        {Break::stalled, "silence after the headers"},
        {Break::redirected, "a redirect to a local file"},
    };
    // Crosses each road with each fault: 27 roads and 10 faults make 270 rows, with names such as
    // "sign-in: a gzip bomb".
    for (int i = 0; i < roads().size(); ++i)
        for (const auto &[fault, name] : faults)
            QTest::addRow("%s: %s", roads()[i].name, name) << i << fault;
}

void TestServiceRoads::everyRoadEndsBoundedAndTheNextIsAnswered()
{
    QFETCH(int, road);
    QFETCH(Break, fault);
    const Road &r = roads()[road];
    using F = FaultyService::Fault;
    // The good reply goes in first because the fault is laid over it.
    setWell(r);
    switch (fault) {
    case Break::endless: _f.service.setFault(r.path, F::endless); break;
    case Break::trickle: _f.service.setFault(r.path, F::trickle); break;
    case Break::gzipBomb: _f.service.setFault(r.path, F::gzipBomb); break;
    case Break::deflateBomb: _f.service.setFault(r.path, F::deflateBomb); break;
    case Break::endlessHeaders: _f.service.setFault(r.path, F::endlessHeaders); break;
    case Break::endlessRefusal:
        // The refusal needs two steps: the reply supplies the 401 status, and the fault then makes
        // its body endless.
        _f.service.setReply(r.path, ServiceStandIn::Reply{401, "Unauthorized", "application/json", r.well, false});
        _f.service.setFault(r.path, F::endless);
        break;
    case Break::lost: _f.service.setFault(r.path, F::closedUnanswered); break;
    case Break::cut: _f.service.setFault(r.path, F::cutBody); break;
    case Break::stalled: _f.service.setFault(r.path, F::stallAfterHeaders); break;
    // The target is a local file, so following the redirect would read from disk. The expected
    // outcome is code 302 with its own message.
    case Break::redirected: _f.service.setRedirect(r.path, "file:///etc/passwd"); break;
    }
    // The checks below leave the function when they fail, which would skip the reset further down
    // and carry the redirect into later rows.
    const auto endRedirect = qScopeGuard([&] { _f.service.setRedirect(r.path, {}); });

    QVERIFY(PeakMemory::reset());
    // Taken right after the peak was reset, so the difference below is what this run added and not
    // what the process already held.
    const qint64 before = PeakMemory::currentBytes();
    const QString outcome = run(r);
    // Read before the second run, so that only the faulty reply is measured. Inflating a
    // compression bomb in full would show up here.
    const qint64 grown = PeakMemory::peakBytes() - before;
    QCOMPARE(outcome, told(r.report, expectedOf(fault)));
    // The bound of the test is 1 MiB; whatever the fault, what it costs is of that order.
    QVERIFY2(grown < 48 * 1024 * 1024, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(grown / 1024 / 1024)));

    // The service answers the next request to the same place.
    _f.service.setRedirect(r.path, {});
    // No other call lifts the fault, so the second run also relies on setWell leaving the path
    // answering normally. The redirect is ended by its own call.
    setWell(r);
    QCOMPARE(run(r), QStringLiteral("ok"));
}

// The picture and thumbnail roads use interface classes, so this test takes the full main function
// and not the guiless one.
QTEST_MAIN(TestServiceRoads)
#include "tst_service_roads.moc"
