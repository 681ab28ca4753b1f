#pragma once

#include "AttributePanel.h"

#include <QDateTime>
#include <QStringList>

class CustomHiddenWidget;
class ElDateStyle;

// What a date element shows: the current time or one fixed moment, and its date and time
// formats, either of which may be left out but never both.
class DateContentMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr const char *kNone = "无";

    explicit DateContentMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The answers of the controls, also what tests press.
    void chooseCurrentTime();
    void chooseFixedTime();
    void toggleDatePart();
    void toggleTimePart();
    void chooseDateFormat(const QString &shown);
    void chooseTimeFormat(const QString &shown);
    void setFixedTime(const QDateTime &local);
    // The two pickers, then setFixedTime with their answer.
    void showDateTimePicker();

    // The lists as this interface shows them: "无" last in Chinese, else "formatNone".
    static QStringList dateList();
    static QStringList timeList();
    static QString noneText();

    bool isExpanded() const { return _isExpanded; }
    CustomHiddenWidget *section() const { return _section; }
    QWidget *body() const { return _body; }

private:
    // A format as shown: "无" reads as the translated none outside Chinese interfaces.
    static QString shownFormat(const QString &stored);
    void changeFormat(bool date, const QString &value);
    void togglePart(bool isDate);
    void chooseFormat(bool isDate, const QString &shown);
    void record(const ElDataPtr &element, const ElDateStyle &before);
    void finish();
    void buildBody();

    bool _isExpanded = true;
    QDateTime _startDate;
    CustomHiddenWidget *_section = nullptr;
    QWidget *_body = nullptr;
    QWidget *_content = nullptr;
};
