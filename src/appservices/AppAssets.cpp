/*
 * Reads a compiled-in resource by its path below ":/", giving nothing when it cannot be opened.
 */
#include "AppAssets.h"

#include <QFile>

static void initAppResources() { Q_INIT_RESOURCE(appservices); }

std::optional<QByteArray> AppAssets::read(const QString &name)
{
    // The static runs the registration once, before the first lookup.
    static const bool ready = (initAppResources(), true);
    Q_UNUSED(ready);
    QFile file(QStringLiteral(":/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
