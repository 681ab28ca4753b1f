#include "BackupsFile.h"

#include "library/TemplateCopy.h"
#include "library/TemplateStore.h"

#include "shell/Application.h"
#include "shell/LangUtil.h"

#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "storage/SpUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <mutex>

namespace {

constexpr int kIdPauseMs = 10;

std::atomic<bool> gBusy{false};

std::mutex gIdSourceMutex;
BackupArchive::IdSource gIdSource;

// Held by the one backup or restore running.
class BusyClaim {
public:
    BusyClaim() : _held(!gBusy.exchange(true)) {}
    ~BusyClaim()
    {
        if (_held)
            gBusy = false;
    }
    BusyClaim(const BusyClaim &) = delete;
    BusyClaim &operator=(const BusyClaim &) = delete;
    bool held() const { return _held; }

private:
    bool _held;
};

qint64 nextRestoredId()
{
    {
        std::lock_guard lock(gIdSourceMutex);
        if (gIdSource)
            return gIdSource();
    }
    const qint64 id = TemplateUtils::newSetId();
    QThread::msleep(kIdPauseMs);
    return id;
}

QString separator() { return QString(QDir::separator()); }

bool isPictureKind(int type)
{
    const auto kind = static_cast<ElementType>(type);
    return kind == ElementType::image || kind == ElementType::logo || kind == ElementType::background;
}

// The picture's file name: the text after the last "/", then after the last separator.
QString pictureFileName(const QString &path)
{
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.mid(name.lastIndexOf(QDir::separator()) + 1);
}

std::optional<QString> existingSource(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    const Result<QString> file = FileUtils::getSourceFile(path);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return *file;
}

// The pictures of a backup under "resources" in the staging folder. Pictures of different
// sets may share a file name; each source keeps a name of its own, so no set gets
// another's picture back.
class ResourceCollector {
public:
    explicit ResourceCollector(const QString &stagingFolder)
        : _folder(stagingFolder + QLatin1Char('/') + BackupArchive::kResourcesFolder)
    {
    }

    // The entry's text for the picture at source, copied on first sight.
    QString add(const QString &source, qint64 setId)
    {
        const QString canonical = QFileInfo(source).absoluteFilePath();
        if (const auto it = _bySource.constFind(canonical); it != _bySource.cend())
            return stored(*it);
        const QString name = freeName(pictureFileName(source), setId);
        _bySource.insert(canonical, name);
        _taken.insert(name);
        if (!QDir().mkpath(_folder))
            kLog(QStringLiteral("backup: cannot create ") + _folder);
        else if (Status copied = FileUtils::copyFileAtomic(source, _folder + QLatin1Char('/') + name); !copied)
            kLog(QStringLiteral("backup: picture not copied: ") + copied.error());
        return stored(name);
    }

private:
    static QString stored(const QString &name) { return BackupArchive::kResourcesFolder + separator() + name; }

    QString freeName(const QString &name, qint64 setId) const
    {
        if (!_taken.contains(name))
            return name;
        const QString prefixed = QString::number(setId) + QLatin1Char('_') + name;
        QString candidate = prefixed;
        for (int n = 1; _taken.contains(candidate); ++n)
            candidate = QString::number(n) + QLatin1Char('_') + prefixed;
        return candidate;
    }

