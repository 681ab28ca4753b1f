// The structure edits of a table: merging and splitting cells, and adding and removing
// the last row or column.
#include "elements/ElTableViewState.h"

#include "model/ElTableStyle.h"
#include "model/Ids.h"

#include <algorithm>

namespace {

using Rect = ElTableViewState::Span;

// A null cell gives null, so callers test the result before they read a span or an id from it.
ElTableCellStyle *cellStyle(const ElDataPtr &cell) { return cell ? cell->styleAs<ElTableCellStyle>() : nullptr; }

// Scans the grid cells for one whose combineId is mergedId. A merged cell belongs in the table
// only while some grid cell points at it, and this is the test for that.
bool referred(const ElTableStyle &style, qint64 mergedId)
{
    return std::any_of(style.cells.begin(), style.cells.end(), [&](const ElDataPtr &c) {
        const auto *cs = cellStyle(c);
        return cs && cs->combineId == mergedId;
    });
}

ElContent blankContent()
{
    Content c = Content::fromText(QStringLiteral(" "));
    c.list = std::vector<CustomData>{CustomData::typed(QStringLiteral(" "))};
    return ElContent(c);
}

// Every data page copied, showing the page the source shows.
ElContent copyShown(const ElContent &source)
{
    ElContent copy = ElContent::copyElContent(source);
    copy.setPageIndex(source.pageIndex);
    return copy;
}

bool contains(const std::vector<ElDataPtr> &list, const ElDataPtr &cell)
{
    return std::any_of(list.begin(), list.end(), [&](const ElDataPtr &c) { return c->id == cell->id; });
}

// Ids come from the clock: one made in the same millisecond as the table's cells could
// repeat one of theirs, and cells are told apart by id.
qint64 freeId(const ElTableStyle &style, qint64 id)
{
    const auto taken = [&](qint64 candidate) {
        for (const auto *group : {&style.cells, &style.mergedCells})
            for (const ElDataPtr &c : *group)
                if (c->id == candidate)
                    return true;
        return false;
    };
    // Steps up past ids in use: with 100 and 101 taken, a wanted 100 becomes 102.
    while (taken(id))
        ++id;
    return id;
}

// The id is checked against the cells present now, so each new cell must be inserted before the
// next one is made.
ElDataPtr freshCell(const ElTableStyle &style, int index, int row, int col)
{
    ElDataPtr cell = ElTableViewState::newCell(index, row, col);
    cell->id = freeId(style, cell->id);
    return cell;
}

} // namespace

ElTableViewState::Span ElTableViewState::selectionRect(const ElTableStyle &style)
{
    // The minimums start at the counts and the maximums at 0, so the first entry sets them. With
    // nothing usable selected the minimums stay above the maximums, and a loop over the rectangle
    // does nothing.
    Rect r{style.rowCount, 0, style.colCount, 0};
    for (const ElDataPtr &entry : style.selectedCells) {
        const auto *cs = cellStyle(entry);
        if (!cs)
            continue;
        // A merged cell counts with its whole span: a cell at row 1, column 2 and a merged one
        // over rows 2 to 3, columns 0 to 1 give rows 1 to 3, columns 0 to 2.
        r.minCol = std::min(r.minCol, cs->combined ? cs->minCol : cs->col);
        r.minRow = std::min(r.minRow, cs->combined ? cs->minRow : cs->row);
        r.maxCol = std::max(r.maxCol, cs->combined ? cs->maxCol : cs->col);
        r.maxRow = std::max(r.maxRow, cs->combined ? cs->maxRow : cs->row);
    }
    return r;
}

// True when a merged cell straddles the edge of the selection's rectangle. With rows 0 to 1 and
// columns 0 to 1 selected, one over columns 1 to 2 of row 0 is neither fully inside nor fully
// outside, so it conflicts.
bool ElTableViewState::haveMergeConflict(const ElTableStyle &style)
{
    if (style.selectedCells.size() < 2 || style.mergedCells.empty())
        return false;
    const Rect r = selectionRect(style);
    for (const ElDataPtr &merged : style.mergedCells) {
        const auto *m = cellStyle(merged);
        if (!m)
            continue;
        const bool inside = m->minCol >= r.minCol && m->minRow >= r.minRow && m->maxRow <= r.maxRow
                            && m->maxCol <= r.maxCol;
        const bool outside = m->maxRow < r.minRow || m->minRow > r.maxRow || m->maxCol < r.minCol
                             || m->minCol > r.maxCol;
        if (!inside && !outside)
            return true;
    }
    return false;
}

