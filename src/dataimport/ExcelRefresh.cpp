#include "ExcelRefresh.h"

#include "ExcelImportPage.h"

#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/PageTexts.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <map>

namespace {

constexpr int kLargeFileDelayMs = 300;

bool holdsText(const ExcelRow &row)
{
    return row.rowCells.holdsText();
}

void report(const TemplateUtils::RefreshResult &onResult, RefreshExcelType type,
            const std::optional<TemplateUtils::ElDataList> &notFound = std::nullopt)
{
    hideLoading();
    onResult(type, I18n::tr(refreshExcelMessageKey(type)), notFound);
}

} // namespace

QString enumText(RefreshExcelType type)
{
    static const char *names[] = {"success", "noPath", "noExcelData", "noFoundFile", "fileFailure", "excelDataNull"};
    return QStringLiteral("RefreshExcelType.") + QLatin1String(names[int(type)]);
}

QString refreshExcelMessageKey(RefreshExcelType type)
{
    switch (type) {
    case RefreshExcelType::success: return QStringLiteral("changeExcelSuccessMsg");
    case RefreshExcelType::noPath: return QStringLiteral("changeExcelErrorMsg1");
    case RefreshExcelType::noExcelData: return QStringLiteral("changeExcelErrorMsg2");
    case RefreshExcelType::noFoundFile: return QStringLiteral("changeExcelErrorMsg3");
    case RefreshExcelType::fileFailure: return QStringLiteral("changeExcelErrorMsg4");
    case RefreshExcelType::excelDataNull: return QStringLiteral("changeExcelErrorMsg5");
    }
    return {};
}

void TemplateUtils::changeElData(const ElDataList &bound, const ExcelData &data, Template &templ,
                                 bool firstRowAsTitle, const RefreshResult &onResult)
{
    // The rows with text, per sheet, found once for all the elements bound to it. The grid
    // never shows rows without text, so the import never made pages of them; the re-read
    // leaves them out as well, and the title is the first row with text.
    std::map<int, std::vector<const ExcelRow *>> rowsOfSheet;
    const auto rowsOf = [&rowsOfSheet, &data](int sheetIndex) -> const std::vector<const ExcelRow *> & {
        auto [found, fresh] = rowsOfSheet.try_emplace(sheetIndex);
        if (fresh)
            for (const ExcelRow &row : data.sheets[size_t(sheetIndex)].rows)
                if (holdsText(row))
                    found->second.push_back(&row);
        return found->second;
    };
    const auto sheetOf = [&data](const ElData &el) -> std::optional<int> {
        if (!el.style || !el.style->sheetIndex || !el.style->excelIndex)
            return std::nullopt;
        return *el.style->sheetIndex;
    };
    const auto inData = [&data](int sheetIndex) { return sheetIndex >= 0 && sheetIndex < int(data.sheets.size()); };
    // A sheet with a title and no row after it fails the run before any element changes: a
    // failed refresh leaves the page as it was.
    if (firstRowAsTitle)
        for (const ElDataPtr &el : bound)
            if (const std::optional<int> sheet = sheetOf(*el); sheet && inData(*sheet) && rowsOf(*sheet).size() <= 1) {
                report(onResult, RefreshExcelType::excelDataNull);
                return;
            }
    ElDataList notFound;
    for (const ElDataPtr &el : bound) {
        const std::optional<int> sheet = sheetOf(*el);
        if (!sheet)
            continue;
        if (!inData(*sheet)) {
            notFound.push_back(el);
            continue;
        }
        const int column = *el->style->excelIndex;
        const std::vector<const ExcelRow *> &rows = rowsOf(*sheet);
        if (rows.empty())
            continue;
        if (column < 0 || size_t(column) >= rows.front()->rowCells.size()) {
            notFound.push_back(el);
            continue;
        }
        // Each page is the cell's text as one typed part; a short row (a CSV line with fewer
        // fields) gives an empty page.
        auto texts = std::make_shared<PageTexts>();
        texts->reserve(rows.size(), 0);
        const size_t first = firstRowAsTitle ? 1 : 0;
        const qint64 partId = Ids::take(qint64(rows.size() - std::min(first, rows.size())));
        for (size_t r = first; r < rows.size(); ++r)
            texts->appendTyped(rows[r]->rowCells.bytesAt(size_t(column)), partId + qint64(r - first));
        texts->squeeze();
        // The list stays the same object: the page and the undo history share it.
        *el->content.contents = ElContent::ContentList::ofTexts(std::move(texts));
        el->content.setPageIndex(0);
        el->state.sourceType = 1;
        el->excelPath = data.path;
        el->excelName = data.fileName;
        if (auto *text = el->styleAs<ElTextStyle>()) {
            text->cachedHorizontalLayout.reset();
            text->cachedVerticalLayout.reset();
            text->cachedArcLayout.reset();
        }
        sizeAsText(*el);
    }
    templ.excelPath = data.path;
    if (notFound.size() < bound.size())
        report(onResult, RefreshExcelType::success,
               notFound.empty() ? std::nullopt : std::optional<ElDataList>(std::move(notFound)));
    else
        report(onResult, RefreshExcelType::noFoundFile);
}

void TemplateUtils::refreshExcelData(QObject *context, Template &templ, const ElDataList &elements,
                                     RefreshResult onResult)
{
    showLoading(I18n::tr(QStringLiteral("refreshData")) + QStringLiteral("...."));
    if (!templ.excelPath)
        return report(onResult, RefreshExcelType::noPath);
    const QString path = *templ.excelPath;
    ElDataList bound;
    for (const ElDataPtr &el : elements)
        if (el->excelPath == path)
            bound.push_back(el);
    if (bound.empty())
        return report(onResult, RefreshExcelType::noExcelData);
    const QFileInfo info(path);
    if (!info.isFile())
        return report(onResult, RefreshExcelType::noFoundFile);
    const bool firstRowAsTitle = templ.excelFirstRowAsHeader.value_or(false);
    Template *target = &templ;
    QPointer<QObject> owner(context);
    if (path.toLower().endsWith(QLatin1String(".xls"))) {
        ExcelImportPage::readXlsExcelFromServer(
            path, [owner, target, bound, path, firstRowAsTitle, onResult](std::optional<ExcelData> data, const QString &) {
                if (!owner) {
                    hideLoading();
                    return;
                }
                if (!data)
                    return report(onResult, RefreshExcelType::fileFailure);
                data->fileName = QFileInfo(path).fileName();
                data->path = path;
                changeElData(bound, *data, *target, firstRowAsTitle, onResult);
            });
        return;
    }
    auto read = [target, bound, path, firstRowAsTitle, onResult] {
        std::optional<ExcelData> data = ExcelImportPage::readExcelFromFile(path);
        if (!data)
            return report(onResult, RefreshExcelType::fileFailure);
        data->fileName = QFileInfo(path).fileName();
        data->path = path;
        changeElData(bound, *data, *target, firstRowAsTitle, onResult);
    };
    if (info.size() > ExcelImportPage::kLargeFileBytes)
        QTimer::singleShot(kLargeFileDelayMs, [owner, read] {
            if (owner)
                read();
            else
                hideLoading();
        });
    else
        read();
}
