/*
 * Turns each HTTP request into a Received record and answers it from redirects, replies set in
 * code, a responder or canned JSON routes. Control runs through handleRequest, which records the
 * request, lets replyFor choose a reply, and then sends it, breaks it by a pending fault or keeps
 * it for releaseHeld. Canned cases are matched on the request's parameters as text, so values from
 * the query, the body and the route files go through the same text form. Routes are keyed by the
 * full path, including the "/label/" part of baseAddress, but without the query.
 */
#include "ServiceStandIn.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

// Gives JSON values the text a query or form would carry, so that both compare equal. Arrays and
// objects become compact JSON.
QString scalarText(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number loses its fraction, so 5.0 gives "5"; others are written with up to six
        // significant digits, so 2.5 gives "2.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isNull())
        return QStringLiteral("null");
    const QJsonDocument doc = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// The text fields of a multipart body (parts without a file name).
void multipartFields(const QByteArray &contentType, const QByteArray &body, QHash<QString, QString> &out)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return;
    // "boundary=" is nine characters. An unquoted boundary is taken to the end of the header, so
    // it has to be the last parameter there.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray marker = "--" + boundary;
    qsizetype from = 0;
    while ((from = body.indexOf(marker, from)) >= 0) {
        from += marker.size();
        const qsizetype headEnd = body.indexOf("\r\n\r\n", from);
        const qsizetype next = body.indexOf(marker, from);
        // Each part needs a further marker behind it. The closing marker has none, which ends the
        // loop.
        if (headEnd < 0 || next < 0)
            break;
        const QByteArray head = body.mid(from, headEnd - from);
        static const QRegularExpression name(QStringLiteral("name=\"([^\"]*)\""));
        const auto m = name.match(QString::fromUtf8(head));
        if (m.hasMatch() && !head.contains("filename=")) {
            QByteArray value = body.mid(headEnd + 4, next - headEnd - 4);
            // The line break before the next marker belongs to the delimiter, not to the value.
            // Only one is dropped, so a value's own final line break stays.
            if (value.endsWith("\r\n"))
                value.chop(2);
            // Replaces an entry of the same name, so a body field wins over a query item and a
            // later part over an earlier one.
            out.insert(m.captured(1), QString::fromUtf8(value));
        }
    }
}

// With both "json" and "text" given, "json" wins. Its content type stays at Reply's default unless
// "contentType" is set, which overrides either kind.
ServiceStandIn::Reply replyFromJson(const QJsonObject &o)
{
    ServiceStandIn::Reply r;
    r.status = o.value(QStringLiteral("status")).toInt(200);
    r.reason = r.status == 200 ? QByteArray("OK") : QByteArray("Status");
    r.silent = o.value(QStringLiteral("silent")).toBool(false);
    if (o.contains(QStringLiteral("json"))) {
        const QJsonValue v = o.value(QStringLiteral("json"));
        // Only objects and arrays are written as JSON here. A bare string loses its quotes, so
        // "json": "abc" sends abc.
        r.body = v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
               : v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                             : scalarText(v).toUtf8();
    } else {
        r.body = o.value(QStringLiteral("text")).toString().toUtf8();
        r.contentType = "text/plain";
    }
    if (o.contains(QStringLiteral("contentType")))
        r.contentType = o.value(QStringLiteral("contentType")).toString().toUtf8();
    return r;
}

} // namespace

// The first header of that name wins, whatever its case. A missing header and an empty one both
// give an empty result; hasHeader tells them apart.
QByteArray ServiceStandIn::Received::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool ServiceStandIn::Received::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Sources are inserted in order and later ones replace earlier ones, so for ?id=1 with the JSON
// body {"id":2} the result is "2".
QHash<QString, QString> ServiceStandIn::Received::params() const
{
    QHash<QString, QString> out;
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        out.insert(k, v);
    const QByteArray type = header("Content-Type");
    // Comparing only the start lets a suffix such as ";charset=UTF-8" through.
    if (type.startsWith("application/json")) {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // A body that is not valid JSON, or is an array, gives an empty object here and adds no
        // parameters.
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); it != o.end(); ++it)
            out.insert(it.key(), scalarText(it.value()));
    } else if (type.startsWith("application/x-www-form-urlencoded")) {
        const QUrlQuery form(QString::fromUtf8(body));
        for (const auto &[k, v] : form.queryItems(QUrl::FullyDecoded))
            out.insert(k, v);
    } else if (type.startsWith("multipart/")) {
        multipartFields(type, body, out);
    }
    return out;
}

