#include "HttpExchange.h"

#include "model/WebAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <climits>

namespace {

// What is handed to the socket ahead of what it has sent, and read from it in one step.
constexpr qint64 kWriteAhead = 256 * 1024;
constexpr qint64 kPiece = 64 * 1024;

bool isHttps(const QUrl &url) { return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

int portOf(const QUrl &url) { return url.port(isHttps(url) ? 443 : 80); }

QByteArray hostHeader(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != (isHttps(url) ? 443 : 80))
        host += ':' + QByteArray::number(url.port());
    return host;
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

std::shared_ptr<RequestGroup> &currentGroup()
{
    static std::shared_ptr<RequestGroup> group;
    return group;
}

} // namespace

void HttpBody::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    _pieces.push_back(Piece{bytes, QString(), bytes.size()});
    _size += bytes.size();
}

bool HttpBody::appendFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    const qint64 size = file.size();
    _pieces.push_back(Piece{QByteArray(), path, size});
    _size += size;
    return true;
}

HttpForm::HttpForm()
{
    // A boundary no part can hold by chance.
    QByteArray random(24, Qt::Uninitialized);
    for (char &c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    _boundary = "boundary_.oOo._" + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

namespace {

QByteArray quotedName(const QString &name)
{
    QByteArray out = name.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + out + '"';
}

} // namespace

void HttpForm::addField(const QString &name, const QByteArray &value)
{
    _parts.append("--" + _boundary + "\r\nContent-Disposition: form-data; name=" + quotedName(name) + "\r\n\r\n");
    _parts.append(value);
    _parts.append("\r\n");
}

bool HttpForm::addFile(const QString &name, const QString &fileName, const QString &path, QString *error)
{
    HttpBody file;
    if (!file.appendFile(path, error))
        return false;
    _parts.append("--" + _boundary + "\r\nContent-Disposition: form-data; name=" + quotedName(name) + "; filename="
                  + quotedName(fileName) + "\r\nContent-Type: application/octet-stream\r\n\r\n");
    _parts.appendFile(path);
    _parts.append("\r\n");
    return true;
}

HttpBody HttpForm::body() const
{
    HttpBody out = _parts;
    out.append("--" + _boundary + "--\r\n");
    return out;
}

HttpExchange::HttpExchange(Request request, HttpLimits limits, Handlers handlers, QObject *parent)
    : QObject(parent), _request(std::move(request)), _limits(limits), _handlers(std::move(handlers))
{
    _url = _request.url;
    for (QTimer *t : {&_connectTimer, &_receiveTimer, &_idleTimer, &_deadline})
        t->setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this, [this] { end(Failure::connectTimeout, QStringLiteral("connect time-out")); });
    connect(&_receiveTimer, &QTimer::timeout, this, [this] { end(Failure::receiveTimeout, QStringLiteral("receive time-out")); });
    connect(&_idleTimer, &QTimer::timeout, this, [this] { end(Failure::receiveTimeout, QStringLiteral("nothing moved")); });
    connect(&_deadline, &QTimer::timeout, this, [this] { end(Failure::deadline, QStringLiteral("deadline passed")); });
    if (_limits.deadlineMs > 0) {
        const qint64 forBody = _request.body.size() * 1000 / kSlowestUploadBytesPerSecond;
        _deadline.start(int(std::min<qint64>(qint64(_limits.deadlineMs) + forBody, INT_MAX)));
    }
    if ((_group = RequestGroup::current())) {
        if (_group->stopped()) {
            end(Failure::stopped, QStringLiteral("stopped"));
            return;
        }
        _group->add(this);
    }
    connectNow();
}

QPointer<HttpExchange> HttpExchange::fetch(const QUrl &url, ReplyBound bound, int stallMs, QObject *context, Fetched done)
{
    Request request;
    request.url = url;
    HttpLimits limits;
    limits.idleMs = stallMs;
    limits.deadlineMs = bound.deadlineMs;
    limits.maxBodyBytes = bound.maxBytes;
    auto body = std::make_shared<QByteArray>();
    Handlers handlers;
    handlers.body = [body](const QByteArray &piece) {
        body->append(piece);
        return true;
    };
    handlers.finished = [body, done, alive = QPointer<QObject>(context)](const HttpExchange &x) {
        if (!alive)
            return;
        if (x.failure() == Failure::none && x.status() == 200)
            done(std::move(*body), x.head());
        else
            done(std::nullopt, x.head());
    };
    auto *exchange = new HttpExchange(std::move(request), limits, std::move(handlers));
    QPointer<HttpExchange> guarded(exchange);
    if (context)
        connect(context, &QObject::destroyed, exchange, [guarded] {
            if (guarded)
                guarded->abandon();
        });
    return guarded;
}

HttpExchange::~HttpExchange()
{
    if (_socket)
        _socket->abort();
}

void HttpExchange::abort(Failure why, const QString &text)
{
    end(why, text.isEmpty() ? QStringLiteral("stopped") : text);
}

void HttpExchange::abandon()
{
    _abandoned = true;
    end(Failure::stopped, QStringLiteral("abandoned"));
}

void HttpExchange::connectNow()
{
    if (!WebAddress::isFetchable(_url))
        return end(Failure::notWeb, QStringLiteral("not a web address: ") + _url.toString(QUrl::RemoveQuery));
    _parser = std::make_unique<HttpReplyParser>(_request.method == "HEAD");
    _parser->onHead = [this](const HttpReplyParser::Head &head) { return takeHead(head); };
    _parser->onBody = [this](const QByteArray &piece) { return takeBody(piece); };
    _piece = 0;
    _pieceAt = 0;
    _file.reset();
    _allWritten = false;
    _sent = false;
    _connected = false;
    _receiveTimer.stop();

    const bool tls = isHttps(_url);
    if (tls && !QSslSocket::supportsSsl())
        return end(Failure::connection, QStringLiteral("TLS is not available"));
    QAbstractSocket *socket = tls ? new QSslSocket(this) : static_cast<QAbstractSocket *>(new QTcpSocket(this));
    _socket = socket;
    // What the reader has not taken waits in the system's socket buffer, not in ours.
    socket->setReadBufferSize(kReadAhead);
    if (tls)
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, this, &HttpExchange::connected);
    else
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::connected);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::readMore);
    connect(socket, &QAbstractSocket::bytesWritten, this, [this] {
        moved();
        writeMore();
    });
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::closed);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::socketFailed);
    if (_limits.connectMs > 0)
        _connectTimer.start(_limits.connectMs);
    moved();
    const QString host = _url.host();
    if (tls)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(host, quint16(portOf(_url)));
    else
        socket->connectToHost(host, quint16(portOf(_url)));
}

