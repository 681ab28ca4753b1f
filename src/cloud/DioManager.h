#pragma once

#include "model/Enums.h"
#include "model/Json.h"
#include "model/Result.h"
#include "ui/HttpExchange.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// What the service client knows of one finished exchange. statusCode is the HTTP status,
// or one of the client's own failure codes (-1, -2, -3) with its message.
struct ServiceReply {
    int statusCode = 0;
    QString statusMessage;
    QByteArray body;
    bool jsonContent = false; // the reply declared a JSON content type
    QUrl url;

    // The body as the service client decodes it: JSON for a JSON content type that
    // parses, else the text.
    Json decodedBody() const;
};

// A file sent as one part of a multipart form.
struct FilePart {
    QString path;
    QString fileName; // the part's file name; the path's last segment when empty
};

// What a reply carries, which decides how large it may grow and how long it may take: data
// (a JSON reply, a workbook read by the service), a template file (read whole and parsed)
// or a file written to disk as it comes (a picture).
enum class ReplyKind { data, templateFile, file };

struct RequestOptions {
    ReplyKind replyKind = ReplyKind::data;
    bool isBody = false;                     // a JSON body instead of query parameters
    std::optional<ParamFormat> paramFormat;  // form or multipart body for a POST map
    std::vector<std::pair<QString, FilePart>> files; // multipart file parts, after the map
};

// Raised inside a success callback when the reply's data does not make the expected
// record; the client then reports -3 and that the reply could not be read.
class ReplyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the envelope {code, data, message} of a service reply says: the data on success
// (null when absent), otherwise the failure's code and message.
struct ReplyEnvelope {
    std::optional<Json> data;
    std::optional<std::pair<int, QString>> failure;
    bool tokenInvalid = false; // the login token was refused
    bool serviceFailure = false; // the failure is the service's own code and message

    static ReplyEnvelope unwrap(const ServiceReply &reply);
};

// The one HTTP client of the service: common headers, the reply envelope
// {code, data, message}, failure codes and time-outs, and the request log.
class DioManager : public QObject {
    Q_OBJECT

public:
    using Success = std::function<void(const Json &data)>;
    using Failure = std::function<void(int code, const QString &message)>;
    using Finished = std::function<void(const ServiceReply &reply)>;

    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReceiveTimeoutMs = 15000;

    static constexpr int kConnectTimeoutCode = -1;
    static constexpr int kReceiveTimeoutCode = -2;
    static constexpr int kClientFailureCode = -3;
    static constexpr int kTokenInvalidCode = 999;

    // Where the common headers come from; the shell and the login fill it at start-up.
    struct Environment {
        std::function<QString()> languageCode;
        std::function<QString()> platform;
        std::function<QString()> version;
        std::function<std::optional<QString>()> token;
        std::function<std::optional<QString>()> vendorId;
        std::function<std::optional<QString>()> deviceId;
        std::function<std::optional<QString>()> region;
        std::function<Result<QString>()> appId;
        std::function<bool()> networkReachable;
        // Parameter sources of the request groups: the signed-in user's vendor id (none
        // when signed out or without one), whether that user manages cloud content, and
        // the vendor configuration's login switch ("ignoreLogin").
        std::function<std::optional<QString>()> userVendorId;
        std::function<bool()> userIsAdministrator;
        std::function<bool()> ignoreLogin;
        std::function<bool()> userSignedIn;
    };

    static DioManager &getInstance();

    // The text key of a list's failure notice: the client's own words for a reply that
    // arrived but could not be read or was too large, stopped coming, or pointed where it was
    // not followed; else that the network is unavailable.
    static QString failNotice(int code, const QString &message);

    Environment &environment() { return _env; }
    void setEnvironment(Environment env);

    QString baseAddress() const { return _baseAddress; }
    void setBaseAddress(const QString &address);
    // The base address with "/label/" replaced by "/app/appUseStatistic/track".
    QString statisticsAddress() const;
    // The server's root followed by "apptemp/gettoken.do".
    QString uploadTokenAddress() const;

    // Connect: until the connection stands. Receive: from the end of sending to the first
    // reply data, and between any two pieces of it. Sending has no limit of its own; the
    // whole exchange has its deadline (replyBound), from the moment the request is made.
    void setTimeouts(int connectMs, int receiveMs);
    // A JSON reply of a few MB at most, within a minute; a template file as large as a real
    // one (it holds no pictures), and a file as large as the largest real picture, within five.
    static ReplyBound defaultReplyBound(ReplyKind kind);
    ReplyBound replyBound(ReplyKind kind) const;
    void setReplyBound(ReplyKind kind, ReplyBound bound);

    // Request log lines go here (the standard output by default). Bodies are written
    // unless this is a product build; headers never; secrets are masked.
    using LogSink = std::function<void(const QString &line)>;
    void setLogSink(LogSink sink);
    void setLogBodies(bool enabled) { _logBodies = enabled; }

    // Service requests below the base address, with the envelope unwrapped. Exactly one
    // callback runs; for a reply that declares the token invalid, TokenInvalidEvent is
    // fired and the error callback gets (999, "") so that waiting callers still finish.
    void get(const QString &path, const Json &params, Success success, Failure failure,
             Finished finished = {});
    void post(const QString &path, const Json &params, Success success, Failure failure,
              RequestOptions options = {}, Finished finished = {});
    void requestLabelHttp(const QString &baseAddress, const QString &path, const QString &method,
                          const Json &params, Success success, Failure failure,
                          RequestOptions options = {}, Finished finished = {});

    // Any address, no envelope: HTTP 200 hands the decoded body to the success callback.
    void requestCustomHttp(const QString &address, const QString &method, const Json &params,
                           Success success, Failure failure, bool isBody = false,
                           Finished finished = {}, ReplyKind kind = ReplyKind::data);

    // Downloads into the file (written whole or not at all); status 200 means written. A
    // file reply by its bound.
    void downloadFile(const QString &address, const QString &localPath, Finished finished);

    // Requests sent and not yet ended.
    int running() const { return _running; }

private:
    explicit DioManager(QObject *parent = nullptr);

    // Builds the headers, sends, and turns every failure into a reply with a failure code.
    void requestHttp(const QString &baseAddress, const std::optional<QString> &path,
                     const QString &method, const Json &params, const RequestOptions &options,
                     std::function<void(ServiceReply)> done);
    // Where a reply's data goes as it arrives, and what makes it final once the reply has
    // come whole (an error text when that fails). Without a sink the data is the body.
    struct Sink {
        std::function<void(const QByteArray &data)> write;
        std::function<std::optional<QString>()> commit;
        std::function<void()> drop; // the reply failed: nothing of it is kept
    };
    // Sends the request on a connection of its own, within the bound, and answers once.
    void exchange(HttpExchange::Request request, ReplyBound bound, std::function<void(ServiceReply)> done, Sink sink = {});
    Result<QList<QPair<QByteArray, QByteArray>>> commonHeaders(const QUrl &target) const;
    bool isServiceHost(const QUrl &url) const;
    bool reachable() const;
    void log(const QString &line) const;

    Environment _env;
    QString _baseAddress;
    int _connectTimeoutMs = kConnectTimeoutMs;
    int _receiveTimeoutMs = kReceiveTimeoutMs;
    ReplyBound _dataBound = defaultReplyBound(ReplyKind::data);
    ReplyBound _templateBound = defaultReplyBound(ReplyKind::templateFile);
    ReplyBound _fileBound = defaultReplyBound(ReplyKind::file);
    LogSink _logSink;
    bool _logBodies = true;
    int _running = 0;
};
