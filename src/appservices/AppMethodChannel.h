#pragma once

#include "model/Result.h"
#include "model/ValuePair.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

// The host's answer to one channel call, or its error (code and message).
struct ChannelError {
    QString code;
    QString message;
};

// The application's own method channel "kestrova.vellodesk/generalChannel". On this
// build the host is a small in-process layer: system fonts from fontconfig (SystemFontList),
// printer properties and update checks answered as unsupported.
namespace channel_utils {
inline const QString kChannelName = QStringLiteral("kestrova.vellodesk/generalChannel");

using Host = std::function<QVariant(const QString &method, const QVariantMap &arguments, ChannelError *error)>;
void setHost(Host host);
// The host's reply; a host error fills *error and answers an invalid value.
QVariant callMethod(const QString &method, const QVariantMap &arguments, ChannelError *error);
// The reply's "code"; a null reply is the error "-1" "native result is null!".
Result<int> readResultCode(const QVariant &reply);
} // namespace channel_utils

namespace AppMethodChannel {
// Display name and family of every installed font; failures are reported, never raised.
std::vector<TextPair> getSystemFonts();
// True when the host showed the printer's properties (Windows only).
bool showPrinterProperties(const QString &printer);
// Runs the update check of the platform; answers whether the host reported success.
bool upgrade(bool background = false);
} // namespace AppMethodChannel
