#include "TemplateDbHelper.h"

#include "model/Log.h"
#include "model/TimeUtils.h"

#include <QCoreApplication>
#include <QDir>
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
#include <cstdio>

struct TemplateDbHelper::Connection {
    QString name;      // the Qt connection name, used on the worker thread only
    bool open = false; // false: no database, every operation answers its fallback
    bool briefs = false; // the brief table and its triggers are in place
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

namespace {

const QString kSetTable = QStringLiteral("table_templateSet");
const QString kShareTable = QStringLiteral("table_templateSet_share");
const QString kPrintLogTable = QStringLiteral("table_print_log");

const QString kCreateSetTable = QStringLiteral(
    "create table if not exists table_templateSet ('id' INTEGER primary key, 'name' TEXT default '', "
    "'width' INTEGER default 0, 'height' INTEGER default 0, 'type' INTEGER default 0, "
    "'tm_create' INTEGER default 0, 'tm_update' INTEGER default 0, 'thumbnail' TEXT default '', "
    "'page_size' INTEGER default 1, 'templates' BLOB default null, 'save_local' INTEGER default 0, "
    "'tm_open' INTEGER default 0, 'tm_count' INTEGER default 0, 'path' TEXT default '0', "
    "'dir' INTEGER(1) default 0, 'sId' TEXT default '')");
const QString kCreateShareTable = QStringLiteral(
    "create table if not exists table_templateSet_share ('id' INTEGER primary key, 'name' TEXT default '', "
    "'width' INTEGER default 0, 'height' INTEGER default 0, 'type' INTEGER default 0, "
    "'tm_create' INTEGER default 0, 'tm_update' INTEGER default 0, 'thumbnail' TEXT default '', "
    "'page_size' INTEGER default 1, 'templates' BLOB default null, 'save_local' INTEGER default 0, "
    "'tm_open' INTEGER default 0, 'tm_count' INTEGER default 0, 'tm_share_type' INTEGER default 0, "
    "'tm_is_opened' INTEGER default 0)");
const QString kCreatePrintLogTable = QStringLiteral(
    "create table if not exists table_print_log ('id' INTEGER PRIMARY KEY AUTOINCREMENT, "
    "'temp_id' INTEGER default 0, 'temp_name' TEXT default '', 'width' INTEGER default 0, "
    "'height' INTEGER default 0, 'column' INTEGER default 0, 'dpi' INTEGER default 203, "
    "'printer' TEXT default '', 'platform' TEXT default '', 'username' TEXT default NULL, "
    "'create_time' INTEGER default 0, 'copy' INTEGER default 1, 'app_version' TEXT default '')");

const QStringList kSetColumns = {
    "id", "name", "width", "height", "type", "tm_create", "tm_update", "thumbnail", "page_size",
    "templates", "save_local", "tm_open", "tm_count", "path", "dir", "sId"};
const QStringList kShareColumns = {
    "id", "name", "width", "height", "type", "tm_create", "tm_update", "thumbnail", "page_size",
    "templates", "save_local", "tm_open", "tm_count", "tm_share_type", "tm_is_opened"};
const QStringList kPrintLogColumns = {
    "id", "temp_id", "temp_name", "width", "height", "column", "dpi", "printer", "platform", "username",
    "create_time", "copy", "app_version"};

const QString &tableOf(TemplateSource source)
{
    return source == TemplateSource::create ? kSetTable : kShareTable;
}

const QStringList &columnsOf(const QString &table)
{
    if (table == kSetTable)
        return kSetColumns;
    if (table == kShareTable)
        return kShareColumns;
    return kPrintLogColumns;
}

Error noDatabase() { return Error{QStringLiteral("The template library is not open.")}; }

Error sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return Error{text};
}

Result<QSqlQuery> exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return sqlError(q);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        return sqlError(q);
    return q;
}

