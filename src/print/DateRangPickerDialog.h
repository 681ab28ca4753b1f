#pragma once

#include <QDate>
#include <QFuture>
#include <QWidget>

#include <optional>
#include <utility>

class QCalendarWidget;
class QLabel;

// The date range of the print log: a calendar where the first click picks the first day
// and the second the last, from 1 March 2022 up to today.
class DateRangPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    using Period = std::pair<QDate, QDate>;

    DateRangPickerDialog(QDate start, QDate end, QWidget *parent = nullptr);

    QDate start() const { return _start; }
    QDate end() const { return _end; }
    void pick(QDate day);
    QCalendarWidget *calendar() const { return _calendar; }

    static QDate firstDay() { return QDate(2022, 3, 1); }
    // Opens the dialog; the period chosen, none when cancelled or closed.
    static QFuture<std::optional<Period>> show(QWidget *context, QDate start, QDate end);

private:
    void paintRange();

    QDate _start;
    QDate _end;
    bool _pickingEnd = false;
    QCalendarWidget *_calendar;
    QLabel *_summary;
};
