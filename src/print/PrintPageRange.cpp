// The range fields, the copies and the remembered serial, and their checks before a run.
#include "PrintPage.h"
#include "PrintJobRecord.h"

#include "PrintPageParts.h"
#include "PrintRender.h"

#include "model/I18n.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"
#include "ui/WholeNumberField.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

using namespace PrintPageParts;

// Runs before the watched widget handles the event itself. Apart from the click on the remember
// text, which is used up here, events go on to the base class and the widget.
bool PrintPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == _fromField || field == _toField)) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool in = event->type() == QEvent::FocusIn;
            // Put off until the line edit has dealt with the focus change, which could otherwise
            // undo the selection. Having the field as context drops the call if the field is
            // destroyed first.
            QTimer::singleShot(0, field, [field, in] {
                if (in)
                    field->selectAll();
                else
                    field->end(false);
            });
            if (!in) {
                // A page it cannot take leaves the page it held when the edit began.
                WholeNumberField *entry = field == _fromField ? _fromEntry : _toEntry;
                // Must come before rangeFocusLeft(), which reads the texts again and would take an
                // unreadable one as 1.
                if (entry->judge(field->text()).verdict != WholeNumber::Verdict::number)
                    entry->restore();
                entry->clearMark();
            }
            if (!in && _rangeListeners)
                rangeFocusLeft(field == _fromField);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A click selects the whole text, so typing replaces it.
            field->selectAll();
        }
    } else if (watched->objectName() == QLatin1String("rememberText") && event->type() == QEvent::MouseButtonRelease) {
        toggleRememberSn();
        return true;
    }
    return KState::eventFilter(watched, event);
}

// The field just left wins: it is brought within the pages, and the other one follows if the two
// are now reversed. With 10 pages and a range of 2 to 5, typing 8 in "from" moves "to" to 8;
// typing 12 gives 10 and 10. With 5 to 9, typing 3 in "to" moves "from" to 3.
void PrintPage::rangeFocusLeft(bool fromField)
{
    int from = intOr1(_fromField->text());
    int to = intOr1(_toField->text());
    const int pageCount = _task->pageCount;
    if (fromField) {
        if (from < 1) {
            from = 1;
            _fromField->setText(QStringLiteral("1"));
        }
        if (from > pageCount) {
            from = pageCount;
            _fromField->setText(QString::number(pageCount));
        }
        // A new range may have fewer rows than the one on show, so the preview goes back to the
        // first.
        _previewIndex = 0;
        if (to < from)
            _toField->setText(QString::number(from));
    } else {
        if (to > pageCount) {
            to = pageCount;
            _toField->setText(QString::number(pageCount));
        }
        // A "to" below the first page means the first page.
        if (to < 1) {
            to = 1;
            _toField->setText(QStringLiteral("1"));
        }
        if (to < from)
            _fromField->setText(QString::number(to));
        _previewIndex = 0;
    }
    setState();
}

void PrintPage::setCopies(int copies)
{
    // A typed 0 is not a number of copies: the preview stays, Print says why.
    if (copies < 1)
        return;
    setState([this, copies] {
        _task->copies = copies;
        // Fewer copies mean fewer labels, and the old row could lie past the end.
        _previewIndex = 0;
    });
}

void PrintPage::toggleRememberSn()
{
    setState([this] {
        Template &t = firstTemplate();
        t.rememberSn = !t.rememberSn;
        // Turning it off also discards the progress: the start index returns to 1 and the recorder
        // forgets the start kept under this set's id. Turning it on just flips the flag.
        if (!t.rememberSn) {
            toast(I18n::tr(QStringLiteral("toastCloseSerialHint")));
            t.rememberSnStartIndex = 1;
            PrintJobRecorder::forgetSerialStart(_tempSet->id);
        } else {
            toast(I18n::tr(QStringLiteral("toastOpenSerialHint")));
        }
    });
}

// Checks the texts as they stand and copies them into the task, stopping at the first failure with
// a toast. Rotation and copies are written even when a later check fails; the pages are written
// once the range holds. Unlike rangeFocusLeft(), it corrects nothing: with 10 pages, 3 to 12 is
// refused with "1~10".
bool PrintPage::paramsValid()
{
    _task->rotation = _rotation;
    bool ok = false;
    int copies = _copiesPicker ? _copiesPicker->controller()->text().trimmed().toInt(&ok) : _task->copies;
    // Text that is not a number counts as 0 copies and is caught by the check below. Without a
    // picker the task keeps its own count.
    if (_copiesPicker && !ok)
        copies = 0;
    _task->copies = copies;
    if (copies <= 0) {
        toast(I18n::tr(QStringLiteral("printCountToast")));
        return false;
    }
    bool fromOk = false;
    bool toOk = false;
    const int from = _fromField->text().trimmed().toInt(&fromOk);
    const int to = _toField->text().trimmed().toInt(&toOk);
    // The three comparisons together keep both ends within 1 and pageCount.
    if (fromOk && toOk && from >= 1 && to <= _task->pageCount && from <= to) {
        _task->startPage = from;
        _task->endPage = to;
        if (!settingFieldsHold())
            return false;
        // Asked last because it reads the task, which must already hold the new pages.
        if (!PrintRender::hasPage(*_task)) {
            toast(I18n::tr(QStringLiteral("printOffsetNoPage")), -1);
            return false;
        }
        return true;
    }
    toast(I18n::tr(QStringLiteral("toastPrintScope")) + QStringLiteral("1~") + QString::number(_task->pageCount), -1);
    return false;
}

bool PrintPage::settingFieldsHold()
{
    // In the order of the fields: x offset, y offset, width, height, column spacing.
    const QString offsets = I18n::tr(QStringLiteral("toastTemplateOffset")) + QString::number(-kMaxOffsetMm)
        + QLatin1Char('~') + QString::number(kMaxOffsetMm);
    const QString sizes = QString::number(kMinMm) + QLatin1Char('~') + QString::number(kMaxMm);
    // Matched to _settingPickers by position, so a field added or moved there needs the same
    // change here. The two offsets share one text.
    const QStringList messages{offsets,
                               offsets,
                               I18n::tr(QStringLiteral("toastTemplateWidth")) + sizes,
                               I18n::tr(QStringLiteral("toastTemplateHeight")) + sizes,
                               I18n::tr(QStringLiteral("toastTemplateColumnSpacing")) + QStringLiteral("0~")
                                   + QString::number(kMaxColSpacingMm)};
    for (size_t i = 0; i < _settingPickers.size() && i < size_t(messages.size()); ++i) {
        const DesktopNumberPicker *field = _settingPickers[i];
        bool ok = false;
        const int shown = field->controller()->text().trimmed().toInt(&ok);
        // The test uses the picker's own limits while the messages quote the constants, so both
        // must agree for the toast to name the real range.
        if (!ok || shown < field->minValue() || shown > field->maxValue()) {
            toast(messages[qsizetype(i)], -1);
            return false;
        }
    }
    return true;
}
