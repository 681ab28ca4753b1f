#include "SpUtils.h"

#include "storage/UserDataProtection.h"

#include "model/Log.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <mutex>

namespace {
const QString kFileName = QStringLiteral("preferences.ini");

std::recursive_mutex gMutex;
std::unique_ptr<QSettings> gSettings;

// Reads and writes go through here; before init the store is empty and saves are dropped.
template <typename F>
auto withSettings(F &&f)
{
    std::lock_guard lock(gMutex);
    return f(gSettings.get());
}

std::optional<QStringList> readList(QSettings *s, const QString &key)
{
    if (!s || !s->contains(key))
        return std::nullopt;
    const QVariant v = s->value(key);
    // The INI form reads an empty list back as an invalid value and one entry as a text.
    if (!v.isValid())
        return QStringList{};
    return v.toStringList();
}
} // namespace

bool SpKeys::isProtected(const QString &key) { return key == loginUser || key == qiNiuToken; }

Status SpUtils::init(const QString &folder)
{
    const QString dir =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : folder;
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return Error{QStringLiteral("The preferences folder %1 can not be created.").arg(dir)};
    UserDataProtection::setKeyFolder(dir);
    Status status = withSettings([&](QSettings *) -> Status {
        gSettings = std::make_unique<QSettings>(dir + QLatin1Char('/') + kFileName, QSettings::IniFormat);
        if (gSettings->status() != QSettings::NoError)
            return Error{QStringLiteral("The preferences file %1 can not be read.").arg(gSettings->fileName())};
        return {};
    });
    if (!Prefs::contains(SpKeys::language))
        Prefs::setString(SpKeys::language, SpKeys::kDefaultLanguage);
    return status;
}

bool SpUtils::isReady() { return withSettings([](QSettings *s) { return s != nullptr; }); }

QString SpUtils::fileName()
{
    return withSettings([](QSettings *s) { return s ? s->fileName() : QString(); });
}

void SpUtils::flush()
{
    withSettings([](QSettings *s) {
        if (s)
            s->sync();
    });
}

std::optional<QString> SpUtils::Prefs::getString(const QString &key)
{
    return withSettings([&](QSettings *s) -> std::optional<QString> {
        if (!s || !s->contains(key))
            return std::nullopt;
        return s->value(key).toString();
    });
}

std::optional<bool> SpUtils::Prefs::getBool(const QString &key)
{
    return withSettings([&](QSettings *s) -> std::optional<bool> {
        if (!s || !s->contains(key))
            return std::nullopt;
        return s->value(key).toBool();
    });
}

std::optional<int> SpUtils::Prefs::getInt(const QString &key)
{
    return withSettings([&](QSettings *s) -> std::optional<int> {
        if (!s || !s->contains(key))
            return std::nullopt;
        bool ok = false;
        const int v = s->value(key).toInt(&ok);
        return ok ? std::optional<int>(v) : std::nullopt;
    });
}

std::optional<QStringList> SpUtils::Prefs::getStringList(const QString &key)
{
    return withSettings([&](QSettings *s) { return readList(s, key); });
}

void SpUtils::Prefs::setString(const QString &key, const QString &value)
{
    withSettings([&](QSettings *s) {
        if (s)
            s->setValue(key, value);
    });
}

void SpUtils::Prefs::setBool(const QString &key, bool value)
{
    withSettings([&](QSettings *s) {
        if (s)
            s->setValue(key, value);
    });
}

void SpUtils::Prefs::setInt(const QString &key, int value)
{
    withSettings([&](QSettings *s) {
        if (s)
            s->setValue(key, value);
    });
}

void SpUtils::Prefs::setStringList(const QString &key, const QStringList &value)
{
    withSettings([&](QSettings *s) {
        if (s)
            s->setValue(key, value);
    });
}

void SpUtils::Prefs::remove(const QString &key)
{
    withSettings([&](QSettings *s) {
        if (s)
            s->remove(key);
    });
}

bool SpUtils::Prefs::contains(const QString &key)
{
    return withSettings([&](QSettings *s) { return s && s->contains(key); });
}

void SpUtils::saveValue(const QString &key, const std::optional<QString> &value)
{
    if (!value) {
        Prefs::remove(key);
        return;
    }
    if (!SpKeys::isProtected(key)) {
        Prefs::setString(key, *value);
        return;
    }
    Result<QByteArray> sealed = UserDataProtection::protect(value->toUtf8());
    if (!sealed) {
        // Never fall back to the clear text: the credential is simply not remembered.
        kLog(QStringLiteral("preference %1 not saved: %2").arg(key, sealed.error()));
        Prefs::remove(key);
        return;
    }
    Prefs::setString(key, QString::fromLatin1(sealed->toBase64()));
}