void HttpExchange::connected()
{
    if (_ended)
        return;
    _connectTimer.stop();
    _connected = true;
    QByteArray target = _url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || !target.startsWith('/'))
        target.prepend('/');
    QByteArray head = _request.method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader(_url) + "\r\n";
    for (const auto &[name, value] : std::as_const(_request.headers))
        head += name + ": " + value + "\r\n";
    head += "Accept-Encoding: gzip, deflate\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n";
    if (!_request.body.isEmpty() || _request.method == "POST" || _request.method == "PUT")
        head += "Content-Length: " + QByteArray::number(_request.body.size()) + "\r\n";
    head += "\r\n";
    _socket->write(head);
    writeMore();
}

void HttpExchange::writeMore()
{
    if (_ended || !_socket || _socket->state() != QAbstractSocket::ConnectedState)
        return;
    const std::vector<HttpBody::Piece> &pieces = _request.body.pieces();
    while (!_allWritten && _socket->bytesToWrite() < kWriteAhead) {
        if (_piece >= pieces.size()) {
            _allWritten = true;
            break;
        }
        const HttpBody::Piece &piece = pieces[_piece];
        QByteArray next;
        if (piece.file.isEmpty()) {
            next = piece.bytes.mid(_pieceAt, kPiece);
        } else {
            if (!_file) {
                _file = std::make_unique<QFile>(piece.file);
                if (!_file->open(QIODevice::ReadOnly))
                    return end(Failure::sendFailed, piece.file + QStringLiteral(": ") + _file->errorString());
            }
            next = _file->read(std::min(kPiece, piece.size - _pieceAt));
            if (next.isEmpty() && _pieceAt < piece.size)
                return end(Failure::sendFailed, piece.file + QStringLiteral(": changed while it was sent"));
        }
        _socket->write(next);
        _pieceAt += next.size();
        if (_pieceAt >= piece.size) {
            ++_piece;
            _pieceAt = 0;
            _file.reset();
        }
    }
    if (_allWritten && !_sent && _socket->bytesToWrite() == 0) {
        _sent = true;
        // Waiting for the reply starts now, unless it has begun already.
        if (_limits.receiveMs > 0 && !_parser->anyReceived())
            _receiveTimer.start(_limits.receiveMs);
    }
}

void HttpExchange::moved()
{
    if (_limits.idleMs > 0)
        _idleTimer.start(_limits.idleMs);
}

void HttpExchange::readMore()
{
    while (!_ended && _socket && _socket->bytesAvailable() > 0) {
        const QByteArray piece = _socket->read(kPiece);
        if (piece.isEmpty())
            break;
        moved();
        if (_limits.receiveMs > 0)
            _receiveTimer.start(_limits.receiveMs);
        const bool fine = _parser->feed(piece);
        if (_ended)
            return;
        if (_redirectTo) {
            followRedirect(*std::exchange(_redirectTo, std::nullopt));
            return;
        }
        if (!fine)
            return parserFailed();
        if (_parser->done())
            return end(Failure::none);
    }
}

void HttpExchange::closed()
{
    if (_ended)
        return;
    // What came before the close is read first.
    readMore();
    if (_ended)
        return;
    if (_parser && _parser->closed())
        return end(Failure::none);
    if (_parser && _parser->failed())
        return parserFailed();
    end(Failure::noReply, QStringLiteral("the connection closed before any reply"));
}

