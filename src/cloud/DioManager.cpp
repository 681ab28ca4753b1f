#include "DioManager.h"

#include "model/AtomicFile.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/ProductBuild.h"
#include "model/WebAddress.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkInformation>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

const char *const kNoDataPrefix = "没有返回数据，";
const char *const kListNeedsJson = "post List 仅支持POST+json格式";
// Only http and https are fetched: Qt would also serve file:, qrc: and data: addresses.
const QString kNotWebAddress = QStringLiteral("not a web address: ");

QString queryText(const Json &value)
{
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_null())
        return QString();
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return fromStd(value.dump());
}

QUrlQuery queryOf(const Json &map)
{
    QUrlQuery q;
    for (auto it = map.begin(); it != map.end(); ++it)
        q.addQueryItem(fromStd(it.key()), queryText(it.value()));
    return q;
}

bool nonEmptyMap(const Json &p) { return p.is_object() && !p.empty(); }
bool nonEmptyList(const Json &p) { return p.is_array() && !p.empty(); }

QString platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType();
#endif
}

Result<QString> defaultAppId()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Lk3RpV9a");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Tz7nQe2W");
#else
    return Error{QStringLiteral("Undefined appId for ") + platformName()};
#endif
}

std::optional<QString> systemRegion()
{
    const QString name = QLocale::system().name();
    const qsizetype at = name.lastIndexOf(QLatin1Char('_'));
    if (at < 0)
        return std::nullopt;
    return name.mid(at + 1);
}

bool defaultReachable()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true; // nothing tells us otherwise
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

ServiceReply failureReply(int code, const QString &message, const QUrl &url = {})
{
    ServiceReply r;
    r.statusCode = code;
    r.statusMessage = message;
    r.url = url;
    return r;
}

int defaultPort(const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

} // namespace

Json ServiceReply::decodedBody() const
{
    if (jsonContent) {
        // One broken byte in one name would fail the whole list: it becomes U+FFFD, as
        // any text from outside does. parseJson also refuses nesting too deep to write out.
        Result<Json> j = QByteArrayView(body).isValidUtf8() ? parseJson(body) : parseJson(QString::fromUtf8(body).toUtf8());
        if (j.ok())
            return std::move(j.value());
    }
    return Json(body.toStdString());
}

namespace {

// What a reply that could not be read tells the user. Never the body itself: it may be a
// sign-in reply cut short, token and all.
QString unreadableReply() { return I18n::tr(QStringLiteral("netError.badReply")); }

} // namespace

ReplyEnvelope ReplyEnvelope::unwrap(const ServiceReply &reply)
{
    ReplyEnvelope out;
    try {
        const Json body = reply.decodedBody();
        if (!body.is_object())
            throw ReplyFormatError("the reply is not an object");
        const auto code = body.find("code");
        if (code == body.end() || code->is_null()) {
            out.failure = {{DioManager::kClientFailureCode, QString::fromUtf8(kNoDataPrefix)}};
            return out;
        }
        if (!code->is_number_integer())
            throw ReplyFormatError("the reply's code is not an integer");
        // A code past the signed range read as qint64 would wrap round, to the client's own -3 even.
        const qint64 value = code->is_number_unsigned()
                                 ? qint64(std::min<quint64>(code->get<quint64>(), quint64(INT64_MAX)))
                                 : code->get<qint64>();
        if (value == 0 || value == 921 || value == 923) {
            const auto data = body.find("data");
            out.data = data == body.end() ? Json(nullptr) : *data;
        } else if (value == DioManager::kTokenInvalidCode) {
            // The main window signs out and explains; the caller only needs to stop
            // waiting, so its message is empty (an empty toast shows nothing).
            out.tokenInvalid = true;
            out.failure = {{DioManager::kTokenInvalidCode, QString()}};
        } else {
            const auto message = body.find("message");
            QString text = QStringLiteral("null");
            if (message != body.end() && !message->is_null())
                text = message->is_string() ? fromStd(message->get<std::string>()) : fromStd(message->dump());
            // Codes past the int range are no code the service sends; they stay failures.
            out.failure = {{int(std::clamp<qint64>(value, INT_MIN, INT_MAX)), text}};
            out.serviceFailure = true;
        }
    } catch (const std::exception &) {
        out.data.reset();
        out.failure = {{DioManager::kClientFailureCode, unreadableReply()}};
    }
    return out;
}

