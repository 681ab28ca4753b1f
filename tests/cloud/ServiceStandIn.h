#pragma once

#include "FaultyService.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

// A stand-in of the service on 127.0.0.1: answers each path with a set reply (raw HTTP,
// so status lines, content types and silence are all in the test's hands) and records
// every request it received.
//
// Replies can also come from a table of canned routes in JSON files (loadRoutes): one
// object {"routes": {"<full path>": <case or list of cases>}} per file. A case is
// {"match": {"<param>": "<value>"}, "status": 200, "contentType": "...", "json": <body>,
// "text": "<body>", "silent": false}; every key is optional. The first case whose match
// holds for the request's parameters (query, form, JSON object or multipart text fields)
// answers; "{{name}}" in its body is replaced by the request's parameter of that name, and
// "{{origin}}" by the stand-in's own address ("http://127.0.0.1:<port>"), so canned links
// point back at whichever port it listens on. A reply set in code takes precedence over
// the table.
class ServiceStandIn : public QAbstractHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray contentType = "application/json";
        QByteArray body;
        bool silent = false; // never answers
    };
    struct Received {
        QString method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // Query items, then form, JSON-object or multipart text fields of the body.
        QHash<QString, QString> params() const;
        std::optional<QString> param(const QString &name) const;
        // The bytes of a multipart file part; none when the body has no such part.
        std::optional<QByteArray> filePart(const QString &name) const;
    };
    struct Case {
        QHash<QString, QString> match;
        Reply reply;
    };

    explicit ServiceStandIn(quint16 port = 0);
    quint16 port() const { return _port; }
    QString baseAddress() const; // "http://127.0.0.1:<port>/label/"
    QString rootAddress() const; // "http://127.0.0.1:<port>/"

    void setReply(const QString &path, Reply reply) { _replies.insert(path, reply); }
    void setJson(const QString &path, const QByteArray &json) { _replies.insert(path, Reply{200, "OK", "application/json", json, false}); }
    // The service envelope {code, data, message} around data (JSON text).
    void setEnvelope(const QString &path, const QByteArray &data, int code = 0, const QByteArray &message = "");
    // The path answers "302 Found" with this Location from then on (an empty one ends that).
    void setRedirect(const QString &path, const QByteArray &location)
    {
        if (location.isEmpty())
            _redirects.remove(path);
        else
            _redirects.insert(path, location);
    }
    void setCases(const QString &path, QList<Case> cases) { _cases.insert(path, std::move(cases)); }
    void clearReplies();
    // Answers requests from state kept in code (after replies set in code, before the
    // canned routes); no reply hands the request on.
    using Responder = std::function<std::optional<Reply>(const Received &)>;
    void setResponder(Responder responder) { _responder = std::move(responder); }

    // Adds the routes of one JSON file, or of every "*.json" file of a folder. Answers an
    // error text, empty on success.
    QString loadRoutes(const QString &fileOrFolder);
    // The reply the canned routes give a request (404 when none holds).
    Reply cannedReply(const Received &request) const;

    // Called for every request after it was recorded.
    void setObserver(std::function<void(const Received &)> observer) { _observer = std::move(observer); }

    // Requests for which hold answers true get their reply only when released, so a test
    // decides the order in which replies arrive.
    void setHold(std::function<bool(const Received &)> hold) { _hold = std::move(hold); }
    int heldCount() const;
    // Sends the held replies (all, or those of one path) in arrival order; answers how many.
    int releaseHeld(const QString &path = QString());

    // The next `times` requests of the path are answered as usual, whatever state the
    // answer changes included, and then their reply breaks by the fault on its way out: a
    // service that did the work while its reply was lost.
    void setFault(const QString &path, FaultyService::Fault fault, int times = 1);

    QList<Received> received;
    // The requests of one path, in arrival order.
    QList<Received> receivedAt(const QString &path) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Reply replyFor(const Received &request) const;

    QHash<QString, Reply> _replies;
    QHash<QString, QByteArray> _redirects;
    QHash<QString, QList<Case>> _cases;
    std::function<void(const Received &)> _observer;
    std::function<bool(const Received &)> _hold;
    struct Held {
        QString path;
        QPointer<QTcpSocket> socket;
        QByteArray bytes;
    };
    QList<Held> _held;
    Responder _responder;
    struct PendingFault {
        FaultyService::Fault fault;
        int times;
    };
    QHash<QString, PendingFault> _faults;
    quint16 _port = 0;
};
