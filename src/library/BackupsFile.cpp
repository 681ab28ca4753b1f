#include "BackupsFile.h"

#include "library/TemplateCopy.h"
#include "library/TemplateStore.h"

#include "appservices/Application.h"
#include "appservices/LangUtil.h"

#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "storage/SpUtils.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <variant>

namespace {

constexpr int kIdPauseMs = 10;
// Below the data root, hidden: nothing of the user's lies there.
const QString kStagingFolder = QStringLiteral("Kestrova/.backup-staging");
const QString kRestoreNote = QStringLiteral("Kestrova/.restore-folders");

std::atomic<bool> gBusy{false};
// Set once the application quits: a restore read by then is not stored.
bool gSettling = false;

// The work of the flows started on the interface thread, for settle to wait for.
QList<QFuture<void>> &flowWork()
{
    static QList<QFuture<void>> work;
    return work;
}

template <typename T>
QFuture<T> noteFlowWork(QFuture<T> work)
{
    flowWork().removeIf([](const QFuture<void> &f) { return f.isFinished(); });
    flowWork() << QFuture<void>(work);
    return work;
}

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

const QString kRunPrefix = QStringLiteral("run-");
// Beside each run's folder while the run lasts.
const QString kLockSuffix = QStringLiteral(".lock");

// A lock of a run, held while the process that made it lives.
std::unique_ptr<QLockFile> runLock(const QString &runFolder)
{
    auto lock = std::make_unique<QLockFile>(runFolder + kLockSuffix);
    // Only a lock whose process is gone is stale, however long a run lasts.
    lock->setStaleLockTime(0);
    return lock;
}

QString systemReason() { return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString(); }

// Removes the folders of runs that ended without removing them (the program was killed):
// those whose lock no live process holds, here or in another instance of the program.
// Only what lies directly in the staging folder goes, a link as a link, and a folder that
// holds keep (a file the user chose) stays.
Status removeUnfinishedRuns(const QString &staging, const QString &keep)
{
    const QString stagingFolder = QFileInfo(staging).canonicalFilePath();
    const auto runs = QDir(staging).entryInfoList({kRunPrefix + QLatin1Char('*')},
                                                  QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System
                                                      | QDir::NoDotAndDotDot);
    for (const QFileInfo &run : runs) {
        const QString path = run.absoluteFilePath();
        if (path.endsWith(kLockSuffix)) {
            // The lock of a run killed after its folder went.
            if (!QFileInfo::exists(path.chopped(kLockSuffix.size()))) {
                const auto lock = runLock(path.chopped(kLockSuffix.size()));
                (void)lock->tryLock(0);
            }
            continue;
        }
        const auto lock = runLock(path);
        if (!lock->tryLock(0))
            continue;
        if (run.isSymLink()) {
            QFile::remove(path);
            continue;
        }
        if (!run.isDir() || QFileInfo(run.absolutePath()).canonicalFilePath() != stagingFolder)
            continue;
        if (!keep.isEmpty() && BackupArchive::liesInside(keep, path))
            continue;
        if (!QDir(path).removeRecursively())
            return Error{QStringLiteral("cannot delete ") + path};
    }
    return {};
}

} // namespace

// The folder of one backup or restore inside the staging folder, with its lock beside it
// while the run lasts.
class BackupsFile::Run {
public:
    // A new folder, once the folders of runs that did not end are gone. keep is never removed.
    static Result<std::shared_ptr<Run>> start(const QString &keep)
    {
        const QString staging = BackupsFile::stagingPath();
        if (Status s = removeUnfinishedRuns(staging, keep); !s)
            return Error{s.error()};
        for (int n = 0;; ++n) {
            const QString folder =
                staging + QLatin1Char('/') + kRunPrefix + QStringLiteral("%1-%2").arg(TimeUtils::currentTimeMillis()).arg(n);
            // The lock comes first: a folder without one may be taken for a killed run's.
            auto lock = runLock(folder);
            if (QFileInfo::exists(folder))
                continue;
            // Neither the lock nor the folder says why it failed; the call's errno does (a full disk).
            errno = 0;
            if (!lock->tryLock(0)) {
                if (lock->error() == QLockFile::LockFailedError)
                    continue;
                return Error{QStringLiteral("cannot lock ") + folder, systemReason()};
            }
            errno = 0;
            if (!FileUtils::makePrivatePath(folder + QStringLiteral("/templates")))
                return Error{QStringLiteral("cannot create ") + folder, systemReason()};
            return std::shared_ptr<Run>(new Run(folder, std::move(lock)));
        }
    }

