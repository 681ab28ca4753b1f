#pragma once

#include <QString>
#include <QUrl>

// What may be fetched from an address the service or a template gave: http and https with a
// host, nothing else. The network layer would serve file:, qrc: and data: addresses (and a
// relative one names a local file), so a picture address could show or copy a local file.
namespace WebAddress {

bool isFetchable(const QUrl &url);
bool isFetchable(const QString &address);

} // namespace WebAddress
