#pragma once

#include "model/ElData.h"

class ElTableStyle;

// Table geometry shared by the factories and the table view.
class ElTableViewState {
public:
    // A table without rows or columns becomes 3 rows by 2 columns of 10 × 5 mm cells.
    static void initCells(ElTableStyle &style);
    // Display pixels: the grid lines plus the column widths (rows for the height).
    static double calculateTotalWidth(const ElTableStyle &style);
    static double calculateTotalHeight(const ElTableStyle &style);
    // Adds a cell to the table's cell selection (once) and marks it selected.
    static void addSelectedCells(ElTableStyle &style, const ElDataPtr &cell);
};
