#pragma once

#include "ExcelRefresh.h"

#include <map>
#include <memory>
#include <vector>

namespace TemplateUtils {

// The rows with text of a sheet: the grid never shows others, so the import never made
// pages of them, and a re-read leaves them out as well; the title is the first of them.
using SheetRows = std::vector<const ExcelRow *>;

// Where one bound element's pages are in a file read again, or why they cannot be told.
struct Finding {
    enum class Outcome {
        found,  // at sheet and column
        passed, // its sheet has no rows: left as it is, not missing
        unsure, // may have moved: the user chooses
        lost,
    };
    Outcome outcome = Outcome::lost;
    int sheet = 0;
    int column = 0;
    // Something in the file names this column as the element's: its title, the first row's
    // cell it left out, or its pages. A column taken by its place alone yields to an element
    // that moved into it on such evidence.
    bool evidenced = false;
    LostColumn lost;
    UnsureColumn unsure;
};

// Finds the bound elements of a template in the file read again. A sheet is found by its
// name, a column by its title where the first row holds titles; what is found only by its
// place is checked against the pages the element shows and what its binding recorded (the
// first row's cell it left out, the sheet's width, the file's sheets), and named as one
// that may have moved when those no longer agree.
class ColumnFinder {
public:
    // firstRowAsTitle: whether the first row holds titles for bindings that did not record it.
    ColumnFinder(const ExcelData &data, const Template &templ, const ElDataList &bound, bool firstRowAsTitle);
    ~ColumnFinder();

    Finding find(const ElData &el) const;
    const SheetRows &rows(int sheet) const;
    int width(int sheet) const;
    // Whether the element's sheet has titles in its first row, and the row its pages begin
    // at, as its binding recorded them or, for one stored before, as the template says.
    bool titled(const ElStyle &style) const;
    int firstRow(const ElStyle &style) const;

private:
    struct Trace;
    struct SheetPlace;

    SheetPlace findSheet(const ElData &el) const;
    Finding findByTitle(const ElData &el, const SheetPlace &sheet, const QString &title) const;
    Finding findByPlace(const ElData &el, const SheetPlace &sheet) const;
    QString cellAt(int sheet, size_t row, int column) const;
    // The columns whose first-row cell is `text`.
    std::vector<int> columnsHeaded(int sheet, const QString &text) const;

    const ExcelData &_data;
    const Template &_templ;
    const ElDataList &_bound;
    bool _firstRowAsTitle = false;
    mutable std::map<int, SheetRows> _rows;
    std::unique_ptr<Trace> _trace;
};

} // namespace TemplateUtils
