#include "TemplateDbHelperSql.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif

namespace TemplateDbSql {

namespace {

const QStringList kSetColumns = {
    "id", "name", "width", "height", "type", "tm_create", "tm_update", "thumbnail", "page_size",
    "templates", "save_local", "tm_open", "tm_count", "path", "dir", "sId"};
const QStringList kShareColumns = {
    "id", "name", "width", "height", "type", "tm_create", "tm_update", "thumbnail", "page_size",
    "templates", "save_local", "tm_open", "tm_count", "tm_share_type", "tm_is_opened"};
const QStringList kPrintLogColumns = {
    "id", "temp_id", "temp_name", "width", "height", "column", "dpi", "printer", "platform", "username",
    "create_time", "copy", "app_version"};

} // namespace

const QStringList &columnsOf(const QString &table)
{
    if (table == kSetTable)
        return kSetColumns;
    if (table == kShareTable)
        return kShareColumns;
    return kPrintLogColumns;
}

namespace {
// SQLite's primary result codes for a file that is damaged or no database at all.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;
// ... and for a write that the disk or another program refused.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;

QString systemText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// What a user is told of a failed statement: the disk's refusal, else SQLite's own words
// where the failure is the file's rather than the application's (a constraint, a typo).
QString causeOf(int code, const QString &sqliteText, const QString &file)
{
    switch (code) {
    case kSqliteFull: return systemText(ENOSPC);
    case kSqliteReadOnly:
    case kSqliteIoError:
    case kSqliteCantOpen: {
        const QString refusal = diskRefusal(file);
        return refusal.isEmpty() ? sqliteText : refusal;
    }
    case kSqliteBusy:
    case kSqliteLocked: return sqliteText;
    default: return {};
    }
}

thread_local bool tDamageSeen = false;

quint32 bigEndian(const QByteArray &bytes, int at, int size)
{
    quint32 n = 0;
    for (int i = 0; i < size; ++i)
        n = (n << 8) | quint8(bytes.at(at + i));
    return n;
}
} // namespace

Error sqlError(const QSqlError &e, const QSqlDatabase &db)
{
    bool numeric = false;
    const int code = e.nativeErrorCode().toInt(&numeric) & 0xff;
    if (numeric && (code == kSqliteCorrupt || code == kSqliteNotADatabase))
        tDamageSeen = true;
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return Error{text, numeric ? causeOf(code, text, db.databaseName()) : QString()};
}

QString diskRefusal(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    const QStorageInfo disk(folder);
    if (disk.isValid() && disk.isReadOnly())
        return systemText(EROFS);
    if (disk.isValid() && disk.bytesAvailable() == 0)
        return systemText(ENOSPC);
#ifdef Q_OS_UNIX
    // Every inode taken: no journal can be made beside the file, however many bytes are free.
    struct statvfs counts {};
    if (::statvfs(QFile::encodeName(folder).constData(), &counts) == 0 && counts.f_files > 0 && counts.f_favail == 0)
        return systemText(ENOSPC);
#endif
    if ((info.exists() && !info.isWritable()) || !QFileInfo(folder).isWritable())
        return systemText(EACCES);
    return {};
}

bool takeDamageSeen() { return std::exchange(tDamageSeen, false); }

bool damageSeen() { return tDamageSeen; }

std::optional<QString> damageOf(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The 100 bytes of the database header: magic text, page size, change counter, pages.
    const QByteArray header = in.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("it is not an SQLite database");
    quint32 pageSize = bigEndian(header, 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return QStringLiteral("it is not an SQLite database");
    // The page count stands only when the change counter matches the one it was set with,
    // and when no journal beside the file still holds a transaction SQLite will finish or
    // roll back (one cut short by a crash may leave the file shorter than its header says).
    const quint32 pages = bigEndian(header, 28, 4);
    const bool countStands = bigEndian(header, 24, 4) == bigEndian(header, 92, 4) &&
                             !QFileInfo::exists(file + QStringLiteral("-journal")) &&
                             !QFileInfo::exists(file + QStringLiteral("-wal"));
    const qint64 expected = qint64(pages) * pageSize;
    if (countStands && pages > 0 && info.size() < expected)
        return QStringLiteral("it is cut off: %1 of its %2 bytes are there").arg(info.size()).arg(expected);
    return std::nullopt;
}

QString openRefusal(const QString &file, const Error &why)
{
    const QFileInfo info(file);
    if (info.isDir())
        return systemText(EISDIR);
    if (info.exists()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return in.errorString();
    } else {
        // The file SQLite would have made: making it here says what the system refuses.
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return made.errorString();
        made.remove();
    }
    if (const QString refusal = diskRefusal(file); !refusal.isEmpty())
        return refusal;
    return why.reason.isEmpty() ? why.message : why.reason;
}

void keepUnreadable(TemplateDbHelper::Connection &c)
{
    c.unreadable = true;
    if (!c.open)
        return;
    c.open = false;
    c.db().close();
    QSqlDatabase::removeDatabase(c.name);
}

Result<QSqlQuery> exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return sqlError(q.lastError(), db);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        return sqlError(q.lastError(), db);
    return q;
}

Result<QList<RowMap>> queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    QList<RowMap> rows;
    if (const Status s = forEachRow(db, sql, binds, [&rows](RowMap &&row) { rows << std::move(row); }); !s)
        return s.failure();
    return rows;
}

Result<int> changed(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
{
    Result<QSqlQuery> q = exec(db, sql, binds);
    if (!q)
        return q.failure();
    return q->numRowsAffected();
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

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
        return q.failure();
    return q->lastInsertId().toLongLong();
}

Status runAll(const QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        Result<QSqlQuery> q = exec(db, sql);
        if (!q)
            return q.failure();
    }
    return {};
}

Status commitOrRollBack(QSqlDatabase &db, const Status &steps)
{
    if (steps && db.commit())
        return {};
    const Error why = steps ? sqlError(db.lastError(), db) : steps.failure();
    db.rollback();
    return why;
}

} // namespace TemplateDbSql
