/*
 * Speaks HTTP directly over sockets, so that a reply can break at a chosen point. The constructor
 * listens and gathers each connection's bytes until requestComplete holds, then hands the socket
 * to send, which picks headers, framing and ending by the fault. partBefore decides how much of
 * the body goes out first, so tests can compare what a client kept with what was sent. Endless
 * replies are kept going by the socket's bytesWritten signal or a timer and therefore need a
 * running event loop.
 */
#include "FaultyService.h"

#include <QList>
#include <QTimer>

#include <zlib.h>

namespace {

// The request is whole once its headers and the body they announce have arrived.
bool requestComplete(const QByteArray &buffer)
{
    // Without the blank line the headers are still arriving, and a Content-Length seen now might
    // be cut short.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Stays 0 when no Content-Length is announced, so such a request is whole at its blank line.
    qsizetype length = 0;
    for (const QByteArray &line : buffer.left(end).split('\n')) {
        // Splitting at the line feed leaves a carriage return, which trimming drops. The name with
        // its colon is 15 characters, so "Content-Length: 12" leaves " 12", read as 12.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            length = trimmed.mid(15).trimmed().toLongLong();
    }
    // The blank line takes four bytes: with end at 100 and a length of 12, the request is whole
    // from 116 bytes on.
    return buffer.size() - (end + 4) >= length;
}

} // namespace

FaultyService::FaultyService(Fault fault, QByteArray body, QByteArray contentType)
    : _fault(fault), _body(std::move(body)), _contentType(std::move(contentType))
{
    if (_fault == Fault::neverAccepts) {
        // With no backlog the kernel queues one connection; once that place is taken, a
        // client's connection attempt is left unanswered.
        _server.setListenBacklogSize(0);
        _server.listen(QHostAddress::LocalHost);
        _server.pauseAccepting();
        // Held as a member so that the one queue place stays taken for the server's lifetime.
        // Waiting for the connection makes sure it is taken before a client can try.
        _queueFiller = std::make_unique<QTcpSocket>();
        _queueFiller->connectToHost(QHostAddress::LocalHost, _server.serverPort());
        _queueFiller->waitForConnected(2000);
        return;
    }
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(&_server);
            struct Pending {
                QByteArray request;
                bool answered = false;
            };
            // Shared with the readyRead handler, since a request may arrive in several pieces and
            // its bytes must survive between calls.
            auto pending = std::make_shared<Pending>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                pending->request += socket->readAll();
                // Once answered, later bytes on the same connection are read but bring no second
                // reply, so each connection counts as one request at most.
                if (pending->answered || !requestComplete(pending->request))
                    return;
                pending->answered = true;
                ++_requests;
                send(socket, _fault, "200 OK", _contentType, _body);
            });
        }
    });
}

FaultyService::~FaultyService() = default;

QString FaultyService::address(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port()) + path;
}

// The three-quarter share rounds down: a body of 10 bytes gives 7, and a body of one byte gives
// none.
QByteArray FaultyService::partBefore(Fault fault, const QByteArray &body)
{
    switch (fault) {
    case Fault::none:
        return body;
    case Fault::closedUnanswered:
    case Fault::stallAfterHeaders:
    case Fault::neverAccepts:
    case Fault::endlessHeaders:
        return {};
    default:
        return body.left(body.size() * 3 / 4);
    }
}

namespace {

// More of a list that never closes.
QByteArray filler(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 16);
    // Adds whole 14-byte items, so the result may run past size: filler(16) gives 28 bytes. The
    // extra 16 reserved hold that last item.
    while (out.size() < size)
        out += "{\"id\":\"more\"},";
    return out;
}

// The size is written in hexadecimal, so 28 bytes start with "1c". Empty data would give the
// zero-size chunk that ends a body.
QByteArray chunk(const QByteArray &data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }

