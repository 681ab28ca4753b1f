#pragma once

#include "ExcelCells.h"
#include "model/Result.h"

#include <QIODevice>

#include <memory>
#include <optional>

// The shared strings part of a workbook.
namespace XlsxSharedStrings {

using Strings = std::shared_ptr<const ExcelSharedStrings>;

// How much of the part is inflated at a time.
constexpr qsizetype kPieceBytes = 256 * 1024;

// The strings are held once, however many cells show them; what they hold counts against the
// file's texts. Read with the general XML reader, from the part's start.
Result<Strings> read(QIODevice &part);
// The part scanned in place as it is read, `pieceBytes` at a time; none when it needs the
// general reader (which must then be given the part from its start).
std::optional<Result<Strings>> scan(QIODevice &part, qsizetype pieceBytes = kPieceBytes);
// The refusal of a part whose strings come to more than the texts a file may hold.
Error tooLarge();

} // namespace XlsxSharedStrings
