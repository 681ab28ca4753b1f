#pragma once

#include "ExcelCells.h"
#include "XlsxXml.h"
#include "model/Result.h"

#include <QIODevice>

#include <memory>
#include <optional>

// The shared strings part of a workbook.
namespace XlsxSharedStrings {

using Strings = std::shared_ptr<const ExcelSharedStrings>;

using XlsxXml::kPieceBytes;

// The strings are held once, however many cells show them; what they hold counts against the
// file's texts. Read with the general XML reader, the reference the tests compare the scanner
// with.
Result<Strings> read(QIODevice &part);
// The part scanned in place as it is read, `pieceBytes` at a time, whatever its encoding: the
// road of every workbook.
Result<Strings> scan(QIODevice &part, qsizetype pieceBytes = kPieceBytes);
// The refusal of a part whose strings come to more than the texts a file may hold.
Error tooLarge();

} // namespace XlsxSharedStrings
