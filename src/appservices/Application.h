#pragma once

#include "ClientEvents.h"
#include "VendorPConfig.h"

#include "dataimport/ExcelImportPage.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The device context attached to feedback, stored as JSON under "DevUserInfo".
struct FeedbackUserInfo {
    std::optional<QString> phoneInfo, connectType, printType, deviceName, deviceModel, printPaperType,
        printOrientation;
    static FeedbackUserInfo fromJson(const Json &map);
    Json toJson() const;
};

// Process-wide state of the application: the vendor configuration, the client identity and
// the client error reports. What it needs from the service and the login comes through
// ApplicationEnvironment.
class Application {
public:
    // The vendor id the application belongs to when no configuration names one.
    static inline const QString kDefaultVendorId = QStringLiteral("KSTVLDSK");
    static inline const QString channel = QStringLiteral("Website");

    // Vendor configuration.
    static inline VendorPConfig configuration;
    static inline bool configLoaded = false;
    static inline bool showChangeVendor = true;
    // The last configuration received ("mineConfig"), else entry 0 of the asset.
    static Result<VendorPConfig> loadStartConfig();
    // Asks the service; the answer replaces the configuration, is stored, and fires
    // ConfigChangeEvent and NewVendorConfigEvent.
    static void getConfig();

    // Client identity.
    static inline std::optional<QString> deviceId;
    static inline std::optional<QString> appVersion;
    static inline FeedbackUserInfo feedbackUserInfo;
    static inline bool haveFeedbackMsg = true;

    static Result<QString> getAppId();
    static QString getVersion();
    static QString osName();

    // What the device-information service reports; replaceable for tests.
    struct DeviceInfo {
        std::optional<QString> deviceId;  // system GUID, Windows device id or machine id
        std::optional<QString> description;
    };
    using DeviceInfoSource = std::function<Result<DeviceInfo>()>;
    static void setDeviceInfoSource(DeviceInfoSource source);

    static void trackAppStartUp();
    static void getDevUserInfo();
    static void initLogin(std::function<void()> done = {});
    static bool checkUserLogin();

    // Client error reports. Hands the reporters of the lower layers (failed folder and
    // file creation, failed spreadsheet import) to the error reports.
    static void installErrorReporting();
    static LabelClientEventEntity &labelClient() { return ClientEventReporter::instance().labelClient(); }
    static void uploadedLabelClient(const QString &eventName, const QString &eventDetail)
    {
        ClientEventReporter::instance().uploadedLabelClient(eventName, eventDetail);
    }

    static bool upgradeFromAppStore() { return false; }

    // The remembered spreadsheet files: the import dialog's own list.
    static inline QStringList &excelPaths = ExcelImportPage::excelPaths;
    // The digests of the backups restored so far, read at start-up.
    static inline QStringList backupsMd5List;

private:
    static inline quint64 _configGeneration = 0;
};
