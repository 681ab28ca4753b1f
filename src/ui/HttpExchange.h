#pragma once

#include "HttpReplyParser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QAbstractSocket;
class QFile;
class RequestGroup;

// What a request sends: bytes, and files read as they are sent, one after the other. It can
// be sent again, after a redirect that keeps the method.
class HttpBody {
public:
    struct Piece {
        QByteArray bytes;
        QString file; // read when sent; its length is taken when it is added
        qint64 size = 0;
    };
    void append(const QByteArray &bytes);
    // False when the file cannot be read (the error names it).
    bool appendFile(const QString &path, QString *error = nullptr);
    qint64 size() const { return _size; }
    bool isEmpty() const { return _pieces.empty(); }
    const std::vector<Piece> &pieces() const { return _pieces; }

private:
    std::vector<Piece> _pieces;
    qint64 _size = 0;
};

// A multipart/form-data body: text fields and files in the order they are added.
class HttpForm {
public:
    HttpForm();
    void addField(const QString &name, const QByteArray &value);
    // fileName is the part's file name; false when the file cannot be read.
    bool addFile(const QString &name, const QString &fileName, const QString &path, QString *error = nullptr);
    HttpBody body() const;
    QByteArray contentType() const { return "multipart/form-data; boundary=" + _boundary; }

private:
    QByteArray _boundary;
    HttpBody _parts;
};

// How large a reply may grow, and how long the whole exchange may take from the moment it is
// made (however steadily the reply comes). Zero leaves that side open.
struct ReplyBound {
    qint64 maxBytes = 0;
    int deadlineMs = 0;
};

// The pictures that lists and thumbnails fetch: as large as the largest real one.
inline ReplyBound &pictureBound()
{
    static ReplyBound bound{64 * 1024 * 1024, 5 * 60 * 1000};
    return bound;
}

// How long an exchange may take and how large its reply may grow. Zero leaves a side open.
struct HttpLimits {
    int connectMs = 15000; // until the connection stands, TLS included
    int receiveMs = 0;     // from the end of sending to the first byte of reply, and between two pieces
    int idleMs = 0;        // no byte moving either way, sending too
    // The whole exchange, from the moment it is made, redirects included. A request with a
    // body gets more for its size: an upload at the slowest rate still worth waiting for.
    int deadlineMs = 0;
    qint64 maxBodyBytes = 0; // the body as unpacked
};

