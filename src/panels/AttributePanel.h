#pragma once

#include "EditBottomMenuParent.h"

#include <QWidget>

#include <memory>

class IAction;

// One panel of the attribute column. The frame hands it its latest data; the panel shows
// the one selected element and changes it through undoable actions.
class AttributePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Takes the frame's latest data and shows the selected element again.
    void setHolder(std::shared_ptr<const EditBottomMenuParent> holder);
    const EditBottomMenuParent *holder() const { return _holder.get(); }
    virtual void rebuild() = 0;

protected:
    // The selected element when a change may still be applied to it, else null: a change
    // that arrives after the selection moved is dropped rather than applied unrecorded.
    ElDataPtr liveElement();
    // Records an applied change on the tab's history and tells its undo buttons; with
    // topMenu the editor page's bars follow as well.
    void pushAction(std::unique_ptr<IAction> action, bool topMenu = false);
    // The frame's refresh: the canvas redraws and every panel shows the element again.
    void refreshFrame();

    std::shared_ptr<const EditBottomMenuParent> _holder;
    ElDataPtr _element; // the element shown since the last rebuild
};

namespace AttributePanels {
// A new panel of that name, or null for a name no panel answers to yet.
AttributePanel *create(const QString &name, QWidget *parent);
} // namespace AttributePanels
