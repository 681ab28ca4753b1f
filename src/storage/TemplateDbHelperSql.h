#pragma once

// The statement helpers the library's files share: they run on the worker thread, with the
// connection the worker owns. Not part of the library's interface.

#include "TemplateDbHelper.h"

#include "storage/RowMap.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <optional>

struct TemplateDbHelper::Connection {
    QString name;      // the Qt connection name, used on the worker thread only
    bool open = false; // false: no database, every operation answers its fallback
    bool briefs = false; // the brief table and its triggers are in place
    // The file cannot be read: it stays closed and as it is for the rest of the run. Set
    // on the worker, read by the interface too.
    std::atomic<bool> unreadable{false};
    // The unreadable file is a database of another program (without the library's tables),
    // not a damaged library.
    std::atomic<bool> foreign{false};
    // Why the file could not be opened at all (a folder at its path, no right to read it),
    // in the system's words. Written on the worker before unreadable is set, and never again.
    QString unopenable;
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
};

namespace TemplateDbSql {

inline const QString kSetTable = QStringLiteral("table_templateSet");
inline const QString kShareTable = QStringLiteral("table_templateSet_share");
inline const QString kPrintLogTable = QStringLiteral("table_print_log");

// The error of a statement or a transaction on db, with the disk's refusal as its reason
// ("No space left on device", "Read-only file system"): what a user is told. One that says
// the file is damaged (SQLite's "malformed" or "not a database") is also noted for the
// worker, see takeDamageSeen.
Error sqlError(const QSqlError &e, const QSqlDatabase &db);
// Why the disk holding the file takes no write, in the system's words; empty when nothing
// on the disk refuses it.
QString diskRefusal(const QString &file);
// Why the file cannot be opened, in the system's words; why is SQLite's failure, said
// when the system names nothing.
QString openRefusal(const QString &file, const Error &why);
// Whether a statement of the job that just ran found the file damaged; the note is cleared.
bool takeDamageSeen();
// The same, leaving the note for the worker.
bool damageSeen();
// Why the file cannot be the library, from its first bytes and its size, before SQLite
// touches it: not an SQLite file, or shorter than its header says (cut off). A missing or
// empty file is a new library, and anything that is not a plain file is left to SQLite.
std::optional<QString> damageOf(const QString &file);
// Closes the connection for good and keeps the file as it is.
void keepUnreadable(TemplateDbHelper::Connection &c);
Result<QSqlQuery> exec(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});

// Hands each row of the statement to take, in order, as it is fetched.
template <typename Take>
Status forEachRow(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, Take take)
{
    Result<QSqlQuery> q = exec(db, sql, binds);
    if (!q)
        return q.failure();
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
        return sqlError(q->lastError(), db);
    return {};
}

// The columns of one of the library's tables, as the current schema has them.
const QStringList &columnsOf(const QString &table);
Result<QList<RowMap>> queryRows(const QSqlDatabase &db, const QString &sql, const QVariantList &binds = {});
Result<int> changed(const QSqlDatabase &db, const QString &sql, const QVariantList &binds);
QString placeholders(qsizetype n);
// The column names come from our own row maps; anything else is refused rather than
// written into the statement.
Result<qint64> insertRow(const QSqlDatabase &db, const QString &table, const RowMap &row);
Status runAll(const QSqlDatabase &db, const QStringList &statements);
// Ends the open transaction: commits it when its steps went through, otherwise (or when the
// commit fails) rolls it back and gives why.
Status commitOrRollBack(QSqlDatabase &db, const Status &steps);

// Opens the file on the connection, making or upgrading its tables (TemplateDbHelperSchema.cpp).
Status openDatabase(TemplateDbHelper::Connection &c, const QString &file);

// The listing's side table (TemplateDbHelperBrief.cpp).
extern const QString kBriefColumns;
extern const QString kBriefTables;
Status keepBriefs(QSqlDatabase &db);
Status keepFileBrief(const TemplateDbHelper::Connection &c, const TemplateSet &set);
// cond: a condition on the library table's own columns, with its bound values.
void keepFileBriefsWhere(const TemplateDbHelper::Connection &c, const QString &cond, const QVariantList &binds);

} // namespace TemplateDbSql
