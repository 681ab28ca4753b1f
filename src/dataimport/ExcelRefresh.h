#pragma once

#include "ExcelData.h"
#include "TemplateUtils.h"

#include "model/Template.h"

#include <QObject>
#include <QString>

#include <QStringList>

#include <functional>
#include <optional>

// The result of re-reading the spreadsheet a template is bound to. lostColumns: some bound
// elements found no column of their own in the file, and nothing was changed.
enum class RefreshExcelType { success, noPath, noExcelData, noFoundFile, fileFailure, excelDataNull, lostColumns };

QString enumText(RefreshExcelType type);
// The translation key of the message shown for a result.
QString refreshExcelMessageKey(RefreshExcelType type);

namespace TemplateUtils {

// A bound element whose sheet or column the file read again does not show once, with what
// it looked for: the sheet's name (or number), the column's title (or number).
struct LostColumn {
    // columnTaken: its column is there, but the data of another column has moved into it.
    enum class Reason { sheetGone, columnGone, titleTwice, sheetTwice, columnTaken };
    ElDataPtr element;
    Reason reason = Reason::columnGone;
    QString sought;
};

// A bound element whose column may have moved: the file no longer lines up with what the
// binding read, and only the user can tell. It would be read at sheet and column; place is
// where it was bound, when the file still has it.
struct UnsureColumn {
    enum class Reason {
        sheetUnsure,    // its sheet's name is gone, another sheet may be it
        firstCellMoved, // the first row's cell it left out is in another column now
        dataMoved,      // another column holds what it shows, its own does not
        dataGone,       // its column no longer holds what it shows, several others do
        widthChanged,   // the sheet has another number of columns than when it was bound
    };
    ElDataPtr element;
    Reason reason = Reason::dataMoved;
    int sheet = 0;
    int column = 0;
    std::optional<std::pair<int, int>> place;
    QStringList details; // the message's texts after the element's name
};

// What a re-read found beyond its result: for lostColumns the elements that stop it; for a
// success made with goAhead the elements that could not follow; and on every success
// whether a sheet or column was followed to another place.
struct RefreshReport {
    std::vector<LostColumn> lost;
    std::vector<UnsureColumn> unsure;
    QStringList moved;  // one line per sheet or column followed
    size_t placed = 0;  // the bound elements whose rows were found
    // On a success with lost elements: the rows changed, so those elements were emptied
    // rather than left beside rows their data does not belong to.
    bool cleared = false;
    QString failure; // the message of a file that could not be read, when more is known
};

using RefreshResult = std::function<void(RefreshExcelType type, const QString &message, const RefreshReport &report)>;

struct RefreshOptions {
    // The user has seen what is lost or may have moved, and goes ahead: the elements that
    // may have moved are read as the report listed them, the lost ones cannot follow.
    // Without it such a run changes nothing.
    bool goAhead = false;
    // Going ahead, the elements that may have moved are read where they were bound instead.
    bool byPlace = false;
};

// Reads the template's bound file again and gives every element bound to it one content
// per data row. Each element's sheet is found by its name and its column by its title
// when they have moved; a column found by its place is checked against what the element
// shows and what its binding recorded. XLS files go to the service, so the result may come later;
// onResult runs once, after the loading overlay is gone. context owns the template: a late
// read is dropped once it is gone.
void refreshExcelData(QObject *context, Template &templ, const ElDataList &elements, RefreshResult onResult,
                      RefreshOptions options = {});

// The re-fill of the bound elements from a read file; the template's bound path and its
// sheets follow the file when at least one element took its rows. firstRowAsTitle is the
// template's flag, for elements bound before each kept its own.
void changeElData(const ElDataList &bound, const ExcelData &data, Template &templ, bool firstRowAsTitle,
                  const RefreshResult &onResult, RefreshOptions options = {});

} // namespace TemplateUtils
