#pragma once

#include <QDate>
#include <QTime>

#include <functional>
#include <optional>

class QWidget;

// The modal date and time pickers. Each answers the chosen value, or nothing when it is
// cancelled or closed by a click beside it.
namespace DateTimePickers {

std::optional<QDate> pickDate(QWidget *parent, QDate first, QDate last, QDate start);
std::optional<QTime> pickTime(QWidget *parent, QTime start);

// Tests answer in place of the user; empty functions bring the dialogs back.
using DateAnswer = std::function<std::optional<QDate>(QDate first, QDate last, QDate start)>;
using TimeAnswer = std::function<std::optional<QTime>(QTime start)>;
void setAnswers(DateAnswer date, TimeAnswer time);

} // namespace DateTimePickers
