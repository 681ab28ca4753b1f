/*
 * Turns the JSON of a parse reply into sheets and rows. The fromJsonReader functions pass the path
 * of each value down, so that a cell of the wrong type is reported by its place, and the fromJson
 * functions run them through readRecord to give a Result. A sheet lends one writer and one block
 * store to all its rows, which therefore share memory, while a row read by itself gets its own
 * pair.
 */
#include "ExcelData.h"

namespace {

ExcelRow readRow(const Json &map, const QString &path, ExcelCellsWriter &cells, ExcelCellsBlocks &blocks)
{
    JsonObjectReader r(map, path);
    // The writer still holds the row before, as a sheet's rows take turns with it.
    cells.clear();
    if (const Json *list = r.optArray("rowCells")) {
        for (size_t i = 0; i < list->size(); ++i) {
            const Json &cell = (*list)[i];
            // A null keeps its place as an absent cell, so the cells after it stay in their
            // columns.
            if (cell.is_null())
                cells.appendAbsent();
            else if (cell.is_string())
                cells.appendUtf8(fromStd(cell.get<std::string>()).toUtf8());
            else
                throw JsonReadError(QStringLiteral("\"%1\": expected a text or null, got %2")
                                        .arg(r.pathOf("rowCells", i), jsonTypeName(cell))
                                        .toStdString());
        }
    }
    return ExcelRow{blocks.store(cells)};
}

} // namespace

ExcelRow ExcelRow::fromJsonReader(const Json &map, const QString &path)
{
    ExcelCellsWriter cells;
    ExcelCellsBlocks blocks;
    // The returned row shares ownership of the block store, so its bytes outlive the local
    // `blocks`.
    return readRow(map, path, cells, blocks);
}

Result<ExcelRow> ExcelRow::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}

ExcelSheet ExcelSheet::fromJsonReader(const Json &map, const QString &path)
{
    JsonObjectReader r(map, path);
    ExcelSheet sheet;
    sheet.name = r.optString("name").value_or(QString());
    if (const Json *rows = r.optArray("rows")) {
        // The row count is known from the list, so the vector need not move its rows while it
        // fills.
        sheet.rows.reserve(rows->size());
        ExcelCellsWriter cells;
        ExcelCellsBlocks blocks;
        for (size_t i = 0; i < rows->size(); ++i)
            sheet.rows.push_back(readRow((*rows)[i], r.pathOf("rows", i), cells, blocks));
    }
    return sheet;
}

Result<ExcelSheet> ExcelSheet::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}

ExcelData ExcelData::fromJsonReader(const Json &map, const QString &path)
{
    JsonObjectReader r(map, path);
    ExcelData data;
    if (const Json *sheets = r.optArray("sheets")) {
        for (size_t i = 0; i < sheets->size(); ++i)
            data.sheets.push_back(ExcelSheet::fromJsonReader((*sheets)[i], r.pathOf("sheets", i)));
    }
    return data;
}

Result<ExcelData> ExcelData::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}

QStringList ExcelData::sheetNames() const
{
    QStringList names;
    names.reserve(qsizetype(sheets.size()));
    for (const ExcelSheet &sheet : sheets)
        names << sheet.name;
    return names;
}
