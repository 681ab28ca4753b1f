#include "WebAddress.h"

bool WebAddress::isFetchable(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool WebAddress::isFetchable(const QString &address) { return isFetchable(QUrl(address)); }
