// The page's data pages and the re-reading of its bound spreadsheet.
#include "TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/PageChangeAction.h"
#include "dataimport/ExcelRefresh.h"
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
    TemplateUtils::refreshExcelData(
        this, _templateSet.templates.front(), _canvas->elements(),
        [self](RefreshExcelType type, const QString &message, const std::optional<TemplateUtils::ElDataList> &notFound) {
            if (!self)
                return;
            const qint64 id = self->_templateSet.id;
            switch (type) {
            case RefreshExcelType::success:
                if (notFound) {
                    QList<qint64> ids;
                    for (const ElDataPtr &el : *notFound)
                        ids << el->id;
                    EventBusExt::getDefault().fire(DeleteElementEvent(id, ids));
                }
                // The pages are counted again from the new rows, from the first one.
                EventBusExt::getDefault().fire(ExcelPageEvent(id, 1));
                EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(id, true));
                toast(message, 1);
                break;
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