// The conflict is not tested here: haveMergeConflict has to be asked first, since a merged cell
// partly inside the rectangle would lose those cells and keep the rest.
void ElTableViewState::combineCells(ElTableStyle &style)
{
    if (style.selectedCells.size() < 2)
        return;
    const Rect r = selectionRect(style);
    for (const ElDataPtr &entry : style.selectedCells) {
        entry->state.isSelected = false;
        if (const auto *cs = cellStyle(entry); cs && cs->combined)
            std::erase(style.mergedCells, entry);
    }
    style.selectedCells.clear();

    ElDataPtr merged;
    for (int row = r.minRow; row <= r.maxRow; ++row) {
        for (int col = r.minCol; col <= r.maxCol; ++col) {
            // Cells lie row by row: with 3 columns, row 1, column 2 is at index 5.
            const int index = col + row * style.colCount;
            if (index < 0 || index >= int(style.cells.size()))
                continue;
            const ElDataPtr &cell = style.cells[size_t(index)];
            auto *cs = cellStyle(cell);
            if (!cs)
                continue;
            // The first cell found, normally the top left, lends its frame, style and content to
            // the merged cell and keeps its own content; the later ones are blanked.
            if (!merged) {
                merged = std::make_shared<ElData>(freeId(style, Ids::nextAhead(index)),
                                                  ElementType::tableCell);
                merged->frame = ElFrame::copyElFrame(cell->frame);
                merged->content = copyShown(cell->content);
                auto *ms = merged->styleAs<ElTableCellStyle>();
                ms->copyStyle(*cs);
                // Set after copyStyle, so that values copied from the grid cell cannot replace the
                // span.
                ms->combined = true;
                ms->combineId = 0;
                ms->minRow = r.minRow;
                ms->maxRow = r.maxRow;
                ms->minCol = r.minCol;
                ms->maxCol = r.maxCol;
                merged->state = ElState::create(true);
            } else {
                cell->content = blankContent();
            }
            cs->combineId = merged->id;
        }
    }
    if (!merged)
        return;
    style.selectedCells.push_back(merged);
    // Runs after the cells were pointed at the new merged cell: an older one that lay inside the
    // rectangle unselected has lost its last reference and goes.
    std::erase_if(style.mergedCells, [&](const ElDataPtr &m) { return !referred(style, m->id); });
    style.mergedCells.push_back(merged);
}

bool ElTableViewState::splitCell(ElTableStyle &style, const ElDataPtr &mergedCell)
{
    if (!mergedCell)
        return false;
    const auto found = std::find_if(style.mergedCells.begin(), style.mergedCells.end(),
                                    [&](const ElDataPtr &m) { return m->id == mergedCell->id; });
    if (found == style.mergedCells.end())
        return false;
    // Keeps the merged cell alive after the erase, which invalidates the iterator; its style and
    // content are still read below.
    const ElDataPtr merged = *found;
    style.mergedCells.erase(found);
    const auto *ms = cellStyle(merged);
    for (const ElDataPtr &cell : style.cells) {
        auto *cs = cellStyle(cell);
        if (!cs || cs->combineId != merged->id)
            continue;
        // The cell's own place is saved across copyStyle and written back, so it cannot end up
        // with the merged cell's position.
        const int row = cs->row, col = cs->col;
        if (ms)
            cs->copyStyle(*ms);
        cs->row = row;
        cs->col = col;
        cs->combined = false;
        cs->combineId = 0;
        cs->minRow = cs->maxRow = cs->minCol = cs->maxCol = 0;
        cs->dropLayouts();
    }
    const int index = ms ? ms->minCol + ms->row * style.colCount : -1;
    for (const ElDataPtr &entry : style.selectedCells)
        entry->state.isSelected = false;
    style.selectedCells.clear();
    style.isMultiSelect = false;
    if (index >= 0 && index < int(style.cells.size())) {
        const ElDataPtr &topLeft = style.cells[size_t(index)];
        // Text edited while merged returns to the top left cell; the others keep the blanks that
        // combineCells gave them.
        topLeft->content = copyShown(merged->content);
        topLeft->state.isSelected = true;
        style.selectedCells.push_back(topLeft);
    }
    return true;
}