    ~Run() { finish(); }
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    const QString &folder() const { return _folder; }
    QString templates() const { return _folder + QStringLiteral("/templates"); }

    // Removes the folder, then its lock; once.
    void finish()
    {
        std::lock_guard guard(_mutex);
        if (!_lock)
            return;
        if (QFileInfo::exists(_folder) && !QDir(_folder).removeRecursively())
            kLog(QStringLiteral("backup: cannot remove ") + _folder);
        _lock.reset();
    }

private:
    Run(QString folder, std::unique_ptr<QLockFile> lock) : _folder(std::move(folder)), _lock(std::move(lock)) {}

    const QString _folder;
    std::mutex _mutex;
    std::unique_ptr<QLockFile> _lock;
};

void BackupsFile::Staged::drop() const
{
    if (run)
        run->finish();
}

namespace {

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

// Only pictures of the application's own folders go into an archive: a path a restore or
// the service left in a row never carries another file of the machine along.
std::optional<QString> existingSource(const QString &path) { return FileUtils::ownFile(path); }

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
    Result<QString> add(const QString &source, qint64 setId)
    {
        const QString canonical = QFileInfo(source).absoluteFilePath();
        if (const auto it = _bySource.constFind(canonical); it != _bySource.cend())
            return stored(*it);
        const QString name = freeName(pictureFileName(source), setId);
        if (!FileUtils::makePrivatePath(_folder))
            return Error{QStringLiteral("cannot create ") + _folder};
        if (Status copied = FileUtils::copyFileAtomic(source, _folder + QLatin1Char('/') + name); !copied)
            return copied.failure();
        _bySource.insert(canonical, name);
        _taken.insert(name);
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

// The entry of the inner archive that holds a picture the set's text names.
QString pictureEntry(const QString &text)
{
    return BackupArchive::kResourcesFolder + QLatin1Char('/') + pictureFileName(text);
}

// The pictures of the set go under "resources"; owners learns the set of each entry.
Status collectPictures(TemplateFile &file, ResourceCollector &resources, QHash<QString, QString> &owners)
{
    auto take = [&](QString &text) -> Status {
        const auto source = existingSource(text);
        if (!source)
            return {};
        Result<QString> copied = resources.add(*source, file.id);
        if (!copied)
            return copied.failure();
        text = *copied;
        owners.insert(pictureEntry(text), file.name);
        return {};
    };
    if (!file.templates.empty()) {
        for (TElement &e : file.templates.front().elements) {
            if (!isPictureKind(e.type) || e.contents.empty() || !e.contents.front().content)
                continue;
            if (Status s = take(*e.contents.front().content); !s)
                return s;
        }
    }
    if (file.thumbnail && !file.thumbnail->isEmpty())
        return take(*file.thumbnail);
    return {};
}

// The next lower Deflate level tried for what a restore would take for filler: the fast
// one, then stored blocks; none below those.
std::optional<int> lowerLevel(int level)
{
    if (level > 1)
        return 1;
    if (level == 1)
        return 0;
    return std::nullopt;
}

// Lowers the levels of what a restore refused on a ratio alone: the set entries past it, or
// for the whole archive the outer layer first, then every entry of the inner one. False
// when the refusal is not about a ratio or nothing can be lowered further.
bool deflateLess(const BackupArchive::Refusal &refusal, BackupArchive::ZipLevels &inner,
                 BackupArchive::ZipLevels &outer)
{
    using Cause = BackupArchive::Refusal::Cause;
    if (refusal.cause == Cause::entryRatio) {
        for (const QString &entry : refusal.pastRatio) {
            const auto lower = lowerLevel(inner.of(entry));
            if (!lower)
                return false;
            inner.entries.insert(entry, *lower);
        }
        return !refusal.pastRatio.isEmpty();
    }
    if (refusal.cause != Cause::archiveRatio)
        return false;
    if (const auto lower = lowerLevel(outer.level)) {
        outer.level = *lower;
        return true;
    }
    const auto lower = lowerLevel(inner.level);
    if (!lower)
        return false;
    inner.level = *lower;
    for (int &level : inner.entries)
        level = std::min(level, *lower);
    return true;
}

// A backup that failed: the translation key of its message, the set it names if any, and
// the system's reason when a file could not be written.
struct BackupFailure {
    QString key;
    QString setName;
    QString reason = {};
};

struct BackupWritten {
    QString path;
    qint64 unreadable = 0;
};

// The whole backup. Every row that reads goes in with every picture it uses, or the
// backup fails: the archive at path is replaced only by a complete one that a restore takes.
std::variant<BackupWritten, BackupFailure> writeBackup(const QString &path, BackupInfo info, TemplateDbHelper &db)
{
    const BackupFailure failed{QStringLiteral("backupsErrorMsg"), {}};
    // The working folder holds this backup only; it goes whatever the outcome.
    const Result<std::shared_ptr<BackupsFile::Run>> run = BackupsFile::Run::start(path);
    if (!run) {
        kLog(QStringLiteral("backup: ") + run.error());
        return BackupFailure{failed.key, {}, run.reason()};
    }
    const QString staging = (*run)->templates();
    // The outer archive's two files, and the archive itself until it is checked.
    const QString layer = (*run)->folder() + QStringLiteral("/layer");
    const QString written = (*run)->folder() + QStringLiteral("/backup") + BackupArchive::kArchiveExtension;

    QFuture<Result<TemplateDbHelper::ReadableRows>> read = db.getReadableTemplateFileList();
    read.waitForFinished();
    Result<TemplateDbHelper::ReadableRows> rows = read.takeResult();
    if (!rows) {
        kLog(QStringLiteral("backup: ") + rows.error());
        return failed;
    }
    if (rows->files.isEmpty())
        return BackupFailure{rows->unreadable > 0 ? QStringLiteral("backupsErrorMsg") : QStringLiteral("noSaveData"), {}};
    if (rows->unreadable > 0)
        kLog(QStringLiteral("backup: %1 rows of the library could not be read").arg(rows->unreadable));

    ResourceCollector resources(staging);
    // The set of each entry of the inner archive, to name the one a restore would refuse.
    QHash<QString, QString> owners;
    for (TemplateFile &file : rows->files) {
        const QString name = file.name;
        if (!file.isDir) {
            if (Status s = collectPictures(file, resources, owners); !s) {
                kLog(QStringLiteral("backup: a picture of ") + name + QStringLiteral(": ") + s.error());
                return BackupFailure{QStringLiteral("backupEntryFailMsg"), name, s.reason()};
            }
        }
        Result<QString> entry = BackupsFile::saveTemplate2File(file, staging);
        if (!entry || !QFileInfo::exists(*entry))
            entry = BackupsFile::saveTemplate2File(file, staging);
        if (!entry || !QFileInfo::exists(*entry)) {
            kLog(QStringLiteral("backup: ") + (entry ? *entry : entry.error()));
            return BackupFailure{QStringLiteral("backupEntryFailMsg"), name, entry.reason()};
        }
        owners.insert(QFileInfo(*entry).fileName(), name);
        // Written: the copy here is done with, and a bound set may hold millions of contents.
        file.templates = {};
    }

    const auto failedWith = [&failed](const Status &s) {
        kLog(QStringLiteral("backup: ") + s.error());
        return BackupFailure{failed.key, {}, s.reason()};
    };
    const QString inner = layer + QLatin1Char('/') + BackupArchive::kInnerArchiveName;
    if (!FileUtils::makePrivatePath(layer)) {
        kLog(QStringLiteral("backup: cannot create ") + layer);
        return failed;
    }
    // What a restore would refuse is never handed over as a backup. A set of one value in
    // every row deflates past the ratio by which a restore tells filler from sets: it is
    // written again at a lower level until the restore takes it. What no level mends (the
    // whole budget) names its set.
    BackupArchive::ZipLevels innerLevels;
    BackupArchive::ZipLevels outerLevels;
    for (;;) {
        if (Status s = BackupsFile::createZip(staging, inner, innerLevels); !s)
            return failedWith(s);
        info.md5 = BackupArchive::md5Of(inner);
        const Result<QString> description = BackupsFile::saveDescriptionFile(info.toJson(), layer);
        if (!description)
            return failedWith(description.failure());
        if (Status s = BackupsFile::createZip(layer, written, outerLevels); !s)
            return failedWith(s);
        const auto refusal = BackupArchive::checkBackup(written, inner);
        if (!refusal)
            break;
        if (deflateLess(*refusal, innerLevels, outerLevels)) {
            kLog(QStringLiteral("backup: deflated less, as a restore would refuse it: ") + refusal->why);
            continue;
        }
        kLog(QStringLiteral("backup: a restore would refuse it: ") + refusal->why);
        const QString owner = owners.value(refusal->entry);
        return owner.isEmpty() ? failed : BackupFailure{QStringLiteral("backupEntryFailMsg"), owner};
    }
    if (Status s = BackupArchive::emptyFolder(staging); !s)
        return failedWith(s);
    // The archive holds every design and the account's name, wherever the user keeps it.
    if (Status s = FileUtils::copyFileAtomic(written, path, AtomicFile::Access::ownerOnly); !s)
        return failedWith(s);
    return BackupWritten{path, rows->unreadable};
}

// Folders of a restore keep their keys unless the key is not a folder's own: the root's
// key "0", no key, or one the library (or an earlier folder of the same archive) already
// has. Such a folder gets a fresh key and the entries that lie in it follow, so no two
// folders ever share a key and no folder can stand for the root.
void giveFoldersFreeKeys(QList<BackupArchive::StagedEntry> &entries, const QStringList &libraryKeys)
{
    QSet<QString> taken(libraryKeys.cbegin(), libraryKeys.cend());
    taken.insert(TemplateFile::kRootPath);
    QHash<QString, QString> renamed;
    for (BackupArchive::StagedEntry &e : entries) {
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
        // What lies at the root stays there.
        if (!e.sId.isEmpty() && e.sId != TemplateFile::kRootPath && !renamed.contains(e.sId))
            renamed.insert(e.sId, key);
        e.sId = key;
    }
    for (BackupArchive::StagedEntry &e : entries)
        if (const auto it = renamed.constFind(e.path); it != renamed.cend())
            e.path = *it;
}

// A restored picture is looked for in the archive's resources, else below the data root;
// a path from the archive never reaches another file of the machine.
std::optional<QString> restoredPicture(const QString &text, const QString &templates)
{
    const QString name = pictureFileName(QString(text).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!name.isEmpty() && !BackupArchive::entryNameProblem(name)) {
        const QString staged = templates + QLatin1Char('/') + BackupArchive::kResourcesFolder + QLatin1Char('/') + name;
        if (const auto own = FileUtils::ownFile(staged))
            return own;
    }
    return FileUtils::ownFile(text);
}

// The entry with its pictures copied into its new set folder; none when a picture it
// needs is missing (the whole entry is left out).
std::optional<TemplateFile> changeTemplateImage(TemplateFile entry, const QString &templates)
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
            const auto source = restoredPicture(*text, templates);
            if (!source)
                return std::nullopt;
            const auto copied = BackupsFile::copyTemplateFolderImage(entry.id, *source);
            if (!copied)
                return std::nullopt;
            text = *copied;
        }
    }
    if (entry.thumbnail && !entry.thumbnail->isEmpty()) {
        // A thumbnail found nowhere it may come from is none, as a failed copy is.
        const auto source = restoredPicture(*entry.thumbnail, templates);
        entry.thumbnail = source ? BackupsFile::copyTemplateFolderImage(
                                       entry.id, *source, QStringLiteral("thumb_") + QString::number(entry.id) + QStringLiteral(".png"))
                                 : std::nullopt;
    }
    // The list goes where the editor keeps it: in the set's template file when the backup
    // says so, when the set holds more elements than a row keeps or is bound to spreadsheet
    // data. A row of millions of contents would be read whole with the row, and the library's
    // bookkeeping of rows copies a row's list several times over as it is stored.
    const bool bound = !entry.templates.empty() && entry.templates.front().hasExcel();
    if (Status s = TemplateUtils::placeTemplateList(entry, entry.saveLocal || bound); !s) {
        kLog(QStringLiteral("restore: ") + s.error());
        return std::nullopt;
    }
    return entry;
}

