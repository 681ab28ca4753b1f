#pragma once

#include "model/ElData.h"
#include "model/events/EventBus.h"

#include <QPointF>
#include <QRectF>

#include <vector>

class ElTableStyle;
class QPainter;

// Table events travel on the application bus beside the edit events.
class TableEvent : public BusEvent {};

// A pointer went down on a cell or merged cell of a table on the canvas.
struct TablePointerDownEvent : TableEvent {
    explicit TablePointerDownEvent(ElDataPtr cell) : data(std::move(cell)) {}
    ElDataPtr data;
};

// Table geometry, cell selection and structure edits. Sizes in the style are print dots;
// positions and boxes here are display pixels of the current units, so one layout serves
// the canvas, bitmap printing and PDF output.
class ElTableViewState {
public:
    // One cell or merged cell placed in the unrotated table box.
    struct CellLayout {
        ElDataPtr cell;
        QRectF box;
        double textTop = 0; // from the top of the box's inner area to the text
    };

    // A table without rows or columns becomes 3 rows by 2 columns of 10 × 5 mm cells.
    static void initCells(ElTableStyle &style);
    // A new cell at a place of the grid; index gives its id together with the clock.
    static ElDataPtr newCell(int index, int row, int col);
    // The grid line width in display pixels (whole dots).
    static double lineWidthPx(const ElTableStyle &style);
    // Display pixels: the grid lines plus the column widths (rows for the height).
    static double calculateTotalWidth(const ElTableStyle &style);
    static double calculateTotalHeight(const ElTableStyle &style);
    // Rescales the columns and rows to the size now in the frame (each kept between 3 and
    // 100 mm), gives the frame the new totals and returns how much its size changed.
    static QPointF calculateCellsSize(ElTableStyle &style, ElFrame &frame);
    // Gives the frame the table's totals (swapped for a turned table).
    static void fitFrame(const ElTableStyle &style, ElFrame &frame);

    // When nothing is selected: the first cell, or the merged cell covering it.
    static void addSelectedCells(ElTableStyle &style);
    // A selected table keeps a selected cell; an unselected one loses its cell selection
    // and its multiple-selection mode.
    static void cleanSelectedCells(ElTableStyle &style, bool tableSelected);
    // The answer of every table to a press on a cell (of it or of another table).
    static void pressCell(ElTableStyle &style, const ElDataPtr &cell);

    // Places every merged cell, then every uncovered cell, and lays out their texts.
    static std::vector<CellLayout> layoutCells(ElTableStyle &style);
    // The merged or uncovered cell at a point of the unrotated table box; null outside.
    static ElDataPtr cellAt(ElTableStyle &style, const QPointF &boxPoint);
    // The grid and the cell texts in the unrotated box; highlight tints selected cells.
    static void paint(QPainter &painter, ElData &table, const QSizeF &box, bool highlight);

    // ---- structure edits (ElTableViewStateEdits.cpp) ----
    // The rows and columns around the selected entries, a merged cell with its range.
    struct Span {
        int minRow, maxRow, minCol, maxCol;
    };
    static Span selectionRect(const ElTableStyle &style);
    // Merges the rectangle around the selected entries; nothing with fewer than two.
    static void combineCells(ElTableStyle &style);
    // A merged cell cuts through the rectangle around the selected entries.
    static bool haveMergeConflict(const ElTableStyle &style);
    // False, changing nothing, when the cell is not one of the table's merged cells.
    static bool splitCell(ElTableStyle &style, const ElDataPtr &mergedCell);
    static void addEndRow(ElTableStyle &style, ElFrame &frame);
    static void addEndColumn(ElTableStyle &style, ElFrame &frame);
    // Nothing at all on the last remaining row (column).
    static void removeEndRow(ElTableStyle &style, ElFrame &frame);
    static void removeEndColumn(ElTableStyle &style, ElFrame &frame);

private:
    // After a removal: drops merged cells nothing refers to and selections that are gone.
    static void _checkCombineCells(ElTableStyle &style);
};
