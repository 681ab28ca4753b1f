#pragma once

#include "ExcelCells.h"
#include "model/Result.h"

#include <QXmlStreamReader>

#include <memory>

// The shared strings part of a workbook.
namespace XlsxSharedStrings {

using Strings = std::shared_ptr<const ExcelSharedStrings>;

// The strings are held once, however many cells show them; what they hold counts against the
// file's texts.
Result<Strings> read(QXmlStreamReader &xml);

} // namespace XlsxSharedStrings
