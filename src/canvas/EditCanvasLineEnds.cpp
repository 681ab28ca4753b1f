// The dotted guide from a line's fixed end to its dragged end, and the undo entry of the drag.
#include "EditCanvas.h"

#include "LineEndsAction.h"

#include "elements/ElShapePainter.h"

#include <QPainter>

void EditCanvas::onDottedLineShow(const DottedLineShowEvent &event)
{
    _showDottedLine = event.show;
    _dottedStart = event.show ? event.start : QPointF();
    _dottedEnd = event.show ? event.end : QPointF();
    if (!event.show && event.element && event.oldStyle && event.newStyle) {
        pushAction(std::make_unique<LineEndsAction>(event.element, *event.oldStyle, *event.newStyle, event.oldFrame,
                                                    event.newFrame));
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
