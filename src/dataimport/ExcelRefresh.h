#pragma once

#include "ExcelData.h"
#include "TemplateUtils.h"

#include "model/Template.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The result of re-reading the spreadsheet a template is bound to.
enum class RefreshExcelType { success, noPath, noExcelData, noFoundFile, fileFailure, excelDataNull };

QString enumText(RefreshExcelType type);
// The translation key of the message shown for a result.
QString refreshExcelMessageKey(RefreshExcelType type);

namespace TemplateUtils {

// For success, the bound elements whose sheet or column the file no longer has (none
// when every one was found).
using RefreshResult = std::function<void(RefreshExcelType type, const QString &message,
                                         const std::optional<ElDataList> &notFound)>;

// Reads the template's bound file again and gives every element bound to it one content
// per data row. XLS files go to the service, so the result may come later; onResult runs
// once, after the loading overlay is gone. context owns the template: a late read is
// dropped once it is gone.
void refreshExcelData(QObject *context, Template &templ, const ElDataList &elements, RefreshResult onResult);

// The re-fill of the bound elements from a read file; the template's bound path follows
// the file when at least one element took its rows.
void changeElData(const ElDataList &bound, const ExcelData &data, Template &templ, bool firstRowAsTitle,
                  const RefreshResult &onResult);

} // namespace TemplateUtils