void ElTableViewState::addEndRow(ElTableStyle &style, ElFrame &frame)
{
    const int row = style.rowCount;
    for (int col = 0; col < style.colCount; ++col)
        style.cells.push_back(freshCell(style, col + row * style.colCount, row, col));
    style.rowCount += 1;
    if (!style.rowHeights.isEmpty())
        style.rowHeights << style.rowHeights.last();
    fitFrame(style, frame);
}

void ElTableViewState::addEndColumn(ElTableStyle &style, ElFrame &frame)
{
    const int n = style.colCount;
    for (int row = 0; row < style.rowCount; ++row) {
        // The rows above have already grown by one, hence n + 1 per row: 2 rows of 3 insert at 3
        // and then at 7, the list's new end.
        const int index = n + row * (n + 1);
        style.cells.insert(style.cells.begin() + std::min<qsizetype>(index, qsizetype(style.cells.size())),
                           freshCell(style, index, row, n));
    }
    style.colCount += 1;
    if (!style.colWidths.isEmpty())
        style.colWidths << style.colWidths.last();
    fitFrame(style, frame);
}

void ElTableViewState::removeEndRow(ElTableStyle &style, ElFrame &frame)
{
    if (style.rowCount <= 1)
        return;
    for (int k = 0; k < style.colCount && !style.cells.empty(); ++k)
        style.cells.pop_back();
    style.rowCount -= 1;
    if (!style.rowHeights.isEmpty())
        style.rowHeights.removeLast();
    // Merged cells left without grid cells go first, so the loop below shortens only ones that
    // still have some: a span of rows 1 to 2 becomes row 1 alone when 3 rows shrink to 2.
    _checkCombineCells(style);
    for (const ElDataPtr &merged : style.mergedCells)
        if (auto *m = cellStyle(merged); m && m->maxRow >= style.rowCount)
            m->maxRow = style.rowCount - 1;
    fitFrame(style, frame);
}

void ElTableViewState::removeEndColumn(ElTableStyle &style, ElFrame &frame)
{
    if (style.colCount <= 1)
        return;
    // From the last row up, so the indexes still to visit stay valid.
    for (int r = style.rowCount; r >= 1; --r) {
        // Uses the old column count, which is lowered only after the loop: 3 rows of 3 lose
        // indexes 8, 5 and 2.
        const int index = r * style.colCount - 1;
        if (index < int(style.cells.size()))
            style.cells.erase(style.cells.begin() + index);
    }
    style.colCount -= 1;
    if (!style.colWidths.isEmpty())
        style.colWidths.removeLast();
    _checkCombineCells(style);
    for (const ElDataPtr &merged : style.mergedCells)
        if (auto *m = cellStyle(merged); m && m->maxCol >= style.colCount)
            m->maxCol = style.colCount - 1;
    fitFrame(style, frame);
}

// Merged cells are checked before the selection, because a selected entry survives only if one of
// the two lists still holds its id. An entry that goes is also unmarked.
void ElTableViewState::_checkCombineCells(ElTableStyle &style)
{
    for (auto it = style.mergedCells.size(); it-- > 0;)
        if (!referred(style, style.mergedCells[it]->id))
            style.mergedCells.erase(style.mergedCells.begin() + qsizetype(it));
    std::erase_if(style.selectedCells, [&](const ElDataPtr &entry) {
        if (contains(style.cells, entry) || contains(style.mergedCells, entry))
            return false;
        entry->state.isSelected = false;
        return true;
    });
    addSelectedCells(style);
}
