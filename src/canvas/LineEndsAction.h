#pragma once

#include "ActionStack.h"

#include "model/ElLineStyle.h"

// A drag of one end of a line: the line's style before and after (its end points), the
// frame following the end points each way.
class LineEndsAction : public IAction {
public:
    LineEndsAction(ElDataPtr element, ElLineStyle before, ElLineStyle after)
        : _element(std::move(element)), _before(std::move(before)), _after(std::move(after)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改属性"); }
    bool rebind(const ElementLookup &lookup) override;

private:
    ActionResult apply(const ElLineStyle &style);
    ElDataPtr _element;
    ElLineStyle _before, _after;
};
