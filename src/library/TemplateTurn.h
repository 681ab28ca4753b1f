#pragma once

#include "model/ElData.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QPointF>

#include <vector>

namespace TemplateUtils {

// Turns the whole label by quarter turns (angle a multiple of 90 degrees, may be negative):
// every canvas element is moved, resized and rotated in place, in label coordinates (the
// origin subtracted), the set and its first template exchange width and height on odd
// turns, and the first template is refilled from the turned elements. Pictures are not
// copied and the set's template-file path is left alone; the canvas rebuilds its elements
// from the set afterwards. Answers false: nothing was saved.
QFuture<bool> changeElWidgets2TemplateSet(TemplateSet &set, const std::vector<ElDataPtr> &elements,
                                          const QPointF &origin, int angle);

} // namespace TemplateUtils