QString setFolder(qint64 id) { return FileUtils::root() + QLatin1Char('/') + FileUtils::getTemplateSetDirPath(id); }

// Restored ids come from the clock, and a library made on a machine whose clock ran ahead
// may already hold one. Entries at or below the library's largest id take ids above every
// id there is, so no row (nor its set folder) of the library can be the restore's.
void giveFreeIds(QList<BackupArchive::StagedEntry> &entries, qint64 largestInLibrary)
{
    qint64 next = largestInLibrary;
    for (const BackupArchive::StagedEntry &e : entries)
        next = std::max(next, e.id);
    for (BackupArchive::StagedEntry &e : entries)
        if (e.id <= largestInLibrary)
            e.id = ++next;
}

// Only the set folders this restore made are removed again.
void dropSetFolders(const QList<qint64> &created)
{
    for (qint64 id : created)
        if (const Status s = FileUtils::deleteTemplateDirectory(id); !s)
            kLog(QStringLiteral("restore: ") + s.error());
}

// The set folders a restore may make are noted before the first picture is copied, and
// the note goes once the rows are stored or the folders removed again. A restore cut
// short (the process killed) leaves the note: the next restore removes those of its
// folders that no row came to own.
QString restoreNote() { return FileUtils::root() + QLatin1Char('/') + kRestoreNote; }

