#include "TemplateDbHelperSql.h"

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

const QStringList &columnsOf(const QString &table)
{
    if (table == kSetTable)
        return kSetColumns;
    if (table == kShareTable)
        return kShareColumns;
    return kPrintLogColumns;
}

} // namespace

Error sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    return Error{text};
}

Result<QSqlQuery> exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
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

Result<QList<RowMap>> queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds)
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

Status runAll(const QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements) {
        Result<QSqlQuery> q = exec(db, sql);
        if (!q)
            return Error{q.error()};
    }
    return {};
}

} // namespace TemplateDbSql
