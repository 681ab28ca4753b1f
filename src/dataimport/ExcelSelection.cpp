/*
 * Keeps which grid cells are selected, and the start cell from which rectangles grow. Clicks on
 * cells, rows and columns end in select and deselect, which change the set and the per-column
 * counters together; the flags areaSelect, singleSelect and dragging decide whether a click
 * extends, replaces or toggles. A drag is press, then move, then release, and its rectangles go
 * through the same cell handler as clicks. reset must come first, since positions are checked
 * against its row lengths.
 */
#include "ExcelSelection.h"

#include <algorithm>

void ExcelSelection::reset(std::vector<int> rowLengths, int columnCount, bool singleColumnMode, int shownColumn)
{
    _rowLengths = std::move(rowLengths);
    _columnCount = columnCount;
    _singleColumn = singleColumnMode;
    _shownColumn = shownColumn;
    _selected.clear();
    // Rows may be longer than columnCount, and select indexes the counters with any column a row
    // has. Lengths 2 and 5 with a columnCount of 3 give 5 counters.
    int widest = columnCount;
    for (const int length : _rowLengths)
        widest = std::max(widest, length);
    _selectedInColumn.assign(size_t(std::max(0, widest)), 0);
    _startRow = _startColumn = -1;
    _dragRow = _dragColumn = -1;
    dragging = false;
}

bool ExcelSelection::hasCell(int row, int column) const
{
    return row >= 0 && row < int(_rowLengths.size()) && column >= 0 && column < _rowLengths[size_t(row)];
}

bool ExcelSelection::rowHasSelection(int row) const
{
    // Cells sort by row, then column, so this finds the first selected cell in this row or a later
    // one. With (1,4) and (3,0) selected, asking for row 2 finds (3,0), and the answer is false.
    auto it = _selected.lower_bound({row, 0});
    return it != _selected.end() && it->row == row;
}

bool ExcelSelection::columnHasSelection(int column) const
{
    return column >= 0 && column < int(_selectedInColumn.size()) && _selectedInColumn[size_t(column)] > 0;
}

template <typename F>
void ExcelSelection::forRow(int row, F f) const
{
    if (row < 0 || row >= int(_rowLengths.size()))
        return;
    for (int c = 0; c < _rowLengths[size_t(row)]; ++c)
        f(row, c);
}

template <typename F>
void ExcelSelection::forColumn(int column, F f) const
{
    for (int r = 0; r < int(_rowLengths.size()); ++r)
        if (hasCell(r, column))
            f(r, column);
}

void ExcelSelection::setStart(int column, int row)
{
    _startColumn = column;
    _startRow = row;
}

void ExcelSelection::select(int row, int column)
{
    // The counter grows only when the insert was new; counting a cell twice would leave its column
    // marked after the cell is deselected.
    if (hasCell(row, column) && _selected.insert({row, column}).second)
        ++_selectedInColumn[size_t(column)];
}

void ExcelSelection::deselect(int row, int column)
{
    if (_selected.erase({row, column}) > 0)
        --_selectedInColumn[size_t(column)];
}

void ExcelSelection::clearSelection(bool withStart)
{
    _selected.clear();
    std::fill(_selectedInColumn.begin(), _selectedInColumn.end(), 0);
    if (withStart)
        setStart(-1, -1);
}

void ExcelSelection::moveStartAway()
{
    // The new start is the topmost selected cell, the leftmost within its row. The old start must
    // be deselected before the call, or it could be chosen again.
    if (_selected.empty())
        setStart(-1, -1);
    else
        setStart(_selected.begin()->column, _selected.begin()->row);
}

void ExcelSelection::selectRect(int row0, int col0, int row1, int col1)
{
    const int rLo = std::min(row0, row1), rHi = std::max(row0, row1);
    const int cLo = std::min(col0, col1), cHi = std::max(col0, col1);
    for (int r = rLo; r <= rHi; ++r)
        for (int c = cLo; c <= cHi; ++c)
            select(r, c);
}

