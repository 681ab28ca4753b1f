#pragma once

#include "ExcelData.h"
#include "TemplateUtils.h"

#include "model/Template.h"

#include <QObject>
#include <QString>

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
    enum class Reason { sheetGone, columnGone, titleTwice };
    ElDataPtr element;
    Reason reason = Reason::columnGone;
    QString sought;
};

// What a re-read found beyond its result: for lostColumns the elements that stop it; for a
// success made with keepLost the elements left as they were; and on every success whether
// a sheet or column was followed to another place.
struct RefreshReport {
    std::vector<LostColumn> lost;
    QStringList moved;  // one line per sheet or column followed
    size_t placed = 0;  // the bound elements whose rows were found
};

using RefreshResult = std::function<void(RefreshExcelType type, const QString &message, const RefreshReport &report)>;

struct RefreshOptions {
    // The user has seen which elements lost their column: the others are re-filled and
    // those stay as they are. Without it such a run changes nothing.
    bool keepLost = false;
};

// Reads the template's bound file again and gives every element bound to it one content
// per data row. Each element's sheet is found by its name and its column by its title
// when they have moved. XLS files go to the service, so the result may come later;
// onResult runs once, after the loading overlay is gone. context owns the template: a late
// read is dropped once it is gone.
void refreshExcelData(QObject *context, Template &templ, const ElDataList &elements, RefreshResult onResult,
                      RefreshOptions options = {});

// The re-fill of the bound elements from a read file; the template's bound path follows
// the file when at least one element took its rows.
void changeElData(const ElDataList &bound, const ExcelData &data, Template &templ, bool firstRowAsTitle,
                  const RefreshResult &onResult, RefreshOptions options = {});

} // namespace TemplateUtils
