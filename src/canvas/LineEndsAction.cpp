#include "LineEndsAction.h"

#include "CanvasUnits.h"

#include "elements/LineSegmentDragView.h"

ActionResult LineEndsAction::apply(const ElLineStyle &style, const std::optional<ElFrame> &frame)
{
    auto *line = _element->styleAs<ElLineStyle>();
    if (!line)
        return {false, this};
    CanvasUnits units;
    line->x1 = style.x1;
    line->y1 = style.y1;
    line->x2 = style.x2;
    line->y2 = style.y2;
    if (frame) {
        // Position and size only: the layer is the layer changes' to keep.
        _element->frame.x = frame->x;
        _element->frame.y = frame->y;
        _element->frame.width = frame->width;
        _element->frame.height = frame->height;
        _element->frame.originX = frame->x;
        _element->frame.originY = frame->y;
    } else {
        LineSegmentDragView::frameFromEnds(*_element);
    }
    return {true, this};
}

ActionResult LineEndsAction::doAction()
{
    return apply(_after, _frameAfter);
}

ActionResult LineEndsAction::undoAction()
{
    return apply(_before, _frameBefore);
}

bool LineEndsAction::rebind(const ElementLookup &lookup)
{
    ElDataPtr now = lookup(_element->id);
    if (!now)
        return false;
    _element = std::move(now);
    return true;
}
