/*
 * Asks the user for a date or a time in a modal popup and returns the choice. Both pick functions
 * take the same path: a stored answer function, when set, replaces the dialog entirely; otherwise
 * a popup is built with the picker above a button row, centred over the parent's window and run
 * until it closes. The call blocks meanwhile, and the value is read from the picker before the
 * dialog is destroyed.
 */
#include "DateTimePickers.h"

#include "model/I18n.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

DateTimePickers::DateAnswer &dateAnswer()
{
    // Created on first use and returned by reference, so setAnswers writes the same object that
    // pickDate reads.
    static DateTimePickers::DateAnswer answer;
    return answer;
}

DateTimePickers::TimeAnswer &timeAnswer()
{
    static DateTimePickers::TimeAnswer answer;
    return answer;
}

// A popup: a click beside it closes it, which answers nothing.
QDialog *popupDialog(QWidget *parent)
{
    auto *dialog = new QDialog(parent, Qt::Popup | Qt::FramelessWindowHint);
    // The callers hold the dialog in a unique_ptr; deletion on close would free it twice.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: white; border: 1px solid #D5D5D5; }"));
    return dialog;
}

QDialogButtonBox *buttons(QDialog *dialog)
{
    auto *box = new QDialogButtonBox(dialog);
    box->addButton(I18n::tr(QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    box->addButton(I18n::tr(QStringLiteral("confirm")), QDialogButtonBox::AcceptRole);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

void centreOver(QDialog *dialog, QWidget *parent)
{
    // The size must be settled before centring: a 300 x 200 dialog has its centre at (149, 99), so
    // a window centred on (500, 400) puts it at (351, 301).
    dialog->adjustSize();
    if (QWidget *window = parent ? parent->window() : nullptr)
        dialog->move(window->geometry().center() - dialog->rect().center());
}

} // namespace

void DateTimePickers::setAnswers(DateAnswer date, TimeAnswer time)
{
    // Both answers are replaced together, so setting one means passing the other again to keep it.
    dateAnswer() = std::move(date);
    timeAnswer() = std::move(time);
}

std::optional<QDate> DateTimePickers::pickDate(QWidget *parent, QDate first, QDate last, QDate start)
{
    // The answer is returned as it comes, without a check against first and last.
    if (dateAnswer())
        return dateAnswer()(first, last, start);
    std::unique_ptr<QDialog> dialog(popupDialog(parent));
    auto *column = new QVBoxLayout(dialog.get());
    auto *calendar = new QCalendarWidget(dialog.get());
    calendar->setObjectName(QStringLiteral("datePicker"));
    // The range goes in before the selection, so that start is fitted to these limits.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(start);
    calendar->setGridVisible(false);
    column->addWidget(calendar);
    column->addWidget(buttons(dialog.get()));
    // Enter or a double click on a day confirms at once, without the button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog.get(), &QDialog::accept);
    centreOver(dialog.get(), parent);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return calendar->selectedDate();
}

std::optional<QTime> DateTimePickers::pickTime(QWidget *parent, QTime start)
{
    if (timeAnswer())
        return timeAnswer()(start);
    // The layout, the time field and the buttons belong to the dialog and go with it on every
    // return.
    std::unique_ptr<QDialog> dialog(popupDialog(parent));
    auto *column = new QVBoxLayout(dialog.get());
    auto *time = new QTimeEdit(start, dialog.get());
    time->setObjectName(QStringLiteral("timePicker"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setMinimumWidth(160);
    QFont f = time->font();
    f.setPixelSize(20);
    time->setFont(f);
    column->addWidget(time);
    column->addWidget(buttons(dialog.get()));
    centreOver(dialog.get(), parent);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return time->time();
}