std::optional<QByteArray> ServiceStandIn::Received::filePart(const QString &name) const
{
    const QByteArray type = header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (!type.startsWith("multipart/") || at < 0)
        return std::nullopt;
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray marker = "--" + boundary;
    const QByteArray wanted = "name=\"" + name.toUtf8() + "\"";
    qsizetype from = 0;
    while ((from = body.indexOf(marker, from)) >= 0) {
        from += marker.size();
        const qsizetype headEnd = body.indexOf("\r\n\r\n", from);
        // Looking for the marker together with its leading line break keeps that break out of the
        // file's bytes, so they come back exactly as sent. An empty file gives an empty array, not
        // nullopt.
        const qsizetype next = body.indexOf("\r\n" + marker, from);
        if (headEnd < 0 || next < 0)
            break;
        const QByteArray head = body.mid(from, headEnd - from);
        if (head.contains(wanted) && head.contains("filename="))
            return body.mid(headEnd + 4, next - headEnd - 4);
    }
    return std::nullopt;
}

// Parses the query and body anew on each call. An empty value is returned as such; nullopt means
// that the name is absent.
std::optional<QString> ServiceStandIn::Received::param(const QString &name) const
{
    const auto all = params();
    if (auto it = all.find(name); it != all.end())
        return *it;
    return std::nullopt;
}

// Port 0 lets the system pick a free one, and listen returns the port actually bound, or 0 when it
// fails. The addresses are built from that value.
ServiceStandIn::ServiceStandIn(quint16 port) { _port = listen(QHostAddress::LocalHost, port); }

QString ServiceStandIn::baseAddress() const { return QStringLiteral("http://127.0.0.1:%1/label/").arg(_port); }

QString ServiceStandIn::rootAddress() const { return QStringLiteral("http://127.0.0.1:%1/").arg(_port); }

void ServiceStandIn::setEnvelope(const QString &path, const QByteArray &data, int code, const QByteArray &message)
{
    QByteArray msg = message;
    // Backslashes go first; otherwise those added in front of quotes would be doubled. The text
    // a"b becomes a\"b. Other characters, and all of data, go in as they are, so data must already
    // be valid JSON.
    msg.replace('\\', "\\\\").replace('"', "\\\"");
    setJson(path, "{\"code\":" + QByteArray::number(code) + ",\"data\":" + (data.isEmpty() ? "null" : data) +
                      ",\"message\":\"" + msg + "\"}");
}

// Drops only the tables of answers. The responder, observer, hold, pending faults, held replies
// and recorded requests stay.
void ServiceStandIn::clearReplies()
{
    _replies.clear();
    _redirects.clear();
    _cases.clear();
}

// Stops at the first file that fails, and routes taken from earlier files stay loaded.
QString ServiceStandIn::loadRoutes(const QString &fileOrFolder)
{
    QStringList files;
    if (QFileInfo(fileOrFolder).isDir()) {
        const QDir dir(fileOrFolder);
        // Sorted by name because order matters: when two files list the same path, the later
        // file's cases replace the earlier ones as a whole.
        for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
    } else {
        files << fileOrFolder;
    }
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return path + QStringLiteral(": cannot be read");
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return path + QStringLiteral(": ") + error.errorString();
        const QJsonObject routes = doc.object().value(QStringLiteral("routes")).toObject();
        for (auto it = routes.begin(); it != routes.end(); ++it) {
            // A single case is wrapped in a list, so both forms take the same route below.
            const QJsonArray list = it.value().isArray() ? it.value().toArray() : QJsonArray{it.value()};
            QList<Case> cases;
            for (const QJsonValue &c : list) {
                Case one;
                const QJsonObject match = c.toObject().value(QStringLiteral("match")).toObject();
                for (auto m = match.begin(); m != match.end(); ++m)
                    one.match.insert(m.key(), scalarText(m.value()));
                // Match values become text like the parameters do, so a 5 in the file matches id=5
                // in a query.
                one.reply = replyFromJson(c.toObject());
                cases << one;
            }
            _cases.insert(it.key(), cases);
        }
    }
    return {};
}

QList<ServiceStandIn::Received> ServiceStandIn::receivedAt(const QString &path) const
{
    QList<Received> out;
    for (const Received &r : received)
        if (r.path == path)
            out << r;
    return out;
}

