/*
 * Stores template sets, folders, shared sets and print logs in one SQLite file, reached through a
 * single worker thread. Public operations post a job to that thread with run and hand back a
 * future, so jobs execute one at a time in the order they were asked for; the opening job is
 * queued by the constructor and comes first. The jobs share one Connection, whose open, unreadable
 * and briefs fields decide whether and how they query. Listings can use card values kept beside
 * the rows, which the row writers refresh through keepCardOf. Multi-step writes run in a
 * transaction and roll back on failure.
 */
#include "TemplateDbHelper.h"
#include "TemplateDbHelperSql.h"

#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <type_traits>

using namespace TemplateDbSql;

namespace {

// Both directions of sharing live in the share table; getAllSetsByOffset tells them apart
// afterwards by tmShareType.
const QString &tableOf(TemplateSource source)
{
    return source == TemplateSource::create ? kSetTable : kShareTable;
}

// The answer of operations whose caller must not mistake a closed database for an empty result.
// Listings answer a closed database with an empty list instead.
Error noDatabase() { return Error{QStringLiteral("The template library is not open.")}; }

// Builds the where text and appends its values to binds in the order of the question marks. Path
// "a" with dir true gives "path = ? and dir = 1" and one bind; an empty path places no limit on
// the folder.
QString folderCondition(const QString &path, std::optional<bool> dir, QVariantList &binds)
{
    QString cond;
    if (!path.isEmpty()) {
        cond += QStringLiteral("path = ? and ");
        binds << path;
    }
    // The path part ends in "and", so something must follow it; "1=1" also keeps the where clause
    // valid when neither filter is given.
    if (!dir)
        cond += QStringLiteral("1=1");
    else
        cond += *dir ? QStringLiteral("dir = 1") : QStringLiteral("dir = 0");
    return cond;
}

// The text goes straight into the statement, so it comes from these fixed strings only. Update
// time is the order for any value not handled above the final return.
QString sortClause(OrderByType order)
{
    switch (order) {
    case OrderByType::CREATE_TIME: return QStringLiteral("tm_create desc");
    case OrderByType::NAME: return QStringLiteral("name asc");
    case OrderByType::UPDATE_TIME: break;
    }
    return QStringLiteral("tm_update desc");
}

// Rows first..last of the statement. A row that can not be read is left out; a range the
// database can not deliver is split in halves and each half tried again, so one bad row
// costs only itself and the others keep their order.
void readRange(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, qint64 first, qint64 last,
               QList<TemplateFile> &out, bool brief)
{
    // The statement must carry an order by, since the offsets of a retry have to name the same
    // rows as the first attempt. Both ends count: rows 5 to 9 become limit 5 offset 5.
    const QString ranged = sql + QStringLiteral(" limit %1 offset %2").arg(last - first + 1).arg(first);
    // Marks where this range begins in out, so a failed attempt can be taken back without touching
    // the rows of earlier ranges.
    const qsizetype before = out.size();
    out.reserve(before + (last - first + 1));
    const Status read = forEachRow(db, ranged, binds, [&out, brief](RowMap &&row) {
        Result<TemplateFile> file = brief ? TemplateFile::fromDbBrief(row) : TemplateFile::fromDb(row);
        // A row that was fetched but does not convert is dropped here without splitting the range,
        // because the database itself delivered it.
        if (file)
            out.append(std::move(file).value());
        else
            kLog(QStringLiteral("db_executeQueryRange exception=") + file.error());
    });
    if (read)
        return;
    // What the range gave before the database failed is read again in the halves.
    out.resize(before);
    kLog(QStringLiteral("db_executeQueryRange exception=") + read.error());
    if (first == last)
        return;
    // For rows 0 to 9 with row 7 undeliverable: 0-4 succeeds, 5-9 fails and splits at 7, 5-7 fails
    // and splits into 5-6 and 7, row 7 alone is given up, and 8-9 succeeds. As first is below last
    // here, mid is below last too, so both halves hold at least one row and the recursion ends.
    const qint64 mid = first + (last - first) / 2;
    readRange(db, sql, binds, first, mid, out, brief);
    readRange(db, sql, binds, mid + 1, last, out, brief);
}

// Strict counterpart of readRange: the first record the reader refuses fails the whole call, and
// no partial list is returned.
template <typename Record, typename Reader>
Result<QList<Record>> readAll(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, Reader reader)
{
    Result<QList<RowMap>> rows = queryRows(db, sql, binds);
    if (!rows)
        return rows.failure();
    QList<Record> out;
    for (const RowMap &row : *rows) {
        Result<Record> r = reader(row);
        if (!r)
            return r.failure();
        out.append(std::move(r).value());
    }
    return out;
}

// After a set's row is written: the card values of a set kept in its template file. A
// failure costs only speed (the next listing reads them from the file), so it is logged.
void keepCardOf(const TemplateDbHelper::Connection &c, const QString &table, const TemplateSet &set)
{
    // Card values are kept for the library table alone; rows of the share table pass through
    // unchanged.
    if (table != kSetTable)
        return;
    if (const Status kept = keepFileBrief(c, set); !kept)
        kLog(QStringLiteral("brief of a template file: ") + kept.error());
}

// The rows of the library table (as t) that meet cond, in order; brief: as listings show
// them, from the card values kept beside each row. A row that cannot be read is left out.
Result<QList<TemplateFile>> listRows(const TemplateDbHelper::Connection &c, const QString &cond,
                                     const QVariantList &binds, const QString &order, bool brief)
{
    // A closed database lists as empty, not as an error.
    if (!c.open)
        return QList<TemplateFile>{};
    const QSqlDatabase db = c.db();
    // The same cond runs against this table in the count and against kBriefTables in the page, so
    // its column names must resolve in both. The alias t lets a caller write t.id where a bare
    // name could be ambiguous.
    const QString table = kSetTable + QStringLiteral(" t");
    Result<QList<RowMap>> count =
        queryRows(db, QStringLiteral("select count(*) as total from %1 where %2").arg(table, cond), binds);
    if (!count)
        return count.failure();
    // The count is needed first because readRange works on numbered rows and halves that range
    // when a read fails.
    const qint64 total = count->isEmpty() ? 0 : count->first().value(QStringLiteral("total")).toLongLong();
    QList<TemplateFile> files;
    if (total < 1)
        return files;
    // Brings the card values of the matching rows up to date before the page query reads them.
    if (brief)
        keepFileBriefsWhere(c, cond, binds);
    // Without the kept card values a brief listing still works: it selects the full rows and
    // fromDbBrief converts those.
    const bool kept = brief && c.briefs;
    // Passing the four texts to one arg call replaces them in a single pass, so a percent sign
    // inside cond or order is not taken for a placeholder.
    const QString page = QStringLiteral("select %1 from %2 where %3 order by %4")
                             .arg(kept ? kBriefColumns : QStringLiteral("*"), kept ? kBriefTables : table, cond, order);
    readRange(db, page, binds, 0, total - 1, files, brief);
    return files;
}

// The insert and the card belong together for single-set writes. The result is that of the insert
// alone; a card that could not be kept does not turn it into a failure.
Result<qint64> insertSet(const TemplateDbHelper::Connection &c, const QString &table, const TemplateSet &set,
                         const RowMap &row)
{
    Result<qint64> id = insertRow(c.db(), table, row);
    if (id)
        keepCardOf(c, table, set);
    return id;
}

// Swaps a row by deleting it and inserting the new one in one transaction, so a failure leaves the
// old row in place. The answer is the number of rows deleted: 0 means no row had this id and the
// set was simply added.
Result<int> replaceRow(const TemplateDbHelper::Connection &c, const QString &table, const TemplateSet &set,
                       const RowMap &row)
{
    QSqlDatabase db = c.db();
    if (!db.transaction())
        return sqlError(db.lastError(), db);
    Result<int> deleted = changed(db, QStringLiteral("delete from %1 where id=?").arg(table), {qlonglong(set.id)});
    if (deleted) {
        Result<qint64> inserted = insertSet(c, table, set, row);
        if (inserted && db.commit())
            return deleted;
        // deleted is reused to carry the reason out, whichever of the insert or the commit failed.
        if (!inserted)
            deleted = inserted.failure();
        else
            deleted = sqlError(db.lastError(), db);
    }
    // Reached only when the delete, the insert or the commit failed; success has returned above.
    db.rollback();
    return deleted;
}

// Qt's connection names are global to the process, so each helper needs a name of its own.
std::atomic<int> gConnectionCounter{0};
// Set by getInstance and cleared by the destructor of that same object, so it does not point at a
// deleted helper.
TemplateDbHelper *gInstance = nullptr;

#ifdef Q_OS_WIN
// Chosen by initWinDbPath. Empty means no choice was made or the move failed, and getDatabasePath
// then decides for itself.
QString gWinDbPath;

// Works on the path text alone and does not look at the disk; a path without the name comes back
// unchanged.
QString olderProductFolder(const QString &support)
{
    QString older = support;
    return older.replace(QStringLiteral("VellomarPlus"), QStringLiteral("Quorbelt"));
}
#endif

} // namespace