bool writeRestoreNote(const QList<qint64> &ids)
{
    QByteArray text;
    for (qint64 id : ids)
        text += QByteArray::number(id) + '\n';
    return AtomicFile::write(restoreNote(), text).ok();
}

void finishRestoreNote()
{
    if (QFileInfo::exists(restoreNote()) && !QFile::remove(restoreNote()))
        kLog(QStringLiteral("restore: cannot remove ") + restoreNote());
}

Status clearUnfinishedRestore(TemplateDbHelper &db)
{
    QFile in(restoreNote());
    if (!in.exists())
        return {};
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read ") + restoreNote()};
    QList<qint64> noted;
    for (const QByteArray &line : in.readAll().split('\n')) {
        bool ok = false;
        const qint64 id = line.toLongLong(&ok);
        if (ok)
            noted << id;
    }
    in.close();
    QFuture<Result<QList<qint64>>> owned = db.getExistingIds(noted);
    owned.waitForFinished();
    const Result<QList<qint64>> rows = owned.result();
    if (!rows)
        return Error{rows.error()};
    QList<qint64> orphans;
    for (qint64 id : noted)
        if (!rows->contains(id))
            orphans << id;
    dropSetFolders(orphans);
    finishRestoreNote();
    return {};
}

// The rows a restore is about to store, one after another in a file of the run's folder,
// so that the sets are read, fixed and stored one at a time.
class RowSpool {
public:
    explicit RowSpool(const QString &file) : _out(file) {}

