#pragma once

#include "model/ElData.h"
#include "model/TemplateSet.h"

#include <QPointF>

#include <functional>
#include <vector>

namespace TemplateUtils {
// Stores canvas elements into the set's first template, in label coordinates (the canvas
// origin subtracted). Pictures are copied into the set's folder and their contents point
// at the copies. The elements' frames are left as they are on the canvas.
// With saveFile (saving, saving under a new name, copying) the template library then
// decides whether the list goes to the set's template file; that write's failure, with the
// system's reason, is the answer.
Status saveElWidgets2TemplateSet(TemplateSet &set, const std::vector<ElDataPtr> &elements, const QPointF &origin,
                                 bool saveFile = false);

// Filled by the template library at start-up: moves the set's stored template list to its
// template file or back to its row. anyBound: some canvas element is bound to spreadsheet
// data, counting those that are not stored.
using TemplateListStore = std::function<Status(TemplateSet &set, bool anyBound)>;
inline TemplateListStore templateListStore;
// The last step of saveElWidgets2TemplateSet with saveFile: the set's template list, already
// written back from the elements, goes where templateListStore decides.
Status storeTemplateList(TemplateSet &set, const std::vector<ElDataPtr> &elements);
} // namespace TemplateUtils
