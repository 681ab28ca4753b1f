#pragma once

#include "canvas/ActionStack.h"
#include "model/ElData.h"
#include "model/TemplateSet.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// The data of one tab's attribute panel, handed to every panel. The two element lists are
// the page's live lists: the page updates them as soon as the canvas reports a new
// selection, so a panel can tell at the moment of a change whether its element is still
// the one selected.
struct EditBottomMenuParent {
    std::shared_ptr<std::vector<ElDataPtr>> allElements; // null before the canvas reported
    std::shared_ptr<QList<ElDataPtr>> selectedElements;
    TemplateSet *templateSet = nullptr;
    bool isSingleSelect = true;
    std::function<void()> refresh;
    QString language;
    ActionStack *actionStack = nullptr;
    ElDataPtr editingElement;
    QPointF canvasOrigin;
    QSizeF labelSize; // the label on the canvas, display px (turned with the page)

    qint64 templateId() const { return templateSet ? templateSet->id : 0; }
    // The one selected element, or null with none or several.
    ElDataPtr singleSelected() const;
    // Whether a change for element may go ahead: it is still the one selected element.
    bool isStillSelected(const ElData &element) const;
    // The notification rule: whether panels built from old rebuild for this holder.
    bool shouldNotify(const EditBottomMenuParent &old) const;
};