    bool open() { return _out.open(QIODevice::WriteOnly | QIODevice::Truncate); }

    bool write(const RowMap &row)
    {
        QDataStream out(&_out);
        QList<QVariant> values;
        for (const QString &key : row.keys())
            values << row.value(key);
        out << row.keys() << values;
        return out.status() == QDataStream::Ok;
    }

    bool close()
    {
        const bool flushed = _out.flush() && _out.error() == QFileDevice::NoError;
        _out.close();
        return flushed;
    }

    // The rows again, in the order written; read on the library's thread.
    TemplateDbHelper::RowSource rows() const
    {
        auto in = std::make_shared<QFile>(_out.fileName());
        return [in]() -> Result<std::optional<RowMap>> {
            if (!in->isOpen() && !in->open(QIODevice::ReadOnly))
                return Error{QStringLiteral("cannot read ") + in->fileName()};
            if (in->atEnd())
                return std::optional<RowMap>();
            QDataStream stream(in.get());
            QStringList keys;
            QList<QVariant> values;
            stream >> keys >> values;
            if (stream.status() != QDataStream::Ok || keys.size() != values.size())
                return Error{QStringLiteral("damaged rows in ") + in->fileName()};
            return std::optional<RowMap>(RowMap(std::move(keys), std::move(values)));
        };
    }

private:
    QFile _out;
};

