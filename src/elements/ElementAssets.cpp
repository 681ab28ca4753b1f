#include "ElementAssets.h"

#include "ui/Assets.h"

#include <QHash>

// A static library's resources are registered only when asked for by name.
static void initElementResources() { Q_INIT_RESOURCE(elements); }

const QImage &ElementAssets::picture(const QString &name)
{
    static const bool ready = (initElementResources(), true);
    Q_UNUSED(ready);
    static QHash<QString, QImage> decoded;
    auto it = decoded.find(name);
    if (it == decoded.end())
        it = decoded.insert(name, assetPixmap(name).toImage());
    return *it;
}