// Queues the job on the worker's thread and returns at once. Connection handles of Qt SQL belong
// to the thread that made them, so database work has to go through here. A job must not wait for
// another future of the same helper: that one is queued behind it and could not start.
template <typename T, typename Job>
QFuture<T> TemplateDbHelper::run(Job job)
{
    // A QPromise cannot be copied; the shared pointer lets the queued lambda hold it until the job
    // has answered.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        _worker,
        [this, connection = _connection, promise, job]() mutable {
            // An unreadable file answers every operation with that, or with the value of no
            // database where the answer holds no error.
            if constexpr (std::is_constructible_v<T, Error>) {
                if (connection->unreadable) {
                    promise->addResult(T(Error{kLibraryUnreadable}));
                    promise->finish();
                    return;
                }
            }
            T answer = job(*connection);
            // Damage can show itself in the middle of a job, so this is asked after the job has
            // run. The file is set aside once, as later jobs find unreadable set.
            if (takeDamageSeen() && !connection->unreadable) {
                kLog(QStringLiteral("the template library file is damaged: ") + _file);
                keepUnreadable(*connection);
                // This code runs on the worker's thread; queueing the call to this delivers it on
                // the thread the helper lives in.
                QMetaObject::invokeMethod(this, &TemplateDbHelper::foundUnreadable, Qt::QueuedConnection);
                // What was read before the damage showed is not the library either.
                if constexpr (std::is_constructible_v<T, Error>)
                    answer = T(Error{kLibraryUnreadable});
            }
            promise->addResult(std::move(answer));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

// Returns before the file is open. Opening is the first job in the queue, so operations called
// straight after construction run only once it has succeeded or failed; _opened holds its outcome.
TemplateDbHelper::TemplateDbHelper(const QString &databaseFile, QObject *parent)
    : QObject(parent), _file(databaseFile), _thread(std::make_unique<QThread>()),
      _connection(std::make_shared<Connection>())
{
    _connection->name = QStringLiteral("vellomar-library-%1").arg(++gConnectionCounter);
    _thread->setObjectName(QStringLiteral("template library"));
    // Has no parent because Qt does not move an object with a parent to another thread. It does
    // nothing but give the queued jobs a thread to run on.
    _worker = new QObject;
    _worker->moveToThread(_thread.get());
    // The worker lives in the other thread, so it is deleted as that thread finishes and not
    // directly by the destructor.
    connect(_thread.get(), &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start();
    _opened = run<Status>([file = _file](Connection &c) { return openDatabase(c, file); });
}

TemplateDbHelper::~TemplateDbHelper()
{
    // Statements already issued still run; the connection closes after the last of them.
    run<Status>([](Connection &c) -> Status {
        // Closing happens on the worker's thread, where the connection was opened. The handle from
        // c.db() is a temporary that is gone before removeDatabase, which expects no handle still
        // in use.
        if (c.open) {
            c.db().close();
            c.open = false;
            QSqlDatabase::removeDatabase(c.name);
        }
        return {};
    }).waitForFinished();
    // Destroying a QThread that is still running aborts the program, so the event loop is told to
    // end and the thread is waited for before the members go.
    _thread->quit();
    _thread->wait();
    if (gInstance == this)
        gInstance = nullptr;
}

bool TemplateDbHelper::isUnreadable() const { return _connection->unreadable; }

bool TemplateDbHelper::isForeign() const { return _connection->foreign; }

// Empty as long as the file is not marked unreadable.
QString TemplateDbHelper::unopenableReason() const
{
    // Written before unreadable is set, and never again.
    return _connection->unreadable ? _connection->unopenable : QString();
}

// The text to show a user. The unreadable library is recognised by its fixed message and gets a
// translated sentence; any other error gives the reason it carries, which can be empty.
QString TemplateDbHelper::reasonFor(const Error &error)
{
    if (error.message == kLibraryUnreadable)
        return I18n::tr(QStringLiteral("libraryUnreadable"));
    return error.reason;
}

// Creates the helper on the first call, which also settles the database folder: a later change of
// gWinDbPath does not move an instance that exists.
TemplateDbHelper &TemplateDbHelper::getInstance()
{
    if (!gInstance) {
        gInstance = new TemplateDbHelper(getDatabasePath() + QLatin1Char('/') + kDatabaseFileName);
        // The library lives for the whole run and closes with the application object.
        qAddPostRoutine([] { delete gInstance; });
    }
    return *gInstance;
}

// Null until getInstance has been called and again after the helper is deleted; asking here does
// not create the library.
TemplateDbHelper *TemplateDbHelper::existingInstance() { return gInstance; }

// Picks the folder of the library file and creates the application folder if needed. The Documents
// folder is the fallback when that folder has no path or still is not a directory.
QString TemplateDbHelper::getDatabasePath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString folder;
#ifdef Q_OS_WIN
    folder = gWinDbPath;
    // With no folder chosen, existing data under the older name is preferred to starting an empty
    // library in the new place.
    if (folder.isEmpty()) {
        const QString older = olderProductFolder(support);
        folder = QFileInfo::exists(older) ? older : support;
    }
#else
    folder = support;
#endif
    // The application-support folder is not made by the system; make it (the user's alone)
    // before giving up on it.
    if (!folder.isEmpty())
        if (const Status kept = FileUtils::keepPrivateFolder(folder); !kept)
            kLog(kept.error());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        kLog(QStringLiteral("数据库路径不存在，更换路径。dir=") + folder);
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return folder;
}

#ifdef Q_OS_WIN
// Brings a library from the older folder name to the current one by renaming the folder. It has to
// run before the first getInstance, which reads the chosen path.
void TemplateDbHelper::initWinDbPath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A library already in the current folder wins, and the older folder is then left alone.
    if (QFileInfo::exists(support + QLatin1Char('/') + kDatabaseFileName)) {
        gWinDbPath = support;
        return;
    }
    const QString older = olderProductFolder(support);
    if (!QFileInfo::exists(older)) {
        gWinDbPath = support;
        return;
    }
    // The target must be gone for the rename to succeed. This point is reached only when the
    // current folder has no library file.
    QDir supportDir(support);
    if (supportDir.exists())
        supportDir.removeRecursively();
    // The folder could not be removed, so the rename is not tried. Clearing the path makes
    // getDatabasePath use the older folder, which still holds the data.
    if (QFileInfo::exists(support)) {
        gWinDbPath.clear();
        kLog(QStringLiteral("递归删除文件失败 path = ") + support);
        return;
    }
    // The rename's answer is confirmed by looking for the folder itself before the new path is
    // taken.
    if (!QDir().rename(older, support) || !QFileInfo::exists(support)) {
        gWinDbPath.clear();
        kLog(QStringLiteral("数据库文件夹重命名失败 path = ") + older);
        return;
    }
    gWinDbPath = support;
}
#endif

// Folders come before sets, each group in the asked order. An empty path lists across all folders,
// and an absent dir takes both kinds.
QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getTemplateFileListByPath(const QString &path,
                                                                                std::optional<bool> dir,
                                                                                OrderByType order, bool brief)
{
    return run<Result<QList<TemplateFile>>>([=](Connection &c) -> Result<QList<TemplateFile>> {
        QVariantList binds;
        const QString cond = folderCondition(path, dir, binds);
        return listRows(c, cond, binds, QStringLiteral("dir desc, ") + sortClause(order), brief);
    });
}

// Returns full rows in no set order. One row that does not convert fails the whole call.
QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getTemplateFileListByPaths(const QStringList &paths)
{
    return run<Result<QList<TemplateFile>>>([=](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open || paths.isEmpty())
            return QList<TemplateFile>{};
        const QString sql =
            QStringLiteral("select * from %1 where path in (%2)").arg(kSetTable, placeholders(paths.size()));
        kLog(sql);
        QVariantList binds;
        for (const QString &p : paths)
            binds << p;
        return readAll<TemplateFile>(c.db(), sql, binds, &TemplateFile::fromDb);
    });
}

