#include "UploadUtil.h"

#include "DioManager.h"

#include "model/I18n.h"
#include "storage/SpUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QPromise>

#include <memory>

namespace {

QString gUploadAddress;
QString gResourceBase;
std::optional<QiNiuToken> gToken;
int gTransferTimeoutMs = UploadUtil::kTransferTimeoutMs;

QString settingOr(const char *variable, const char *builtIn)
{
    const QString fromEnv = qEnvironmentVariable(variable).trimmed();
    return fromEnv.isEmpty() ? QString::fromUtf8(builtIn) : fromEnv;
}

// Puts one file; done gets the stored key, or "" when nothing was stored.
void putFile(const UploadFile &file, const QString &token, std::function<void(const QString &)> done)
{
    HttpForm form;
    form.addField(QStringLiteral("token"), token.toUtf8());
    form.addField(QStringLiteral("key"), file.remoteKey.toUtf8());
    if (!form.addFile(QStringLiteral("file"), QFileInfo(file.localPath).fileName(), file.localPath)) {
        QTimer::singleShot(0, qApp, [done] { done(QString()); });
        return;
    }
    HttpExchange::Request request;
    request.method = "POST";
    request.url = QUrl(UploadUtil::uploadAddress());
    request.headers.append({"Content-Type", form.contentType()});
    request.body = form.body();
    // The store's answer is a short JSON reply, bound as the service's are.
    const ReplyBound bound = DioManager::getInstance().replyBound(ReplyKind::data);
    HttpLimits limits;
    limits.idleMs = gTransferTimeoutMs;
    limits.deadlineMs = bound.deadlineMs;
    limits.maxBodyBytes = bound.maxBytes;
    auto body = std::make_shared<QByteArray>();
    HttpExchange::Handlers handlers;
    handlers.body = [body](const QByteArray &piece) {
        body->append(piece);
        return true;
    };
    handlers.finished = [body, done, wanted = file.remoteKey](const HttpExchange &x) {
        const bool whole = x.failure() == HttpExchange::Failure::none;
        // An object already stored under the key counts as put.
        if (whole && body->contains("file exists")) {
            done(wanted);
            return;
        }
        if (!whole || x.status() != 200) {
            done(QString());
            return;
        }
        Result<Json> json = parseJson(*body);
        if (json && json->is_object() && json->contains("key") && (*json)["key"].is_string())
            done(fromStd((*json)["key"].get<std::string>()));
        else
            done(QString());
    };
    new HttpExchange(std::move(request), limits, std::move(handlers), qApp);
}

} // namespace

QiNiuToken QiNiuToken::fromJson(const Json &map)
{
    QiNiuToken t;
    const auto text = [&map](const char *key) -> std::optional<QString> {
        if (map.is_object() && map.contains(key) && map[key].is_string())
            return fromStd(map[key].get<std::string>());
        return std::nullopt;
    };
    t.SESSIONID = text("SESSIONID");
    t.EXPIRES = text("EXPIRES");
    t.CREATE_TIME = text("CREATE_TIME");
    t.TOKEN = text("TOKEN");
    if (map.is_object() && map.contains("expireTime") && map["expireTime"].is_number_integer())
        t.expireTime = map["expireTime"].get<qint64>();
    return t;
}

Json QiNiuToken::toJson() const
{
    Json j = Json::object();
    j["SESSIONID"] = jsonOf(SESSIONID);
    j["EXPIRES"] = jsonOf(EXPIRES);
    j["CREATE_TIME"] = jsonOf(CREATE_TIME);
    j["TOKEN"] = jsonOf(TOKEN);
    j["expireTime"] = jsonOf(expireTime);
    return j;
}

bool QiNiuToken::isValid() const { return expireTime && QDateTime::currentMSecsSinceEpoch() < *expireTime; }

QString UploadUtil::uploadAddress()
{
    if (gUploadAddress.isEmpty())
        gUploadAddress = settingOr("VELLOMAR_UPLOAD_URL", VELLOMAR_UPLOAD_URL);
    return gUploadAddress;
}

QString UploadUtil::resourceBase()
{
    if (gResourceBase.isEmpty())
        gResourceBase = settingOr("VELLOMAR_RESOURCE_BASE_URL", VELLOMAR_RESOURCE_BASE_URL);
    return gResourceBase;
}

void UploadUtil::setUploadAddress(const QString &address) { gUploadAddress = address; }
void UploadUtil::setResourceBase(const QString &address) { gResourceBase = address; }
void UploadUtil::resetToken() { gToken.reset(); }
void UploadUtil::setTransferTimeout(int ms) { gTransferTimeoutMs = ms; }

QString UploadUtil::getRemoteFileUrl(const QString &key) { return resourceBase() + key; }

QString UploadUtil::reasonText(const std::optional<QString> &message)
{
    const QString text = message.value_or(QString());
    if (text == QString::fromUtf8(kPutFailed))
        return I18n::tr(QStringLiteral("uploadPutFailed"));
    if (text == QString::fromUtf8(kTokenFailed))
        return I18n::tr(QStringLiteral("uploadTokenFailed"));
    return text;
}

