// The page's data pages and the re-reading of its bound spreadsheet.
#include "TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/PageChangeAction.h"
#include "dataimport/ExcelRefreshPath.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <algorithm>

void TemplatePage::changePageIndex(int requested)
{
    const int page = requested <= 0 ? 1 : std::min(requested, _pageCount);
    const int old = _pageIndex;
    _pageIndex = _inputPageIndex = page;
    showPageFieldText(false);
    EventBusExt::getDefault().fire(PageElementEvent(_templateSet.id, page));
    if (page != old)
        _mActionStack->push(std::make_unique<PageChangeAction>(_templateSet.id, old, page));
}

void TemplatePage::showRefreshDialog()
{
    if (_templateSet.templates.empty() || !_templateSet.templates.front().excelPath) {
        toast(I18n::tr(QStringLiteral("changeExcelErrorMsg1")), -1);
        return;
    }
    SecondaryPageDialogOptions options;
    const int windowHeight = window() ? window()->height() : kRefreshDialogHeight + 40;
    options.maxHeight = std::min(kRefreshDialogHeight, windowHeight - 40);
    showSecondaryPageDialog(this, I18n::tr(QStringLiteral("refreshData")),
                            new ExcelRefreshPath(_templateSet, _canvas->elements()), options);
}

void TemplatePage::refreshExcelData()
{
    if (_templateSet.templates.empty())
        return;
    QPointer<TemplatePage> self(this);
    // The canvas re-fills, deletes what the file no longer has and records it as one step.
    _canvas->refreshExcelData(
        [self](RefreshExcelType type, const QString &message, const std::optional<TemplateUtils::ElDataList> &) {
            if (!self)
                return;
            switch (type) {
            case RefreshExcelType::success: toast(message, 1); break;
            case RefreshExcelType::noPath:
            case RefreshExcelType::excelDataNull: toast(message, -1); break;
            case RefreshExcelType::noExcelData:
            case RefreshExcelType::noFoundFile:
            case RefreshExcelType::fileFailure: {
                // Both links lead back to the file: pick it again or look at it.
                const bool unreadable = type == RefreshExcelType::fileFailure;
                toastHover(self, message, I18n::tr(QStringLiteral("cancel")), -1,
                           [self] {
                               if (self)
                                   self->showRefreshDialog();
                           },
                           I18n::tr(unreadable ? QStringLiteral("check") : QStringLiteral("buttonSure")));
                break;
            }
            }
        });
}
