#pragma once

#include "ExcelData.h"
#include "ExcelElement.h"
#include "ExcelSelection.h"

#include "model/Enums.h"
#include "model/events/EventBus.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace ExcelGrid {
class Body;
class TopHeader;
class LeftHeader;
class TabStrip;
} // namespace ExcelGrid

// One grid position: a column header, a row header or a data cell.
struct ExcelTitleCell {
    double width = 0;
    double height = 38;
    QString text;
    int row = 0;
    int column = 0;
    ExcelElementType kind; // column headers

    bool operator==(const ExcelTitleCell &o) const { return row == o.row && column == o.column; }
};

// The sheet grid of the spreadsheet import: sheet tabs, column and row headers, the cells
// and their selection, and Import. Several-column mode (import mode 1) shows every column
// with a kind chooser; single-column mode (import mode 0) shows one chosen column.
class ExcelDetailPage : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 38;
    static constexpr double kCellWidth = 134;
    static constexpr double kSingleCellWidth = 268;
    static constexpr double kRowHeaderWidth = 67;
    static constexpr double kHeaderBandHeight = 76;
    static constexpr double kMinColumnWidth = 80;
    static constexpr int kResizeStrip = 6;

    // Called with the elements of an Import, an empty list after a failed one, or none
    // for Cancel.
    using ResultCallback = std::function<void(std::optional<std::vector<ExcelElement>> elements)>;

    ExcelDetailPage(int importMode, ElementType elementType, int codeType, ExcelData data,
                    ResultCallback result, QWidget *parent = nullptr);
    ~ExcelDetailPage() override;

    bool singleColumnMode() const { return _importMode == 0; }
    int sheetIndex() const { return _sheetIndex; }
    int shownColumn() const { return _shownColumn; }
    bool firstRowAsTitle() const { return _firstRowAsTitle; }
    bool isEmptySheetShown() const;
    const ExcelSelection &selection() const { return _selection; }
    const std::vector<ExcelTitleCell> &columns() const { return _columns; }
    int rowCount() const { return int(_rows.size()); }
    QString cellText(int row, int column) const;
    QStringList sheetNames() const { return _sheetNames; }

    // The grid's parts, for pointer input.
    QWidget *body() const;
    QWidget *columnHeader() const;
    QWidget *rowHeader() const;
    // A data cell's rectangle in body coordinates, a column header's in header ones.
    QRect cellRect(int row, int column) const;
    QRect columnHeaderRect(int column) const;
    QRect rowHeaderRect(int row) const;

    void showSheet(int index);
    void setFirstRowAsTitle(bool on);
    void setColumnKind(int column, ElementType type);
    void setShownColumn(int column);
    void selectAllPressed();
    void addExcelElement();
    void cancel();

    // Used by the grid parts.
    double columnX(int column) const;
    double contentWidth() const;
    int columnAt(double x) const;
    // The first and last column that a stretch of the given width, from left, touches; in
    // single-column mode the shown column only.
    std::pair<int, int> columnsInView(double left, double width) const;
    void resizeColumn(int column, double width);
    void applyModifiers(Qt::KeyboardModifiers modifiers);
    void pointerPress(int row, int column);
    void pointerMove(int row, int column);
    void pointerRelease();
    void rowHeaderClicked(int row);
    void columnHeaderClicked(int column);
    QString columnLabel(int column) const;
    void gridChanged();

private:
    void handleExcelShortKeyEvent(ExcelState state);
    void readSheets();
    void readExcelForSheet(int index, bool resetColumnSelectMode = true);
    void rebuildTabs();
    void rebuildHeaderControls();
    void syncSelectionShape();
    void measureColumns();

    int _importMode;
    ElementType _elementType;
    int _codeType;
    ExcelData _data;
    ResultCallback _result;

    QStringList _sheetNames;
    int _sheetIndex = 0;
    std::vector<ExcelTitleCell> _columns;
    std::vector<QString> _firstRowTexts; // the shown sheet's first row with text, as read
    std::vector<double> _columnX; // where each column begins, and the width of all at the end
    std::vector<std::vector<QString>> _rows; // kept data rows, each with its own cells
    ExcelSelection _selection;
    bool _firstRowAsTitle = false;
    int _shownColumn = 0;
    bool _ctrlKeyHeld = false;
    bool _shiftKeyHeld = false;

    QHBoxLayout *_tabs = nullptr;
    QWidget *_tabBar = nullptr;
    ExcelGrid::TabStrip *_tabStrip = nullptr; // scrolls the tabs past the grid's width
    QStackedWidget *_stack = nullptr;
    QLabel *_empty = nullptr;
    QWidget *_grid = nullptr;
    ExcelGrid::Body *_body = nullptr;
    ExcelGrid::TopHeader *_top = nullptr;
    ExcelGrid::LeftHeader *_left = nullptr;
    QToolButton *_selectAll = nullptr;
    QCheckBox *_titleBox = nullptr;
    EventSubscription _keys;
};
