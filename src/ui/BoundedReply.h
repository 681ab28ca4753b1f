#pragma once

#include "HttpExchange.h"

#include <QByteArray>

#include <functional>

class QNetworkReply;
class QObject;


// Reads a reply's body within its bound and hands it over once whole; a reply that passes
// the bound is aborted and hands over nothing. Qt reads ahead only a little for the
// reader, so a reply that comes faster than it is taken waits in the socket, not in memory.
class BoundedReply {
public:
    enum class Outcome { whole, failed, tooLarge, timedOut };
    using Done = std::function<void(Outcome outcome, QByteArray body)>;

    static constexpr qint64 kReadAhead = 256 * 1024;

    // The pictures that lists and thumbnails fetch: as large as the largest real one.
    static ReplyBound &pictures();

    // done runs once, on context's thread, unless context has gone; the reply is deleted
    // later. A failed reply hands over what it said; one stopped by its bound, nothing.
    static void read(QNetworkReply *reply, ReplyBound bound, QObject *context, Done done);
    // Limits the reading of a reply another reader takes from: the read-ahead, the
    // deadline, and a body declared larger than the bound; stop records why it ended.
    static void guard(QNetworkReply *reply, ReplyBound bound, std::function<void(Outcome why)> stop);
};