// Every entry that has its pictures reaches the library, or none does.
BackupsFile::Restored importEntries(const BackupsFile::Staged &staged, TemplateDbHelper &db)
{
    if (!staged.run)
        return {};
    if (Status s = clearUnfinishedRestore(db); !s) {
        kLog(QStringLiteral("restore: ") + s.error());
        return {};
    }
    QFuture<Result<QStringList>> keysRead = db.getAllFolderKeys();
    QFuture<Result<qint64>> largestRead = db.largestId();
    keysRead.waitForFinished();
    largestRead.waitForFinished();
    const Result<QStringList> keys = keysRead.result();
    const Result<qint64> largest = largestRead.result();
    if (!keys || !largest) {
        kLog(QStringLiteral("restore: ") + (keys ? largest.error() : keys.error()));
        return {};
    }
    QList<BackupArchive::StagedEntry> entries = staged.entries;
    giveFreeIds(entries, *largest);
    giveFoldersFreeKeys(entries, *keys);
    QList<qint64> fresh;
    for (const BackupArchive::StagedEntry &e : entries)
        if (!e.isDir && !QFileInfo::exists(setFolder(e.id)))
            fresh << e.id;
    if (!writeRestoreNote(fresh)) {
        kLog(QStringLiteral("restore: cannot write ") + restoreNote());
        return {};
    }
    const QSet<qint64> freshIds(fresh.cbegin(), fresh.cend());
    QList<qint64> created;
    auto abandon = [&created](const QString &why) {
        if (!why.isEmpty())
            kLog(QStringLiteral("restore: ") + why);
        dropSetFolders(created);
        finishRestoreNote();
    };
    RowSpool spool(staged.run->folder() + QStringLiteral("/rows"));
    if (!spool.open()) {
        abandon(QStringLiteral("cannot write the rows"));
        return {};
    }
    qint64 kept = 0;
    qint64 leftOut = 0;
    for (const BackupArchive::StagedEntry &e : entries) {
        Result<TemplateFile> entry = BackupArchive::loadEntry(e);
        if (!entry) {
            abandon(e.name + QStringLiteral(": ") + entry.error());
            return {};
        }
        std::optional<TemplateFile> fixed = changeTemplateImage(std::move(entry).value(), staged.run->templates());
        if (freshIds.contains(e.id) && QFileInfo::exists(setFolder(e.id)))
            created << e.id;
        if (!fixed) {
            ++leftOut;
            kLog(QStringLiteral("restore: left out ") + e.name + QStringLiteral(", a picture is missing"));
            continue;
        }
        if (!spool.write(fixed->toDb(TemplateSource::create))) {
            abandon(QStringLiteral("cannot write the rows"));
            return {};
        }
        ++kept;
    }
    if (!spool.close()) {
        abandon(QStringLiteral("cannot write the rows"));
        return {};
    }
    if (kept == 0) {
        abandon({});
        return {0, leftOut, std::nullopt};
    }
    QFuture<Result<int>> stored = db.saveTemplateRowsAtomically(spool.rows());
    stored.waitForFinished();
    if (const Result<int> r = stored.result(); !r) {
        abandon(r.error());
        return {0, 0, r.failure()};
    }
    finishRestoreNote();
    return {kept, leftOut, std::nullopt};
}

Result<QString> writeJsonFile(const QString &file, const QByteArray &bytes)
{
    if (Status written = AtomicFile::write(file, bytes); !written)
        return written.failure();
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
    _stagingPath = root + QLatin1Char('/') + kStagingFolder;
    if (!FileUtils::makePrivatePath(_stagingPath))
        kLog(QStringLiteral("cannot create ") + _stagingPath);
    if (Status s = removeUnfinishedRuns(_stagingPath, {}); !s)
        kLog(QStringLiteral("backups: ") + s.error());
}

bool BackupsFile::isBusy() { return gBusy; }

