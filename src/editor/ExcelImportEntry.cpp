#include "ExcelImportEntry.h"

#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QPointer>

#include <memory>

namespace ExcelImportEntry {

std::vector<AddExcelElementsEvent::Column> toColumns(const std::vector<ExcelElement> &elements)
{
    std::vector<AddExcelElementsEvent::Column> out;
    out.reserve(elements.size());
    for (const ExcelElement &e : elements) {
        AddExcelElementsEvent::Column c;
        c.contents = e.contents;
        c.elementType = e.elementType;
        c.codeType = e.codeType;
        c.column = e.column;
        c.sheetIndex = e.sheetIndex;
        c.fileName = e.fileName;
        c.path = e.path;
        c.firstRowAsTitle = e.firstRowAsTitle;
        out.push_back(std::move(c));
    }
    return out;
}

void showSheetGrid(QWidget *context, qint64 setId, const ExcelData &data)
{
    // The grid's callback needs the grid to close its dialog, so it is handed over after.
    auto self = std::make_shared<QPointer<QWidget>>();
    auto *grid = new ExcelDetailPage(1, ElementType::text, 99, data,
                                     [self, setId](std::optional<std::vector<ExcelElement>> elements) {
                                         if (elements)
                                             ExcelImportPage::excelList = *elements;
                                         if (*self)
                                             closeDialogOf(*self);
                                         // An empty list follows a failed import: nothing is added.
                                         if (elements && !elements->empty())
                                             EventBusExt::getDefault().fire(
                                                 AddExcelElementsEvent(setId, toColumns(*elements)));
                                     });
    *self = grid;
    ExcelImportPage::excelList.clear();
    showPageDialog(context, I18n::tr(QStringLiteral("titleExcel")), grid);
}

void openFile(QWidget *context, qint64 setId, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        toast(I18n::tr(QStringLiteral("fileNotExists")), -1);
        return;
    }
    QPointer<QWidget> caller(context);
    if (path.toLower().endsWith(QLatin1String(".xls"))) {
        if (info.size() > ExcelImportPage::kXlsMaxBytes) {
            toast(I18n::tr(QStringLiteral("xlsLimitTip")), -1);
            return;
        }
        showLoading();
        ExcelImportPage::readXlsExcelFromServer(
            path, [caller, setId, path](std::optional<ExcelData> data, const QString &message) {
                hideLoading();
                if (!data) {
                    toast(message, -1);
                    return;
                }
                data->fileName = QFileInfo(path).fileName();
                data->path = path;
                if (caller)
                    showSheetGrid(caller, setId, *data);
            });
        return;
    }
    showLoading();
    std::optional<ExcelData> data = ExcelImportPage::readExcelFromFile(path);
    hideLoading();
    if (!data) {
        toast(I18n::tr(QStringLiteral("openFileFail")), -1);
        return;
    }
    data->fileName = info.fileName();
    data->path = path;
    showSheetGrid(context, setId, *data);
}

void pickAndImport(QWidget *context, qint64 setId)
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::custom, false,
                                             {QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("xls")});
    if (!picked || picked->files.isEmpty() || !context)
        return;
    openFile(context, setId, picked->files.front().path);
}

} // namespace ExcelImportEntry
