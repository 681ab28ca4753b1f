#pragma once

#include <QList>
#include <QString>

#include <functional>

class PrintTask;
class QWidget;

// Before a run: the labels whose codes would not carry their row's data as it stands, each
// row named once with every code on it that prints the no-data mark (an empty or refused
// content, or a code too long for the label) or a content the symbology's repair changed
// (a check digit replaced, digits padded or cut).
struct PrintCodeNotice {
    enum class Outcome { noData, offLabel, changed };
    struct Code {
        QString name; // its symbology, and the column it is bound to
        Outcome outcome = Outcome::noData;
        bool operator==(const Code &) const = default;
    };
    struct Row {
        int row = 0; // as the bound spreadsheet numbers its rows
        QList<Code> codes;
    };
    int labels = 0; // of every such row, its copies included
    int rows = 0;
    QList<Row> first; // the first kRowsNamed

    static constexpr int kRowsNamed = 5;

    bool isEmpty() const { return rows == 0; }
    // The notice's lines, translated; empty when there is nothing to say.
    QString text() const;

    // Reads every code of the task's range, page by page, as the run will draw it; the task
    // is left as it was.
    static PrintCodeNotice of(const PrintTask &task);
};

// Shows the notice when it has something to say, with "print" going on to print and the
// other button, the close mark and Escape going back; print runs at once otherwise.
void confirmCodeNotice(QWidget *context, const PrintTask &task, std::function<void()> print);