// All or nothing: a single row that does not convert makes the answer an error.
// getReadableTemplateFileList is the form that goes on past such rows.
QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getAllTemplateFileList()
{
    return run<Result<QList<TemplateFile>>>([](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open)
            return QList<TemplateFile>{};
        return readAll<TemplateFile>(c.db(), QStringLiteral("select * from table_templateSet"), {},
                                     &TemplateFile::fromDb);
    });
}

// Reads as many rows as the file still gives and counts the rest, so a caller can tell a complete
// list from a partial one.
QFuture<Result<TemplateDbHelper::ReadableRows>> TemplateDbHelper::getReadableTemplateFileList()
{
    return run<Result<ReadableRows>>([](Connection &c) -> Result<ReadableRows> {
        ReadableRows out;
        if (!c.open)
            return out;
        const QSqlDatabase db = c.db();
        Result<QList<RowMap>> count = queryRows(db, QStringLiteral("select count(*) as total from table_templateSet"));
        if (!count)
            return count.failure();
        const qint64 total = count->isEmpty() ? 0 : count->first().value(QStringLiteral("total")).toLongLong();
        // Ordering by rowid gives the offsets a fixed meaning while readRange retries parts of the
        // table.
        if (total > 0)
            readRange(db, QStringLiteral("select * from table_templateSet order by rowid"), {}, 0, total - 1, out.files,
                      false);
        // With 10 rows counted and 8 converted, unreadable is 2.
        out.unreadable = std::max<qint64>(0, total - out.files.size());
        return out;
    });
}