    QString _folder;
    QHash<QString, QString> _bySource;
    QSet<QString> _taken;
};

void collectPictures(TemplateFile &file, ResourceCollector &resources)
{
    if (!file.templates.empty()) {
        for (TElement &e : file.templates.front().elements) {
            if (!isPictureKind(e.type) || e.contents.empty() || !e.contents.front().content)
                continue;
            QString &text = *e.contents.front().content;
            if (const auto source = existingSource(text))
                text = resources.add(*source, file.id);
        }
    }
    if (file.thumbnail && !file.thumbnail->isEmpty())
        if (const auto source = existingSource(*file.thumbnail))
            file.thumbnail = resources.add(*source, file.id);
}

// The whole backup; the error is the translation key of the failure.
Result<QString> writeBackup(const QString &path, BackupInfo info, TemplateDbHelper &db)
{
    const QString backups = BackupsFile::backupsPath();
    const QString staging = BackupsFile::templatesPath();
    const Error failed{QStringLiteral("backupsErrorMsg")};
    if (Status s = BackupArchive::emptyFolder(backups); !s) {
        kLog(QStringLiteral("backup: ") + s.error());
        return failed;
    }
    if (!QDir().mkpath(staging))
        return failed;

    QFuture<Result<QList<TemplateFile>>> read = db.getAllTemplateFileList();
    read.waitForFinished();
    const Result<QList<TemplateFile>> rows = read.result();
    if (!rows) {
        kLog(QStringLiteral("backup: ") + rows.error());
        return failed;
    }
    if (rows->isEmpty())
        return Error{QStringLiteral("noSaveData")};

    ResourceCollector resources(staging);
    for (TemplateFile file : *rows) {
        if (!file.isDir)
            collectPictures(file, resources);
        Result<QString> written = BackupsFile::saveTemplate2File(file, staging);
        if (!written || !QFileInfo::exists(*written))
            written = BackupsFile::saveTemplate2File(file, staging);
        if (!written)
            kLog(QStringLiteral("backup: ") + written.error());
    }

    const QString inner = backups + QLatin1Char('/') + BackupArchive::kInnerArchiveName;
    if (Status s = BackupsFile::createZip(staging, inner); !s || !QFileInfo::exists(inner)) {
        kLog(QStringLiteral("backup: ") + s.error());
        return failed;
    }
    if (Status s = BackupArchive::emptyFolder(staging); !s) {
        kLog(QStringLiteral("backup: ") + s.error());
        return failed;
    }
    info.md5 = BackupArchive::md5Of(inner);
    const Result<QString> description = BackupsFile::saveDescriptionFile(info.toJson(), backups);
    if (!description || !QFileInfo::exists(*description)) {
        kLog(QStringLiteral("backup: ") + description.error());
        return failed;
    }
    if (Status s = BackupsFile::createZip(backups, path); !s) {
        kLog(QStringLiteral("backup: ") + s.error());
        return failed;
    }
    return path;
}

// Folders of a restore keep their keys unless the library (or an earlier folder of the
// same archive) already has one: then the folder gets a fresh key and the entries that
// lie in it follow, so no two folders ever share a key.
void giveFoldersFreeKeys(QList<TemplateFile> &entries, const QStringList &libraryKeys)
{
    QSet<QString> taken(libraryKeys.cbegin(), libraryKeys.cend());
    QHash<QString, QString> renamed;
    for (TemplateFile &e : entries) {
        if (!e.isDir)
            continue;
        if (!e.sId.isEmpty() && !taken.contains(e.sId)) {
            taken.insert(e.sId);
            continue;
        }
        QString key;
        do
            key = StringUtils::shortRandomId();
        while (taken.contains(key));
        taken.insert(key);
        if (!e.sId.isEmpty() && !renamed.contains(e.sId))
            renamed.insert(e.sId, key);
        e.sId = key;
    }
    for (TemplateFile &e : entries)
        if (const auto it = renamed.constFind(e.path); it != renamed.cend())
            e.path = *it;
}

// A restored picture is looked for in the archive's resources, else below the data root;
// a path from the archive never reaches another file of the machine.
std::optional<QString> restoredPicture(const QString &text)
{
    const QString name = pictureFileName(QString(text).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!name.isEmpty() && !BackupArchive::entryNameProblem(name)) {
        const QString staged =
            BackupsFile::templatesPath() + QLatin1Char('/') + BackupArchive::kResourcesFolder + QLatin1Char('/') + name;
        if (QFileInfo(staged).isFile())
            return staged;
    }
    const Result<QString> inRoot = FileUtils::getFile(text);
    if (inRoot && QFileInfo(*inRoot).isFile())
        return *inRoot;
    return std::nullopt;
}

// The entry with its pictures copied into its new set folder; none when a picture it
// needs is missing (the whole entry is left out).
std::optional<TemplateFile> changeTemplateImage(TemplateFile entry)
{
    if (entry.isDir)
        return entry;
    if (!entry.templates.empty()) {
        for (TElement &e : entry.templates.front().elements) {
            if (!isPictureKind(e.type))
                continue;
            if (e.contents.empty()) {
                if (static_cast<ElementType>(e.type) == ElementType::background)
                    continue;
                return std::nullopt;
            }
            std::optional<QString> &text = e.contents.front().content;
            if (!text)
                return std::nullopt;
            const auto source = restoredPicture(*text);
            if (!source)
                return std::nullopt;
            const auto copied = BackupsFile::copyTemplateFolderImage(entry.id, *source);
            if (!copied)
                return std::nullopt;
            text = *copied;
        }
    }
    if (entry.thumbnail && !entry.thumbnail->isEmpty()) {
        if (const auto source = restoredPicture(*entry.thumbnail))
            entry.thumbnail = BackupsFile::copyTemplateFolderImage(
                entry.id, *source, QStringLiteral("thumb_") + QString::number(entry.id) + QStringLiteral(".png"));
    }
    if (entry.saveLocal) {
        const Result<QString> written = TemplateUtils::writeTemplateFile(entry);
        if (!written) {
            kLog(QStringLiteral("restore: ") + written.error());
            return std::nullopt;
        }
        entry.localFilePath = *written;
    }
    return entry;
}

void dropSetFolders(const QList<TemplateFile> &entries)
{
    for (const TemplateFile &e : entries)
        if (!e.isDir && QFileInfo::exists(FileUtils::root() + QLatin1Char('/') + FileUtils::getTemplateSetDirPath(e.id)))
            (void)FileUtils::deleteTemplateDirectory(e.id);
}

// Every entry or none reaches the library.
bool importEntries(QList<TemplateFile> entries, TemplateDbHelper &db)
{
    QFuture<Result<QStringList>> keysRead = db.getAllFolderKeys();
    keysRead.waitForFinished();
    const Result<QStringList> keys = keysRead.result();
    if (!keys) {
        kLog(QStringLiteral("restore: ") + keys.error());
        return false;
    }
    giveFoldersFreeKeys(entries, *keys);
    QList<TemplateFile> kept;
    for (const TemplateFile &e : entries) {
        if (std::optional<TemplateFile> fixed = changeTemplateImage(e))
            kept << std::move(*fixed);
        else
            kLog(QStringLiteral("restore: left out ") + e.name + QStringLiteral(", a picture is missing"));
    }
    if (kept.isEmpty()) {
        dropSetFolders(entries);
        return false;
    }
    QFuture<Result<int>> stored = db.saveTemplateFilesAtomically(kept);
    stored.waitForFinished();
    if (const Result<int> r = stored.result(); !r) {
        kLog(QStringLiteral("restore: ") + r.error());
        dropSetFolders(entries);
        return false;
    }
    return true;
}

Result<QString> writeJsonFile(const QString &file, const QByteArray &bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Error{QStringLiteral("cannot write ") + file + QStringLiteral(": ") + out.errorString()};
    return file;
}

QString localeText()
{
    const QLocale locale = LangUtil::activeLocale();
    QString text = QLocale::languageToCode(locale.language());
    if (locale.territory() != QLocale::AnyTerritory)
        text += QLatin1Char('_') + QLocale::territoryToCode(locale.territory());
    return text;
}

} // namespace