DioManager::DioManager(QObject *parent) : QObject(parent)
{
    _baseAddress = QStringLiteral(VELLOMAR_SERVICE_BASE_URL);
    // A deployment or a test run may point the client at another service at run time.
    if (const QString fromEnv = qEnvironmentVariable("VELLOMAR_SERVICE_BASE_URL"); !fromEnv.trimmed().isEmpty())
        setBaseAddress(fromEnv.trimmed());
    _logBodies = !isProductBuild();
    _env.languageCode = [] { return QLocale::system().name(); };
    _env.platform = platformName;
    _env.version = [] { return QCoreApplication::applicationVersion(); };
    _env.token = [] { return std::optional<QString>(); };
    _env.vendorId = [] { return std::optional<QString>(); };
    _env.deviceId = [] { return std::optional<QString>(); };
    _env.region = systemRegion;
    _env.appId = defaultAppId;
    _env.networkReachable = defaultReachable;
}

QString DioManager::failNotice(int, const QString &message)
{
    // What happened, where the client knows it: a reply that came but could not be read or
    // was too large, one that stopped coming, a redirect it did not follow.
    for (const char *key : {"netError.badReply", "netError.replyTooLarge", "netError.receiveTimeout", "netError.redirectRefused"})
        if (message == I18n::tr(QString::fromLatin1(key)))
            return QString::fromLatin1(key);
    return QStringLiteral("pageLoadStatusNoNet");
}

DioManager &DioManager::getInstance()
{
    static DioManager *instance = new DioManager(QCoreApplication::instance());
    return *instance;
}

void DioManager::setEnvironment(Environment env)
{
    // Keep the defaults for anything the caller left out.
    auto keep = [](auto &mine, auto &given) {
        if (given)
            mine = std::move(given);
    };
    keep(_env.languageCode, env.languageCode);
    keep(_env.platform, env.platform);
    keep(_env.version, env.version);
    keep(_env.token, env.token);
    keep(_env.vendorId, env.vendorId);
    keep(_env.deviceId, env.deviceId);
    keep(_env.region, env.region);
    keep(_env.appId, env.appId);
    keep(_env.networkReachable, env.networkReachable);
    keep(_env.userVendorId, env.userVendorId);
    keep(_env.userIsAdministrator, env.userIsAdministrator);
    keep(_env.ignoreLogin, env.ignoreLogin);
    keep(_env.userSignedIn, env.userSignedIn);
}

void DioManager::setBaseAddress(const QString &address)
{
    // Paths are appended to the base, so it always ends in a slash.
    _baseAddress = address.isEmpty() || address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
}

QString DioManager::statisticsAddress() const
{
    QString a = _baseAddress;
    return a.replace(QStringLiteral("/label/"), QStringLiteral("/app/appUseStatistic/track"));
}

QString DioManager::uploadTokenAddress() const
{
    const QUrl base(_baseAddress);
    return base.resolved(QUrl(QStringLiteral("/"))).toString() + QStringLiteral("apptemp/gettoken.do");
}

void DioManager::setTimeouts(int connectMs, int receiveMs)
{
    _connectTimeoutMs = connectMs;
    _receiveTimeoutMs = receiveMs;
}

ReplyBound DioManager::defaultReplyBound(ReplyKind kind)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // A page of public templates is a few hundred KB, a workbook the service reads at most
    // 300 KB before it is read. A template file holds its texts and the rows of a bound
    // sheet but no pictures, and reading it takes some fifteen to forty times its size; a
    // large picture is tens of MB, written to disk as it comes.
    switch (kind) {
    case ReplyKind::templateFile:
        return {16 * kMiB, 5 * 60 * 1000};
    case ReplyKind::file:
        return {64 * kMiB, 5 * 60 * 1000};
    case ReplyKind::data:
        break;
    }
    return {8 * kMiB, 60 * 1000};
}