// The ten sets opened last, newest first, folders excluded. The inner query picks the ten; the
// outer order is still needed because "in" does not pass on the order of its subquery.
QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getAllSetsByOpenTime()
{
    return run<Result<QList<TemplateFile>>>([](Connection &c) -> Result<QList<TemplateFile>> {
        return listRows(c,
                        QStringLiteral("t.id in (select id from table_templateSet where dir = 0 "
                                       "order by tm_open desc limit 10)"),
                        {}, QStringLiteral("t.tm_open desc"), true);
    });
}

// The limit applies before the share type is checked, so a share list is drawn from the 100 most
// recently updated rows of both types together.
QFuture<Result<QList<TemplateSet>>> TemplateDbHelper::getAllSetsByOffset(TemplateSource source)
{
    return run<Result<QList<TemplateSet>>>([=](Connection &c) -> Result<QList<TemplateSet>> {
        if (!c.open)
            return QList<TemplateSet>{};
        const QString sql =
            QStringLiteral("select * from %1 order by tm_update desc limit 100 offset 0").arg(tableOf(source));
        Result<QList<TemplateSet>> sets = readAll<TemplateSet>(
            c.db(), sql, {}, [source](const RowMap &row) { return TemplateRows::fromDb(row, source); });
        if (!sets || source == TemplateSource::create)
            return sets;
        // Share rows carry 1 for shareToMe and 2 for the other direction.
        const int wanted = source == TemplateSource::shareToMe ? 1 : 2;
        QList<TemplateSet> kept;
        for (TemplateSet &s : *sets)
            if (s.tmShareType == wanted)
                kept << std::move(s);
        return kept;
    });
}

// An id without a row gives an empty optional; an error means that the query failed or the row did
// not convert.
QFuture<Result<std::optional<TemplateSet>>> TemplateDbHelper::getTemplateSetById(qint64 id)
{
    using R = Result<std::optional<TemplateSet>>;
    return run<R>([=](Connection &c) -> R {
        if (!c.open)
            return std::optional<TemplateSet>{};
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select * from table_templateSet where id = ?"), {qlonglong(id)});
        if (!rows)
            return rows.failure();
        if (rows->isEmpty())
            return std::optional<TemplateSet>{};
        Result<TemplateSet> set = TemplateRows::fromDb(rows->first());
        if (!set)
            return set.failure();
        return std::optional<TemplateSet>(std::move(set).value());
    });
}

