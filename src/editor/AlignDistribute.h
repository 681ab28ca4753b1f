#pragma once

#include "model/ElData.h"
#include "model/Enums.h"

#include <QList>

// The arithmetic of the editor's align and distribute buttons, in display pixels.
namespace TemplateUtils {

// The coordinate the elements are aligned to: the label area of the template's canvas for
// one element, the elements' common box for several; 0 without elements or without a
// known canvas.
double getCoordinates(const QList<ElDataPtr> &elements, Aligning aligning, qint64 templateId);
// Spreads three or more elements so that the gaps between neighbours are equal: the one
// furthest left (top) keeps its place, the others follow in their order of position.
void getEqually(const QList<ElDataPtr> &elements, Equally equally);
// The line style that moves with an element's frame; null for the other kinds.
ElLineStyle *movingLineStyle(const ElData &element);

} // namespace TemplateUtils
