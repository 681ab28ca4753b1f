#pragma once

#include <QList>
#include <QString>

#include <functional>

class PrintTask;
class QWidget;

// Before a run: the labels whose codes would not carry their row's data as it stands, the
// sample code printed in place of an empty or refused content, or a content the symbology's
// repair changed (a check digit replaced, digits padded or cut).
struct PrintCodeNotice {
    struct Rows {
        int labels = 0;   // the rows' copies included
        int count = 0;    // rows
        QList<int> first; // the first kRowsNamed, as the bound spreadsheet numbers its rows
    };
    Rows placeholder;
    Rows changed;

    static constexpr int kRowsNamed = 5;

    bool isEmpty() const { return placeholder.count == 0 && changed.count == 0; }
    // The notice's lines, translated; empty when there is nothing to say.
    QString text() const;

    // Reads every code of the task's range, page by page, as the run will draw it; the task
    // is left as it was.
    static PrintCodeNotice of(const PrintTask &task);
};

// Shows the notice when it has something to say, with "print" going on to print and the
// other button, the close mark and Escape going back; print runs at once otherwise.
void confirmCodeNotice(QWidget *context, const PrintTask &task, std::function<void()> print);