QFuture<Result<QStringList>> TemplateDbHelper::getAllTemplateName()
{
    return run<Result<QStringList>>([](Connection &c) -> Result<QStringList> {
        if (!c.open)
            return QStringList{};
        Result<QList<RowMap>> rows = queryRows(c.db(), QStringLiteral("select name from table_templateSet"));
        if (!rows)
            return rows.failure();
        QStringList names;
        for (const RowMap &row : *rows) {
            const QVariant v = row.value(QStringLiteral("name"));
            // SQLite does not force a column's type on its values, so a name may be null or not
            // text; such rows are passed over.
            if (!v.isNull() && v.metaType().id() == QMetaType::QString)
                names << v.toString();
        }
        return names;
    });
}

// Plain insert: it removes no earlier row, which is what replace is for. The answer is the set as
// it was passed in, not read back from the table.
QFuture<Result<TemplateSet>> TemplateDbHelper::save(const TemplateSet &set, TemplateSource source)
{
    return run<Result<TemplateSet>>([set, source](Connection &c) -> Result<TemplateSet> {
        if (!c.open)
            return noDatabase();
        Result<qint64> id = insertSet(c, tableOf(source), set, TemplateRows::toDb(set, source));
        if (!id) {
            kLog(id.error());
            return id.failure();
        }
        return set;
    });
}

// Goes into the library table whatever the file's origin, and answers with the file as passed in.
QFuture<Result<TemplateFile>> TemplateDbHelper::saveTemplateFile(const TemplateFile &file)
{
    return run<Result<TemplateFile>>([file](Connection &c) -> Result<TemplateFile> {
        if (!c.open)
            return noDatabase();
        Result<qint64> id = insertSet(c, kSetTable, file, file.toDb(TemplateSource::create));
        if (!id) {
            kLog(QStringLiteral("saveTemplateFile exception: ") + id.error());
            return id.failure();
        }
        return file;
    });
}

// Stores what it can and answers how many: with three files of which the second fails, 2. A closed
// database gives -1, and a failed commit gives 0 because nothing of the list remains.
QFuture<int> TemplateDbHelper::saveTemplateFileList(const QList<TemplateFile> &files)
{
    return run<int>([files](Connection &c) -> int {
        if (!c.open)
            return -1;
        QSqlDatabase db = c.db();
        // One transaction for the list (a restore writes thousands of rows); a savepoint per
        // record keeps the skip-on-failure of single inserts.
        const bool inTransaction = db.transaction();
        int stored = 0;
        for (const TemplateFile &file : files) {
            // Gives each file its own undo point inside the large transaction, covering both its
            // row and its card values.
            if (inTransaction)
                (void)exec(db, QStringLiteral("savepoint one_file"));
            Result<qint64> id = insertSet(c, kSetTable, file, file.toDb(TemplateSource::create));
            if (id) {
                ++stored;
                if (inTransaction)
                    (void)exec(db, QStringLiteral("release one_file"));
            } else {
                kLog(QStringLiteral("saveTemplateFile exception: ") + id.error());
                // "rollback to" undoes the file's changes but leaves the savepoint on the stack;
                // the release removes it before the next file opens one with the same name.
                if (inTransaction) {
                    (void)exec(db, QStringLiteral("rollback to one_file"));
                    (void)exec(db, QStringLiteral("release one_file"));
                }
            }
        }
        if (inTransaction && !db.commit()) {
            kLog(QStringLiteral("saveTemplateFile exception: ") + db.lastError().text());
            db.rollback();
            return 0;
        }
        return stored;
    });
}

// Feeds the list to saveTemplateRowsAtomically one row at a time, so only one converted row needs
// to exist at once.
QFuture<Result<int>> TemplateDbHelper::saveTemplateFilesAtomically(const QList<TemplateFile> &files)
{
    // Kept on the heap so that the position is shared by every copy of the lambda and can advance
    // although the lambda is not mutable.
    auto next = std::make_shared<qsizetype>(0);
    return saveTemplateRowsAtomically([files, next]() -> Result<std::optional<RowMap>> {
        // An empty optional is the agreed sign that no rows are left.
        if (*next >= files.size())
            return std::optional<RowMap>();
        return std::optional<RowMap>(files.at((*next)++).toDb(TemplateSource::create));
    });
}

// Pulls rows from the source until it answers empty, and stores all of them or none. The source is
// called on the worker's thread, inside the open transaction. Card values are not written here; a
// later brief listing fills them in.
QFuture<Result<int>> TemplateDbHelper::saveTemplateRowsAtomically(RowSource rows)
{
    return run<Result<int>>([rows](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        QSqlDatabase db = c.db();
        if (!db.transaction())
            return sqlError(db.lastError(), db);
        // The single way out after the transaction has begun: it logs, rolls back and passes the
        // reason on, whether the source, an insert or the commit failed.
        auto fail = [&db](const Error &why) -> Result<int> {
            kLog(QStringLiteral("saveTemplateFile exception: ") + why.message);
            db.rollback();
            return why;
        };
        int stored = 0;
        for (;;) {
            Result<std::optional<RowMap>> row = rows();
            if (!row)
                return fail(row.failure());
            if (!*row)
                break;
            if (Result<qint64> id = insertRow(db, kSetTable, **row); !id)
                return fail(id.failure());
            ++stored;
        }
        if (!db.commit())
            return fail(sqlError(db.lastError(), db));
        return stored;
    });
}

