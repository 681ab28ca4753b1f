#pragma once

#include "ElData.h"
#include "ElTextStyle.h"

#include <QList>

// The text style of one table cell plus its place in the grid.
class ElTableCellStyle : public ElTextStyle {
public:
    ElTableCellStyle() { textAlign = 1; }

    int row = 0;
    int col = 0;
    int minRow = 0, maxRow = 0; // rows covered by a merged cell
    int minCol = 0, maxCol = 0;
    bool combined = false;      // this is a merged cell
    qint64 combineId = 0;       // the merged cell that covers this one

    std::unique_ptr<ElStyle> clone() const override { return std::make_unique<ElTableCellStyle>(*this); }

    QString toStyle() const override;
    void parseStyle(const std::optional<QString> &styleString) override;
    void fromTElement(const TElement &element, double k, int pageIndex = 0, double dpiRatio = 1.0,
                      bool isEditPage = false) override;
    void toTElement(TElement &element, double ratio) override;
    void copyStyle(const ElStyle &other) override;
};

// A table keeps its whole structure in its style: counts, line width, sizes and the
// cells, each a full element of kind tableCell.
class ElTableStyle : public ElStyle {
public:
    int rowCount = 0;
    int colCount = 0;
    double lineWidth = 4; // print dots
    QList<double> rowHeights; // print dots
    QList<double> colWidths;
    std::vector<ElDataPtr> cells; // row by row
    std::vector<ElDataPtr> mergedCells;
    std::vector<ElDataPtr> selectedCells;
    bool isMultiSelect = false;
    std::vector<ElTableCellStyle> savedCellStyles;
    std::vector<ElTableCellStyle> savedMergedCellStyles;
    // A merge blanks the cells it covers: undo needs their texts back as well.
    std::vector<ElContent> savedCellContents;
    std::vector<ElContent> savedMergedCellContents;

    // A clone shares the cell objects; copyStyle makes new ones.
    std::unique_ptr<ElStyle> clone() const override { return std::make_unique<ElTableStyle>(*this); }

    QString toStyle() const override;
    void parseStyle(const std::optional<QString> &styleString) override;
    void fromTElement(const TElement &element, double k, int pageIndex = 0, double dpiRatio = 1.0,
                      bool isEditPage = false) override;
    void toTElement(TElement &element, double ratio) override;
    void copyStyle(const ElStyle &other) override;
    bool styleIsOutdate() const override { return versionNumber(versions) > 3.0; }

    // Saving and restoring the structure, the cell styles and the cell texts for undo.
    void copyTempStyle(const ElTableStyle &other);
    void restoreTempStyle(const ElTableStyle &saved);
};
