#pragma once

#include "dataimport/ExcelData.h"
#include "dataimport/ExcelElement.h"
#include "model/events/Events.h"

#include <QString>

#include <vector>

class QWidget;

// The editor's way to a spreadsheet: pick a file, choose columns in its sheet grid, and
// the canvas of the tab adds one element per column, its rows becoming data pages.
namespace ExcelImportEntry {

// The file dialog for one XLSX, CSV or XLS file, then openFile.
void pickAndImport(QWidget *context, qint64 setId);
// Reads the file and shows its sheet grid in a page dialog; an error toast when it can't
// be read. An Import sends the chosen columns to the canvas of setId.
void openFile(QWidget *context, qint64 setId, const QString &path);
// The grid of a read record in a page dialog.
void showSheetGrid(QWidget *context, qint64 setId, const ExcelData &data);
// The columns as the canvas takes them.
std::vector<AddExcelElementsEvent::Column> toColumns(const std::vector<ExcelElement> &elements);

} // namespace ExcelImportEntry
