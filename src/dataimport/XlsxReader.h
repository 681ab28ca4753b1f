#pragma once

#include "ExcelData.h"
#include "model/Result.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>
#include <vector>

// Reads the sheets of an XLSX workbook (a ZIP archive of XML parts) into cell texts.
namespace XlsxReader {

enum class Mode {
    // Sheets as the workbook lists them, with their names.
    Workbook,
    // The fallback when the workbook part cannot be used: every worksheet part in name
    // order, named after its part.
    Tables,
};

// A workbook that expands past the budget of ExcelBudget is refused with an error that
// isTooLarge tells.
QString tooLargeMessage(const QString &part, qint64 cells);
bool isTooLarge(const QString &error);
// A part that declares a document type is refused before its entities are expanded, with an
// error that this tells.
bool isDocumentTypeRefusal(const QString &error);
bool isEncrypted(const QString &error);
bool isInflatedTooFar(const QString &error);
// A part whose markup passes what any workbook holds (attributes on one element, namespaces
// in scope, nesting), refused before it is read.
bool isBeyondAnyWorkbook(const QString &error);

// How a workbook's XML parts are read: by the fast scanners, the road of every workbook, or
// by the general XML reader, the reference that tests compare the scanners with.
enum class Scanner { fast, reference };

Result<std::vector<ExcelSheet>> read(const QByteArray &bytes, Mode mode = Mode::Workbook, Scanner scanner = Scanner::fast);
// The workbook read from a device (a file is read as it is inflated, not held whole).
Result<std::vector<ExcelSheet>> read(QIODevice &archive, Mode mode = Mode::Workbook, Scanner scanner = Scanner::fast);

// One worksheet part read with the shared strings and styles parts given (either may be
// empty), as the workbook reader reads them once taken out of the archive; the fast scanner
// takes the sheet in pieces of `pieceBytes` (0: as it takes an archive's parts).
Result<std::vector<ExcelRow>> readSheetParts(const QByteArray &sheet, const QByteArray &sharedStrings,
                                             const QByteArray &styles, Scanner scanner = Scanner::fast,
                                             qsizetype pieceBytes = 0);

// The text of a stored number: an integer when the text has no fraction or exponent,
// otherwise the shortest digits that read back as the real number, in plain digits from 1e-6
// up to 1e16 ("42.5", "42.0") and with an unpadded exponent beyond ("1e-7", "1.5e+20").
QString numberText(const QString &stored);
// A serial day count (days from 1899-12-30, or from 1904-01-01) as local date and time, or
// as the time of day; none when the count lies outside the years 1 to 9999.
std::optional<QString> dateText(double days, bool date1904 = false);
std::optional<QString> timeText(double days, bool date1904 = false);

} // namespace XlsxReader
