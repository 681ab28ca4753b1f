#include "ExcelData.h"

ExcelRow ExcelRow::fromJsonReader(const Json &map, const QString &path)
{
    JsonObjectReader r(map, path);
    ExcelRow row;
    if (const Json *cells = r.optArray("rowCells")) {
        for (size_t i = 0; i < cells->size(); ++i) {
            const Json &cell = (*cells)[i];
            if (cell.is_null())
                row.rowCells.emplace_back(std::nullopt);
            else if (cell.is_string())
                row.rowCells.emplace_back(fromStd(cell.get<std::string>()));
            else
                throw JsonReadError(QStringLiteral("\"%1\": expected a text or null, got %2")
                                        .arg(r.pathOf("rowCells", i), jsonTypeName(cell))
                                        .toStdString());
        }
        row.rowCells.squeeze();
    }
    return row;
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
        sheet.rows.reserve(rows->size());
        for (size_t i = 0; i < rows->size(); ++i)
            sheet.rows.push_back(ExcelRow::fromJsonReader((*rows)[i], r.pathOf("rows", i)));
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