void ExcelSelection::handleSingleCellSelect(int row, int column)
{
    if (!hasCell(row, column))
        return;
    if (areaSelect || dragging) {
        if (noStart()) {
            setStart(column, row);
            select(row, column);
        } else {
            // The start stays while the old rectangle goes, so the area can shrink as well as
            // grow: from start (1,1), a click at (3,2) leaves rows 1 to 3 of columns 1 and 2.
            clearSelection(false);
            selectRect(_startRow, _startColumn, row, column);
        }
    } else if (singleSelect) {
        // Must be asked before the clearing. A plain click on the one selected cell deselects it
        // and leaves no start.
        const bool onlyThis = _selected.size() == 1 && isSelected(row, column);
        clearSelection(true);
        if (!onlyThis) {
            select(row, column);
            setStart(column, row);
        }
    } else if (isSelected(row, column)) {
        deselect(row, column);
        if (isStart(row, column))
            moveStartAway();
    } else {
        select(row, column);
        if (noStart())
            setStart(column, row);
    }
}

void ExcelSelection::handleRowSelect(int row)
{
    if (_singleColumn || row < 0 || row >= rowCount())
        return;
    const auto add = [this](int r, int c) { select(r, c); };
    if (areaSelect) {
        if (noStart()) {
            forRow(row, add);
            setStart(0, row);
        } else {
            clearSelection(false);
            for (int r = std::min(_startRow, row); r <= std::max(_startRow, row); ++r)
                forRow(r, add);
        }
    } else if (singleSelect) {
        clearSelection(true);
        forRow(row, add);
        setStart(0, row);
    } else {
        // Ctrl selects the whole row unless every cell of it is selected already; a half-selected
        // row is therefore filled, not emptied.
        bool all = true;
        forRow(row, [&](int r, int c) { all = all && isSelected(r, c); });
        if (!all) {
            if (noStart())
                setStart(0, row);
            forRow(row, add);
        } else {
            forRow(row, [this](int r, int c) { deselect(r, c); });
            if (_startRow == row)
                moveStartAway();
        }
    }
}

void ExcelSelection::handleColumnSelect(int column)
{
    if (column < 0)
        return;
    const auto add = [this](int r, int c) { select(r, c); };
    if (areaSelect) {
        if (noStart()) {
            forColumn(column, add);
            setStart(column, 0);
        } else {
            clearSelection(false);
            // Whole columns are taken between the start's column and this one, whatever the
            // start's row, and the start itself stays put.
            for (int c = std::min(_startColumn, column); c <= std::max(_startColumn, column); ++c)
                forColumn(c, add);
        }
    } else if (singleSelect) {
        clearSelection(true);
        forColumn(column, add);
        setStart(column, 0);
    } else {
        bool all = true;
        forColumn(column, [&](int r, int c) { all = all && isSelected(r, c); });
        if (!all) {
            if (noStart())
                setStart(column, 0);
            forColumn(column, add);
        } else {
            forColumn(column, [this](int r, int c) { deselect(r, c); });
            if (_startColumn == column)
                moveStartAway();
        }
    }
}

void ExcelSelection::handleSelectAll(bool selectAll)
{
    clearSelection(true);
    if (!selectAll)
        return;
    if (_singleColumn) {
        forColumn(_shownColumn, [this](int r, int c) { select(r, c); });
        setStart(_shownColumn, 0);
    } else {
        for (int r = 0; r < rowCount(); ++r)
            forRow(r, [this](int rr, int c) { select(rr, c); });
        setStart(0, 0);
    }
}

bool ExcelSelection::checkAllCellSelected() const
{
    // Three columns by four rows want 12 cells, and single-column mode wants one per row. An empty
    // grid never counts as fully selected.
    const size_t want = _singleColumn ? size_t(rowCount()) : size_t(_columnCount) * size_t(rowCount());
    return want > 0 && _selected.size() == want;
}

void ExcelSelection::press(int row, int column)
{
    _dragRow = row;
    _dragColumn = column;
    handleSingleCellSelect(row, column);
}

void ExcelSelection::move(int row, int column)
{
    // With a start cell set, this test passes even without a press, so the caller must send moves
    // only while the button is down.
    if (noStart() && _dragRow < 0 && _dragColumn < 0)
        return;
    if (isStart(row, column))
        return;
    // Set before the cell handler runs, which then draws a rectangle even without Shift.
    dragging = true;
    if (row == _dragRow && column == _dragColumn)
        return;
    // A press on the only selected cell has just cleared it and the start. Dragging on from there
    // selects that cell again and makes it the start.
    if (noStart() && hasCell(_dragRow, _dragColumn)) {
        select(_dragRow, _dragColumn);
        setStart(_dragColumn, _dragRow);
    }
    _dragRow = row;
    _dragColumn = column;
    handleSingleCellSelect(row, column);
}

void ExcelSelection::release()
{
    dragging = false;
    _dragRow = _dragColumn = -1;
}