ReplyBound DioManager::replyBound(ReplyKind kind) const
{
    switch (kind) {
    case ReplyKind::templateFile:
        return _templateBound;
    case ReplyKind::file:
        return _fileBound;
    case ReplyKind::data:
        break;
    }
    return _dataBound;
}

void DioManager::setReplyBound(ReplyKind kind, ReplyBound bound)
{
    switch (kind) {
    case ReplyKind::templateFile:
        _templateBound = bound;
        return;
    case ReplyKind::file:
        _fileBound = bound;
        return;
    case ReplyKind::data:
        _dataBound = bound;
        return;
    }
}

void DioManager::setLogSink(LogSink sink) { _logSink = std::move(sink); }

void DioManager::log(const QString &line) const
{
    // Addresses and bodies hold codes and the person's account.
    const QString safe = maskForLog(line);
    if (_logSink) {
        _logSink(safe);
        return;
    }
    std::fprintf(stdout, "%s\n", safe.toUtf8().constData());
    std::fflush(stdout);
}

namespace {

// The log form of a reply body: also the new share code, which is the reply's data.
QString maskReply(const QUrl &url, const QString &body)
{
    static const QRegularExpression data(QStringLiteral(R"re(("data"\s*:\s*)"(?:[^"\\]|\\.)*")re"));
    QString out = body;
    if (url.path().endsWith(QLatin1String("shareCode/createShareCode")))
        out.replace(data, QStringLiteral("\\1\"***\""));
    return out;
}

} // namespace

bool DioManager::reachable() const { return !_env.networkReachable || _env.networkReachable(); }

bool DioManager::isServiceHost(const QUrl &url) const
{
    const QUrl base(_baseAddress);
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
        && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && defaultPort(url) == defaultPort(base);
}

Result<QList<QPair<QByteArray, QByteArray>>> DioManager::commonHeaders(const QUrl &target) const
{
    QList<QPair<QByteArray, QByteArray>> h;
    auto add = [&h](const char *name, const QString &value) { h.append({QByteArray(name), value.toUtf8()}); };
    auto appId = _env.appId ? _env.appId() : defaultAppId();
    if (!appId)
        return Error{appId.error()};
    // The headers tell the service who asks (the device, the vendor, the login): they are for
    // the service alone, never for the object store or picture hosts.
    if (!isServiceHost(target))
        return h;
    add("lang", _env.languageCode ? _env.languageCode() : QString());
    add("platform", _env.platform ? _env.platform() : QString());
    add("client-version", _env.version ? _env.version() : QString());
    if (auto token = _env.token ? _env.token() : std::nullopt; token && !token->isEmpty())
        add("token", *token);
    if (auto v = _env.vendorId ? _env.vendorId() : std::nullopt)
        add("vendorId", *v);
    if (auto v = _env.deviceId ? _env.deviceId() : std::nullopt)
        add("deviceId", *v);
    if (auto v = _env.region ? _env.region() : std::nullopt)
        add("region", *v);
    add("appId", *appId);
    return h;
}

void DioManager::requestHttp(const QString &baseAddress, const std::optional<QString> &path,
                             const QString &method, const Json &params, const RequestOptions &options,
                             std::function<void(ServiceReply)> done)
{
    const QString address = path ? baseAddress + *path : baseAddress;
    QUrl url(address);
    const auto fail = [this, done, url](const QString &message) {
        log(QStringLiteral("!!! %1 => %2").arg(url.toString(), message));
        // Later, so a request always answers after the call that made it has returned.
        QTimer::singleShot(0, this, [done, message, url] { done(failureReply(kClientFailureCode, message, url)); });
    };

    if (!WebAddress::isFetchable(url)) {
        log(QStringLiteral("!!! ") + kNotWebAddress + url.toString());
        return fail(I18n::tr(QStringLiteral("netError.tryAgain")));
    }
    auto headers = commonHeaders(url);
    if (!headers)
        return fail(headers.error());
    const bool isPost = method.compare(QLatin1String("post"), Qt::CaseInsensitive) == 0;
    const bool multipart = options.paramFormat == ParamFormat::multipart;
    const bool form = options.paramFormat == ParamFormat::form;

    if (isPost && nonEmptyList(params) && (form || multipart))
        return fail(reachable() ? QString::fromUtf8(kListNeedsJson) : I18n::tr(QStringLiteral("netError.checkNetConnect")));

    HttpBody body;
    QByteArray contentType;
    QString logBody;
    const auto bytesBody = [&](QByteArray bytes, const QByteArray &type) {
        logBody = QString::fromUtf8(bytes);
        body.append(bytes);
        contentType = type;
    };
    if (!isPost) {
        if (nonEmptyMap(params))
            url.setQuery(queryOf(params));
    } else if (nonEmptyMap(params) || (multipart && !options.files.empty())) {
        if (form) {
            bytesBody(queryOf(params).toString(QUrl::FullyEncoded).toUtf8(), "application/x-www-form-urlencoded;charset=utf-8");
        } else if (multipart) {
            HttpForm parts;
            QStringList names;
            if (params.is_object()) {
                for (auto it = params.begin(); it != params.end(); ++it) {
                    parts.addField(fromStd(it.key()), queryText(it.value()).toUtf8());
                    names << fromStd(it.key()) + QLatin1Char('=') + queryText(it.value());
                }
            }
            for (const auto &[name, file] : options.files) {
                const QString fileName = file.fileName.isEmpty() ? QFileInfo(file.path).fileName() : file.fileName;
                QString error;
                if (!parts.addFile(name, fileName, file.path, &error))
                    return fail(error);
                names << name + QStringLiteral("=<file ") + fileName + QLatin1Char('>');
            }
            body = parts.body();
            contentType = parts.contentType();
            logBody = QStringLiteral("multipart: ") + names.join(QLatin1Char('&'));
        } else if (options.isBody) {
            bytesBody(QByteArray::fromStdString(params.dump()), "application/json");
        } else {
            url.setQuery(queryOf(params));
        }
    } else if (nonEmptyList(params)) {
        bytesBody(QByteArray::fromStdString(params.dump()), "application/json");
    }

    // As browsers send a POST without a body.
    if (isPost && contentType.isEmpty())
        contentType = "application/x-www-form-urlencoded";

    HttpExchange::Request request;
    request.method = isPost ? "POST" : "GET";
    request.url = url;
    request.headers = *headers;
    if (!contentType.isEmpty())
        request.headers.append({"Content-Type", contentType});
    request.body = std::move(body);

    if (_logBodies) {
        log(QStringLiteral(">>> %1 %2 isBody=%3%4%5")
                .arg(method.toUpper(), url.toString(), options.isBody ? QStringLiteral("true") : QStringLiteral("false"),
                     options.paramFormat ? (form ? QStringLiteral(" form") : QStringLiteral(" multipart")) : QString(),
                     logBody.isEmpty() ? QString() : QStringLiteral(" body: ") + logBody));
    }
    exchange(std::move(request), replyBound(options.replyKind), std::move(done));
}

namespace {

// What a failure of the exchange tells the user: what happened, in our words. The log keeps
// the network layer's own.
ServiceReply failureOf(const HttpExchange &x)
{
    using F = HttpExchange::Failure;
    const auto ours = [&x](int code, const char *key) {
        return failureReply(code, I18n::tr(QString::fromLatin1(key)), x.url());
    };
    switch (x.failure()) {
    case F::connectTimeout:
        return ours(DioManager::kConnectTimeoutCode, "netError.connectTimeout");
    case F::receiveTimeout:
    case F::deadline:
        return ours(DioManager::kReceiveTimeoutCode, "netError.receiveTimeout");
    case F::tooLarge:
    case F::headersTooLarge:
        return ours(DioManager::kClientFailureCode, "netError.replyTooLarge");
    case F::redirectRefused:
        // It ends with its own status, a failure like any but 200.
        return ours(x.status(), "netError.redirectRefused");
    case F::unreadable:
    case F::unsupported:
    case F::cutShort:
    case F::tooManyRedirects:
        // A reply that broke off reads like one that came whole but unreadable.
        return ours(DioManager::kClientFailureCode, "netError.badReply");
    case F::noReply:
    case F::connection:
        return ours(DioManager::kClientFailureCode, "netError.checkNetConnect");
    case F::sendFailed:
        return failureReply(DioManager::kClientFailureCode, x.failureText(), x.url());
    case F::tls:
    case F::notWeb:
    case F::stopped:
    case F::none:
        break;
    }
    return ours(DioManager::kClientFailureCode, "netError.tryAgain");
}

} // namespace

void DioManager::exchange(HttpExchange::Request request, ReplyBound bound, std::function<void(ServiceReply)> done, Sink sink)
{
    HttpLimits limits;
    limits.connectMs = _connectTimeoutMs;
    limits.receiveMs = _receiveTimeoutMs;
    limits.deadlineMs = bound.deadlineMs;
    limits.maxBodyBytes = bound.maxBytes;
    auto body = std::make_shared<QByteArray>();
    HttpExchange::Handlers handlers;
    // The headers the service alone may hear go with a request to the service; a redirect
    // that would carry them to another scheme, host or port is not followed.
    const bool carriesAccount = isServiceHost(request.url);
    handlers.redirect = [this, carriesAccount](const QUrl &from, const QUrl &to) {
        const bool lessSafe = from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                           && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (WebAddress::isFetchable(to) && !lessSafe && (!carriesAccount || isServiceHost(to)))
            return true;
        log(QStringLiteral("!!! %1 => redirect to %2 not followed").arg(from.toString(QUrl::RemoveQuery),
                                                                      to.toString(QUrl::RemoveQuery)));
        return false;
    };
    handlers.body = [body, write = sink.write](const QByteArray &piece) {
        if (write)
            write(piece);
        else
            body->append(piece);
        return true;
    };
    handlers.finished = [this, body, done, commit = sink.commit, drop = sink.drop](const HttpExchange &x) {
        --_running;
        ServiceReply r;
        r.url = x.url();
        const bool whole = x.failure() == HttpExchange::Failure::none;
        if (whole) {
            r.statusCode = x.status();
            r.statusMessage = QString::fromLatin1(x.head().reason);
            r.jsonContent = x.head().header("Content-Type").value_or(QByteArray()).toLower().contains("json");
            r.body = std::move(*body);
        }
        if (!whole || r.statusCode < 200 || r.statusCode > 299) {
            r.body.clear();
            if (drop)
                drop();
            if (!whole) {
                log(QStringLiteral("!!! %1 => %2").arg(x.url().toString(), x.failureText()));
                r = failureOf(x);
            }
            // No network at all says so, whatever the failure was.
            if (!reachable())
                r = failureReply(kClientFailureCode, I18n::tr(QStringLiteral("netError.checkNetConnect")), r.url);
            log(QStringLiteral("!!! %1 => %2 %3").arg(r.url.toString(), QString::number(r.statusCode), r.statusMessage));
        } else {
            if (commit)
                if (const std::optional<QString> failed = commit()) {
                    r.statusCode = -1;
                    r.statusMessage = *failed;
                }
            if (_logBodies)
                log(QStringLiteral("<<< %1 %2 %3").arg(QString::number(r.statusCode), r.url.toString(),
                                                       maskReply(r.url, QString::fromUtf8(r.body))));
        }
        done(std::move(r));
    };
    ++_running;
    new HttpExchange(std::move(request), limits, std::move(handlers), this);
}

void DioManager::get(const QString &path, const Json &params, Success success, Failure failure, Finished finished)
{
    requestLabelHttp(_baseAddress, path, QStringLiteral("get"), params, std::move(success), std::move(failure), {},
                     std::move(finished));
}

void DioManager::post(const QString &path, const Json &params, Success success, Failure failure,
                      RequestOptions options, Finished finished)
{
    requestLabelHttp(_baseAddress, path, QStringLiteral("post"), params, std::move(success), std::move(failure),
                     std::move(options), std::move(finished));
}

void DioManager::requestLabelHttp(const QString &baseAddress, const QString &path, const QString &method,
                                  const Json &params, Success success, Failure failure, RequestOptions options,
                                  Finished finished)
{
    requestHttp(baseAddress, path, method, params, options, [this, success, failure, finished](ServiceReply reply) {
        const auto fail = [&](int code, const QString &message) {
            if (failure)
                failure(code, message);
        };
        if (reply.statusCode != 200) {
            fail(reply.statusCode, reply.statusMessage);
        } else {
            ReplyEnvelope envelope = ReplyEnvelope::unwrap(reply);
            std::optional<std::pair<int, QString>> failed = std::move(envelope.failure);
            if (failed && failed->first == kClientFailureCode)
                log(QStringLiteral("!!! %1 => %2 %3").arg(reply.url.toString(), QString::number(failed->first), failed->second));
            if (envelope.tokenInvalid)
                EventBusExt::getDefault().fire(TokenInvalidEvent{});
            if (envelope.data) {
                try {
                    if (success)
                        success(*envelope.data);
                } catch (const std::exception &e) {
                    failed = {{kClientFailureCode, unreadableReply()}};
                    log(QStringLiteral("!!! %1 => %2").arg(reply.url.toString(), QString::fromUtf8(e.what())));
                }
            }
            if (failed)
                fail(failed->first, failed->second);
        }
        if (finished)
            finished(reply);
    });
}

void DioManager::requestCustomHttp(const QString &address, const QString &method, const Json &params,
                                   Success success, Failure failure, bool isBody, Finished finished, ReplyKind kind)
{
    RequestOptions options;
    options.isBody = isBody;
    options.replyKind = kind;
    requestHttp(address, std::nullopt, method, params, options, [this, success, failure, finished](ServiceReply reply) {
        if (reply.statusCode == 200) {
            try {
                if (success)
                    success(reply.decodedBody());
            } catch (const std::exception &e) {
                log(QStringLiteral("!!! %1 => %2").arg(reply.url.toString(), QString::fromUtf8(e.what())));
                if (failure)
                    failure(kClientFailureCode, unreadableReply());
            }
        } else if (failure) {
            failure(reply.statusCode, reply.statusMessage);
        }
        if (finished)
            finished(reply);
    });
}

void DioManager::downloadFile(const QString &address, const QString &localPath, Finished finished)
{
    const QUrl url(address);
    const auto fail = [this, finished, url](QString message) {
        if (!reachable())
            message = I18n::tr(QStringLiteral("netError.checkNetConnect"));
        log(QStringLiteral("!!! download %1 => %2").arg(url.toString(), message));
        ServiceReply r = failureReply(-1, message, url);
        if (finished)
            finished(r);
    };
    auto headers = WebAddress::isFetchable(url) ? commonHeaders(url)
                                                : Result<QList<QPair<QByteArray, QByteArray>>>(Error{kNotWebAddress + address});
    if (!headers) {
        QTimer::singleShot(0, this, [fail, message = headers.error()] { fail(message); });
        return;
    }
    HttpExchange::Request request;
    request.url = url;
    request.headers = *headers;
    if (_logBodies)
        log(QStringLiteral(">>> DOWNLOAD %1 -> %2").arg(url.toString(), localPath));

    // The file is there whole once the reply is, or not at all.
    auto file = std::make_shared<AtomicFile>(localPath);
    if (const Status opened = file->open(); !opened) {
        QTimer::singleShot(0, this, [fail, message = opened.error()] { fail(message); });
        return;
    }
    Sink toFile;
    // A failed write is kept and answered by the commit.
    toFile.write = [file](const QByteArray &data) { (void)file->write(data); };
    toFile.commit = [file]() -> std::optional<QString> {
        if (const Status committed = file->commit(); !committed)
            return committed.reason();
        return std::nullopt;
    };
    toFile.drop = [file] { file->cancel(); };
    exchange(
        std::move(request), _fileBound,
        [fail, finished](ServiceReply r) {
            // The code of a refusal stays with its words ("404 Not Found"); the client's own
            // codes are all -1 here and say nothing more.
            if (r.statusCode >= 400)
                return fail(QStringLiteral("%1 %2").arg(r.statusCode).arg(r.statusMessage).trimmed());
            if (r.statusCode < 200 || r.statusCode > 299)
                return fail(r.statusMessage);
            if (finished)
                finished(r);
        },
        std::move(toFile));
}
