#include "TemplateDbHelperSql.h"

#include "model/Log.h"

#include <QFileInfo>

namespace TemplateDbSql {

namespace {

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

} // namespace

// The columns of a brief row: the kept values when they stand for the cell, otherwise the
// cell itself (as does a set whose templates live in a template file).
const QString kBriefColumns = QStringLiteral(
    "t.id as id, t.name as name, t.width as width, t.height as height, t.type as type, t.tm_create as tm_create, "
    "t.tm_update as tm_update, t.thumbnail as thumbnail, t.page_size as page_size, t.save_local as save_local, "
    "t.tm_open as tm_open, t.tm_count as tm_count, t.path as path, t.dir as dir, t.sId as sId, "
    "case when t.save_local = 1 or b.sound is not 1 then t.templates end as templates, "
    "case when t.save_local = 1 then (case when b.sound = 2 then 2 else 0 end) else coalesce(b.sound, 0) end "
    "as brief_sound, "
    "b.col_num as brief_col_num, b.is_new as brief_is_new");
const QString kBriefTables =
    QStringLiteral("table_templateSet t left join table_templateSet_brief b on b.id = t.id");

// The card values of a set kept in its template file, read from the file as the full reader
// would read it (the row's own list can differ: the first save marks it after the file was
// written) and kept with sound 2, since the triggers can make nothing of a path. Any later
// write of the row, by whatever version, recomputes the brief and clears them. A file that
// cannot tell is left to the full reader of the listing.
Status keepCardOfFile(const QSqlDatabase &db, qint64 id, const QString &storedPath)
{
    const QString file = TemplateRows::resolveTemplateFile(storedPath);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    const Result<std::optional<TemplateRows::Card>> card = TemplateRows::cardOfTemplateFile(file);
    if (!card)
        return card.failure();
    const QVariant none;
    const Result<int> n =
        changed(db,
                QStringLiteral("insert or replace into table_templateSet_brief (id, sound, col_num, is_new) "
                               "values (?, 2, ?, ?)"),
                {qlonglong(id), *card ? QVariant((*card)->colNum) : none,
                 *card && (*card)->isNew ? QVariant(*(*card)->isNew) : none});
    if (!n)
        return n.failure();
    return {};
}

Status keepFileBrief(const TemplateDbHelper::Connection &c, const TemplateSet &set)
{
    if (!c.briefs || !set.localFilePath || set.localFilePath->isEmpty())
        return {};
    return keepCardOfFile(c.db(), set.id, *set.localFilePath);
}

// Rows of the condition whose set lives in a template file with no kept card values (an
// older version wrote them): each file is read once, up to its first template, so later
// listings read nothing of it.
void keepFileBriefsWhere(const TemplateDbHelper::Connection &c, const QString &cond, const QVariantList &binds)
{
    if (!c.briefs)
        return;
    const QSqlDatabase db = c.db();
    Result<QList<RowMap>> rows = queryRows(
        db,
        QStringLiteral("select t.id as id, t.templates as templates from %1 where t.save_local = 1 and "
                       "b.sound is not 2 and %2")
            .arg(kBriefTables, cond),
        binds);
    if (!rows) {
        kLog(QStringLiteral("briefs of template files: ") + rows.error());
        return;
    }
    for (const RowMap &row : *rows) {
        const Result<QString> stored = decodeRowText(row.value(QStringLiteral("templates")).toByteArray());
        const Status kept = stored ? keepCardOfFile(db, row.value(QStringLiteral("id")).toLongLong(), *stored)
                                   : Status(stored.failure());
        if (!kept)
            kLog(QStringLiteral("brief of a template file: ") + kept.error());
    }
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
        return present.failure();
    if (!present->isEmpty() && present->first().value(QStringLiteral("n")).toLongLong() == kBriefTriggers.size() + 1)
        return {};
    if (!db.transaction())
        return sqlError(db.lastError(), db);
    QStringList steps;
    for (const QString &name : kBriefTriggers)
        steps << QStringLiteral("drop trigger if exists %1").arg(name);
    steps << QStringLiteral("drop table if exists table_templateSet_brief") << kCreateBriefTable << briefTriggers()
          << briefOf(kSetTable);
    return commitOrRollBack(db, runAll(db, steps));
}

} // namespace TemplateDbSql
