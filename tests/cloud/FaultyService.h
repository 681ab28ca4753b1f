#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A loopback HTTP server that answers every request with one fixed 200 reply and breaks
// it the way a test asks: closed before any of it or part-way through the body, stalled
// after the headers or in the body (the connection left open), or never taking the
// connection at all. It reads each request whole before it answers, so an upload is sent
// completely first, and counts the requests it read whole.
class FaultyService {
public:
    enum class Fault {
        none,              // the whole reply
        cutBody,           // Content-Length, three quarters of the body, then closed
        cutChunked,        // chunked, one chunk of three quarters, closed before the last chunk
        closedUnanswered,  // the request read whole, then closed without a byte of reply
        stallAfterHeaders, // the headers, then silence
        stallInBody,       // the headers and three quarters of the body, then silence
        neverAccepts,      // the connection is never established
        endless,           // chunked, the start of the body, then more chunks as fast as they go, never ending
        trickle,           // chunked, the start of the body, then a few bytes every 100 ms, never ending
        endlessHeaders,    // the status line, then header lines as fast as they go, never the blank line
        gzipBomb,          // chunked gzip: the body's start, then more of it packed a thousandfold, never ending
        deflateBomb,       // the same as deflate (zlib-wrapped)
    };

    explicit FaultyService(Fault fault, QByteArray body = {},
                           QByteArray contentType = "application/json;charset=UTF-8");
    ~FaultyService();

    quint16 port() const { return _server.serverPort(); }
    // "http://127.0.0.1:<port>/" followed by the path.
    QString address(const QString &path = {}) const;
    int requests() const { return _requests; }
    // The part of the body that is sent before the fault.
    QByteArray sentPart() const { return partBefore(_fault, _body); }

    // Sends a reply broken by the fault: the status line ("200 OK"), the content type and
    // the body as far as the fault lets them go. A fault that stalls leaves the socket open;
    // neverAccepts, which no reply can show, stalls before the first byte.
    static void send(QTcpSocket *socket, Fault fault, const QByteArray &status, const QByteArray &contentType,
                     const QByteArray &body);
    static QByteArray partBefore(Fault fault, const QByteArray &body);

private:

    Fault _fault;
    QByteArray _body;
    QByteArray _contentType;
    QTcpServer _server;
    std::unique_ptr<QTcpSocket> _queueFiller;
    int _requests = 0;
};
