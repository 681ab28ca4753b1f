#pragma once

#include "AttributePanel.h"

#include <QList>

#include <functional>

class CustomHiddenWidget;
class DesktopNumberPicker;
class ElTableStyle;
class QAbstractButton;
class QLabel;

// The structure and grid of the selected table: adding and removing the last column or
// row, single or multiple cell selection, merging and splitting cells, the line width and
// the current cell's column width and row height. Each change is one undo entry.
class TableAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kButtonSize = 30;
    static constexpr int kMinLineWidth = 2;
    static constexpr int kMinSizeMm = 3;
    static constexpr int kMaxValue = 100;
    static constexpr int kDotsPerMm = 8;

    enum class Button { addCol, delCol, addRow, delRow, selectionMode, mergeOrSplit };

    explicit TableAttributeMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The controls' answers, also what tests press.
    void press(Button button);
    void setLineWidth(int value);
    void setColumnWidthMm(int value);
    void setRowHeightMm(int value);

    // The cell whose column and row the panel shows: the first selected, else the first.
    static ElDataPtr currentCell(const ElTableStyle &style);
    // The merge button splits: one selected entry, and it is a merged cell.
    static bool isSplitMode(const ElTableStyle &style);
    // A merge would blank every text of the rectangle: it asks first.
    static bool isShowCombineHint(const ElTableStyle &style);

    QAbstractButton *button(Button which) const { return _buttons.value(int(which)); }
    DesktopNumberPicker *lineWidthField() const { return _lineWidth; }
    DesktopNumberPicker *columnWidthField() const { return _colWidth; }
    DesktopNumberPicker *rowHeightField() const { return _rowHeight; }
    QWidget *sizeRows() const { return _sizeRows; }

private:
    ElTableStyle *tableOf(const ElDataPtr &element) const;
    // A change of rows or columns, recorded with copies of the table before and after.
    void structureEdit(const std::function<void(ElTableStyle &, ElFrame &)> &edit, bool rebuildAfter);
    void toggleSelectionMode();
    void merge();
    void split();
    void recordStructure(const ElDataPtr &element, const ElTableStyle &before);
    void setCellSize(int valueMm, bool column);

    bool _isExpanded = true;
    CustomHiddenWidget *_section = nullptr;
    QList<QAbstractButton *> _buttons;
    DesktopNumberPicker *_lineWidth = nullptr;
    DesktopNumberPicker *_colWidth = nullptr;
    DesktopNumberPicker *_rowHeight = nullptr;
    QWidget *_sizeRows = nullptr;
    double _typedOld = 0; // the width or height before the open typed value
};