namespace {

// Adds to held the names the file's bytes hold; read in blocks, each beginning with the end of
// the one before, so that a name across two blocks is found too.
Status noteNamesInFile(const QString &file, const QStringList &names, QSet<QString> &held)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("template file %1: %2").arg(file, in.errorString())};
    // Measured in UTF-8 bytes, as the search runs over bytes: "é" is one character but two bytes.
    qsizetype longest = 0;
    for (const QString &name : names)
        longest = std::max(longest, name.toUtf8().size());
    // Blocks of 1,048,576 bytes keep the memory needed independent of the file's size.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray carried;
    for (;;) {
        const QByteArray block = in.read(kBlock);
        // An empty read means either the end of the file or a failure, and only the device's error
        // tells them apart.
        if (block.isEmpty()) {
            if (in.error() != QFileDevice::NoError)
                return Error{QStringLiteral("template file %1: %2").arg(file, in.errorString())};
            return {};
        }
        const QByteArray text = carried + block;
        for (const QString &name : names)
            if (text.contains(name.toUtf8()))
                held.insert(name);
        // Carrying as many bytes as the longest name covers any split: if a 5-byte name has 3
        // bytes in this block, those 3 are among the 5 carried over. A name found twice this way
        // changes nothing in a set.
        carried = text.right(longest);
    }
}

} // namespace

// Answers which of the names occur anywhere in the stored sets: in any cell of both tables, or in
// the template files the rows point to. The owner's row only has to exist; it is searched like the
// others.
QFuture<Result<QSet<QString>>> TemplateDbHelper::namesHeldBySets(qint64 owner, const QStringList &names)
{
    return run<Result<QSet<QString>>>([owner, names](Connection &c) -> Result<QSet<QString>> {
        if (!c.open)
            return noDatabase();
        const QSqlDatabase db = c.db();
        Result<QList<RowMap>> own = queryRows(db, QStringLiteral("select id from %1 where id = ?").arg(kSetTable),
                                              {qlonglong(owner)});
        if (!own)
            return own.failure();
        // An error and not an empty answer, so that a missing row cannot be read as "no name is
        // held".
        if (own->isEmpty())
            return Error{QStringLiteral("the set has no row")};
        QSet<QString> held;
        std::optional<Error> unreadable;
        for (const QString &table : {kSetTable, kShareTable}) {
            const Status read = forEachRow(db, QStringLiteral("select * from %1").arg(table), {}, [&](RowMap &&row) {
                for (const QString &key : row.keys()) {
                    const QByteArray value = row.value(key).toByteArray();
                    for (const QString &name : names)
                        if (value.contains(name.toUtf8()))
                            held.insert(name);
                }
                // Only rows with save_local 1 have a file to search. After the first file that
                // fails no more files are opened, as the answer will be that error anyway.
                if (row.value(QStringLiteral("save_local")).toInt() != 1 || unreadable)
                    return;
                // For these rows the templates cell holds the path of the file, not the templates
                // themselves.
                const Result<QString> stored = decodeRowText(row.value(QStringLiteral("templates")).toByteArray());
                const QString file = stored ? TemplateRows::resolveTemplateFile(*stored) : QString();
                const Status scanned = file.isEmpty() ? Status(Error{QStringLiteral("a template file without a path")})
                                                      : noteNamesInFile(file, names, held);
                if (!scanned)
                    unreadable = scanned.failure();
            });
            if (!read)
                return read.failure();
        }
        // A file that could not be searched might hold any of the names, so an incomplete set is
        // not returned.
        if (unreadable)
            return *unreadable;
        return held;
    });
}

// Returns those of the ids that have a library row. The order is the database's within a slice,
// not that of the input, and an id repeated in two slices is found twice.
QFuture<Result<QList<qint64>>> TemplateDbHelper::getExistingIds(const QList<qint64> &ids)
{
    return run<Result<QList<qint64>>>([ids](Connection &c) -> Result<QList<qint64>> {
        if (!c.open)
            return noDatabase();
        QList<qint64> found;
        // In slices: SQLite limits the bound arguments of one statement.
        constexpr qsizetype kSlice = 500;
        // 1200 ids make slices of 500, 500 and 200; mid stops at the end of the list.
        for (qsizetype from = 0; from < ids.size(); from += kSlice) {
            const QList<qint64> slice = ids.mid(from, kSlice);
            QVariantList binds;
            for (qint64 id : slice)
                binds << qlonglong(id);
            Result<QList<RowMap>> rows = queryRows(
                c.db(), QStringLiteral("select id from table_templateSet where id in (%1)").arg(placeholders(slice.size())),
                binds);
            if (!rows)
                return rows.failure();
            for (const RowMap &row : *rows)
                found << row.value(QStringLiteral("id")).toLongLong();
        }
        return found;
    });
}

