#pragma once

#include "canvas/ActionStack.h"

#include <memory>

// The values one field delivered while it kept the focus, as one entry of the history. Each
// new value replaces the change it holds; the panel builds that change from the state before
// the first value, so undo goes back there and redo to the last value.
class TypedValueAction : public IAction {
public:
    explicit TypedValueAction(std::unique_ptr<IAction> change) : _change(std::move(change)) {}

    void retype(std::unique_ptr<IAction> change) { _change = std::move(change); }
    const IAction *change() const { return _change.get(); }

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return _change->description(); }
    bool rebind(const ElementLookup &lookup) override { return _change->rebind(lookup); }
    bool changesNothing() const override { return _change->changesNothing(); }
    void visitContents(const ContentVisit &visit) const override { _change->visitContents(visit); }

private:
    std::unique_ptr<IAction> _change;
};