ServiceStandIn::Reply ServiceStandIn::replyFor(const Received &request) const
{
    // A reply set in code ends the search here, so the responder is not called for that path and
    // its state does not change.
    if (auto it = _replies.find(request.path); it != _replies.end())
        return *it;
    if (_responder)
        if (std::optional<Reply> reply = _responder(request))
            return *reply;
    return cannedReply(request);
}

ServiceStandIn::Reply ServiceStandIn::cannedReply(const Received &request) const
{
    if (auto it = _cases.find(request.path); it != _cases.end()) {
        const QHash<QString, QString> params = request.params();
        for (const Case &c : *it) {
            // A case without a match holds for any request, so in a list it belongs last; cases
            // after it are not reached.
            bool holds = true;
            for (auto m = c.match.begin(); m != c.match.end() && holds; ++m)
                holds = params.value(m.key()) == m.value();
            // A missing parameter reads as an empty string, so a match value of "" holds for an
            // absent parameter as well as for an empty one.
            if (!holds)
                continue;
            // "{{name}}" in a canned body stands for the request's parameter of that name.
            Reply reply = c.reply;
            for (auto p = params.begin(); p != params.end(); ++p)
                reply.body.replace("{{" + p.key().toUtf8() + "}}", p.value().toUtf8());
            reply.body.replace("{{origin}}", QStringLiteral("http://127.0.0.1:%1").arg(_port).toUtf8());
            return reply;
        }
    }
    return Reply{404, "Not Found", "text/plain", "no such path", false};
}

// A new call for the same path replaces the pending fault and its count, and a count of zero or
// less removes it.
void ServiceStandIn::setFault(const QString &path, FaultyService::Fault fault, int times)
{
    if (times > 0)
        _faults.insert(path, PendingFault{fault, times});
    else
        _faults.remove(path);
}

// Answers true on each way out, which tells the server base class that the request is taken care
// of, even when nothing has been written. The order of the steps decides what a request uses up: a
// redirected or silent one leaves a pending fault for the next request.
bool ServiceStandIn::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    Received r;
    static const char *const methods[] = {"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH"};
    r.method = QStringLiteral("?");
    // The names stand in the order of Qt's method flags, which are single bits: POST is at index 3
    // and its flag is 1 << 3, or 8. A method outside the list stays "?".
    for (int i = 0; i < 7; ++i)
        if (request.method() == QHttpServerRequest::Method(1 << i))
            r.method = QString::fromLatin1(methods[i]);
    r.path = request.url().path();
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    // Recorded before an answer is chosen, so redirected, silent, faulty and held requests show up
    // in received too.
    received.append(r);
    if (_observer)
        _observer(r);

    // Redirects come before replyFor, so the responder does not see these requests.
    if (const auto to = _redirects.constFind(r.path); to != _redirects.constEnd()) {
        socket->write("HTTP/1.1 302 Found\r\nLocation: " + *to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->flush();
        socket->disconnectFromHost();
        return true;
    }
    const Reply reply = replyFor(r);
    if (reply.silent)
        return true;
    if (auto fault = _faults.find(r.path); fault != _faults.end()) {
        // Copied out because the erase below ends the iterator's life. With times at 1 the count
        // drops to 0, the entry goes, and the next request gets a plain reply.
        const FaultyService::Fault how = fault->fault;
        if (--fault->times <= 0)
            _faults.erase(fault);
        FaultyService::send(socket, how, QByteArray::number(reply.status) + ' ' + reply.reason, reply.contentType,
                            reply.body);
        return true;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    // The bytes are already complete, so later changes to the routes do not affect a held reply.
    // Faulty replies have returned above and are never held.
    if (_hold && _hold(r)) {
        _held.append(Held{r.path, QPointer<QTcpSocket>(socket), out});
        return true;
    }
    socket->write(out);
    socket->flush();
    socket->disconnectFromHost();
    return true;
}

int ServiceStandIn::heldCount() const { return int(_held.size()); }

int ServiceStandIn::releaseHeld(const QString &path)
{
    int sent = 0;
    // i moves on only past entries that are kept, because takeAt shifts the next one into its
    // place. Releasing a from a, b, a takes index 0, skips b, takes index 1 and answers 2.
    for (qsizetype i = 0; i < _held.size();) {
        if (!path.isEmpty() && _held[i].path != path) {
            ++i;
            continue;
        }
        const Held held = _held.takeAt(i);
        // The pointer turns null when the socket has been deleted in the meantime. Such a reply is
        // dropped but still counted.
        if (held.socket) {
            held.socket->write(held.bytes);
            held.socket->flush();
            held.socket->disconnectFromHost();
        }
        ++sent;
    }
    return sent;
}
