#include "CloudStandIn.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>

namespace {

const QString kUpload = QStringLiteral("/objectstore/upload");
const QString kFiles = QStringLiteral("/files/");
const QString kPersonal = QStringLiteral("/label/personal/");
const QString kShare = QStringLiteral("/label/shareCode/");
const QString kPublic = QStringLiteral("/label/template/industry/v1/");

ServiceStandIn::Reply json(const QJsonValue &value)
{
    const QByteArray body = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return ServiceStandIn::Reply{200, "OK", "application/json", body, false};
}

ServiceStandIn::Reply envelope(const QJsonValue &data, int code = 0, const QString &message = {})
{
    QJsonObject o{{QStringLiteral("code"), code}, {QStringLiteral("data"), data}};
    if (!message.isEmpty())
        o.insert(QStringLiteral("message"), message);
    return json(o);
}

QString pathOf(const QJsonObject &folder)
{
    return folder.value(QStringLiteral("parent")).toString() + QLatin1Char('/') + folder.value(QStringLiteral("id")).toString();
}

QJsonValue numberOrNull(const std::optional<QString> &text)
{
    bool ok = false;
    const int n = text ? text->toInt(&ok) : 0;
    return ok ? QJsonValue(n) : QJsonValue(QJsonValue::Null);
}

} // namespace

CloudStandIn::CloudStandIn(ServiceStandIn &service) : _service(service)
{
    _service.setResponder([this](const ServiceStandIn::Received &r) { return answer(r); });
}

QString CloudStandIn::uploadAddress() const { return _service.rootAddress() + kUpload.mid(1); }
QString CloudStandIn::resourceBase() const { return _service.rootAddress() + kFiles.mid(1); }

QString CloudStandIn::nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++_counter); }

int CloudStandIn::indexOf(const QString &id) const
{
    for (int i = 0; i < privateEntries.size(); ++i)
        if (privateEntries[i].toObject().value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

QString CloudStandIn::addPrivateTemplate(const QString &name, const QString &url, const QString &parent, int width,
                                         int height)
{
    const QString id = nextId("t");
    privateEntries.append(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("isDir"), false},
                                      {QStringLiteral("parent"), parent},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("thumbnail"), QString()},
                                      {QStringLiteral("url"), url},
                                      {QStringLiteral("createTime"), QDateTime::currentMSecsSinceEpoch() + _counter},
                                      {QStringLiteral("width"), width},
                                      {QStringLiteral("height"), height},
                                      {QStringLiteral("colNum"), 1}});
    return id;
}

QString CloudStandIn::addPrivateFolder(const QString &name, const QString &parent)
{
    const QString id = nextId("d");
    privateEntries.append(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("isDir"), true},
                                      {QStringLiteral("parent"), parent},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("createTime"), QDateTime::currentMSecsSinceEpoch() + _counter}});
    return id;
}

std::optional<ServiceStandIn::Reply> CloudStandIn::answer(const ServiceStandIn::Received &r)
{
    if (r.path == kUpload) {
        const QString key = r.param(QStringLiteral("key")).value_or(QString());
        const std::optional<QByteArray> file = r.filePart(QStringLiteral("file"));
        if (r.param(QStringLiteral("token")).value_or(QString()).isEmpty() || key.isEmpty() || !file)
            return ServiceStandIn::Reply{401, "Unauthorized", "application/json", R"({"error":"bad token"})", false};
        if (objects.contains(key))
            return ServiceStandIn::Reply{614, "Conflict", "application/json", R"({"error":"file exists"})", false};
        objects.insert(key, *file);
        return json(QJsonObject{{QStringLiteral("key"), key},
                                {QStringLiteral("hash"), QString::fromLatin1(QCryptographicHash::hash(*file, QCryptographicHash::Md5).toHex())}});
    }
    if (r.path.startsWith(kFiles)) {
        const QString key = QUrl::fromPercentEncoding(r.path.mid(kFiles.size()).toUtf8());
        // Files nobody put here may still be canned ones (the public library's).
        if (!objects.contains(key))
            return std::nullopt;
        return ServiceStandIn::Reply{200, "OK", key.endsWith(QLatin1String(".png")) ? "image/png" : "application/octet-stream",
                                     objects.value(key), false};
    }
    if (r.path.startsWith(kPersonal))
        return personal(r.path.mid(kPersonal.size()), r);
    if (r.path.startsWith(kShare))
        return share(r.path.mid(kShare.size()), r);
    if (r.path.startsWith(kPublic))
        return publicLibrary(r.path.mid(kPublic.size()), r);
    return std::nullopt;
}