// Hands each row of the statement to take, in order, as it is fetched.
template <typename Take>
Status forEachRow(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, Take take)
{
    Result<QSqlQuery> q = exec(db, sql, binds);
    if (!q)
        return Error{q.error()};
    // The names once for the statement: a record per row would copy every field's
    // description with it, which is most of the time of a long listing.
    // A name that comes twice takes the later value, as a map would.
    const QSqlRecord shape = q->record();
    QStringList names;
    QList<qsizetype> slotOf;
    for (int i = 0; i < shape.count(); ++i) {
        const QString name = shape.fieldName(i);
        qsizetype at = names.indexOf(name);
        if (at < 0) {
            at = names.size();
            names << name;
        }
        slotOf << at;
    }
    while (q->next()) {
        QList<QVariant> values(names.size());
        for (int i = 0; i < slotOf.size(); ++i)
            values[slotOf.at(i)] = q->value(i);
        take(RowMap(names, std::move(values)));
    }
    if (q->lastError().isValid())
        return sqlError(*q);
    return {};
}

Result<QList<RowMap>> queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {})
{
    QList<RowMap> rows;
    if (const Status s = forEachRow(db, sql, binds, [&rows](RowMap &&row) { rows << std::move(row); }); !s)
        return Error{s.error()};
    return rows;
}

Result<int> changed(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    Result<QSqlQuery> q = exec(db, sql, binds);
    if (!q)
        return Error{q.error()};
    return q->numRowsAffected();
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// The column names come from our own row maps; anything else is refused rather than
// written into the statement.
Result<qint64> insertRow(const QSqlDatabase &db, const QString &table, const RowMap &row)
{
    const QStringList &allowed = columnsOf(table);
    QStringList names;
    QVariantList values;
    for (const QString &key : row.keys()) {
        if (!allowed.contains(key))
            return Error{QStringLiteral("%1 has no column %2").arg(table, key)};
        names << QLatin1Char('"') + key + QLatin1Char('"');
        values << row.value(key);
    }
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(QStringLiteral(", ")), placeholders(names.size()));
    Result<QSqlQuery> q = exec(db, sql, values);
    if (!q)
        return Error{q.error()};
    return q->lastInsertId().toLongLong();
}

QString folderCondition(const QString &path, std::optional<bool> dir, QVariantList &binds)
{
    QString cond;
    if (!path.isEmpty()) {
        cond += QStringLiteral("path = ? and ");
        binds << path;
    }
    if (!dir)
        cond += QStringLiteral("1=1");
    else
        cond += *dir ? QStringLiteral("dir = 1") : QStringLiteral("dir = 0");
    return cond;
}

// Listings filter on the folder; the index keeps them from reading every row of the table.
const QString kCreatePathIndex =
    QStringLiteral("create index if not exists index_templateSet_path on table_templateSet (path, dir)");

// What a card shows of a set's templates (the first template's labels per row and "new"
// mark) is kept beside the row, so a listing does not parse every row's templates. The
// triggers keep it whoever writes the library (an older version of the application too);
// the library table itself keeps its layout. "sound" is 1 when the cell is a list whose
// first template has an integer count and mark (or none): only then do the kept values
// stand for the cell; any other cell is read as it is, and the row reader decides.
const QString kCreateBriefTable = QStringLiteral(
    "create table if not exists table_templateSet_brief ('id' INTEGER primary key, 'sound' INTEGER default 0, "
    "'col_num' INTEGER default null, 'is_new' INTEGER default null)");

// The brief of every row of source, a select of rows with the columns id and templates.
QString briefOf(const QString &source)
{
    const QString text = QStringLiteral("cast(templates as text)");
    const QString sound =
        QStringLiteral("case when typeof(templates) <> 'blob' or not json_valid(%1) then 0 "
                       "when json_type(%1, '$[0]') is not 'object' then 0 "
                       "when coalesce(json_type(%1, '$[0].colNum'), 'integer') <> 'integer' then 0 "
                       "when coalesce(json_type(%1, '$[0].isNew'), 'null') not in ('integer', 'null') then 0 "
                       "else 1 end")
            .arg(text);
    return QStringLiteral("insert or replace into table_templateSet_brief (id, sound, col_num, is_new) "
                          "select id, s, case when s = 1 then json_extract(%1, '$[0].colNum') end, "
                          "case when s = 1 then json_extract(%1, '$[0].isNew') end "
                          "from (select id, templates, %2 as s from %3)")
        .arg(text, sound, source);
}

const QString kNewRow = QStringLiteral("(select new.id as id, new.templates as templates)");