QFuture<Result<qint64>> TemplateDbHelper::largestId()
{
    return run<Result<qint64>>([](Connection &c) -> Result<qint64> {
        if (!c.open)
            return noDatabase();
        // max over an empty table is null, which coalesce turns into 0.
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select coalesce(max(id), 0) as largest from table_templateSet"));
        if (!rows)
            return rows.failure();
        return rows->isEmpty() ? qint64(0) : rows->first().value(QStringLiteral("largest")).toLongLong();
    });
}

// Keys of all folders, which the rows inside them carry as their path. Null keys are left out,
// while an empty one is passed on.
QFuture<Result<QStringList>> TemplateDbHelper::getAllFolderKeys()
{
    return run<Result<QStringList>>([](Connection &c) -> Result<QStringList> {
        if (!c.open)
            return QStringList{};
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select sId from table_templateSet where dir=1"));
        if (!rows)
            return rows.failure();
        QStringList keys;
        for (const RowMap &row : *rows) {
            const QVariant v = row.value(QStringLiteral("sId"));
            if (!v.isNull())
                keys << v.toString();
        }
        return keys;
    });
}

// Adds the set when its id has no row yet; the count in the answer is then 0.
QFuture<Result<int>> TemplateDbHelper::replace(const TemplateSet &set, TemplateSource source)
{
    return run<Result<int>>([set, source](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        return replaceRow(c, tableOf(source), set, TemplateRows::toDb(set, source));
    });
}

QFuture<Result<int>> TemplateDbHelper::replaceTemplateFile(const TemplateFile &file)
{
    return run<Result<int>>([file](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        return replaceRow(c, kSetTable, file, file.toDb(TemplateSource::create));
    });
}

// Shared by the single-statement changes. A closed database answers with the value -1 and not an
// error, so callers have to look at the number too; 0 means that no row matched.
QFuture<Result<int>> TemplateDbHelper::runUpdate(const QString &sql, const QVariantList &binds, bool logIt)
{
    return run<Result<int>>([=](Connection &c) -> Result<int> {
        if (!c.open)
            return -1;
        if (logIt)
            kLog(sql);
        return changed(c.db(), sql, binds);
    });
}

QFuture<Result<int>> TemplateDbHelper::updateTemplates(const TemplateSet &set)
{
    // The flag follows the cell: a list under save_local 1 would be read as a file path and
    // the set would come back empty.
    return run<Result<int>>([set](Connection &c) -> Result<int> {
        if (!c.open)
            return -1;
        // With a local file the set counts as stored in that file; an empty path is treated like
        // none.
        const bool inFile = set.localFilePath && !set.localFilePath->isEmpty();
        Result<int> n = changed(c.db(), QStringLiteral("UPDATE table_templateSet SET templates = ?, save_local = ? WHERE id = ?"),
                                {TemplateRows::templatesCell(set), qlonglong(inFile ? 1 : 0), qlonglong(set.id)});
        // No row matched means there is nothing to keep card values for.
        if (n && *n > 0)
            keepCardOf(c, kSetTable, set);
        return n;
    });
}

// Records when the set was opened, the value getAllSetsByOpenTime sorts by. The update time stays
// as it is.
QFuture<Result<int>> TemplateDbHelper::updateById(qint64 id, qint64 timeMs)
{
    return runUpdate(QStringLiteral("update table_templateSet set tm_open = ? where id = ?"),
                     {qlonglong(timeMs), qlonglong(id)});
}

// Stores the count as given; adding to the earlier count is up to the caller.
QFuture<Result<int>> TemplateDbHelper::updateByPrintCount(qint64 id, int count)
{
    return runUpdate(QStringLiteral("update table_templateSet set tm_count = ? where id = ?"),
                     {qlonglong(count), qlonglong(id)});
}

// Touches the share table only, unlike the updates around it.
QFuture<Result<int>> TemplateDbHelper::updateByIsOpened(qint64 id)
{
    return runUpdate(QStringLiteral("update table_templateSet_share set tm_is_opened = 1 where id = ?"),
                     {qlonglong(id)});
}

// path is the key of the folder to move into. It is written without a check that such a folder
// exists, and a moved folder's contents need no change because they refer to its key.
QFuture<Result<int>> TemplateDbHelper::moveFile(qint64 id, const QString &path)
{
    return runUpdate(QStringLiteral("update table_templateSet set path = ? where id=?"), {path, qlonglong(id)});
}

// Also sets the update time, so a renamed entry moves to the top of lists in the default order.
QFuture<Result<int>> TemplateDbHelper::renameFileNameById(qint64 id, const QString &name)
{
    return runUpdate(QStringLiteral("update table_templateSet set name = ?, tm_update = ? where id = ?"),
                     {name, qlonglong(TimeUtils::currentTimeMillis()), qlonglong(id)}, true);
}