void HttpExchange::socketFailed()
{
    if (_ended || !_socket)
        return;
    if (_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return closed();
    const QString text = _socket->errorString();
    const auto error = _socket->error();
    if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
        || error == QAbstractSocket::SslInvalidUserDataError)
        return end(Failure::tls, text);
    if (!_connected)
        return end(Failure::connection, text);
    end(_parser->anyReceived() ? Failure::cutShort : Failure::noReply, text);
}

bool HttpExchange::takeHead(const HttpReplyParser::Head &head)
{
    _head = head;
    const std::optional<QByteArray> location = head.header("Location");
    if (isRedirect(head.status) && location && !location->trimmed().isEmpty()) {
        const QUrl to = _url.resolved(QUrl::fromEncoded(location->trimmed()));
        const bool follow = _handlers.redirect
                                ? _handlers.redirect(_url, to)
                                : WebAddress::isFetchable(to) && !(isHttps(_url) && !isHttps(to));
        if (!follow) {
            end(Failure::redirectRefused, QStringLiteral("redirect to %1 not followed").arg(to.toString(QUrl::RemoveQuery)));
            return false;
        }
        _redirectTo = to;
        return false;
    }
    if (_limits.maxBodyBytes > 0) {
        const std::optional<qint64> declared = head.contentLength();
        if (declared && *declared > _limits.maxBodyBytes && !head.header("Content-Encoding")) {
            end(Failure::tooLarge, QStringLiteral("a reply of %1 bytes declared").arg(*declared));
            return false;
        }
    }
    if (_handlers.head && !_handlers.head(head)) {
        end(Failure::stopped, QStringLiteral("refused after the headers"));
        return false;
    }
    return true;
}

bool HttpExchange::takeBody(const QByteArray &piece)
{
    if (_limits.maxBodyBytes > 0 && _received + piece.size() > _limits.maxBodyBytes) {
        end(Failure::tooLarge, QStringLiteral("the reply passed %1 bytes").arg(_limits.maxBodyBytes));
        return false;
    }
    _received += piece.size();
    if (_handlers.body && !_handlers.body(piece)) {
        end(Failure::stopped, QStringLiteral("refused by its reader"));
        return false;
    }
    return true;
}

void HttpExchange::followRedirect(const QUrl &to)
{
    if (++_redirects > kMaxRedirects) {
        end(Failure::tooManyRedirects, QStringLiteral("more than %1 redirects").arg(kMaxRedirects));
        return;
    }
    // As browsers do: 303 asks for a GET, and so do 301 and 302 after a POST; 307 and 308
    // send the same request again.
    const int status = _head.status;
    if ((status == 303 && _request.method != "HEAD") || ((status == 301 || status == 302) && _request.method == "POST")) {
        _request.method = "GET";
        _request.body = HttpBody();
        _request.headers.removeIf([](const auto &h) { return h.first.compare("Content-Type", Qt::CaseInsensitive) == 0; });
    }
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
        _socket = nullptr;
    }
    _head = HttpReplyParser::Head{};
    _url = to;
    connectNow();
}

void HttpExchange::parserFailed()
{
    switch (_parser->failure()) {
    case HttpReplyParser::Failure::headersTooLarge:
        return end(Failure::headersTooLarge, _parser->failureText());
    case HttpReplyParser::Failure::unsupportedEncoding:
        return end(Failure::unsupported, _parser->failureText());
    case HttpReplyParser::Failure::truncated:
        return end(_parser->anyReceived() ? Failure::cutShort : Failure::noReply, _parser->failureText());
    case HttpReplyParser::Failure::stopped:
        return end(Failure::stopped, _parser->failureText());
    case HttpReplyParser::Failure::malformed:
    case HttpReplyParser::Failure::none:
        break;
    }
    end(Failure::unreadable, _parser->failureText());
}

void HttpExchange::end(Failure failure, const QString &text)
{
    if (_ended)
        return;
    _ended = true;
    _failure = failure;
    _failureText = text;
    for (QTimer *t : {&_connectTimer, &_receiveTimer, &_idleTimer, &_deadline})
        t->stop();
    // The connection goes at once, whatever state the reply is in.
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
    _file.reset();
    QMetaObject::invokeMethod(this, [this] {
        if (!_abandoned && _handlers.finished) {
            const RequestGroup::Enter within(_group);
            _handlers.finished(*this);
        }
        deleteLater();
    }, Qt::QueuedConnection);
}

std::shared_ptr<RequestGroup> RequestGroup::current() { return currentGroup(); }

RequestGroup::Enter::Enter(std::shared_ptr<RequestGroup> group) : _previous(std::exchange(currentGroup(), std::move(group))) {}

RequestGroup::Enter::~Enter() { currentGroup() = std::move(_previous); }

void RequestGroup::add(HttpExchange *exchange)
{
    _running.removeAll(nullptr);
    _running << exchange;
}

void RequestGroup::stop()
{
    _stopped = true;
    for (const QPointer<HttpExchange> &exchange : std::exchange(_running, {}))
        if (exchange)
            exchange->abort();
}