// Packs what it is given as one gzip or zlib stream, each piece flushed whole and on its own,
// so that packing the same piece again gives the same bytes.
class Packer {
public:
    // 15 is zlib's largest window; adding 16 asks for a gzip header instead of the zlib one.
    explicit Packer(bool gzip) { deflateInit2(&_z, 9, Z_DEFLATED, gzip ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY); }
    ~Packer() { deflateEnd(&_z); }
    Packer(const Packer &) = delete;
    Packer &operator=(const Packer &) = delete;
    QByteArray pack(const QByteArray &data)
    {
        QByteArray out;
        // zlib takes a non-const input pointer but only reads from it, so the cast does not let
        // the caller's data change.
        _z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        _z.avail_in = uInt(data.size());
        do {
            char buffer[16384];
            _z.next_out = reinterpret_cast<Bytef *>(buffer);
            _z.avail_out = sizeof buffer;
            // A full flush ends on a byte boundary and forgets earlier input, so no later piece
            // refers back to this one. That is what lets one packed piece be sent again and again.
            deflate(&_z, Z_FULL_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - _z.avail_out));
        } while (_z.avail_out == 0);
        // A completely filled buffer may mean that more output is waiting, so the loop ends only
        // when a pass leaves room.
        return out;
    }

private:
    z_stream _z{};
};

} // namespace

void FaultyService::send(QTcpSocket *socket, Fault fault, const QByteArray &status, const QByteArray &contentType,
                         const QByteArray &body)
{
    if (fault == Fault::neverAccepts)
        return;
    if (fault == Fault::closedUnanswered) {
        socket->disconnectFromHost();
        return;
    }
    // Limit on bytes queued in the socket. The writing loops stop there and go on when
    // bytesWritten reports progress; without it they would never return while the client stays
    // connected.
    constexpr qint64 kAhead = 256 * 1024;
    if (fault == Fault::endlessHeaders) {
        socket->write("HTTP/1.1 " + status + "\r\n");
        const auto more = [socket] {
            static const QByteArray line = "X-Filler: " + QByteArray(1000, 'h') + "\r\n";
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kAhead)
                socket->write(line);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        return;
    }
    if (fault == Fault::gzipBomb || fault == Fault::deflateBomb) {
        const bool gzip = fault == Fault::gzipBomb;
        QByteArray out = "HTTP/1.1 " + status + "\r\n";
        if (!contentType.isEmpty())
            out += "Content-Type: " + contentType + "\r\n";
        out += QByteArray("Content-Encoding: ") + (gzip ? "gzip" : "deflate") + "\r\nTransfer-Encoding: chunked\r\n\r\n";
        auto packer = std::make_shared<Packer>(gzip);
        // The stream header comes out with the first piece, so the body's start must be packed
        // before the filler. The filler uses the same packer and so carries no header that would
        // break the stream when repeated.
        out += chunk(packer->pack(partBefore(fault, body)));
        socket->write(out);
        // A megabyte of list comes to about a kilobyte packed, packed once.
        const QByteArray more = chunk(packer->pack(filler(1024 * 1024)));
        const auto again = [socket, more] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kAhead)
                socket->write(more);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, again);
        again();
        return;
    }
    const bool endless = fault == Fault::endless || fault == Fault::trickle;
    const bool chunked = fault == Fault::cutChunked || endless;
    QByteArray out = "HTTP/1.1 " + status + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // The announced length is that of the whole body even when less follows: for cutBody, 10 bytes
    // are announced and 7 sent, which is how a client can tell that the reply is incomplete.
    out += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                   : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    const QByteArray part = partBefore(fault, body);
    // (An empty chunk would end the body.)
    if (chunked && !(endless && part.isEmpty()))
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    else
        out += part;
    socket->write(out);
    socket->flush();
    // More of a list that never closes, until the client lets go.
    if (fault == Fault::endless) {
        const auto more = [socket] {
            static const QByteArray piece = chunk(filler(64 * 1024));
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kAhead)
                socket->write(piece);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    } else if (fault == Fault::trickle) {
        // The socket owns the timer, so the trickle stops when the socket is deleted.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write(chunk(filler(16)));
        });
        timer->start(100);
    }
    // Closing lets queued bytes go out first, so the client still receives the part. For
    // cutChunked the zero-size chunk is missing at that point. The stalling and endless faults
    // must not get here, since they keep the connection open.
    if (fault == Fault::none || fault == Fault::cutBody || fault == Fault::cutChunked)
        socket->disconnectFromHost();
}
