/*
 * Routes named calls to one replaceable host function and turns the replies into plain results.
 * The public calls reach the host through callMethod, and it is localHost until setHost installs
 * another. The font call checks the reply's shape and reports a mismatch through SentryUtils,
 * while the yes-or-no calls pass the reply to readResultCode and take code 0 as success.
 * Preprocessor branches decide which systems ask the host about printer properties and upgrades at
 * all.
 */
#include "AppMethodChannel.h"

#include "ClientEvents.h"
#include "LangUtil.h"
#include "SystemFontList.h"

#include "model/Log.h"
#include "ui/Toast.h"

#include <QVariantList>

namespace {

const QString kUnsupportedUpgrade = QStringLiteral("This platform is not support checking upgrades yet");

// The in-process host of this build.
QVariant localHost(const QString &method, const QVariantMap &arguments, ChannelError *error)
{
    Q_UNUSED(arguments);
    if (method == QLatin1String("getSystemFonts")) {
        QVariantList fonts;
        for (const auto &[name, family] : SystemFontList::installed(LangUtil::activeLocale()))
            fonts << QVariantMap{{QStringLiteral("displayName"), name}, {QStringLiteral("fontFamily"), family}};
        return fonts;
    }
    // Code 1 is a well-formed refusal: readResultCode accepts it, and the callers, which want 0,
    // answer false.
    if (method == QLatin1String("showPrinterProperties") || method == QLatin1String("upgrade"))
        return QVariantMap{{QStringLiteral("code"), 1}};
    // The caller may pass no error slot; the invalid value returned below is then the sole sign of
    // failure.
    if (error)
        *error = {QStringLiteral("notImplemented"), QStringLiteral("no method ") + method};
    return {};
}

channel_utils::Host &host()
{
    static channel_utils::Host h = localHost;
    return h;
}

void print(const QString &line) { kLog(line); }

} // namespace

// An empty function restores localHost, so callMethod still finds a callable host.
void channel_utils::setHost(Host h) { host() = h ? std::move(h) : Host(localHost); }

QVariant channel_utils::callMethod(const QString &method, const QVariantMap &arguments, ChannelError *error)
{
    return host()(method, arguments, error);
}

// An invalid reply, such as localHost gives for an unknown method, ends in the first error. A
// missing or non-numeric "code" leaves ok false and is the second; {"code": 1} gives 1.
Result<int> channel_utils::readResultCode(const QVariant &reply)
{
    print(QStringLiteral("result=") + reply.toString());
    if (!reply.isValid() || reply.isNull())
        return Error{QStringLiteral("-1: native result is null!")};
    bool ok = false;
    const int code = reply.toMap().value(QStringLiteral("code")).toInt(&ok);
    if (!ok)
        return Error{QStringLiteral("-1: native result has no code")};
    return code;
}

std::vector<TextPair> AppMethodChannel::getSystemFonts()
{
    std::vector<TextPair> pairs;
    ChannelError error;
    const QVariant reply = channel_utils::callMethod(QStringLiteral("getSystemFonts"), {}, &error);
    if (!error.code.isEmpty() || reply.typeId() != QMetaType::QVariantList) {
        SentryUtils::sendGetFontErrorInfoToSentry(error.code.isEmpty() ? QStringLiteral("font list is not a list")
                                                                       : error.code + QStringLiteral(": ") + error.message);
        return pairs;
    }
    for (const QVariant &item : reply.toList()) {
        if (item.typeId() != QMetaType::QVariantMap) {
            // One malformed entry ends the reading, but the entries before it are still returned.
            SentryUtils::sendGetFontErrorInfoToSentry(QStringLiteral("font entry is not a map"));
            return pairs;
        }
        const QVariantMap map = item.toMap();
        // A missing or null field becomes the word "null", so the pair is kept.
        auto text = [&map](const char *key) {
            const QVariant v = map.value(QLatin1String(key));
            return v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("null");
        };
        pairs.push_back({text("displayName"), text("fontFamily")});
    }
    return pairs;
}

bool AppMethodChannel::showPrinterProperties(const QString &printer)
{
#if defined(Q_OS_WIN)
    ChannelError error;
    const QVariant reply = channel_utils::callMethod(QStringLiteral("showPrinterProperties"),
                                                     {{QStringLiteral("printer"), printer}}, &error);
    const Result<int> code = channel_utils::readResultCode(reply);
    return code && *code == 0;
#else
    Q_UNUSED(printer);
    print(QStringLiteral("非windows平台暂不支持[showPrinterProperties]方法调用"));
    return false;
#endif
}

// Outside macOS a background check just writes to the log and a foreground one shows the message;
// both answer false.
bool AppMethodChannel::upgrade(bool background)
{
#if defined(Q_OS_MACOS)
    ChannelError error;
    const QVariant reply =
        channel_utils::callMethod(QStringLiteral("upgrade"), {{QStringLiteral("background"), background}}, &error);
    const Result<int> code = channel_utils::readResultCode(reply);
    return code && *code == 0;
#else
    // The Windows update library is not part of this build: every other system says so.
    if (background)
        print(kUnsupportedUpgrade);
    else
        toast(kUnsupportedUpgrade, -1);
    return false;
#endif
}
