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

void TemplatePage::refreshExcelData(TemplateUtils::RefreshOptions options)
{
    if (_templateSet.templates.empty())
        return;
    QPointer<TemplatePage> self(this);
    // The canvas re-fills and records it as one step; any other result has changed nothing.
    _canvas->refreshExcelData(
        [self](RefreshExcelType type, const QString &message, const TemplateUtils::RefreshReport &report) {
            if (!self)
                return;
            switch (type) {
            case RefreshExcelType::success:
                // Elements left with their earlier data are news, not a plain success.
                toast(message, report.lost.empty() ? 1 : 0);
                break;
            case RefreshExcelType::lostColumns: self->askAboutLostColumns(message, report); break;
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
        },
        options);
}

void TemplatePage::askAboutLostColumns(const QString &message, const TemplateUtils::RefreshReport &report)
{
    // Nothing has changed yet. Elements that may have moved are read as listed, or where
    // they were bound; with only lost ones, the others are re-read and those cannot follow;
    // with nothing to read, the template is pointed at another file; or all stays as it was.
    QPointer<TemplatePage> self(this);
    const auto rerun = [self](TemplateUtils::RefreshOptions options) {
        return [self, options] {
            if (self)
                self->refreshExcelData(options);
        };
    };
    AlertDialogOptions options;
    if (!report.unsure.empty()) {
        options.rightButtonText = I18n::tr(QStringLiteral("changeExcelReadListed"));
        options.rightButtonCallBack = rerun({true, false});
        const bool elsewhere = std::any_of(report.unsure.begin(), report.unsure.end(), [](const auto &u) {
            return u.place && *u.place != std::pair{u.sheet, u.column};
        });
        if (elsewhere) {
            auto *byPlace = new DialogTextButton(false, I18n::tr(QStringLiteral("changeExcelReadByPlace")));
            byPlace->setObjectName(QStringLiteral("readByPlace"));
            QObject::connect(byPlace, &QPushButton::clicked, byPlace, [byPlace, go = rerun({true, true})] {
                closeDialogOf(byPlace, QVariant());
                go();
            });
            options.extraButton = byPlace;
        }
    } else if (report.placed > 0) {
        options.rightButtonText = I18n::tr(QStringLiteral("changeExcelRefreshOthers"));
        options.rightButtonCallBack = rerun({true, false});
    } else {
        options.rightButtonText = I18n::tr(QStringLiteral("changeFile"));
        options.rightButtonCallBack = [self] {
            if (self)
                self->showRefreshDialog();
        };
    }
    showAlertDialog(this, I18n::tr(QStringLiteral("refreshData")), message, options);
}
