#pragma once

#include "ExcelCells.h"
#include "model/Json.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One row of a read spreadsheet: a text per column from the first; none for a cell the
// file does not hold. Rows of one sheet may differ in length.
struct ExcelRow {
    ExcelCells rowCells;

    static ExcelRow fromJsonReader(const Json &map, const QString &path);
    static Result<ExcelRow> fromJson(const Json &map);
};

struct ExcelSheet {
    QString name;
    std::vector<ExcelRow> rows; // sheet order, blank rows included

    static ExcelSheet fromJsonReader(const Json &map, const QString &path);
    static Result<ExcelSheet> fromJson(const Json &map);
};

// A read spreadsheet: its sheets in the file's order. Every value is text.
struct ExcelData {
    std::vector<ExcelSheet> sheets;
    QString fileName; // set by the caller
    QString path;     // set by the caller

    QStringList sheetNames() const;

    // The parse reply of the service: {"sheets": [{"name", "rows": [{"rowCells"}]}]}.
    // A value of another type than text (names, cells) or list is a format error.
    static ExcelData fromJsonReader(const Json &map, const QString &path);
    static Result<ExcelData> fromJson(const Json &map);
};
