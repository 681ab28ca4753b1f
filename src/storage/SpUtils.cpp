#include "SpUtils.h"

#include "storage/UserDataProtection.h"

#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
const QString kFileName = QStringLiteral("preferences.json");
// The store's file of earlier releases, read once into the new one and then left as it is.
const QString kIniFileName = QStringLiteral("preferences.ini");
// Where an unreadable store file is put aside, kept as it was.
const QString kUnreadableSuffix = QStringLiteral(".unreadable");

// The values in memory and the file they go to: a JSON object of texts, booleans, integers
// and lists of texts, written whole or not at all, so that a write the disk cannot take
// leaves the file of the last one.
struct Store {
    QString file;
    QVariantMap values;
    bool dirty = false;
    bool writeQueued = false;

    // What is left to write when the process ends.
    ~Store() { (void)write(); }

    Status write()
    {
        if (!dirty)
            return {};
        Json json = Json::object();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant &value = it.value();
            switch (value.metaType().id()) {
            case QMetaType::Bool: json[toStd(it.key())] = value.toBool(); break;
            case QMetaType::Int:
            case QMetaType::LongLong: json[toStd(it.key())] = value.toLongLong(); break;
            case QMetaType::QStringList: {
                Json list = Json::array();
                for (const QString &entry : value.toStringList())
                    list.push_back(toStd(entry));
                json[toStd(it.key())] = list;
                break;
            }
            default: json[toStd(it.key())] = toStd(value.toString()); break;
            }
        }
        // The preferences hold the account's: the user's alone.
        const Status written = AtomicFile::write(file, dumpJson(json), AtomicFile::Access::ownerOnly);
        if (written)
            dirty = false;
        return written;
    }

    // The file's values; an unreadable file is put aside, its bytes and rights kept, and the
    // store starts empty. problem tells what the user is to hear of it.
    Status read(std::optional<SpUtils::StoreProblem> &problem)
    {
        const QFileInfo info(file);
        if (!info.exists())
            return {};
        // Nothing can be put in place of a folder: it is left alone, and no value is kept.
        if (info.isDir()) {
            problem = SpUtils::StoreProblem{SpUtils::StoreProblem::notStored, file, QString::fromLocal8Bit(std::strerror(EISDIR)), {}};
            return AtomicFile::failure(QStringLiteral("cannot read"), file, problem->reason);
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            const QString reason = in.errorString();
            // Written over, its values would be lost for good: it goes aside as it is.
            const bool aside = putAside();
            problem = aside ? SpUtils::StoreProblem{SpUtils::StoreProblem::unopenable, file, reason, file + kUnreadableSuffix}
                            : SpUtils::StoreProblem{SpUtils::StoreProblem::notStored, file, reason, {}};
            return AtomicFile::failure(QStringLiteral("cannot read"), file, reason);
        }
        const QByteArray bytes = in.readAll();
        in.close();
        if (bytes.trimmed().isEmpty())
            return {};
        const Result<Json> json = parseJson(bytes);
        if (!json || !json->is_object()) {
            putAside();
            problem = SpUtils::StoreProblem{SpUtils::StoreProblem::damaged, file, {}, file + kUnreadableSuffix};
            return Error{QStringLiteral("The preferences file %1 can not be read: it is kept as %2.")
                             .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(file + kUnreadableSuffix))};
        }
        for (auto it = json->begin(); it != json->end(); ++it) {
            const QString key = fromStd(it.key());
            const Json &value = it.value();
            if (value.is_boolean()) {
                values.insert(key, value.get<bool>());
            } else if (value.is_number_integer()) {
                values.insert(key, QVariant::fromValue(value.get<qint64>()));
            } else if (value.is_string()) {
                values.insert(key, fromStd(value.get<std::string>()));
            } else if (value.is_array()) {
                QStringList list;
                for (const Json &entry : value)
                    list << (entry.is_string() ? fromStd(entry.get<std::string>()) : fromStd(entry.dump()));
                values.insert(key, list);
            } else if (!value.is_null()) {
                values.insert(key, fromStd(value.dump()));
            }
        }
        return {};
    }

    bool putAside() const
    {
        QFile::remove(file + kUnreadableSuffix);
        return QFile::rename(file, file + kUnreadableSuffix);
    }

    // An earlier release's values, as they read there (texts and lists of texts), for a
    // store that has no file yet; that release's file stays as it is.
    void takeOverIni(const QString &iniFile)
    {
        if (!QFileInfo::exists(iniFile) || QFileInfo::exists(file))
            return;
        const QSettings ini(iniFile, QSettings::IniFormat);
        for (const QString &key : ini.allKeys()) {
            const QVariant value = ini.value(key);
            // The INI form writes an empty list as an invalid value.
            values.insert(key, value.isValid() ? value : QVariant(QStringList{}));
        }
        dirty = !values.isEmpty();
    }
};

