#pragma once

#include "ServiceStandIn.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The cloud side of the service with state, on top of a ServiceStandIn: an object store
// that serves back what was put into it, the private library (folders and templates of
// one user), templates uploaded to the public library (listed after the canned ones of
// their category) and share codes. Installs itself as the stand-in's responder.
class CloudStandIn {
public:
    explicit CloudStandIn(ServiceStandIn &service);

    QString uploadAddress() const; // where the client puts files
    QString resourceBase() const;  // the public base of stored files

    QHash<QString, QByteArray> objects;      // key → bytes
    // Private cloud records, folders and templates. Each sign-in token has a library of its
    // own; this is the library of the token that asked last (entries added before any
    // request belong to the first token that asks).
    QJsonArray privateEntries;
    QHash<QString, QJsonObject> shares;      // code → the shared template's record
    QJsonArray publicEntries;                // public templates uploaded during the run

    // Adds a template record to the private library; answers its id.
    QString addPrivateTemplate(const QString &name, const QString &url, const QString &parent = QStringLiteral("0"),
                               int width = 400, int height = 240);
    QString addPrivateFolder(const QString &name, const QString &parent = QStringLiteral("0"));

private:
    std::optional<ServiceStandIn::Reply> answer(const ServiceStandIn::Received &r);
    std::optional<ServiceStandIn::Reply> personal(const QString &op, const ServiceStandIn::Received &r);
    std::optional<ServiceStandIn::Reply> publicLibrary(const QString &op, const ServiceStandIn::Received &r);
    std::optional<ServiceStandIn::Reply> share(const QString &op, const ServiceStandIn::Received &r);
    void useLibraryOf(const ServiceStandIn::Received &r);
    int indexOf(const QString &id) const;
    QString nextId(const char *prefix);

    ServiceStandIn &_service;
    int _counter = 0;
    std::optional<QString> _libraryOwner;
    QHash<QString, QJsonArray> _otherLibraries; // token → library, for every token but the owner
};
