#include "LineEndsAction.h"

#include "CanvasUnits.h"

#include "elements/LineSegmentDragView.h"

ActionResult LineEndsAction::apply(const ElLineStyle &style)
{
    auto *line = _element->styleAs<ElLineStyle>();
    if (!line)
        return {false, this};
    CanvasUnits units;
    line->x1 = style.x1;
    line->y1 = style.y1;
    line->x2 = style.x2;
    line->y2 = style.y2;
    LineSegmentDragView::frameFromEnds(*_element);
    return {true, this};
}

ActionResult LineEndsAction::doAction()
{
    return apply(_after);
}

ActionResult LineEndsAction::undoAction()
{
    return apply(_before);
}

bool LineEndsAction::rebind(const ElementLookup &lookup)
{
    ElDataPtr now = lookup(_element->id);
    if (!now)
        return false;
    _element = std::move(now);
    return true;
}
