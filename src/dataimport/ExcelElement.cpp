/*
 * Turns a set of selected sheet cells into one element per column. buildExcelElements first
 * measures the row range, then creates a column's element when the column's first cell turns up,
 * with a list of pages aligned across the columns. Rows without text are removed from all columns
 * together, so page n of every element still comes from the same sheet row. Ids are handed out
 * last, once the number of pages is final. A reporter shared by the whole process, empty until one
 * is installed, receives the details of a selected column without a header.
 */
#include "ExcelElement.h"

#include "model/Ids.h"

#include <algorithm>
#include <map>

namespace {
// Built on first use, so it can be set or called during start-up whatever the order of static
// initialisation.
ExcelErrorReporter &reporter()
{
    static ExcelErrorReporter r;
    return r;
}
} // namespace

void setExcelErrorReporter(ExcelErrorReporter r) { reporter() = std::move(r); }

void reportExcelError(const QString &name, const QString &detail)
{
    if (reporter())
        reporter()(name, detail);
}

Result<std::vector<ExcelElement>> buildExcelElements(const std::set<ExcelSelection::Cell> &selected,
                                                     const ExcelElementSource &source)
{
    if (selected.empty())
        return std::vector<ExcelElement>{};
    int minRow = selected.begin()->row, maxRow = minRow;
    for (const auto &c : selected) {
        minRow = std::min(minRow, c.row);
        maxRow = std::max(maxRow, c.row);
    }
    // Both ends count: selecting only rows 3 and 7 gives 5 places per column until blank rows are
    // dropped.
    const int rowCount = maxRow - minRow + 1;

    std::map<int, ExcelElement> byColumn;
    for (const auto &cell : selected) {
        auto it = byColumn.find(cell.column);
        if (it == byColumn.end()) {
            // Checked when a column is first met, before its kind is read by index: with 4 kinds,
            // columns 0 to 3 pass.
            if (cell.column < 0 || cell.column >= int(source.columnKinds.size())) {
                QString detail = QStringLiteral("cell col=%1 row=%2,selectCells=%3,maxRow =%4,minRow=%5,rowCount=%6.elementsMap=\n")
                                     .arg(cell.column).arg(cell.row).arg(selected.size()).arg(maxRow).arg(minRow).arg(rowCount);
                for (const auto &[col, el] : byColumn)
                    detail += QStringLiteral("col=%1,v=%2;").arg(col).arg(el.contents.size());
                detail += QLatin1Char('\n');
                const QString name = QStringLiteral("column %1 has no header (%2 columns)")
                                         .arg(cell.column).arg(source.columnKinds.size());
                reportExcelError(name, detail);
                return Error{name};
            }
            ExcelElement el(std::vector<Content>(size_t(rowCount), Content::fromText(QString())), cell.column,
                            source.sheetIndex);
            const ExcelElementType &kind = source.columnKinds[size_t(cell.column)];
            el.elementType = kind.elementType;
            el.codeType = kind.codeType;
            el.fileName = source.fileName;
            el.path = source.path;
            el.firstRowAsTitle = source.firstRowAsTitle;
            el.sheetName = source.sheetName;
            el.sheetNames = source.sheetNames;
            el.sheetColumns = int(source.columnKinds.size());
            el.firstRow = minRow + (source.firstRowAsTitle ? 1 : 0);
            // An empty title cannot be looked for: such a column is found by its place. A
            // first row left out of the pages is kept as a hint to the column's place.
            if ((source.firstRowAsTitle || el.firstRow > 0) && size_t(cell.column) < source.firstRowTexts.size()
                && !source.firstRowTexts[size_t(cell.column)].isEmpty())
                el.columnTitle = source.firstRowTexts[size_t(cell.column)];
            it = byColumn.emplace(cell.column, std::move(el)).first;
        }
        const QString text = source.cellText ? source.cellText(cell.row, cell.column) : QString();
        // Places are relative to the first selected row: with minRow 3, row 5 fills place 2. A row
        // in which this column has no selected cell keeps its empty placeholder.
        Content &content = it->second.contents[size_t(cell.row - minRow)];
        content.content = text;
        CustomData part;
        part.from = CustomData::kTyped;
        part.content = text;
        content.list = std::vector<CustomData>{part};
    }

    // Runs from the last row to the first, so an erase shifts only places already looked at;
    // upwards, the row after an erased one would be skipped.
    for (int pos = rowCount - 1; pos >= 0; --pos) {
        const bool blank = std::all_of(byColumn.begin(), byColumn.end(), [pos](const auto &entry) {
            return entry.second.contents[size_t(pos)].content.value_or(QString()).isEmpty();
        });
        if (blank)
            for (auto &[col, el] : byColumn)
                el.contents.erase(el.contents.begin() + pos);
    }

    qint64 pages = 0;
    for (const auto &[col, el] : byColumn)
        pages += qint64(el.contents.size());
    // The pages of every column take consecutive ids, so their compact form stays small.
    qint64 id = Ids::take(pages);
    std::vector<ExcelElement> out;
    for (auto &[col, el] : byColumn) {
        for (Content &c : el.contents) {
            // A placeholder without a part gets an empty typed one here, because the page's id is
            // stored on its first part.
            if (!c.list) {
                c.content = QString();
                CustomData part;
                part.from = CustomData::kTyped;
                part.content = QString();
                c.list = std::vector<CustomData>{part};
            }
            c.list->front().id = id++;
        }
        out.push_back(std::move(el));
    }
    return out;
}