std::optional<ServiceStandIn::Reply> CloudStandIn::publicLibrary(const QString &op, const ServiceStandIn::Received &r)
{
    if (op == QLatin1String("uploadByManager")) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        const QJsonObject t = body.value(QStringLiteral("template")).toObject();
        if (t.value(QStringLiteral("templateUrl")).toString().isEmpty())
            return envelope(QJsonValue(), 500, QStringLiteral("templateUrl is missing"));
        publicEntries.append(QJsonObject{{QStringLiteral("id"), nextId("u")},
                                         {QStringLiteral("isDir"), false},
                                         {QStringLiteral("parent"), QStringLiteral("0")},
                                         {QStringLiteral("group"), body.value(QStringLiteral("group")).toInt()},
                                         {QStringLiteral("type"), body.value(QStringLiteral("type")).toInt()},
                                         {QStringLiteral("name"), t.value(QStringLiteral("name"))},
                                         {QStringLiteral("thumbnail"), t.value(QStringLiteral("thumbnail"))},
                                         {QStringLiteral("url"), t.value(QStringLiteral("templateUrl"))},
                                         {QStringLiteral("createTime"), QDateTime::currentMSecsSinceEpoch() + _counter},
                                         {QStringLiteral("width"), t.value(QStringLiteral("width")).toInt()},
                                         {QStringLiteral("height"), t.value(QStringLiteral("height")).toInt()},
                                         {QStringLiteral("colNum"), qMax(1, t.value(QStringLiteral("colNum")).toInt())},
                                         {QStringLiteral("paperType"), t.value(QStringLiteral("paperType"))}});
        return envelope(QJsonValue());
    }
    if (op == QLatin1String("listTemplateByType")) {
        const auto p = [&r](const char *name) { return r.param(QString::fromLatin1(name)).value_or(QString()).toInt(); };
        QJsonArray uploaded;
        for (const QJsonValue &v : publicEntries)
            if (v.toObject().value(QStringLiteral("group")).toInt() == p("group") &&
                v.toObject().value(QStringLiteral("type")).toInt() == p("type"))
                uploaded.append(v);
        if (uploaded.isEmpty())
            return std::nullopt;
        QJsonArray all = QJsonDocument::fromJson(_service.cannedReply(r).body).object().value(QStringLiteral("data")).toArray();
        for (const QJsonValue &v : uploaded)
            all.append(v);
        return envelope(all);
    }
    if (op == QLatin1String("deleteByManager")) {
        const QString id = r.param(QStringLiteral("templateId")).value_or(QString());
        for (qsizetype i = 0; i < publicEntries.size(); ++i)
            if (publicEntries[i].toObject().value(QStringLiteral("id")).toString() == id) {
                publicEntries.removeAt(i);
                return envelope(QJsonValue());
            }
    }
    return std::nullopt;
}

void CloudStandIn::useLibraryOf(const ServiceStandIn::Received &r)
{
    const QString token = QString::fromUtf8(r.header("token"));
    if (!_libraryOwner) {
        _libraryOwner = token;
        return;
    }
    if (*_libraryOwner == token)
        return;
    _otherLibraries.insert(*_libraryOwner, privateEntries);
    privateEntries = _otherLibraries.take(token);
    _libraryOwner = token;
}

