/*
 * Lets the user choose a period by clicking days on a calendar, and hands it back as a future.
 * Clicks go to pick(), which alternates between starting a new period and completing it, and
 * paintRange() then redraws the marked days and the summary line. show() wraps the widget in an
 * alert dialog and turns its answer into a period or none.
 */
#include "DateRangPickerDialog.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPointer>
#include <QTextCharFormat>
#include <QVBoxLayout>

DateRangPickerDialog::DateRangPickerDialog(QDate start, QDate end, QWidget *parent)
    : QWidget(parent), _start(start), _end(end), _calendar(new QCalendarWidget(this)), _summary(new QLabel(this))
{
    setObjectName(QStringLiteral("DateRangPickerDialog"));
    setFixedWidth(kWidth);
    _calendar->setMinimumDate(firstDay());
    _calendar->setMaximumDate(QDate::currentDate());
    _calendar->setSelectedDate(end);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _summary->setAlignment(Qt::AlignCenter);
    _summary->setStyleSheet(QStringLiteral("font-size: 14px; color: #333333;"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_calendar);
    column->addWidget(_summary);
    connect(_calendar, &QCalendarWidget::clicked, this, &DateRangPickerDialog::pick);
    paintRange();
}

void DateRangPickerDialog::pick(QDate day)
{
    // Checked here as well as by the calendar's limits, since pick() is public and can be called
    // with any date.
    if (!day.isValid() || day < firstDay() || day > QDate::currentDate())
        return;
    // The first click already makes a full one-day period, so confirming after it returns that day
    // as both start and end.
    if (!_pickingEnd) {
        _start = day;
        _end = day;
        _pickingEnd = true;
    } else {
        // A second click before the first swaps the roles: 10 May, then 3 May, gives 3 to 10 May.
        if (day < _start) {
            _end = _start;
            _start = day;
        } else {
            _end = day;
        }
        _pickingEnd = false;
    }
    paintRange();
}

void DateRangPickerDialog::paintRange()
{
    // A null date clears the format of all days, which removes the previous range before the new
    // one is painted.
    _calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat inRange;
    QColor light = ThemeModelColors::primary_blue_black;
    light.setAlpha(60);
    inRange.setBackground(light);
    for (QDate d = _start; d.isValid() && d <= _end; d = d.addDays(1))
        _calendar->setDateTextFormat(d, inRange);
    _summary->setText(_start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" ~ ") +
                      _end.toString(QStringLiteral("yyyy-MM-dd")));
}

QFuture<std::optional<DateRangPickerDialog::Period>> DateRangPickerDialog::show(QWidget *context, QDate start, QDate end)
{
    auto *picker = new DateRangPickerDialog(start, end);
    QPointer<DateRangPickerDialog> guard(picker);
    AlertDialogOptions options;
    // The buttons close the dialog themselves, which lets confirm pass the two dates along as the
    // answer.
    options.autoPopAfterClickButton = false;
    options.leftButtonText = I18n::tr(QStringLiteral("cancel"));
    options.rightButtonText = I18n::tr(QStringLiteral("confirm"));
    options.leftButtonCallBack = [guard] {
        if (guard)
            closeDialogOf(guard);
    };
    options.rightButtonCallBack = [guard] {
        if (guard)
            closeDialogOf(guard, QVariantList{guard->start(), guard->end()});
    };
    return showAlertDialog(context, QString(), picker, options).then([](const QVariant &answer) -> std::optional<Period> {
        const QVariantList period = answer.toList();
        // Only confirm answers with two dates; cancel passes no list, so it ends here as no
        // period.
        if (period.size() != 2)
            return std::nullopt;
        return Period{period[0].toDate(), period[1].toDate()};
    });
}
