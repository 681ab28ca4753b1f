#include "TemplateDbHelperSql.h"

#include "model/Log.h"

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

// Whether the file holds nothing yet: no table, index, view or trigger of anyone's.
bool isEmptyDatabase(const QSqlDatabase &db, Status *status)
{
    Result<QList<RowMap>> n = queryRows(db, QStringLiteral("select count(*) as n from sqlite_master"));
    if (!n) {
        *status = Error{n.error()};
        return false;
    }
    return n->isEmpty() || n->first().value(QStringLiteral("n")).toLongLong() == 0;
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
    Status status;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c.name);
        db.setDatabaseName(file);
        if (!db.open()) {
            status = Error{db.lastError().text()};
        } else if (Result<QList<RowMap>> v = queryRows(db, QStringLiteral("PRAGMA user_version")); !v) {
            // The first read is where a file that is not a database shows itself.
            status = Error{v.error()};
        } else if (const int version = v->isEmpty() ? 0 : v->first().value(QStringLiteral("user_version")).toInt();
                   version == 0 && !isEmptyDatabase(db, &status)) {
            // Only a new, empty file gets the tables: another program's database is kept as
            // it is, like a damaged library.
            c.foreign = status.ok();
        } else {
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
    if (c.foreign) {
        QSqlDatabase::removeDatabase(c.name);
        c.unreadable = true;
        return Error{QStringLiteral("The template library file %1 is another program's database. It is kept as it is.")
                         .arg(file)};
    }
    if (!c.open) {
        QSqlDatabase::removeDatabase(c.name);
        return Error{QStringLiteral("The template library %1 could not be opened: %2").arg(file, status.error())};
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