void BackupsFile::init()
{
    const QString root = FileUtils::root();
    _backupsPath = root + QLatin1Char('/') + QDir::fromNativeSeparators(FileUtils::backupsFolder());
    _templatesPath = root + QLatin1Char('/') + QDir::fromNativeSeparators(FileUtils::backupTemplatesFolder());
    if (!QDir().mkpath(_templatesPath))
        kLog(QStringLiteral("cannot create ") + _templatesPath);
}

bool BackupsFile::isBusy() { return gBusy; }

void BackupsFile::setIdSource(BackupArchive::IdSource source)
{
    std::lock_guard lock(gIdSourceMutex);
    gIdSource = std::move(source);
}

BackupInfo BackupsFile::backupInfo(const QString &md5)
{
    BackupInfo info;
    info.bakVersion = 1;
    const QString version = Application::getVersion();
    info.clientVersion = version.isEmpty() ? QStringLiteral("2.4.0") : version;
    info.platform = Application::osName();
    info.createTime = TimeUtils::currentTimeMillis();
    info.md5 = md5;
    info.username = Application::labelClient().username.value_or(QStringLiteral("null"));
    info.locale = localeText();
    return info;
}

QFuture<bool> BackupsFile::createTemplateFileList(const QString &path, ErrorCallback onError,
                                                  SuccessCallback onSuccess, TemplateDbHelper &db)
{
    // Read on this thread: the login and the language belong to it.
    const BackupInfo info = backupInfo(QString());
    return QtConcurrent::run([path, info, &db]() -> Result<QString> {
               BusyClaim claim;
               if (!claim.held())
                   return Error{QStringLiteral("backupsErrorMsg")};
               return writeBackup(path, info, db);
           })
        .then(qApp, [onError, onSuccess](const Result<QString> &written) {
            if (!written) {
                if (onError)
                    onError(I18n::tr(written.error()));
                return false;
            }
            if (onSuccess)
                onSuccess(*written);
            return true;
        });
}