void UploadUtil::getToken(std::function<void(const QString &)> onSuccess,
                          std::function<void(int, const QString &)> onError)
{
    DioManager &dio = DioManager::getInstance();
    Json params;
    params["SESSIONID"] = "KESTROVA_LABEL";
    dio.requestCustomHttp(
        dio.uploadTokenAddress(), QStringLiteral("post"), params,
        [onSuccess, onError](const Json &body) {
            const Json *first = nullptr;
            if (body.is_object() && body.contains("LIST") && body["LIST"].is_array() && !body["LIST"].empty() &&
                body["LIST"][0].is_object())
                first = &body["LIST"][0];
            QiNiuToken token = first ? QiNiuToken::fromJson(*first) : QiNiuToken{};
            if (!first || !token.TOKEN || !token.EXPIRES) {
                onError(-1, QStringLiteral("get token response data is null"));
                return;
            }
            bool ok = false;
            qint64 seconds = token.EXPIRES->toLongLong(&ok);
            if (!ok)
                seconds = 10;
            // The token counts as expired ten seconds before its lifetime ends.
            token.expireTime = QDateTime::currentMSecsSinceEpoch() + seconds * 1000 - 10000;
            gToken = token;
            // Sealed like the login token: the preference file never holds it in the clear.
            SpUtils::saveValue(SpKeys::qiNiuToken, fromStd(token.toJson().dump()));
            onSuccess(*token.TOKEN);
        },
        [onError](int code, const QString &message) { onError(code, message); });
}

void UploadUtil::withToken(std::function<void(const QString &)> use, std::function<void()> noToken)
{
    if (gToken && gToken->isValid() && gToken->TOKEN) {
        use(*gToken->TOKEN);
        return;
    }
    getToken([use](const QString &) { use(gToken && gToken->TOKEN ? *gToken->TOKEN : QString()); },
             [noToken](int, const QString &) { noToken(); });
}

namespace {

// Puts every file at once; done gets one key per file in list order, "" for a failure.
void putAll(const QList<UploadFile> &files, const QString &token, std::function<void(const QStringList &)> done)
{
    auto keys = std::make_shared<QStringList>(QList<QString>(files.size()));
    auto left = std::make_shared<qsizetype>(files.size());
    if (files.isEmpty()) {
        done(*keys);
        return;
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        putFile(files[i], token, [keys, left, i, done](const QString &key) {
            (*keys)[i] = key;
            if (--*left == 0)
                done(*keys);
        });
}

// One file's outcome as reported: (0, key) or (-1, the file's key, why).
void putOne(const UploadFile &file, const QString &token, UploadUtil::FileDone done)
{
    putFile(file, token, [file, done](const QString &key) {
        if (key.isEmpty())
            done(-1, file.remoteKey, QString::fromUtf8(UploadUtil::kPutFailed));
        else
            done(0, key, std::nullopt);
    });
}

} // namespace

void UploadUtil::uploadFiles(const QList<UploadFile> &files, FilesDone done)
{
    withToken([files, done](const QString &token) { putAll(files, token, [done](const QStringList &keys) { done(keys, std::nullopt); }); },
              [done] { done(std::nullopt, QString::fromUtf8(kTokenFailed)); });
}

void UploadUtil::uploadFile(const UploadFile &file, FileDone done)
{
    withToken([file, done](const QString &token) { putOne(file, token, done); },
              [file, done] { done(-1, file.remoteKey, QString::fromUtf8(kTokenFailed)); });
}

void UploadUtil::withCheckedToken(std::function<void(const QString &)> use, std::function<void(bool fetchFailed)> noToken)
{
    const auto cached = [use, noToken] {
        if (gToken && gToken->isValid() && gToken->TOKEN)
            use(*gToken->TOKEN);
        else
            noToken(false);
    };
    if (gToken && gToken->isValid()) {
        cached();
        return;
    }
    getToken([cached](const QString &) { cached(); }, [noToken](int, const QString &) { noToken(true); });
}

QFuture<QString> UploadUtil::uploadSingFile(const UploadFile &file, FileDone done)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    const auto settle = [promise, done](int code, const QString &key, const std::optional<QString> &message, bool report) {
        if (done && report)
            done(code, key, message);
        promise->addResult(code == 0 ? key : QString());
        promise->finish();
    };
    withCheckedToken(
        [file, settle](const QString &token) {
            putOne(file, token, [settle](int code, const QString &key, const std::optional<QString> &message) {
                settle(code, key, message, true);
            });
        },
        // A token that came but is no longer valid ends the upload without a report.
        [file, settle](bool fetchFailed) { settle(-1, file.remoteKey, QString::fromUtf8(kTokenFailed), fetchFailed); });
    return promise->future();
}

QFuture<QStringList> UploadUtil::uploadListFiles(const QList<UploadFile> &files, FilesDone done)
{
    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    const auto settle = [promise, done](const std::optional<QStringList> &keys, const std::optional<QString> &message,
                                        bool report) {
        if (done && report)
            done(keys, message);
        promise->addResult(keys.value_or(QStringList()));
        promise->finish();
    };
    withCheckedToken(
        [files, settle](const QString &token) {
            putAll(files, token, [settle](const QStringList &keys) { settle(keys, std::nullopt, true); });
        },
        [settle](bool fetchFailed) { settle(std::nullopt, QString::fromUtf8(kTokenFailed), fetchFailed); });
    return promise->future();
}
