#pragma once

#include "ActionStack.h"

#include "model/ElLineStyle.h"

#include <optional>

// A drag of one end of a line: the line's end points and frame before and after. Each way
// puts back the frame that was there; a frame rebuilt from the end points differs from it
// after a turn of a slanted line, or for a stored line.
class LineEndsAction : public IAction {
public:
    // Without frames, the frame follows the end points each way.
    LineEndsAction(ElDataPtr element, ElLineStyle before, ElLineStyle after,
                   std::optional<ElFrame> frameBefore = std::nullopt, std::optional<ElFrame> frameAfter = std::nullopt)
        : _element(std::move(element)), _before(std::move(before)), _after(std::move(after)),
          _frameBefore(frameBefore), _frameAfter(frameAfter) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改属性"); }
    bool rebind(const ElementLookup &lookup) override;

private:
    ActionResult apply(const ElLineStyle &style, const std::optional<ElFrame> &frame);
    ElDataPtr _element;
    ElLineStyle _before, _after;
    std::optional<ElFrame> _frameBefore, _frameAfter;
};
