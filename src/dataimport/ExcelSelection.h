#pragma once

#include <set>
#include <utility>
#include <vector>

// The cell selection of the sheet grid, with a start cell as spreadsheets have it: a
// plain click selects one cell, Shift (areaSelect) extends a rectangle from the start,
// Ctrl or Cmd (singleSelect false) toggles cells, and dragging draws a rectangle.
// Rows may differ in length; a position a row does not have selects nothing.
class ExcelSelection {
public:
    struct Cell {
        int row = -1;
        int column = -1;
        auto operator<=>(const Cell &) const = default;
    };

    // rowLengths: the number of cells of each shown row. In single-column mode only
    // shownColumn is shown and rows cannot be selected.
    void reset(std::vector<int> rowLengths, int columnCount, bool singleColumnMode, int shownColumn = 0);

    bool singleSelect = true; // false while Ctrl (Cmd) is held
    bool areaSelect = false;  // true while Shift is held
    bool dragging = false;

    const std::set<Cell> &selectedCells() const { return _selected; }
    bool isSelected(int row, int column) const { return _selected.count({row, column}) > 0; }
    bool rowHasSelection(int row) const;
    bool columnHasSelection(int column) const;
    int startRow() const { return _startRow; }
    int startColumn() const { return _startColumn; }
    bool isStart(int row, int column) const { return row == _startRow && column == _startColumn; }
    bool hasCell(int row, int column) const;
    int rowCount() const { return int(_rowLengths.size()); }
    int columnCount() const { return _columnCount; }

    void handleSingleCellSelect(int row, int column);
    void handleRowSelect(int row);
    void handleColumnSelect(int column);
    void handleSelectAll(bool select);
    bool checkAllCellSelected() const;
    void clearSelection(bool withStart);

    // The pointer on the grid body.
    void press(int row, int column);
    void move(int row, int column);
    void release();

private:
    bool noStart() const { return (_startRow < 0 || _startColumn < 0); }
    void setStart(int column, int row);
    void select(int row, int column);
    void deselect(int row, int column);
    void moveStartAway();
    void selectRect(int row0, int col0, int row1, int col1);
    template <typename F>
    void forRow(int row, F f) const;
    template <typename F>
    void forColumn(int column, F f) const;

    std::vector<int> _rowLengths;
    int _columnCount = 0;
    bool _singleColumn = false;
    int _shownColumn = 0;
    std::set<Cell> _selected;
    // Selected cells per column, so that a header asks in constant time: a wide sheet
    // paints thousands of column headers over thousands of selected cells.
    std::vector<int> _selectedInColumn;
    int _startRow = -1, _startColumn = -1;
    int _dragRow = -1, _dragColumn = -1;
};
