/*
 * Carries out the start-up and configuration steps behind the process-wide statics: refreshing the
 * vendor configuration, settling the device identity and connecting lower layers to the error
 * reports. loadStartConfig only returns a configuration, while getConfig replaces the shared one
 * when the service answers, then stores it and fires the events. trackAppStartUp and
 * getDevUserInfo fill different fields of the one labelClient entity, from which error events are
 * later copied. Service and login calls go through ApplicationEnvironment hooks, which are tested
 * before use because they may be unset.
 */
#include "Application.h"

#include "ApplicationEnvironment.h"

#include "dataimport/ExcelElement.h"
#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>

namespace {

Application::DeviceInfoSource &deviceInfoSource()
{
    static Application::DeviceInfoSource source;
    return source;
}

// The device-information service of the platform.
Result<Application::DeviceInfo> platformDeviceInfo()
{
    Application::DeviceInfo info;
#if defined(Q_OS_LINUX)
    QFile file(QStringLiteral("/etc/machine-id"));
    // The file ends in a line break, which trimmed removes. An unreadable file leaves the id
    // unset, and that is an error only if the system name is missing too.
    if (file.open(QIODevice::ReadOnly))
        info.deviceId = QString::fromLatin1(file.readAll()).trimmed();
    const QSettings release(QStringLiteral("/etc/os-release"), QSettings::IniFormat);
    const QString pretty = release.value(QStringLiteral("PRETTY_NAME")).toString();
    const QString version = release.value(QStringLiteral("VERSION_ID")).toString();
    if (pretty.isEmpty() && !info.deviceId)
        return Error{QStringLiteral("no device information")};
    info.description = pretty + QLatin1Char(' ') + version;
#else
    const QByteArray unique = QSysInfo::machineUniqueId();
    if (unique.isEmpty())
        return Error{QStringLiteral("no device information")};
    info.deviceId = QString::fromLatin1(unique);
    info.description = QSysInfo::prettyProductName() + QLatin1Char('-') + QSysInfo::productVersion();
#endif
    return info;
}

// The result is, for example, "linux#" followed by a 36-character UUID.
QString newDeviceId() { return Application::osName() + QLatin1Char('#') + QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

// A value that is missing or not a string stays unset, and anything but an object gives a result
// with all fields unset.
FeedbackUserInfo FeedbackUserInfo::fromJson(const Json &map)
{
    FeedbackUserInfo f;
    if (!map.is_object())
        return f;
    auto text = [&map](const char *key) -> std::optional<QString> {
        auto it = map.find(key);
        if (it == map.end() || !it->is_string())
            return std::nullopt;
        return fromStd(it->get<std::string>());
    };
    f.phoneInfo = text("phoneInfo");
    f.connectType = text("connectType");
    f.printType = text("printType");
    f.deviceName = text("deviceName");
    f.deviceModel = text("deviceModel");
    f.printPaperType = text("printPaperType");
    f.printOrientation = text("printOrientation");
    return f;
}

Json FeedbackUserInfo::toJson() const
{
    return Json{{"phoneInfo", jsonOf(phoneInfo)},         {"connectType", jsonOf(connectType)},
                {"printType", jsonOf(printType)},         {"deviceName", jsonOf(deviceName)},
                {"deviceModel", jsonOf(deviceModel)},     {"printPaperType", jsonOf(printPaperType)},
                {"printOrientation", jsonOf(printOrientation)}};
}

// Three cases reach the built-in configuration: nothing stored, text that is not JSON, and JSON
// that VendorPConfig rejects. Only the last two are logged.
Result<VendorPConfig> Application::loadStartConfig()
{
    if (const std::optional<QString> stored = SpUtils::getMineConfig()) {
        if (Result<Json> json = parseJson(stored->toUtf8()))
            if (Result<VendorPConfig> config = VendorPConfig::fromJson(*json))
                return config;
        kLog(QStringLiteral("stored vendor configuration unreadable, using the built-in one"));
    }
    return VendorPConfig::builtIn();
}

void Application::getConfig()
{
    if (!configuration.vendorId)
        configuration.vendorId = kDefaultVendorId;
    if (!ApplicationEnvironment::requestVendorConfig)
        return;
    ApplicationEnvironment::requestVendorConfig(
        [](const Json &data) -> Status {
            // A null answer keeps the present configuration but still runs the steps below. An
            // unreadable one returns before anything is changed or stored.
            if (!data.is_null()) {
                Result<VendorPConfig> read = VendorPConfig::fromJson(data);
                if (!read)
                    return Error{read.error()};
                configuration = std::move(read).value();
            }
            // A download may finish after a newer answer has replaced the configuration. If answer
            // 1 starts a picture and answer 2 then arrives, the generation is 2 and the late
            // callback of 1 writes nothing. The callbacks hold an index and not a pointer, because
            // the banner list may have been replaced meanwhile.
            const quint64 generation = ++_configGeneration;
            // Each download fills in its own picture, and only while that configuration is in force.
            if (configuration.banner)
                for (std::size_t i = 0; i < configuration.banner->size(); ++i)
                    (*configuration.banner)[i].getDownFile([generation, i](const std::optional<QString> &file) {
                        if (generation == _configGeneration && configuration.banner && i < configuration.banner->size())
                            (*configuration.banner)[i].localFile = file;
                    });
            if (configuration.localLogo)
                configuration.localLogo->getDownFile([generation](const std::optional<QString> &file) {
                    if (generation == _configGeneration && configuration.localLogo)
                        configuration.localLogo->localFile = file;
                });
            if (configuration.vendorId != kDefaultVendorId && showChangeVendor) {
                showChangeVendor = false;
                SpUtils::saveShowChangeVendor();
            }
            // The text is made before the first event fires, so the stored configuration does not
            // depend on what listeners do.
            const QString text = QString::fromUtf8(dumpJson(configuration.toJson()));
            EventBusExt::getDefault().fire(ConfigChangeEvent{});
            SpUtils::saveMineConfig(text);
            // Set before NewVendorConfigEvent fires, so its listeners can rely on it.
            configLoaded = true;
            EventBusExt::getDefault().fire(NewVendorConfigEvent{});
            return {};
        },
        [](int code, const QString &message) {
            kLog(QStringLiteral("请求本地配置失败 ") + QString::number(code) + QLatin1Char(' ') + message);
        });
}

QString Application::osName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QSysInfo::productType().toLower();
#endif
}

Result<QString> Application::getAppId()
{
#if defined(Q_OS_WIN)
    return QStringLiteral(VELLOMAR_APP_ID_WINDOWS);
#elif defined(Q_OS_MACOS)
    return QStringLiteral(VELLOMAR_APP_ID_MACOS);
#elif defined(Q_OS_LINUX)
    return QStringLiteral(VELLOMAR_APP_ID_LINUX);
#else
    return Error{QStringLiteral("Undefined appId for ") + osName()};
#endif
}

QString Application::getVersion()
{
    if (!appVersion) {
        const QString packaged = QCoreApplication::applicationVersion();
        appVersion = packaged.isEmpty() ? QStringLiteral(VELLOMAR_APP_VERSION) : packaged;
    }
    return *appVersion;
}

void Application::setDeviceInfoSource(DeviceInfoSource source) { deviceInfoSource() = std::move(source); }

void Application::trackAppStartUp()
{
    // getVersion keeps its first answer, so the cached one is dropped here to read the application
    // version afresh.
    appVersion.reset();
    getVersion();
    LabelClientEventEntity &client = labelClient();
    deviceId = SpUtils::Prefs::getString(SpKeys::deviceId);
    std::optional<QString> description;
    std::optional<QString> platform;
    const Result<DeviceInfo> info = deviceInfoSource() ? deviceInfoSource()() : platformDeviceInfo();
    if (info) {
        // With device information at hand, a stored id wins over the reported one, so the client
        // keeps its identity between starts.
        if (!deviceId && info->deviceId) {
            QString id = *info->deviceId;
#if defined(Q_OS_WIN)
            // Removes the first of each brace: "{1A2B}" becomes "1A2B".
            for (QChar brace : {QLatin1Char('{'), QLatin1Char('}')})
                if (const qsizetype at = id.indexOf(brace); at >= 0)
                    id.remove(at, 1);
#endif
            deviceId = id;
        }
        description = info->description;
        platform = osName();
    } else {
        kLog(QStringLiteral("device information failed: ") + info.error());
        deviceId = newDeviceId();
        description = QStringLiteral("#windows unknown");
    }
    // A source may report an id without a description; the one saved by an earlier start then
    // serves.
    if (!description)
        description = SpUtils::Prefs::getString(SpKeys::labelClientOS);
    if (!platform)
        platform = osName();
    // An empty id counts as none. An empty machine-id file yields one, and it would otherwise be
    // stored as the identity.
    if (!deviceId || deviceId->isEmpty())
        deviceId = newDeviceId();
    deviceId->remove(QLatin1Char('\r'));
    deviceId->remove(QLatin1Char('\n'));
    if (description)
        SpUtils::Prefs::setString(SpKeys::labelClientOS, *description);
    else
        SpUtils::Prefs::remove(SpKeys::labelClientOS);
    SpUtils::Prefs::setString(SpKeys::deviceId, *deviceId);
    client.platform = platform;
    client.os = description;
    client.deviceId = deviceId;
}

void Application::getDevUserInfo()
{
    if (const std::optional<QString> stored = SpUtils::getDevUserInfo())
        if (Result<Json> json = parseJson(stored->toUtf8()))
            feedbackUserInfo = FeedbackUserInfo::fromJson(*json);
    labelClient().appVersion = getVersion();
    const Result<QString> id = getAppId();
    // The id and channel are joined as "id#Website"; a system without an application id leaves the
    // field unset.
    labelClient().appId = id ? std::optional<QString>(*id + QLatin1Char('#') + channel) : std::nullopt;
}

// Without a restore hook done runs at once, if there is one; otherwise the hook takes it over and
// decides when it runs.
void Application::initLogin(std::function<void()> done)
{
    haveFeedbackMsg = SpUtils::getHaveFeedbackMsg();
    if (ApplicationEnvironment::restoreLogin)
        ApplicationEnvironment::restoreLogin(std::move(done));
    else if (done)
        done();
}

// A configuration with disableLogin passes without asking the hook, and an unset hook counts as
// not signed in.
bool Application::checkUserLogin()
{
    return configuration.disableLogin || (ApplicationEnvironment::isSignedIn && ApplicationEnvironment::isSignedIn());
}

// Both reporters end in the same ClientEventReporter queue, through SentryUtils for files and
// directly for spreadsheets.
void Application::installErrorReporting()
{
    FileUtils::setCreateFileErrorReporter(&SentryUtils::sendCreateFileErrorInfoToSentry);
    setExcelErrorReporter(&Application::uploadedLabelClient);
}
