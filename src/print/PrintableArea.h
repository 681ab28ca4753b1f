#pragma once

#include <QRectF>
#include <QString>

#include <vector>

class PrintTask;

// Before a job goes to a printer: the elements whose ink reaches into the edge of the sheet
// that the printer's driver leaves unprinted, so that nothing is cut without a word.
namespace PrintableArea {

enum class Edge { left, top, right, bottom }; // of the label as designed

struct Cut {
    QString element; // its kind and, for a text or a code, its content
    Edge edge = Edge::left;
    double intoMm = 0;   // how far its ink reaches into the unprinted edge
    double marginMm = 0; // how wide the printer leaves that edge
};

// The ink of every element of the first label of the task's rows (the task at the printer's
// dots, its sheet chosen) against printablePt, points from the sheet's top-left corner.
std::vector<Cut> cutsOf(PrintTask &task, const QRectF &printablePt);

// The message naming the cuts for the printer, translated; empty when there is none.
QString message(const std::vector<Cut> &cuts, const QString &printerName);

} // namespace PrintableArea