// Removes the one library row. For a folder together with what lies inside it there is
// deleteFolderTree.
QFuture<Result<int>> TemplateDbHelper::delete_(qint64 id)
{
    return runUpdate(QStringLiteral("delete from table_templateSet where id=?"), {qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::deleteById(qint64 id, TemplateSource source)
{
    return runUpdate(QStringLiteral("delete from %1 where id = ?").arg(tableOf(source)), {qlonglong(id)});
}

// A closed database and an empty list both count as success, and ids without a row are ignored.
QFuture<Status> TemplateDbHelper::deleteFiles(const QList<qint64> &ids)
{
    return run<Status>([ids](Connection &c) -> Status {
        if (!c.open || ids.isEmpty())
            return {};
        const QString sql =
            QStringLiteral("delete from table_templateSet where id in (%1)").arg(placeholders(ids.size()));
        kLog(sql);
        QVariantList binds;
        for (qint64 id : ids)
            binds << qlonglong(id);
        Result<int> n = changed(c.db(), sql, binds);
        if (!n)
            return n.failure();
        return {};
    });
}

// Deletes a folder and everything below it in one transaction, or nothing at all. The answer lists
// the removed rows below the folder in brief form, without the folder itself. A set named in keep
// anywhere in the tree stops the whole deletion.
QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::deleteFolderTree(qint64 folderId, const QString &sId,
                                                                       const QList<qint64> &keep)
{
    return run<Result<QList<TemplateFile>>>([=](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open)
            return noDatabase();
        QSqlDatabase db = c.db();
        if (!db.transaction())
            return sqlError(db.lastError(), db);
        const auto fail = [&db](const Error &why) -> Result<QList<TemplateFile>> {
            db.rollback();
            return why;
        };
        // A folder whose key is not its own (the root's, none, or one another folder has
        // too) holds nothing that is only its own: it goes alone, what it seems to hold stays.
        bool ownKey = !sId.isEmpty() && sId != TemplateFile::kRootPath;
        if (ownKey) {
            Result<QList<RowMap>> sharing = queryRows(
                db, QStringLiteral("select count(*) as n from table_templateSet where dir = 1 and sId = ? and id <> ?"),
                {sId, qlonglong(folderId)});
            if (!sharing)
                return fail(sharing.failure());
            // n counts other folders with the same key; the folder's contents are its own only
            // when there are none.
            ownKey = sharing->isEmpty() || sharing->first().value(QStringLiteral("n")).toLongLong() == 0;
        }
        // Level by level: the rows inside the folders of one level give the next level.
        QList<TemplateFile> below;
        QStringList level;
        if (ownKey)
            level << sId;
        QSet<QString> seen{sId, TemplateFile::kRootPath}; // a folder stored inside its own descendant must not loop
        while (!level.isEmpty()) {
            QVariantList binds;
            for (const QString &p : level)
                binds << p;
            // One query fetches the contents of all folders of a level, so a tree three folders
            // deep takes three queries however many folders each level has.
            Result<QList<RowMap>> rows = queryRows(
                db,
                QStringLiteral("select %1 from %2 where path in (%3)")
                    .arg(c.briefs ? kBriefColumns : QStringLiteral("*"), c.briefs ? kBriefTables : kSetTable,
                         placeholders(level.size())),
                binds);
            if (!rows)
                return fail(rows.failure());
            level.clear();
            for (const RowMap &row : *rows) {
                Result<TemplateFile> file = TemplateFile::fromDbBrief(row);
                if (!file) {
                    // An unreadable row still goes with its folder.
                    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
                    TemplateFile unreadable;
                    unreadable.id = id;
                    below << unreadable;
                    continue;
                }
                // Only a folder with a key not met before is followed, so two folders sharing a
                // key are searched once and a cycle comes to an end.
                if (file->isDir && !file->sId.isEmpty() && !seen.contains(file->sId)) {
                    seen.insert(file->sId);
                    level << file->sId;
                }
                below << std::move(file).value();
            }
        }
        // The folder itself is always part of the deletion, even when nothing below it was
        // collected.
        QVariantList ids{qlonglong(folderId)};
        for (const TemplateFile &f : below) {
            // Checked for sets only; a folder's id in keep does not stop the deletion. Nothing has
            // been deleted yet at this point.
            if (!f.isDir && keep.contains(f.id))
                return fail(Error{kFolderHoldsKeptSet});
            ids << qlonglong(f.id);
        }
        Result<int> n = changed(
            db, QStringLiteral("delete from table_templateSet where id in (%1)").arg(placeholders(ids.size())), ids);
        if (!n)
            return fail(n.failure());
        if (!db.commit())
            return fail(sqlError(db.lastError(), db));
        return below;
    });
}

// A closed database answers with the value -1 and not an error, so a caller has to check the id as
// well.
QFuture<Result<qint64>> TemplateDbHelper::savePrintLog(const PrintLogEntity &entry)
{
    return run<Result<qint64>>([entry](Connection &c) -> Result<qint64> {
        if (!c.open)
            return qint64(-1);
        return insertRow(c.db(), kPrintLogTable, entry.toDb());
    });
}

// Both ends belong to the range, and the newest entry comes first. An entry that does not convert
// fails the whole list.
QFuture<Result<QList<PrintLogEntity>>> TemplateDbHelper::getPrintLogListByDate(qint64 startMs, qint64 endMs)
{
    return run<Result<QList<PrintLogEntity>>>([=](Connection &c) -> Result<QList<PrintLogEntity>> {
        if (!c.open)
            return QList<PrintLogEntity>{};
        return readAll<PrintLogEntity>(
            c.db(),
            QStringLiteral("select * from table_print_log where create_time BETWEEN ? AND ? order by create_time desc"),
            {qlonglong(startMs), qlonglong(endMs)}, &PrintLogEntity::fromDb);
    });
}