void BackupsFile::settle()
{
    gSettling = true;
    // An outcome delivered here may start no further work, but a flow may end in several
    // steps: wait until none is left.
    while (!flowWork().isEmpty()) {
        QList<QFuture<void>> work = std::exchange(flowWork(), {});
        for (QFuture<void> &f : work)
            f.waitForFinished();
        QCoreApplication::sendPostedEvents();
    }
}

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
    using Outcome = std::variant<BackupWritten, BackupFailure>;
    return noteFlowWork(QtConcurrent::run([path, info, &db]() -> Outcome {
               BusyClaim claim;
               if (!claim.held())
                   return BackupFailure{QStringLiteral("backupsErrorMsg"), {}};
               return writeBackup(path, info, db);
           }))
        .then(qApp, [onError, onSuccess](const Outcome &outcome) {
            if (const auto *failure = std::get_if<BackupFailure>(&outcome)) {
                if (onError)
                    onError(I18n::withReason(I18n::tr(failure->key, {failure->setName}), failure->reason));
                return false;
            }
            const auto &written = std::get<BackupWritten>(outcome);
            if (onSuccess)
                onSuccess(written.path, written.unreadable);
            return true;
        });
}

QFuture<void> BackupsFile::decompressingFiles(const QString &path, ErrorCallback onError, ResultCallback onResult)
{
    return noteFlowWork(QtConcurrent::run([path]() -> Result<std::pair<BackupInfo, Staged>> {
               BusyClaim claim;
               if (!claim.held())
                   return Error{BackupArchive::kFileIsBad};
               const Result<std::shared_ptr<Run>> run = Run::start(path);
               if (!run) {
                   kLog(QStringLiteral("restore: ") + run.error());
                   return Error{run.reason().isEmpty() ? BackupArchive::kFileIsBad : BackupArchive::kNothingRestored,
                                run.reason()};
               }
               Result<BackupArchive::Contents> read =
                   BackupArchive::read(path, (*run)->folder(), (*run)->templates(), nextRestoredId);
               if (!read) {
                   (*run)->finish();
                   return read.failure();
               }
               return std::pair{read->info, Staged{*run, std::move(read->entries)}};
           }))
        .then(qApp, [onError, onResult](const Result<std::pair<BackupInfo, Staged>> &read) {
            if (!read) {
                if (onError)
                    onError(I18n::withReason(I18n::tr(read.error()), read.reason()));
                return;
            }
            if (gSettling) {
                // The window has gone: nobody is left to answer its questions.
                read->second.drop();
                return;
            }
            if (onResult)
                onResult(read->first, read->second);
        });
}

QFuture<BackupsFile::Restored> BackupsFile::saveDB(const Staged &staged, const QString &md5, TemplateDbHelper &db)
{
    return noteFlowWork(QtConcurrent::run([staged, &db] {
               BusyClaim claim;
               const Restored restored = claim.held() ? importEntries(staged, db) : Restored{};
               // The restore has ended: stored or not, its files go.
               staged.drop();
               return restored;
           }))
        .then(qApp, [md5](const Restored &restored) {
            // Only a restore that added entries counts as done: a failed one may be tried again.
            if (restored.stored > 0 && !md5.isEmpty() && !Application::backupsMd5List.contains(md5)) {
                Application::backupsMd5List << md5;
                SpUtils::saveBackupsMd5List(Application::backupsMd5List);
            }
            return restored;
        });
}

Status BackupsFile::createZip(const QString &folder, const QString &target, const BackupArchive::ZipLevels &levels)
{
    return BackupArchive::createZip(folder, target, levels);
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
    const QString path = folder + QLatin1Char('/') + BackupArchive::entryFileName(file);
    AtomicFile out(path);
    if (Status opened = out.open(); !opened)
        return opened.failure();
    // A piece that could not be written is answered by the commit, with the system's reason.
    (void)file.writeFile([&out](const QByteArray &piece) { return out.write(piece).ok(); });
    if (Status committed = out.commit(); !committed)
        return committed.failure();
    return path;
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
    if (!newName) {
        const Result<QString> copy = FileUtils::copyImage2TemplateFolder(setId, picture);
        return copy ? std::optional<QString>(*copy) : std::nullopt;
    }
    const Result<QString> dir = FileUtils::createTemplateSetDir(setId);
    if (!dir)
        return std::nullopt;
    const QString relative = *dir + QLatin1Char('/') + *newName;
    const Result<QString> target = FileUtils::getFile(relative);
    if (!target || !FileUtils::copyFileAtomic(picture, *target))
        return std::nullopt;
    return relative;
}
