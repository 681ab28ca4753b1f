#include "TemplateDbHelperSql.h"

#include "model/FileUtils.h"
#include "model/Log.h"

#include <QFileInfo>
#include <QSet>

namespace TemplateDbSql {

namespace {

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

// Listings filter on the folder; the index keeps them from reading every row of the table.
const QString kCreatePathIndex =
    QStringLiteral("create index if not exists index_templateSet_path on table_templateSet (path, dir)");

Status createTables(QSqlDatabase &db)
{
    if (!db.transaction())
        return sqlError(db.lastError(), db);
    const QString version = QStringLiteral("PRAGMA user_version = %1").arg(TemplateDbHelper::kSchemaVersion);
    return commitOrRollBack(db, runAll(db, {kCreateSetTable, kCreateShareTable, kCreatePrintLogTable, version}));
}

// Upgrades run as one transaction that also sets the new version, so a failed step leaves
// the file at its old version and the next start tries again.
Status upgrade(QSqlDatabase &db, int oldVersion, int newVersion)
{
    kLog(QStringLiteral("%1 -- > %2").arg(oldVersion).arg(newVersion));
    if (oldVersion >= newVersion)
        return {};
    if (!db.transaction())
        return sqlError(db.lastError(), db);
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
    const Status done = commitOrRollBack(db, s);
    if (done)
        return {};
    return Error{QStringLiteral("The template library could not be upgraded from version %1: %2")
                     .arg(oldVersion)
                     .arg(done.error()),
                 done.reason()};
}

// The library's tables at a schema version, each with the columns it holds there.
QList<std::pair<QString, QStringList>> ownTablesAt(int version)
{
    QStringList set = columnsOf(kSetTable);
    if (version < 2)
        set = set.mid(0, set.indexOf(QStringLiteral("path")));
    QList<std::pair<QString, QStringList>> tables{{kSetTable, set}, {kShareTable, columnsOf(kShareTable)}};
    if (version >= 3)
        tables.append({kPrintLogTable, columnsOf(kPrintLogTable)});
    return tables;
}

enum class FileKind { fresh, library, foreign };

struct FileLook {
    FileKind kind = FileKind::fresh;
    int version = 0;
};

// What the file holds, read without writing anything. Programs set user_version to their
// own schema numbers, so only the tables tell the library: a file without them is another
// program's at every version. Nothing at all at version 0 is a new file; a file of ours
// that lost its version (a dump read back) has every table of the current schema.
Result<FileLook> lookAt(const QSqlDatabase &db)
{
    Result<QList<RowMap>> v = queryRows(db, QStringLiteral("PRAGMA user_version"));
    if (!v)
        return v.failure();
    FileLook look;
    look.version = v->isEmpty() ? 0 : v->first().value(QStringLiteral("user_version")).toInt();
    Result<QList<RowMap>> n = queryRows(db, QStringLiteral("select count(*) as n from sqlite_master"));
    if (!n)
        return n.failure();
    if (n->isEmpty() || n->first().value(QStringLiteral("n")).toLongLong() == 0) {
        look.kind = look.version == 0 ? FileKind::fresh : FileKind::foreign;
        return look;
    }
    look.kind = FileKind::library;
    for (const auto &[table, columns] :
         ownTablesAt(look.version == 0 ? TemplateDbHelper::kSchemaVersion : look.version)) {
        Result<QList<RowMap>> held = queryRows(db, QStringLiteral("select name from pragma_table_info(?)"), {table});
        if (!held)
            return held.failure();
        QSet<QString> names;
        for (const RowMap &row : *held)
            names << row.value(QStringLiteral("name")).toString().toLower();
        for (const QString &column : columns)
            if (!names.contains(column.toLower()))
                look.kind = FileKind::foreign;
    }
    return look;
}

// The look through a connection of its own; readOnly: SQLite may not write even what
// reading would (a checkpoint of another program's journal).
Result<FileLook> lookAtFile(const QString &connection, const QString &file, bool readOnly)
{
    Result<FileLook> look = Error{QString()};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            look = sqlError(db.lastError(), db);
        else
            look = lookAt(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return look;
}

// A damaged file is named when the worker sees the damage. Any other file that cannot be
// opened at all is, like a damaged one, kept as it is for the run, and the user is told the
// system's reason.
Status openFailed(TemplateDbHelper::Connection &c, const QString &file, const Error &why)
{
    const QString message = QStringLiteral("The template library %1 could not be opened: %2").arg(file, why.message);
    if (damageSeen())
        return Error{message};
    c.unopenable = openRefusal(file, why);
    c.unreadable = true;
    return Error{message, c.unopenable};
}

} // namespace

Status openDatabase(TemplateDbHelper::Connection &c, const QString &file)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        const QString why = QStringLiteral("the SQLite driver is not available");
        kLog(QStringLiteral("init fail  e = ") + why);
        return Error{QStringLiteral("The template library could not be opened: %1").arg(why)};
    }
    kLog(QStringLiteral("---") + file);
    // A damaged file is not handed to SQLite at all: nothing may be written into it, not
    // even what opening it would.
    if (const std::optional<QString> damage = damageOf(file)) {
        c.unreadable = true;
        return Error{QStringLiteral("The template library file %1 can not be read: %2. It is kept as it is.")
                         .arg(file, *damage)};
    }
    const QFileInfo info(file);
    FileLook look;
    if (info.exists() && !(info.isFile() && info.size() == 0)) {
        Result<FileLook> seen = lookAtFile(c.name + QStringLiteral("-look"), file, true);
        // A read-only look can fail where reading would write first (a journal to roll
        // back); a damaged file fails either way.
        if (!seen && !damageSeen())
            seen = lookAtFile(c.name + QStringLiteral("-look"), file, false);
        if (!seen)
            return openFailed(c, file, seen.failure());
        look = *seen;
    }
    if (look.kind == FileKind::foreign) {
        c.foreign = true;
        c.unreadable = true;
        return Error{QStringLiteral("The template library file %1 is another program's database. It is kept as it is.")
                         .arg(file)};
    }
    // Only now the library's: made the user's alone before SQLite writes (a new file is
    // made so, and the journals take its rights).
    if (const Status kept = FileUtils::keepPrivateFile(file); !kept)
        kLog(QStringLiteral("library: ") + kept.error());
    Status status;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
        db.setDatabaseName(file);
        if (!db.open()) {
            status = sqlError(db.lastError(), db);
        } else {
            c.open = true;
            if (look.version == 0) {
                status = createTables(db);
                c.open = status.ok();
            } else {
                status = upgrade(db, look.version, TemplateDbHelper::kSchemaVersion);
            }
        }
        if (!c.open)
            db.close();
    }
    if (!c.open) {
        QSqlDatabase::removeDatabase(c.name);
        return openFailed(c, file, status.failure());
    }
    if (!status) {
        kLog(status.error());
    } else {
        // Listings still work without these, only slower. A library of ten thousand sets
        // is some 40 MB: a page cache that holds it spares reading every page again on each
        // listing (the default holds 2 MB). It grows only as pages are read.
        if (Result<QSqlQuery> q = exec(c.db(), QStringLiteral("PRAGMA cache_size = -65536")); !q)
            kLog(QStringLiteral("page cache not set: ") + q.error());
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

} // namespace TemplateDbSql
