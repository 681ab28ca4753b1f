#pragma once

#include "model/ElData.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

// Where a code draws on its label, which may reach past its frame: a 1D code's bars at its
// module width run as long as the data page's content needs, and a 2D symbol at its module
// width may be larger than the frame it was sized in on another page.
namespace CodeExtent {

// The area the code's bars or modules cover, in the element's units from the label's
// top-left corner, turned as the element is; none where it draws no code (an empty or
// refused content draws the no-data mark in its frame) or is no code.
std::optional<QRectF> drawnArea(ElData &el);

// Whether the code, as it draws on its data page, stays on a label of that size (in the
// element's units), a dot of give allowed for frames rounded to whole dots.
bool staysOnLabel(ElData &el, const QSizeF &label);

} // namespace CodeExtent