QFuture<void> BackupsFile::decompressingFiles(const QString &path, ErrorCallback onError, ResultCallback onResult)
{
    return QtConcurrent::run([path]() -> Result<BackupArchive::Contents> {
               BusyClaim claim;
               if (!claim.held())
                   return Error{BackupArchive::kFileIsBad};
               return BackupArchive::read(path, _backupsPath, _templatesPath, nextRestoredId);
           })
        .then(qApp, [onError, onResult](const Result<BackupArchive::Contents> &read) {
            if (!read) {
                if (onError)
                    onError(I18n::tr(read.error()));
                return;
            }
            if (onResult)
                onResult(read->info, read->entries);
        });
}

QFuture<bool> BackupsFile::saveDB(const QList<TemplateFile> &entries, const QString &md5, TemplateDbHelper &db)
{
    return QtConcurrent::run([entries, &db] {
               BusyClaim claim;
               return claim.held() && importEntries(entries, db);
           })
        .then(qApp, [md5](bool stored) {
            // Only a restore that added entries counts as done: a failed one may be tried again.
            if (stored && !md5.isEmpty() && !Application::backupsMd5List.contains(md5)) {
                Application::backupsMd5List << md5;
                SpUtils::saveBackupsMd5List(Application::backupsMd5List);
            }
            return stored;
        });
}

Status BackupsFile::createZip(const QString &folder, const QString &target)
{
    return BackupArchive::createZip(folder, target);
}

Status BackupsFile::extractZip(const QString &archive, const QString &targetPrefix)
{
    return BackupArchive::extractZip(archive, targetPrefix);
}

Result<QString> BackupsFile::saveDescriptionFile(const Json &map, const QString &folder)
{
    return writeJsonFile(folder + QLatin1Char('/') + BackupArchive::kDescriptionName, dumpJson(map));
}

Result<QString> BackupsFile::saveTemplate2File(const TemplateFile &file, const QString &folder)
{
    return writeJsonFile(folder + QLatin1Char('/') + BackupArchive::entryFileName(file), dumpJson(file.toFile()));
}

Result<TemplateFile> BackupsFile::getTemplateFileFormFile(qint64 id, const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read ") + file + QStringLiteral(": ") + in.errorString()};
    return BackupArchive::readEntry(in.readAll(), id);
}

std::optional<QString> BackupsFile::copyTemplateFolderImage(qint64 setId, const QString &picture,
                                                            const std::optional<QString> &newName)
{
    if (!newName)
        return FileUtils::copyImage2TemplateFolder(setId, picture);
    const Result<QString> dir = FileUtils::createTemplateSetDir(setId);
    if (!dir)
        return std::nullopt;
    const QString relative = *dir + QLatin1Char('/') + *newName;
    const Result<QString> target = FileUtils::getFile(relative);
    if (!target || !FileUtils::copyFileAtomic(picture, *target))
        return std::nullopt;
    return relative;
}
