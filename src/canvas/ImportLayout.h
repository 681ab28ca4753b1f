#pragma once

#include "model/ElData.h"

#include <QMarginsF>
#include <QRectF>

#include <optional>
#include <vector>

// Where the elements of one spreadsheet import stand on the label: each code sized for the
// longest row it prints and kept with its quiet zone clear of the others and of the label's
// edge. Display px throughout.
namespace ImportLayout {

// The room an element takes over all its data pages: the size of its largest page from its
// frame's top-left corner, and for a code the light margins a scanner needs around it.
struct Room {
    QSizeF reach;
    QMarginsF quiet;
    // The element's room where its frame now stands, quiet zones included.
    QRectF around(const ElData &el) const;
};
Room roomOf(ElData &el);

// The page whose code is the largest (the longest bars, the largest symbol); pages whose
// content is empty or refused draw the no-data mark in the frame and do not count. None
// when no page draws a code.
std::optional<size_t> largestPage(ElData &el);

// An imported code sized for the longest row it prints: whole-dot modules, the most that
// let that row and its quiet zones fit the label, but never narrower than a label printer
// prints reliably (rows still too long print with the no-data mark and are named before the
// run); a 2D code no larger than the factory's 10 mm unless its modules would be narrower
// than that. The frame follows the page shown.
void fitRowsToLabel(ElData &el, const QSizeF &label);

// Lays out the elements of one import: the spots they were made at while those keep them
// apart, else one element a line down the label, codes' bars shortened and 2D modules
// narrowed (to what prints reliably) while the lines are higher than the label. False, with the elements left at
// their spots, when even that does not fit them apart.
bool layOut(const std::vector<ElDataPtr> &made, const QRectF &label);

// Whether the rooms stand apart and inside the label.
bool apart(const std::vector<QRectF> &rooms, const QRectF &label);

} // namespace ImportLayout