std::optional<QString> SpUtils::getValue(const QString &key)
{
    const std::optional<QString> stored = Prefs::getString(key);
    if (!stored || !SpKeys::isProtected(key))
        return stored;
    Result<QByteArray> plain = UserDataProtection::unprotect(QByteArray::fromBase64(stored->toLatin1()));
    if (!plain) {
        kLog(QStringLiteral("preference %1 unreadable: %2").arg(key, plain.error()));
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

void SpUtils::saveMineConfig(const QString &json) { saveValue(SpKeys::mineConfig, json); }
std::optional<QString> SpUtils::getMineConfig() { return getValue(SpKeys::mineConfig); }

void SpUtils::saveShowChangeVendor() { Prefs::setBool(SpKeys::showChangeVendor, false); }
bool SpUtils::getShowChangeVendor() { return Prefs::getBool(SpKeys::showChangeVendor).value_or(true); }

void SpUtils::saveBackupsMd5List(const QStringList &list) { Prefs::setStringList(SpKeys::backupsMd5List, list); }
std::optional<QStringList> SpUtils::getBackupsMd5List() { return Prefs::getStringList(SpKeys::backupsMd5List); }

void SpUtils::saveExcelPaths(const QStringList &list) { Prefs::setStringList(SpKeys::excelPaths, list); }
std::optional<QStringList> SpUtils::getExcelPaths() { return Prefs::getStringList(SpKeys::excelPaths); }

namespace {
// Each share code opens a template to whoever holds it: the history keeps them sealed like
// the login token, each entry marked so; entries without the mark were written in the clear
// before and are read as they are.
const QString kSealedEntry = QStringLiteral("sealed:");
} // namespace

void SpUtils::saveShareList(const QStringList &list)
{
    if (list.isEmpty())
        return;
    QStringList sealed;
    for (const QString &code : list) {
        const Result<QByteArray> entry = UserDataProtection::protect(code.toUtf8());
        if (!entry) {
            // Never fall back to the clear text: the history is simply not remembered.
            kLog(QStringLiteral("preference %1 not saved: %2").arg(SpKeys::shareCodeHistory, entry.error()));
            return;
        }
        sealed << kSealedEntry + QString::fromLatin1(entry->toBase64());
    }
    Prefs::setStringList(SpKeys::shareCodeHistory, sealed);
}

std::optional<QStringList> SpUtils::getShareList()
{
    const std::optional<QStringList> stored = Prefs::getStringList(SpKeys::shareCodeHistory);
    if (!stored)
        return stored;
    QStringList codes;
    for (const QString &entry : *stored) {
        if (!entry.startsWith(kSealedEntry)) {
            codes << entry;
            continue;
        }
        const Result<QByteArray> plain =
            UserDataProtection::unprotect(QByteArray::fromBase64(entry.mid(kSealedEntry.size()).toLatin1()));
        if (plain)
            codes << QString::fromUtf8(*plain);
        else
            kLog(QStringLiteral("preference %1: an entry is unreadable: %2").arg(SpKeys::shareCodeHistory, plain.error()));
    }
    return codes;
}

void SpUtils::saveHaveFeedbackMsg(bool have) { Prefs::setBool(SpKeys::haveFeedbackMsg, have); }
bool SpUtils::getHaveFeedbackMsg() { return Prefs::getBool(SpKeys::haveFeedbackMsg).value_or(true); }

void SpUtils::saveUserInfo(const UserModel &user)
{
    saveValue(SpKeys::loginUser, QString::fromUtf8(dumpJson(user.toJson())));
}

Result<std::optional<UserModel>> SpUtils::getUserInfo()
{
    const std::optional<QString> text = getValue(SpKeys::loginUser);
    if (!text)
        return std::optional<UserModel>{};
    Result<Json> json = parseJson(text->toUtf8());
    if (!json)
        return Error{json.error()};
    Result<UserModel> user = UserModel::fromJson(*json);
    if (!user)
        return Error{user.error()};
    return std::optional<UserModel>(std::move(user).value());
}

void SpUtils::logoutUserInfo() { Prefs::remove(SpKeys::loginUser); }

void SpUtils::saveDevUserInfo(const QString &json) { saveValue(SpKeys::devUserInfo, json); }
std::optional<QString> SpUtils::getDevUserInfo() { return getValue(SpKeys::devUserInfo); }

void SpUtils::saveThemeColor(const QString &color) { saveValue(SpKeys::themeColor, color); }
std::optional<QString> SpUtils::getThemeColor() { return getValue(SpKeys::themeColor); }

void SpUtils::saveCreateTemplates(const QString &json) { saveValue(SpKeys::createTemplates, json); }
std::optional<QString> SpUtils::getCreateTemplates() { return getValue(SpKeys::createTemplates); }

void SpUtils::saveSearchRecordsList(const QStringList &list) { Prefs::setStringList(SpKeys::searchRecords, list); }
QStringList SpUtils::getSearchRecordsList() { return Prefs::getStringList(SpKeys::searchRecords).value_or(QStringList{}); }

void SpUtils::saveVendor() { Prefs::setBool(SpKeys::isSaveVendor, true); }
std::optional<bool> SpUtils::getVendor() { return Prefs::getBool(SpKeys::isSaveVendor); }

void SpUtils::saveAppHomeNotice(const std::optional<NoticeEntity> &notice)
{
    if (!notice) {
        Prefs::remove(SpKeys::appHomeNotice);
        return;
    }
    saveValue(SpKeys::appHomeNotice, QString::fromUtf8(notice->toJson()));
}

Result<std::optional<NoticeEntity>> SpUtils::getAppHomeNotice()
{
    const std::optional<QString> text = getValue(SpKeys::appHomeNotice);
    if (!text)
        return std::optional<NoticeEntity>{};
    Result<NoticeEntity> notice = NoticeEntity::fromJson(text->toUtf8());
    if (!notice)
        return Error{notice.error()};
    return std::optional<NoticeEntity>(std::move(notice).value());
}

void SpUtils::saveTemplateIndex(const QString &key, int index) { Prefs::setInt(key, index); }
std::optional<int> SpUtils::getTemplateIndex(const QString &key) { return Prefs::getInt(key); }
void SpUtils::removeTemplateIndex(const QString &key) { Prefs::remove(key); }

PrintMode SpUtils::getGlobalPrintMode()
{
    return getValue(SpKeys::globalPrintMode).value_or(SpKeys::kDefaultGlobalPrintMode) == QLatin1String("1")
               ? PrintMode::PDF
               : PrintMode::Picture;
}

void SpUtils::saveGlobalPrintMode(PrintMode mode)
{
    saveValue(SpKeys::globalPrintMode, mode == PrintMode::PDF ? QStringLiteral("1") : QStringLiteral("0"));
}
