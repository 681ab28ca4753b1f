#pragma once

#include "storage/BackupArchive.h"
#include "storage/BackupInfo.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"

#include "model/Json.h"
#include "model/Result.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Writing the whole library into a backup archive and reading one back as new entries.
// The file work runs on a worker thread; the callbacks and the futures' results arrive on
// the application's thread. One backup or restore runs at a time: they share the staging
// folders, and a second call while one runs fails at once.
class BackupsFile {
public:
    class Run;

    // A backup read and waiting for its answer. Its files stay in the run's own folder below
    // the staging folder until the restore is stored or dropped; the last copy of it going
    // drops it too.
    struct Staged {
        std::shared_ptr<Run> run;
        QList<BackupArchive::StagedEntry> entries;

        // Removes the run's folder now; the entries can no longer be stored.
        void drop() const;
    };

    using ErrorCallback = std::function<void(const QString &message)>;
    // unreadable: the rows of the library that could not be read and are not in the archive.
    using SuccessCallback = std::function<void(const QString &archivePath, qint64 unreadable)>;
    using ResultCallback = std::function<void(const BackupInfo &info, const Staged &staged)>;

    // Start-up: the staging folder below the data root, made when missing, without the
    // folders of runs that did not end (the program was killed). It belongs to backup and
    // restore alone: the user's own folders (such as "Kestrova/backups", where archives are
    // naturally kept) are never emptied.
    static void init();
    // The staging folder: each backup and restore works in a new folder inside it, so no
    // file the user chose or keeps anywhere is ever in the way of the emptying.
    static QString stagingPath() { return _stagingPath; }

    static QFuture<bool> createTemplateFileList(const QString &path, ErrorCallback onError, SuccessCallback onSuccess,
                                                TemplateDbHelper &db = TemplateDbHelper::getInstance());
    // A refused archive leaves nothing in the staging folder.
    static QFuture<void> decompressingFiles(const QString &path, ErrorCallback onError, ResultCallback onResult);
    // What a restore added: the entries stored, and the sets left out because a picture
    // they use was missing or could not be copied.
    struct Restored {
        qint64 stored = 0;
        qint64 leftOut = 0;
        // Why the library took none of them; none when it was not asked or took them.
        std::optional<Error> refused;
    };
    // Inserts the restored entries that have their pictures, all of them or none, reading
    // them one by one from the staging folder; the run's folder goes afterwards, whatever
    // the outcome. The digest joins "BackupsMd5List" once entries were stored.
    static QFuture<Restored> saveDB(const Staged &staged, const QString &md5,
                                    TemplateDbHelper &db = TemplateDbHelper::getInstance());

    static Status createZip(const QString &folder, const QString &target, const BackupArchive::ZipLevels &levels = {});
    static Status extractZip(const QString &archive, const QString &targetPrefix);
    static Result<QString> saveDescriptionFile(const Json &map, const QString &folder);
    static Result<QString> saveTemplate2File(const TemplateFile &file, const QString &folder);
    static Result<TemplateFile> getTemplateFileFormFile(qint64 id, const QString &file);
    // Copies a picture into the set's folder ("image" + ms + ".png", or newName); yields
    // the new path relative to the data root.
    static std::optional<QString> copyTemplateFolderImage(qint64 setId, const QString &picture,
                                                          const std::optional<QString> &newName = std::nullopt);

    // The description written beside the inner archive of its digest.
    static BackupInfo backupInfo(const QString &md5);
    // True while a backup or restore runs.
    static bool isBusy();
    // At quit, once the event loop has ended and while the window and the application still
    // exist: waits for the backup or restore under way to end whole and delivers its
    // outcome, so that nothing of it runs after the application. An archive read but not yet
    // stored is not stored: its run folder goes.
    static void settle();
    // The id of the next restored entry; by default the current time after a pause of 10 ms.
    static void setIdSource(BackupArchive::IdSource source);

private:
    static inline QString _stagingPath;
};