const QStringList kBriefTriggers = {QStringLiteral("templateSet_brief_insert"), QStringLiteral("templateSet_brief_update"),
                                    QStringLiteral("templateSet_brief_delete")};

QStringList briefTriggers()
{
    return {
        QStringLiteral("create trigger if not exists %1 after insert on table_templateSet begin %2; end")
            .arg(kBriefTriggers.at(0), briefOf(kNewRow)),
        QStringLiteral("create trigger if not exists %1 after update of id, templates on table_templateSet begin "
                       "delete from table_templateSet_brief where id = old.id; %2; end")
            .arg(kBriefTriggers.at(1), briefOf(kNewRow)),
        QStringLiteral("create trigger if not exists %1 after delete on table_templateSet begin "
                       "delete from table_templateSet_brief where id = old.id; end")
            .arg(kBriefTriggers.at(2)),
    };
}

// The columns of a brief row: the kept values when they stand for the cell, otherwise the
// cell itself (as does a set whose templates live in a template file).
const QString kBriefColumns = QStringLiteral(
    "t.id as id, t.name as name, t.width as width, t.height as height, t.type as type, t.tm_create as tm_create, "
    "t.tm_update as tm_update, t.thumbnail as thumbnail, t.page_size as page_size, t.save_local as save_local, "
    "t.tm_open as tm_open, t.tm_count as tm_count, t.path as path, t.dir as dir, t.sId as sId, "
    "case when t.save_local = 1 or b.sound is not 1 then t.templates end as templates, "
    "case when t.save_local = 1 then 0 else coalesce(b.sound, 0) end as brief_sound, "
    "b.col_num as brief_col_num, b.is_new as brief_is_new");
const QString kBriefTables =
    QStringLiteral("table_templateSet t left join table_templateSet_brief b on b.id = t.id");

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
    const QString ranged = sql + QStringLiteral(" limit %1 offset %2").arg(last - first + 1).arg(first);
    const qsizetype before = out.size();
    out.reserve(before + (last - first + 1));
    const Status read = forEachRow(db, ranged, binds, [&out, brief](RowMap &&row) {
        Result<TemplateFile> file = brief ? TemplateFile::fromDbBrief(row) : TemplateFile::fromDb(row);
        if (file)
            out.append(std::move(file).value());
        else
            std::fprintf(stderr, "db_executeQueryRange exception=%s\n", file.error().toUtf8().constData());
    });
    if (read)
        return;
    // What the range gave before the database failed is read again in the halves.
    out.resize(before);
    std::fprintf(stderr, "db_executeQueryRange exception=%s\n", read.error().toUtf8().constData());
    if (first == last)
        return;
    const qint64 mid = first + (last - first) / 2;
    readRange(db, sql, binds, first, mid, out, brief);
    readRange(db, sql, binds, mid + 1, last, out, brief);
}

template <typename Record, typename Reader>
Result<QList<Record>> readAll(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, Reader reader)
{
    Result<QList<RowMap>> rows = queryRows(db, sql, binds);
    if (!rows)
        return Error{rows.error()};
    QList<Record> out;
    for (const RowMap &row : *rows) {
        Result<Record> r = reader(row);
        if (!r)
            return Error{r.error()};
        out.append(std::move(r).value());
    }
    return out;
}

Result<int> replaceRow(const QSqlDatabase &constDb, const QString &table, qint64 id, const RowMap &row)
{
    QSqlDatabase db = constDb;
    if (!db.transaction())
        return Error{db.lastError().text()};
    Result<int> deleted = changed(db, QStringLiteral("delete from %1 where id=?").arg(table), {qlonglong(id)});
    if (deleted) {
        Result<qint64> inserted = insertRow(db, table, row);
        if (inserted && db.commit())
            return deleted;
        if (!inserted)
            deleted = Error{inserted.error()};
        else
            deleted = Error{db.lastError().text()};
    }
    db.rollback();
    return deleted;
}

Status runAll(const QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        Result<QSqlQuery> q = exec(db, sql);
        if (!q)
            return Error{q.error()};
    }
    return {};
}

Status createTables(QSqlDatabase &db)
{
    if (!db.transaction())
        return Error{db.lastError().text()};
    Status s = runAll(db, {kCreateSetTable, kCreateShareTable, kCreatePrintLogTable,
                           QStringLiteral("PRAGMA user_version = %1").arg(TemplateDbHelper::kSchemaVersion)});
    if (s && db.commit())
        return {};
    const QString why = s ? db.lastError().text() : s.error();
    db.rollback();
    return Error{why};
}

