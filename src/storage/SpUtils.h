#pragma once

#include "storage/NoticeEntity.h"
#include "storage/UserModel.h"

#include "model/Enums.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

// The preference keys and the defaults their readers apply.
namespace SpKeys {
inline const QString mineConfig = QStringLiteral("mineConfig");
inline const QString showChangeVendor = QStringLiteral("ShowChangeVendor");
inline const QString backupsMd5List = QStringLiteral("BackupsMd5List");
inline const QString excelPaths = QStringLiteral("ExcelPaths");
inline const QString shareCodeHistory = QStringLiteral("KEY_SHARE_CODE_HISTORY");
inline const QString haveFeedbackMsg = QStringLiteral("HaveFeedbackMsg");
inline const QString loginUser = QStringLiteral("LoginUser");
inline const QString devUserInfo = QStringLiteral("DevUserInfo");
inline const QString themeColor = QStringLiteral("ThemeColor");
inline const QString createTemplates = QStringLiteral("CreateTemplates");
inline const QString searchRecords = QStringLiteral("SearchRecords");
inline const QString isSaveVendor = QStringLiteral("isSaveVendor");
inline const QString appHomeNotice = QStringLiteral("AppHomeNotice");
inline const QString userFontList = QStringLiteral("userFontList");
inline const QString globalPrintMode = QStringLiteral("GlobalPrintMode");
inline const QString deviceId = QStringLiteral("DeviceId");
inline const QString labelClientOS = QStringLiteral("LabelClientOS");
inline const QString lastPrinter = QStringLiteral("LastPrinter");
inline const QString printDpi = QStringLiteral("PrintDpi");
inline const QString printRotation = QStringLiteral("PrintRotation");
inline const QString macBookmarks = QStringLiteral("MacBookmarks");
inline const QString language = QStringLiteral("Language");
inline const QString qiNiuToken = QStringLiteral("QiNiuToken");

inline const QString kDefaultGlobalPrintMode = QStringLiteral("0");
inline const QString kDefaultLastPrinter;
inline constexpr int kDefaultPrintRotation = 0;
inline const QString kDefaultLanguage = QStringLiteral("system");
inline const QString kDefaultThemeColor = QStringLiteral("ff397ce8"); // applied by the theme manager

// Keys whose values hold a credential and are stored encrypted for the user.
bool isProtected(const QString &key);
} // namespace SpKeys

// The one store of settings and small remembered state, over QSettings in the user's
// configuration folder (a JSON file). Getters answer from memory; saves write through in
// the background.
class SpUtils {
public:
    // Loads the store; the folder defaults to the application's configuration folder.
    static Status init(const QString &folder = {});
    static bool isReady();
    // What the last init found wrong with the store's file, for the user to be told once:
    // its contents were damaged or it could not be read (it is kept aside and the settings
    // start from their defaults), or no value can be written to it (a folder at its path, a
    // disk that takes nothing). reason: the system's words, none for damaged contents.
    struct StoreProblem {
        enum Kind { damaged, unopenable, notStored };
        Kind kind = damaged;
        QString file;
        QString reason;
        std::optional<QString> keptAs;
    };
    static std::optional<StoreProblem> startProblem();
    static QString fileName();
    // Writes pending changes to the file now; a failed write keeps the file as it was.
    static Status flush();

    // The platform store: text, boolean, integer and list of texts; absent when never written.
    struct Prefs {
        static std::optional<QString> getString(const QString &key);
        static std::optional<bool> getBool(const QString &key);
        static std::optional<int> getInt(const QString &key);
        static std::optional<QStringList> getStringList(const QString &key);
        static void setString(const QString &key, const QString &value);
        static void setBool(const QString &key, bool value);
        static void setInt(const QString &key, int value);
        static void setStringList(const QString &key, const QStringList &value);
        static void remove(const QString &key);
        static bool contains(const QString &key);
    };

    // Any key as text; no value removes the key. The credential keys are sealed and
    // unsealed here; one that can not be unsealed reads as absent.
    static void saveValue(const QString &key, const std::optional<QString> &value);
    static std::optional<QString> getValue(const QString &key);

    static void saveMineConfig(const QString &json);
    static std::optional<QString> getMineConfig();
    static void saveShowChangeVendor();
    static bool getShowChangeVendor();
    static void saveBackupsMd5List(const QStringList &list);
    static std::optional<QStringList> getBackupsMd5List();
    static void saveExcelPaths(const QStringList &list);
    static std::optional<QStringList> getExcelPaths();
    static void saveShareList(const QStringList &list);
    static std::optional<QStringList> getShareList();
    static void saveHaveFeedbackMsg(bool have);
    static bool getHaveFeedbackMsg();

    static void saveUserInfo(const UserModel &user);
    // None when nobody is signed in (or the stored login can not be unsealed); an error when
    // the unsealed text is not a user record.
    static Result<std::optional<UserModel>> getUserInfo();
    static void logoutUserInfo();

    static void saveDevUserInfo(const QString &json);
    static std::optional<QString> getDevUserInfo();
    static void saveThemeColor(const QString &color);
    static std::optional<QString> getThemeColor();
    static void saveCreateTemplates(const QString &json);
    static std::optional<QString> getCreateTemplates();
    static void saveSearchRecordsList(const QStringList &list);
    static QStringList getSearchRecordsList();
    static void saveVendor();
    static std::optional<bool> getVendor();
    static void saveAppHomeNotice(const std::optional<NoticeEntity> &notice);
    static Result<std::optional<NoticeEntity>> getAppHomeNotice();
    static void saveTemplateIndex(const QString &key, int index);
    static std::optional<int> getTemplateIndex(const QString &key);
    static void removeTemplateIndex(const QString &key);

    // "GlobalPrintMode": "1" is PDF, anything else Picture.
    static PrintMode getGlobalPrintMode();
    static void saveGlobalPrintMode(PrintMode mode);
};
