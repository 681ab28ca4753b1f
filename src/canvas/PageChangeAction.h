#pragma once

#include "ActionStack.h"

// A move between two data pages of a template; undo and redo ask the canvas of that
// template to show the page before or after.
class PageChangeAction : public IAction {
public:
    PageChangeAction(qint64 templateId, int before, int after)
        : _templateId(templateId), _before(before), _after(after) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("切换页码"); }
    bool rebind(const ElementLookup &) override { return true; }
    bool changesTemplate() const override { return false; }

    int before() const { return _before; }
    int after() const { return _after; }

private:
    qint64 _templateId;
    int _before;
    int _after;
};