// One HTTP/1.1 request and its reply on a connection of its own, which is closed the moment
// the exchange ends, however it ends: a reply that is too large, too slow, endless in its
// headers or its body, or stopped by its reader frees its connection at once, and no later
// request waits behind it. The reply is read through HttpReplyParser, within the limits.
class HttpExchange : public QObject {
    Q_OBJECT

public:
    enum class Failure {
        none,
        notWeb,           // not an http or https address with a host
        connectTimeout,
        receiveTimeout,   // nothing came for the receive (or idle) time
        deadline,         // the whole exchange took longer than its deadline
        tooLarge,         // the body passed its bound, or declared it would
        headersTooLarge,  // the status line and headers passed their budget
        unreadable,       // no HTTP reply, or one whose framing or packing is damaged
        unsupported,      // a coding this client does not read
        noReply,          // the connection closed before any reply
        cutShort,         // the connection closed or broke before the reply was whole
        connection,       // no connection: refused, no such host
        tls,              // the secure connection could not be made (the certificate, the handshake)
        redirectRefused,  // the redirect policy declined where the reply pointed
        tooManyRedirects,
        sendFailed,       // a file of the body could not be read while sending
        stopped,          // the caller, a request group or the body's reader stopped it
    };

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        HttpHeaders headers; // besides Host, Connection, Accept-Encoding and Content-Length
        HttpBody body;
    };

    struct Handlers {
        // Whether to follow a redirect from one address to another; without one, a redirect
        // is followed to a web address that is no less safe (not from https to http).
        std::function<bool(const QUrl &from, const QUrl &to)> redirect;
        // The head of the reply that is read (after redirects); false stops the exchange.
        std::function<bool(const HttpReplyParser::Head &head)> head;
        // Each piece of the unpacked body; false stops the exchange.
        std::function<bool(const QByteArray &piece)> body;
        // Exactly once, from the event loop, whatever ended it; the exchange is deleted
        // after it returns. It runs inside the request group the exchange was made in, so a
        // request it makes belongs to the same piece of work.
        std::function<void(const HttpExchange &exchange)> finished;
    };

    static constexpr qint64 kReadAhead = 256 * 1024;
    static constexpr int kMaxRedirects = 20;
    static constexpr qint64 kSlowestUploadBytesPerSecond = 32 * 1024;

    // Starts at once: the deadline counts from here.
    HttpExchange(Request request, HttpLimits limits, Handlers handlers, QObject *parent = nullptr);
    ~HttpExchange() override;

    // A GET for a reader that wants the body whole (a picture): done gets the body of a 200
    // reply within the bound, or nothing however it failed, and the reply's head; a reply
    // whose bytes stop for stallMs has failed. Nothing runs once context is gone, and the
    // exchange ends with it.
    using Fetched = std::function<void(std::optional<QByteArray> body, const HttpReplyParser::Head &head)>;
    static QPointer<HttpExchange> fetch(const QUrl &url, ReplyBound bound, int stallMs, QObject *context, Fetched done);

    // Ends it now, in whatever state, with finished called (Failure::stopped unless given).
    void abort(Failure why = Failure::stopped, const QString &text = QString());
    // Ends it now without calling anything: its caller is gone.
    void abandon();

    bool isFinished() const { return _ended; }
    Failure failure() const { return _failure; }
    QString failureText() const { return _failureText; }
    // The last head read (of a refused redirect too); status 0 when none came.
    const HttpReplyParser::Head &head() const { return _head; }
    int status() const { return _head.status; }
    QUrl url() const { return _url; }
    qint64 bodyBytes() const { return _received; }

private:
    void connectNow();
    void connected();
    void writeMore();
    void readMore();
    void closed();
    void socketFailed();
    bool takeHead(const HttpReplyParser::Head &head);
    bool takeBody(const QByteArray &piece);
    void followRedirect(const QUrl &to);
    void parserFailed();
    void end(Failure failure, const QString &text = QString());
    void moved();

    Request _request;
    HttpLimits _limits;
    Handlers _handlers;
    QUrl _url;
    QAbstractSocket *_socket = nullptr;
    std::unique_ptr<HttpReplyParser> _parser;
    HttpReplyParser::Head _head;
    QTimer _connectTimer;
    QTimer _receiveTimer;
    QTimer _idleTimer;
    QTimer _deadline;
    bool _connected = false;
    // Sending.
    size_t _piece = 0;
    qint64 _pieceAt = 0;
    std::unique_ptr<QFile> _file;
    bool _allWritten = false;
    bool _sent = false;
    // Reading.
    std::optional<QUrl> _redirectTo;
    int _redirects = 0;
    qint64 _received = 0;
    Failure _failure = Failure::none;
    QString _failureText;
    bool _ended = false;
    bool _abandoned = false;
    std::shared_ptr<RequestGroup> _group;
};

// The requests of one piece of work the user may stop as a whole (the upload behind
// "Uploading File..."). Requests made while the group is entered belong to it, and so do
// the requests their answers make; once it is stopped they end at once, and later ones of it
// end as soon as they are made.
class RequestGroup {
public:
    void stop();
    bool stopped() const { return _stopped; }

    // While it lives, requests that are made belong to the group (nested: the innermost).
    class Enter {
    public:
        explicit Enter(std::shared_ptr<RequestGroup> group);
        ~Enter();
        Enter(const Enter &) = delete;
        Enter &operator=(const Enter &) = delete;

    private:
        std::shared_ptr<RequestGroup> _previous;
    };
    static std::shared_ptr<RequestGroup> current();

private:
    friend class HttpExchange;
    void add(HttpExchange *exchange);

    bool _stopped = false;
    QList<QPointer<HttpExchange>> _running;
};