std::optional<ServiceStandIn::Reply> CloudStandIn::personal(const QString &op, const ServiceStandIn::Received &r)
{
    useLibraryOf(r);
    const auto p = [&r](const char *name) { return r.param(QString::fromLatin1(name)).value_or(QString()); };
    if (op == QLatin1String("getTemplatesByParent")) {
        QJsonArray out;
        for (const QJsonValue &v : privateEntries)
            if (v.toObject().value(QStringLiteral("parent")).toString() == p("parent"))
                out.append(v);
        return envelope(out);
    }
    if (op == QLatin1String("getTemplatesByGroup")) {
        QJsonArray out;
        for (const QJsonValue &v : privateEntries)
            if (!v.toObject().value(QStringLiteral("isDir")).toBool())
                out.append(v);
        return envelope(out);
    }
    if (op == QLatin1String("createDir"))
        return envelope(addPrivateFolder(p("name"), p("parent")));
    if (op == QLatin1String("uploadTemplate")) {
        if (p("templateUrl").isEmpty())
            return envelope(QJsonValue(), 500, QStringLiteral("templateUrl is missing"));
        const QString id = addPrivateTemplate(p("name"), p("templateUrl"), p("PARENT").isEmpty() ? QStringLiteral("0") : p("PARENT"),
                                              p("width").toInt(), p("height").toInt());
        QJsonObject entry = privateEntries[indexOf(id)].toObject();
        entry.insert(QStringLiteral("thumbnail"), p("thumbnail"));
        entry.insert(QStringLiteral("colNum"), qMax(1, p("colNum").toInt()));
        entry.insert(QStringLiteral("paperType"), numberOrNull(r.param(QStringLiteral("paperType"))));
        privateEntries[indexOf(id)] = entry;
        return envelope(QJsonValue());
    }
    const QString id = op == QLatin1String("deleteTemplate") ? p("templateId") : p("id");
    const int at = indexOf(id);
    if (at < 0)
        return envelope(QJsonValue(), 500, QStringLiteral("no such entry"));
    QJsonObject entry = privateEntries[at].toObject();
    if (op == QLatin1String("renameFile")) {
        entry.insert(QStringLiteral("name"), p("name"));
        privateEntries[at] = entry;
        return envelope(QJsonValue());
    }
    if (op == QLatin1String("deleteTemplate") || op == QLatin1String("deleteDir")) {
        const QString path = pathOf(entry);
        for (int i = privateEntries.size() - 1; i >= 0; --i) {
            const QString parent = privateEntries[i].toObject().value(QStringLiteral("parent")).toString();
            if (i == at || parent == path || parent.startsWith(path + QLatin1Char('/')))
                privateEntries.removeAt(i);
        }
        return envelope(QJsonValue());
    }
    if (op == QLatin1String("moveFile")) {
        const QString oldPath = pathOf(entry);
        entry.insert(QStringLiteral("parent"), p("newParent"));
        const QString newPath = pathOf(entry);
        privateEntries[at] = entry;
        for (int i = 0; i < privateEntries.size(); ++i) {
            QJsonObject e = privateEntries[i].toObject();
            const QString parent = e.value(QStringLiteral("parent")).toString();
            if (parent == oldPath || parent.startsWith(oldPath + QLatin1Char('/'))) {
                e.insert(QStringLiteral("parent"), newPath + parent.mid(oldPath.size()));
                privateEntries[i] = e;
            }
        }
        return envelope(QJsonValue());
    }
    return std::nullopt;
}

std::optional<ServiceStandIn::Reply> CloudStandIn::share(const QString &op, const ServiceStandIn::Received &r)
{
    const auto p = [&r](const char *name) { return r.param(QString::fromLatin1(name)).value_or(QString()); };
    if (op == QLatin1String("createShareCode")) {
        QJsonObject record;
        if (p("type") == QLatin1String("0")) {
            record = QJsonObject{{QStringLiteral("templateUrl"), p("templateUrl")}};
            record.insert(QStringLiteral("url"), p("templateUrl"));
            record.insert(QStringLiteral("name"), p("name"));
            record.insert(QStringLiteral("thumbnail"), p("thumbnail"));
            record.insert(QStringLiteral("width"), p("width").toInt());
            record.insert(QStringLiteral("height"), p("height").toInt());
            record.remove(QStringLiteral("templateUrl"));
        } else if (p("type") == QLatin1String("2")) {
            // Public templates uploaded during the run; the canned ones are not known here.
            for (const QJsonValue &v : publicEntries)
                if (v.toObject().value(QStringLiteral("id")).toString() == p("cloudTemplateId"))
                    record = v.toObject();
            if (record.isEmpty())
                return envelope(QJsonValue(), 500, QStringLiteral("no such template"));
            record.remove(QStringLiteral("isDir"));
        } else {
            useLibraryOf(r);
            const int at = indexOf(p("cloudTemplateId"));
            if (at < 0)
                return envelope(QJsonValue(), 500, QStringLiteral("no such template"));
            record = privateEntries[at].toObject();
            record.remove(QStringLiteral("isDir"));
        }
        const QString code = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(++_counter) + record.value(QStringLiteral("url")).toString().toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex());
        record.insert(QStringLiteral("id"), QStringLiteral("s") + QString::number(_counter));
        shares.insert(code, record);
        return envelope(code);
    }
    if (op == QLatin1String("getTemplateByShareCode")) {
        const auto it = shares.find(p("shareCode"));
        if (it == shares.end())
            return envelope(QJsonValue(), 500, QStringLiteral("The share code does not exist or has expired"));
        return envelope(*it);
    }
    return std::nullopt;
}
