#pragma once

#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QString>

#include <functional>

// Where a set's template list lives: in its library row, or, for large sets and sets bound
// to spreadsheet data, in the set's own template file, whose path the row then keeps.
namespace TemplateUtils {

// More elements than this send the template list to the template file.
constexpr int kMaxRowElements = 50;

// The relative path of the set's own template file: its folder and "k_" + id + name.
QString templateFilePath(const TemplateSet &set);

// Writes the set's JSON to its template file through a temporary file and a rename, so a
// reader sees the old file or the new one, never a part. Yields the relative path.
Result<QString> writeTemplateFile(const TemplateSet &set);
QFuture<Result<QString>> saveTemplate4File(const TemplateSet &set);

// After the canvas elements are stored into the first template: the list goes to the set's
// template file when it holds more than kMaxRowElements elements or some canvas element is
// bound to spreadsheet data (anyBound), else back to the set's row. A failed write leaves
// the set's template-file path as it was.
Status placeTemplateList(TemplateSet &set, bool anyBound);

// Start-up: the canvas write-back decides through placeTemplateList, and library rows find
// their template files below the data root.
void installTemplateStore();

// Called after each written block with the bytes written so far; lets a test stop the
// process in the middle of a write.
using TemplateWriteProgress = std::function<void(qint64 written)>;
void setTemplateWriteProgress(TemplateWriteProgress progress);

} // namespace TemplateUtils
