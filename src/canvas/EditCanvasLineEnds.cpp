// The dotted guide from a line's fixed end to its dragged end, and the undo entry of the drag.
#include "EditCanvas.h"

#include "LineEndsAction.h"

#include "elements/ElShapePainter.h"
#include "elements/LineSegmentDragView.h"

#include <QPainter>

void EditCanvas::onDottedLineShow(const DottedLineShowEvent &event)
{
    _showDottedLine = event.show;
    _dottedStart = event.show ? event.start : QPointF();
    _dottedEnd = event.show ? event.end : QPointF();
    if (!event.show && event.element && event.oldStyle && event.newStyle) {
        // The frame the drag began with, kept by the line's view: rebuilt from the old ends it
        // would differ after a turn of a slanted line.
        std::optional<ElFrame> before;
        for (const auto &view : _views)
            if (view->data == event.element)
                if (const auto *segment = dynamic_cast<const LineSegmentDragView *>(view->dragView.get()))
                    before = segment->frameAtDown();
        pushAction(std::make_unique<LineEndsAction>(event.element, *event.oldStyle, *event.newStyle, before,
                                                    event.element->frame));
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    }
    update();
}

void EditCanvas::onDottedLine(const DottedLineEvent &event)
{
    _dottedEnd = event.point;
    update();
}

void EditCanvas::paintDottedLine(QPainter &painter) const
{
    if (!_showDottedLine)
        return;
    ElLineDottedPainter{canvasToWidget(_dottedStart), canvasToWidget(_dottedEnd)}.paint(painter);
}
