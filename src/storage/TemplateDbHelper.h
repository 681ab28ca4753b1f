#pragma once

#include "storage/PrintLogEntity.h"
#include "storage/TemplateFile.h"

#include "model/Enums.h"
#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QThread>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The SQLite library of template sets, shared sets and print jobs. One worker thread owns
// the connection and runs the statements one after another in the order they were issued;
// each operation answers with a future, which callers continue on their own thread with
// QFuture::then(context, ...). Every value from a caller is a bound argument.
//
// When the database could not be opened, every operation answers its "no database" value
// at once and touches nothing; opened() says why.
class TemplateDbHelper : public QObject {
    Q_OBJECT

public:
    static constexpr int kSchemaVersion = 3;
    static inline const QString kDatabaseFileName =
        QStringLiteral("com.kestrova.label.com.kestrova.label.base.db");

    // The one library of the application, opened on first use and kept for the whole run.
    static TemplateDbHelper &getInstance();
    // That library when it was opened, without opening it.
    static TemplateDbHelper *existingInstance();

    // A library on the given file, opened at once (the first statement of its worker).
    explicit TemplateDbHelper(const QString &databaseFile, QObject *parent = nullptr);
    ~TemplateDbHelper() override;

    // How opening went: an error when the database could not be opened (then there is no
    // database), or when an upgrade failed (the database stays at its old version and open).
    QFuture<Status> opened() const { return _opened; }
    const QString &databaseFile() const { return _file; }

    // The file cannot be read: it is no SQLite database, it is cut off, or a statement found
    // it damaged. It is kept as it is for the rest of the run: nothing is written into it,
    // and every operation answers kLibraryUnreadable (one whose answer holds no error, its
    // value of no database).
    static inline const QString kLibraryUnreadable = QStringLiteral("The template library file can not be read.");
    bool isUnreadable() const;
    // The unreadable file is another program's database rather than a damaged library.
    bool isForeign() const;
    // Why the unreadable file could not be opened at all (a folder at its path, no right to
    // read it), in the system's words; empty for a damaged or foreign file.
    QString unopenableReason() const;
    // What a user is told about a failed operation: that the library file cannot be read,
    // or the system's reason of the error.
    static QString reasonFor(const Error &error);

    // The folder of the application's database file.
    static QString getDatabasePath();
#ifdef Q_OS_WIN
    // Moves the older product's data folder into place, once, before the library opens.
    static void initWinDbPath();
#endif

    // brief: the rows without their templates (TemplateFile::brief), for listings.
    QFuture<Result<QList<TemplateFile>>> getTemplateFileListByPath(const QString &path, std::optional<bool> dir,
                                                                  OrderByType order, bool brief = false);
    QFuture<Result<QList<TemplateFile>>> getTemplateFileListByPaths(const QStringList &paths);
    QFuture<Result<QList<TemplateFile>>> getAllTemplateFileList();
    // Every row that can be read, and how many could not: one damaged row must not keep
    // the others from a backup.
    struct ReadableRows {
        QList<TemplateFile> files;
        qint64 unreadable = 0;
    };
    QFuture<Result<ReadableRows>> getReadableTemplateFileList();
    // The ten sets opened last, newest first, as brief rows.
    QFuture<Result<QList<TemplateFile>>> getAllSetsByOpenTime();
    QFuture<Result<QList<TemplateSet>>> getAllSetsByOffset(TemplateSource source);
    QFuture<Result<std::optional<TemplateSet>>> getTemplateSetById(qint64 id);
    QFuture<Result<QStringList>> getAllTemplateName();

    // Inserts the set; a failed insert (or no database) is an error, never the set.
    QFuture<Result<TemplateSet>> save(const TemplateSet &set, TemplateSource source = TemplateSource::create);
    // The stored record, or why the insert failed (no database among the reasons).
    QFuture<Result<TemplateFile>> saveTemplateFile(const TemplateFile &file);
    // Inserts each record in turn, skipping those that fail; the number stored, -1 without a database.
    QFuture<int> saveTemplateFileList(const QList<TemplateFile> &files);
    // Inserts every record or none: one transaction that a failing record rolls back
    // whole. The number stored, or the error.
    QFuture<Result<int>> saveTemplateFilesAtomically(const QList<TemplateFile> &files);
    // Rows of the library table made one at a time on the library's thread, none once
    // every row was made.
    using RowSource = std::function<Result<std::optional<RowMap>>()>;
    // The same for rows that are made while they are stored, so that they need not all be
    // held at once; an error of the source rolls the transaction back too.
    QFuture<Result<int>> saveTemplateRowsAtomically(RowSource rows);
    // Those of the ids that are rows of the library table.
    QFuture<Result<QList<qint64>>> getExistingIds(const QList<qint64> &ids);
    // Which of the names (file names) the stored sets hold: in a column of a row of either
    // set table, or in the template file that keeps a row's templates. An error when owner
    // has no row, or a row or template file cannot be read: a name may be held unseen then.
    QFuture<Result<QSet<QString>>> namesHeldBySets(qint64 owner, const QStringList &names);
    // The largest id of the library table, 0 when it is empty.
    QFuture<Result<qint64>> largestId();
    // The keys ("sId") of every folder of the library.
    QFuture<Result<QStringList>> getAllFolderKeys();
    // Deletes the row of the set's id and inserts the set, as one transaction: when the
    // insert fails nothing changes. The number of rows deleted, or the error.
    QFuture<Result<int>> replace(const TemplateSet &set, TemplateSource source = TemplateSource::create);
    QFuture<Result<int>> replaceTemplateFile(const TemplateFile &file);

    // These answer the number of changed rows, -1 without a database.
    QFuture<Result<int>> updateTemplates(const TemplateSet &set);
    QFuture<Result<int>> updateById(qint64 id, qint64 timeMs);
    QFuture<Result<int>> updateByPrintCount(qint64 id, int count);
    QFuture<Result<int>> updateByIsOpened(qint64 id);
    QFuture<Result<int>> moveFile(qint64 id, const QString &path);
    QFuture<Result<int>> renameFileNameById(qint64 id, const QString &name);
    QFuture<Result<int>> delete_(qint64 id);
    QFuture<Result<int>> deleteById(qint64 id, TemplateSource source = TemplateSource::create);
    QFuture<Status> deleteFiles(const QList<qint64> &ids);
    // Deletes a folder with every row below it, as one transaction, and answers the rows
    // that were below it (brief). When one of them is in keep (a set open in a tab) nothing
    // is deleted and the error is kFolderHoldsKeptSet. A folder whose key is the root's,
    // empty, or shared with another folder is deleted alone.
    static inline const QString kFolderHoldsKeptSet = QStringLiteral("The folder holds a set that is open.");
    QFuture<Result<QList<TemplateFile>>> deleteFolderTree(qint64 folderId, const QString &sId,
                                                          const QList<qint64> &keep);

    // The new row id, -1 without a database.
    QFuture<Result<qint64>> savePrintLog(const PrintLogEntity &entry);
    QFuture<Result<QList<PrintLogEntity>>> getPrintLogListByDate(qint64 startMs, qint64 endMs);

    struct Connection;

signals:
    // Once, on the interface thread, when a statement finds the file damaged.
    void foundUnreadable();

private:
    template <typename T, typename Job>
    QFuture<T> run(Job job);
    QFuture<Result<int>> runUpdate(const QString &sql, const QVariantList &binds, bool logIt = false);

    QString _file;
    std::unique_ptr<QThread> _thread;
    QObject *_worker = nullptr; // lives in _thread
    std::shared_ptr<Connection> _connection;
    QFuture<Status> _opened;
};