// Upgrades run as one transaction that also sets the new version, so a failed step leaves
// the file at its old version and the next start tries again.
Status upgrade(QSqlDatabase &db, int oldVersion, int newVersion)
{
    kLog(QStringLiteral("%1 -- > %2").arg(oldVersion).arg(newVersion));
    if (oldVersion >= newVersion)
        return {};
    if (!db.transaction())
        return Error{db.lastError().text()};
    Status s;
    if (oldVersion < 2) {
        s = runAll(db, {QStringLiteral("alter table table_templateSet add 'path' TEXT default '0'"),
                        QStringLiteral("alter table table_templateSet add 'dir' INTEGER(1) default 0"),
                        QStringLiteral("alter table table_templateSet add 'sId' TEXT default ''")});
        kLog(s ? QStringLiteral("db upgrade1->2") : QStringLiteral("db upgrade1->2失败"));
    }
    if (s && oldVersion < 3) {
        s = runAll(db, {kCreatePrintLogTable});
        kLog(s ? QStringLiteral("db upgrade2->3") : QStringLiteral("db upgrade2->3失败"));
    }
    if (s)
        s = runAll(db, {QStringLiteral("PRAGMA user_version = %1").arg(newVersion)});
    if (s && db.commit())
        return {};
    const QString why = s ? db.lastError().text() : s.error();
    db.rollback();
    return Error{QStringLiteral("The template library could not be upgraded from version %1: %2")
                     .arg(oldVersion)
                     .arg(why)};
}

// Makes the brief table and its triggers when any of them is missing, and fills it from
// every row, as one transaction. The library's own tables and its version stay as they are.
Status keepBriefs(QSqlDatabase &db)
{
    Result<QList<RowMap>> present = queryRows(
        db,
        QStringLiteral("select count(*) as n from sqlite_master where (type = 'table' and name = "
                       "'table_templateSet_brief') or (type = 'trigger' and name in (?, ?, ?))"),
        {kBriefTriggers.at(0), kBriefTriggers.at(1), kBriefTriggers.at(2)});
    if (!present)
        return Error{present.error()};
    if (!present->isEmpty() && present->first().value(QStringLiteral("n")).toLongLong() == kBriefTriggers.size() + 1)
        return {};
    if (!db.transaction())
        return Error{db.lastError().text()};
    QStringList steps;
    for (const QString &name : kBriefTriggers)
        steps << QStringLiteral("drop trigger if exists %1").arg(name);
    steps << QStringLiteral("drop table if exists table_templateSet_brief") << kCreateBriefTable << briefTriggers()
          << briefOf(kSetTable);
    const Status s = runAll(db, steps);
    if (s && db.commit())
        return {};
    const QString why = s ? db.lastError().text() : s.error();
    db.rollback();
    return Error{why};
}

Status openDatabase(TemplateDbHelper::Connection &c, const QString &file)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        const QString why = QStringLiteral("the SQLite driver is not available");
        std::fprintf(stderr, "init fail  e = %s\n", why.toUtf8().constData());
        return Error{QStringLiteral("The template library could not be opened: %1").arg(why)};
    }
    kLog(QStringLiteral("---") + file);
    Status status;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
        db.setDatabaseName(file);
        if (!db.open()) {
            status = Error{db.lastError().text()};
        } else if (Result<QList<RowMap>> v = queryRows(db, QStringLiteral("PRAGMA user_version")); !v) {
            // The first read is where a file that is not a database shows itself.
            status = Error{v.error()};
        } else {
            const int version = v->isEmpty() ? 0 : v->first().value(QStringLiteral("user_version")).toInt();
            c.open = true;
            if (version == 0) {
                status = createTables(db);
                c.open = status.ok();
            } else {
                status = upgrade(db, version, TemplateDbHelper::kSchemaVersion);
            }
        }
        if (!c.open)
            db.close();
    }
    if (!c.open) {
        QSqlDatabase::removeDatabase(c.name);
        return Error{QStringLiteral("The template library %1 could not be opened: %2").arg(file, status.error())};
    }
    if (!status) {
        kLog(status.error());
    } else {
        // Listings still work without these, only slower.
        if (Result<QSqlQuery> q = exec(c.db(), kCreatePathIndex); !q)
            kLog(QStringLiteral("index not made: ") + q.error());
        QSqlDatabase db = c.db();
        if (const Status b = keepBriefs(db); !b)
            kLog(QStringLiteral("briefs not kept: ") + b.error());
        else
            c.briefs = true;
    }
    return status;
}

