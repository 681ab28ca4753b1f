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

    // Start-up: the one-time set-up of the process and what it found.
    static inline bool isRelease = false;
    static inline bool dllMissing = false;
    static inline QString missingDllName;
    static inline bool checkUpgradeOnStart = false;
    // The remembered spreadsheet files: the import dialog's own list.
    static inline QStringList &excelPaths = ExcelImportPage::excelPaths;
    static inline QStringList backupsMd5List;
    // Runs once per process; a later call does nothing. Each step that fails is reported
    // and its message kept in startProblems, and the set-up goes on.
    static void onAttachContext();
    static inline QStringList startProblems;
    // Puts the stored vendor configuration, else the built-in one, in force.
    static void getLocalConfig();
    // The start-up's steps are named to this observer just before each runs.
    static void setStepObserver(std::function<void(const QString &step)> observer);
    static void startupStep(const QString &name);

private:
    static inline quint64 _configGeneration = 0;
};
