#pragma once

#include "ExcelData.h"
#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

class ExcelBudget;

// Comma-separated values read strictly: "," separates; a field may be quoted, with a
// doubled quote for one quote, and may then hold commas and line breaks; blanks around a
// quoted field are dropped and only blanks may follow its closing quote; an unquoted
// field runs to the next comma, quote or line end unchanged; rows end with CR LF, LF or
// CR, and a row ending at the very end does not start another.
namespace CsvParser {
using Rows = std::vector<std::vector<QString>>;

Result<Rows> parse(const QString &text);
// Decodes UTF-8 strictly (a byte that is not UTF-8 is an error), then parses.
Result<Rows> parseUtf8(const QByteArray &bytes);

// The rows of a UTF-8 file as a sheet's rows, each field one cell. A file that expands past
// the budget (its fields, their bytes, or more rows than a worksheet has) is refused with
// ExcelBudget's error as soon as it does.
Result<std::vector<ExcelRow>> readRows(const QByteArray &bytes, ExcelBudget &budget);

// Whether a refusal is that of bytes that are not UTF-8 (a file saved in UTF-16 or a code page).
bool isNotUtf8(const QString &error);
} // namespace CsvParser