std::atomic<int> gConnectionCounter{0};
TemplateDbHelper *gInstance = nullptr;

#ifdef Q_OS_WIN
QString gWinDbPath;

QString olderProductFolder(const QString &support)
{
    QString older = support;
    return older.replace(QStringLiteral("VellomarPlus"), QStringLiteral("Quorbelt"));
}
#endif

} // namespace

template <typename T, typename Job>
QFuture<T> TemplateDbHelper::run(Job job)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        _worker,
        [connection = _connection, promise, job]() mutable {
            promise->addResult(job(*connection));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

TemplateDbHelper::TemplateDbHelper(const QString &databaseFile, QObject *parent)
    : QObject(parent), _file(databaseFile), _thread(std::make_unique<QThread>()),
      _connection(std::make_shared<Connection>())
{
    _connection->name = QStringLiteral("vellomar-library-%1").arg(++gConnectionCounter);
    _thread->setObjectName(QStringLiteral("template library"));
    _worker = new QObject;
    _worker->moveToThread(_thread.get());
    connect(_thread.get(), &QThread::finished, _worker, &QObject::deleteLater);
    _thread->start();
    _opened = run<Status>([file = _file](Connection &c) { return openDatabase(c, file); });
}

TemplateDbHelper::~TemplateDbHelper()
{
    // Statements already issued still run; the connection closes after the last of them.
    run<Status>([](Connection &c) -> Status {
        if (c.open) {
            c.db().close();
            c.open = false;
            QSqlDatabase::removeDatabase(c.name);
        }
        return {};
    }).waitForFinished();
    _thread->quit();
    _thread->wait();
    if (gInstance == this)
        gInstance = nullptr;
}

TemplateDbHelper &TemplateDbHelper::getInstance()
{
    if (!gInstance) {
        gInstance = new TemplateDbHelper(getDatabasePath() + QLatin1Char('/') + kDatabaseFileName);
        // The library lives for the whole run and closes with the application object.
        qAddPostRoutine([] { delete gInstance; });
    }
    return *gInstance;
}

QString TemplateDbHelper::getDatabasePath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString folder;
#ifdef Q_OS_WIN
    folder = gWinDbPath;
    if (folder.isEmpty()) {
        const QString older = olderProductFolder(support);
        folder = QFileInfo::exists(older) ? older : support;
    }
#else
    folder = support;
#endif
    // The application-support folder is not made by the system; make it before giving up on it.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        kLog(QStringLiteral("数据库路径不存在，更换路径。dir=") + folder);
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return folder;
}

#ifdef Q_OS_WIN
void TemplateDbHelper::initWinDbPath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (QFileInfo::exists(support + QLatin1Char('/') + kDatabaseFileName)) {
        gWinDbPath = support;
        return;
    }
    const QString older = olderProductFolder(support);
    if (!QFileInfo::exists(older)) {
        gWinDbPath = support;
        return;
    }
    QDir supportDir(support);
    if (supportDir.exists())
        supportDir.removeRecursively();
    if (QFileInfo::exists(support)) {
        gWinDbPath.clear();
        kLog(QStringLiteral("递归删除文件失败 path = ") + support);
        return;
    }
    if (!QDir().rename(older, support) || !QFileInfo::exists(support)) {
        gWinDbPath.clear();
        kLog(QStringLiteral("数据库文件夹重命名失败 path = ") + older);
        return;
    }
    gWinDbPath = support;
}
#endif

QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getTemplateFileListByPath(const QString &path,
                                                                                std::optional<bool> dir,
                                                                                OrderByType order, bool brief)
{
    return run<Result<QList<TemplateFile>>>([=](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open)
            return QList<TemplateFile>{};
        const QSqlDatabase db = c.db();
        QVariantList binds;
        const QString cond = folderCondition(path, dir, binds);
        Result<QList<RowMap>> count =
            queryRows(db, QStringLiteral("select count(*) as total from %1 where %2").arg(kSetTable, cond), binds);
        if (!count)
            return Error{count.error()};
        const qint64 total = count->isEmpty() ? 0 : count->first().value(QStringLiteral("total")).toLongLong();
        QList<TemplateFile> files;
        if (total < 1)
            return files;
        QString columns = QStringLiteral("*");
        QString tables = kSetTable;
        if (brief && c.briefs) {
            columns = kBriefColumns;
            tables = kBriefTables;
        }
        const QString page = QStringLiteral("select %1 from %2 where %3 order by dir desc, %4")
                                 .arg(columns, tables, cond, sortClause(order));
        readRange(db, page, binds, 0, total - 1, files, brief);
        return files;
    });
}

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

QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::getAllTemplateFileList()
{
    return run<Result<QList<TemplateFile>>>([](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open)
            return QList<TemplateFile>{};
        return readAll<TemplateFile>(c.db(), QStringLiteral("select * from table_templateSet"), {},
                                     &TemplateFile::fromDb);
    });
}

QFuture<Result<TemplateDbHelper::ReadableRows>> TemplateDbHelper::getReadableTemplateFileList()
{
    return run<Result<ReadableRows>>([](Connection &c) -> Result<ReadableRows> {
        ReadableRows out;
        if (!c.open)
            return out;
        const QSqlDatabase db = c.db();
        Result<QList<RowMap>> count = queryRows(db, QStringLiteral("select count(*) as total from table_templateSet"));
        if (!count)
            return Error{count.error()};
        const qint64 total = count->isEmpty() ? 0 : count->first().value(QStringLiteral("total")).toLongLong();
        if (total > 0)
            readRange(db, QStringLiteral("select * from table_templateSet order by rowid"), {}, 0, total - 1, out.files,
                      false);
        out.unreadable = std::max<qint64>(0, total - out.files.size());
        return out;
    });
}

QFuture<Result<QList<TemplateSet>>> TemplateDbHelper::getAllSetsByOpenTime()
{
    return run<Result<QList<TemplateSet>>>([](Connection &c) -> Result<QList<TemplateSet>> {
        if (!c.open)
            return QList<TemplateSet>{};
        return readAll<TemplateSet>(
            c.db(), QStringLiteral("select * from table_templateSet where dir=0 order by tm_open desc limit 10 offset 0"),
            {}, [](const RowMap &row) { return TemplateRows::fromDb(row); });
    });
}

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
        const int wanted = source == TemplateSource::shareToMe ? 1 : 2;
        QList<TemplateSet> kept;
        for (TemplateSet &s : *sets)
            if (s.tmShareType == wanted)
                kept << std::move(s);
        return kept;
    });
}

QFuture<Result<std::optional<TemplateSet>>> TemplateDbHelper::getTemplateSetById(qint64 id)
{
    using R = Result<std::optional<TemplateSet>>;
    return run<R>([=](Connection &c) -> R {
        if (!c.open)
            return std::optional<TemplateSet>{};
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select * from table_templateSet where id = ?"), {qlonglong(id)});
        if (!rows)
            return Error{rows.error()};
        if (rows->isEmpty())
            return std::optional<TemplateSet>{};
        Result<TemplateSet> set = TemplateRows::fromDb(rows->first());
        if (!set)
            return Error{set.error()};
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
            return Error{rows.error()};
        QStringList names;
        for (const RowMap &row : *rows) {
            const QVariant v = row.value(QStringLiteral("name"));
            if (!v.isNull() && v.metaType().id() == QMetaType::QString)
                names << v.toString();
        }
        return names;
    });
}

QFuture<Result<TemplateSet>> TemplateDbHelper::save(const TemplateSet &set, TemplateSource source)
{
    return run<Result<TemplateSet>>([set, source](Connection &c) -> Result<TemplateSet> {
        if (!c.open)
            return noDatabase();
        Result<qint64> id = insertRow(c.db(), tableOf(source), TemplateRows::toDb(set, source));
        if (!id) {
            kLog(id.error());
            return Error{id.error()};
        }
        return set;
    });
}

