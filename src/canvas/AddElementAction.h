#pragma once

#include "canvas/ActionStack.h"

#include "model/ElData.h"

#include <functional>

// Adding an element to the canvas: undo takes it off again, redo puts it back.
class AddElementAction : public IAction {
public:
    using Apply = std::function<void(const ElDataPtr &element, bool present)>;

    AddElementAction(ElDataPtr element, Apply apply) : _element(std::move(element)), _apply(std::move(apply)) {}

    ActionResult doAction() override
    {
        _apply(_element, true);
        return {true, this};
    }
    ActionResult undoAction() override
    {
        _apply(_element, false);
        return {true, this};
    }
    QString description() const override { return QStringLiteral("AddElementAction"); }
    bool rebind(const ElementLookup &lookup) override
    {
        // After a reload the added element is one of the reloaded ones, if it was kept.
        if (ElDataPtr found = lookup(_element->id))
            _element = found;
        return true;
    }

private:
    ElDataPtr _element;
    Apply _apply;
};
