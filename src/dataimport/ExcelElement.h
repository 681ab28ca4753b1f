#pragma once

#include "ExcelSelection.h"

#include "model/Content.h"
#include "model/Enums.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The element kind chosen for a spreadsheet column.
struct ExcelElementType {
    ElementType elementType = ElementType::text;
    int codeType = 99;
};

// One imported column: its texts as one content per data page and where they came from.
struct ExcelElement {
    ExcelElement(std::vector<Content> contents, int column, int sheetIndex)
        : contents(std::move(contents)), column(column), sheetIndex(sheetIndex) {}

    QString fileName;
    QString path;
    std::vector<Content> contents;
    int column = 0;
    ElementType elementType = ElementType::text;
    int codeType = 99;
    int sheetIndex = 0;
    bool firstRowAsTitle = false;
    // What a later re-read finds the column by once it has moved, and tells by whether the
    // columns still line up.
    QString sheetName;
    // With titles, the column's title; without, the first row's cell when the selection
    // left that row out.
    std::optional<QString> columnTitle;
    int firstRow = 0;     // the sheet row (of those with text) the first page comes from
    int sheetColumns = 0; // the cells of the sheet's first row
    QStringList sheetNames; // every sheet of the file, in its order
};

struct ExcelElementSource {
    // The text of a shown cell (none shows as "").
    std::function<QString(int row, int column)> cellText;
    std::vector<ExcelElementType> columnKinds; // one per column header
    int sheetIndex = 0;
    QString sheetName;
    QString fileName;
    QString path;
    bool firstRowAsTitle = false;
    std::vector<QString> firstRowTexts; // the sheet's first row, titles or not
    QStringList sheetNames;
};

// One element per selected column, in column order; one content per row of the selected
// range, rows blank in every column dropped. A selected cell beyond the last column (it has
// no header, so no kind) is an error. Every page's part has an id of its own.
Result<std::vector<ExcelElement>> buildExcelElements(const std::set<ExcelSelection::Cell> &selected,
                                                     const ExcelElementSource &source);

// Failures of an import go to the client error reports (the shell installs the sender).
using ExcelErrorReporter = std::function<void(const QString &name, const QString &detail)>;
void setExcelErrorReporter(ExcelErrorReporter reporter);
void reportExcelError(const QString &name, const QString &detail);