QFuture<std::optional<TemplateFile>> TemplateDbHelper::saveTemplateFile(const TemplateFile &file)
{
    return run<std::optional<TemplateFile>>([file](Connection &c) -> std::optional<TemplateFile> {
        if (!c.open)
            return std::nullopt;
        Result<qint64> id = insertRow(c.db(), kSetTable, file.toDb(TemplateSource::create));
        if (!id) {
            kLog(QStringLiteral("saveTemplateFile exception: ") + id.error());
            return std::nullopt;
        }
        return file;
    });
}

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
            if (inTransaction)
                (void)exec(db, QStringLiteral("savepoint one_file"));
            Result<qint64> id = insertRow(db, kSetTable, file.toDb(TemplateSource::create));
            if (id) {
                ++stored;
                if (inTransaction)
                    (void)exec(db, QStringLiteral("release one_file"));
            } else {
                kLog(QStringLiteral("saveTemplateFile exception: ") + id.error());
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

QFuture<Result<int>> TemplateDbHelper::saveTemplateFilesAtomically(const QList<TemplateFile> &files)
{
    return run<Result<int>>([files](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        QSqlDatabase db = c.db();
        if (!db.transaction())
            return Error{db.lastError().text()};
        for (const TemplateFile &file : files) {
            Result<qint64> id = insertRow(db, kSetTable, file.toDb(TemplateSource::create));
            if (!id) {
                kLog(QStringLiteral("saveTemplateFile exception: ") + id.error());
                db.rollback();
                return Error{id.error()};
            }
        }
        if (!db.commit()) {
            const QString text = db.lastError().text();
            db.rollback();
            return Error{text};
        }
        return int(files.size());
    });
}

QFuture<Result<QList<qint64>>> TemplateDbHelper::getExistingIds(const QList<qint64> &ids)
{
    return run<Result<QList<qint64>>>([ids](Connection &c) -> Result<QList<qint64>> {
        if (!c.open)
            return noDatabase();
        QList<qint64> found;
        // In slices: SQLite limits the bound arguments of one statement.
        constexpr qsizetype kSlice = 500;
        for (qsizetype from = 0; from < ids.size(); from += kSlice) {
            const QList<qint64> slice = ids.mid(from, kSlice);
            QVariantList binds;
            for (qint64 id : slice)
                binds << qlonglong(id);
            Result<QList<RowMap>> rows = queryRows(
                c.db(), QStringLiteral("select id from table_templateSet where id in (%1)").arg(placeholders(slice.size())),
                binds);
            if (!rows)
                return Error{rows.error()};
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
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select coalesce(max(id), 0) as largest from table_templateSet"));
        if (!rows)
            return Error{rows.error()};
        return rows->isEmpty() ? qint64(0) : rows->first().value(QStringLiteral("largest")).toLongLong();
    });
}

QFuture<Result<QStringList>> TemplateDbHelper::getAllFolderKeys()
{
    return run<Result<QStringList>>([](Connection &c) -> Result<QStringList> {
        if (!c.open)
            return QStringList{};
        Result<QList<RowMap>> rows =
            queryRows(c.db(), QStringLiteral("select sId from table_templateSet where dir=1"));
        if (!rows)
            return Error{rows.error()};
        QStringList keys;
        for (const RowMap &row : *rows) {
            const QVariant v = row.value(QStringLiteral("sId"));
            if (!v.isNull())
                keys << v.toString();
        }
        return keys;
    });
}

QFuture<Result<int>> TemplateDbHelper::replace(const TemplateSet &set, TemplateSource source)
{
    return run<Result<int>>([set, source](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        return replaceRow(c.db(), tableOf(source), set.id, TemplateRows::toDb(set, source));
    });
}

QFuture<Result<int>> TemplateDbHelper::replaceTemplateFile(const TemplateFile &file)
{
    return run<Result<int>>([file](Connection &c) -> Result<int> {
        if (!c.open)
            return noDatabase();
        return replaceRow(c.db(), kSetTable, file.id, file.toDb(TemplateSource::create));
    });
}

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
    const bool inFile = set.localFilePath && !set.localFilePath->isEmpty();
    return runUpdate(QStringLiteral("UPDATE table_templateSet SET templates = ?, save_local = ? WHERE id = ?"),
                     {TemplateRows::templatesCell(set), qlonglong(inFile ? 1 : 0), qlonglong(set.id)});
}

QFuture<Result<int>> TemplateDbHelper::updateById(qint64 id, qint64 timeMs)
{
    return runUpdate(QStringLiteral("update table_templateSet set tm_open = ? where id = ?"),
                     {qlonglong(timeMs), qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::updateByPrintCount(qint64 id, int count)
{
    return runUpdate(QStringLiteral("update table_templateSet set tm_count = ? where id = ?"),
                     {qlonglong(count), qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::updateByIsOpened(qint64 id)
{
    return runUpdate(QStringLiteral("update table_templateSet_share set tm_is_opened = 1 where id = ?"),
                     {qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::moveFile(qint64 id, const QString &path)
{
    return runUpdate(QStringLiteral("update table_templateSet set path = ? where id=?"), {path, qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::renameFileNameById(qint64 id, const QString &name)
{
    return runUpdate(QStringLiteral("update table_templateSet set name = ?, tm_update = ? where id = ?"),
                     {name, qlonglong(TimeUtils::currentTimeMillis()), qlonglong(id)}, true);
}

QFuture<Result<int>> TemplateDbHelper::delete_(qint64 id)
{
    return runUpdate(QStringLiteral("delete from table_templateSet where id=?"), {qlonglong(id)});
}

QFuture<Result<int>> TemplateDbHelper::deleteById(qint64 id, TemplateSource source)
{
    return runUpdate(QStringLiteral("delete from %1 where id = ?").arg(tableOf(source)), {qlonglong(id)});
}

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
            return Error{n.error()};
        return {};
    });
}

QFuture<Result<QList<TemplateFile>>> TemplateDbHelper::deleteFolderTree(qint64 folderId, const QString &sId,
                                                                       const QList<qint64> &keep)
{
    return run<Result<QList<TemplateFile>>>([=](Connection &c) -> Result<QList<TemplateFile>> {
        if (!c.open)
            return noDatabase();
        QSqlDatabase db = c.db();
        if (!db.transaction())
            return Error{db.lastError().text()};
        const auto fail = [&db](const QString &why) -> Result<QList<TemplateFile>> {
            db.rollback();
            return Error{why};
        };
        // A folder whose key is not its own (the root's, none, or one another folder has
        // too) holds nothing that is only its own: it goes alone, what it seems to hold stays.
        bool ownKey = !sId.isEmpty() && sId != TemplateFile::kRootPath;
        if (ownKey) {
            Result<QList<RowMap>> sharing = queryRows(
                db, QStringLiteral("select count(*) as n from table_templateSet where dir = 1 and sId = ? and id <> ?"),
                {sId, qlonglong(folderId)});
            if (!sharing)
                return fail(sharing.error());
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
            Result<QList<RowMap>> rows = queryRows(
                db,
                QStringLiteral("select %1 from %2 where path in (%3)")
                    .arg(c.briefs ? kBriefColumns : QStringLiteral("*"), c.briefs ? kBriefTables : kSetTable,
                         placeholders(level.size())),
                binds);
            if (!rows)
                return fail(rows.error());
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
                if (file->isDir && !file->sId.isEmpty() && !seen.contains(file->sId)) {
                    seen.insert(file->sId);
                    level << file->sId;
                }
                below << std::move(file).value();
            }
        }
        QVariantList ids{qlonglong(folderId)};
        for (const TemplateFile &f : below) {
            if (!f.isDir && keep.contains(f.id))
                return fail(kFolderHoldsKeptSet);
            ids << qlonglong(f.id);
        }
        Result<int> n = changed(
            db, QStringLiteral("delete from table_templateSet where id in (%1)").arg(placeholders(ids.size())), ids);
        if (!n)
            return fail(n.error());
        if (!db.commit())
            return fail(db.lastError().text());
        return below;
    });
}

QFuture<Result<qint64>> TemplateDbHelper::savePrintLog(const PrintLogEntity &entry)
{
    return run<Result<qint64>>([entry](Connection &c) -> Result<qint64> {
        if (!c.open)
            return qint64(-1);
        return insertRow(c.db(), kPrintLogTable, entry.toDb());
    });
}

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