std::recursive_mutex gMutex;
std::unique_ptr<Store> gStore;
std::optional<SpUtils::StoreProblem> gStartProblem;

// Reads and writes go through here; before init the store is empty and saves are dropped.
template <typename F>
auto withStore(F &&f)
{
    std::lock_guard lock(gMutex);
    return f(gStore.get());
}

// Saves write through once the event loop turns, so that a run of them is one write.
void changed(Store *s)
{
    s->dirty = true;
    if (s->writeQueued || !QCoreApplication::instance())
        return;
    s->writeQueued = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            withStore([](Store *store) {
                if (store)
                    store->writeQueued = false;
            });
            if (const Status written = SpUtils::flush(); !written)
                kLog(QStringLiteral("preferences not written: ") + written.error());
        },
        Qt::QueuedConnection);
}

void setValue(const QString &key, const QVariant &value)
{
    withStore([&](Store *s) {
        if (!s)
            return;
        s->values.insert(key, value);
        changed(s);
    });
}

std::optional<QVariant> valueOf(const QString &key)
{
    return withStore([&](Store *s) -> std::optional<QVariant> {
        if (!s || !s->values.contains(key))
            return std::nullopt;
        return s->values.value(key);
    });
}
} // namespace

bool SpKeys::isProtected(const QString &key) { return key == loginUser || key == qiNiuToken; }

Status SpUtils::init(const QString &folder)
{
    const QString dir =
        folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : folder;
    if (dir.isEmpty() || !FileUtils::makePrivatePath(dir))
        return Error{QStringLiteral("The preferences folder %1 can not be created.").arg(dir)};
    if (const Status kept = FileUtils::keepPrivateFolder(dir); !kept)
        kLog(kept.error());
    UserDataProtection::setKeyFolder(dir);
    Status status = withStore([&](Store *) -> Status {
        // What the store before this one has not written yet goes to its file first.
        if (gStore)
            if (const Status written = gStore->write(); !written)
                kLog(QStringLiteral("preferences not written: ") + written.error());
        gStore = std::make_unique<Store>();
        gStore->file = dir + QLatin1Char('/') + kFileName;
        gStartProblem.reset();
        const Status read = gStore->read(gStartProblem);
        gStore->takeOverIni(dir + QLatin1Char('/') + kIniFileName);
        return read;
    });
    if (!Prefs::contains(SpKeys::language))
        Prefs::setString(SpKeys::language, SpKeys::kDefaultLanguage);
    if (const Status written = flush(); !written) {
        kLog(QStringLiteral("preferences not written: ") + written.error());
        withStore([&](Store *s) {
            if (!gStartProblem)
                gStartProblem = StoreProblem{StoreProblem::notStored, s->file, written.reason(), {}};
        });
    }
    return status;
}

std::optional<SpUtils::StoreProblem> SpUtils::startProblem()
{
    return withStore([](Store *) { return gStartProblem; });
}

bool SpUtils::isReady() { return withStore([](Store *s) { return s != nullptr; }); }

QString SpUtils::fileName()
{
    return withStore([](Store *s) { return s ? s->file : QString(); });
}

Status SpUtils::flush()
{
    return withStore([](Store *s) -> Status { return s ? s->write() : Status{}; });
}

std::optional<QString> SpUtils::Prefs::getString(const QString &key)
{
    const std::optional<QVariant> v = valueOf(key);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<bool> SpUtils::Prefs::getBool(const QString &key)
{
    const std::optional<QVariant> v = valueOf(key);
    return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<int> SpUtils::Prefs::getInt(const QString &key)
{
    const std::optional<QVariant> v = valueOf(key);
    if (!v)
        return std::nullopt;
    bool ok = false;
    const int n = v->toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

std::optional<QStringList> SpUtils::Prefs::getStringList(const QString &key)
{
    const std::optional<QVariant> v = valueOf(key);
    return v ? std::optional<QStringList>(v->toStringList()) : std::nullopt;
}

void SpUtils::Prefs::setString(const QString &key, const QString &value) { setValue(key, value); }
void SpUtils::Prefs::setBool(const QString &key, bool value) { setValue(key, value); }
void SpUtils::Prefs::setInt(const QString &key, int value) { setValue(key, QVariant::fromValue(qint64(value))); }
void SpUtils::Prefs::setStringList(const QString &key, const QStringList &value) { setValue(key, value); }

void SpUtils::Prefs::remove(const QString &key)
{
    withStore([&](Store *s) {
        if (s && s->values.remove(key) > 0)
            changed(s);
    });
}

bool SpUtils::Prefs::contains(const QString &key)
{
    return withStore([&](Store *s) { return s && s->values.contains(key); });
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
