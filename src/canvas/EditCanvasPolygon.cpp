// The free polygon tool: corners clicked on the label become a new shape element.
#include "EditCanvas.h"

#include "CanvasUnits.h"

#include "model/TimeUtils.h"

#include <QMouseEvent>

bool EditCanvas::polygonActive() const
{
    return _polygonGenerator.isDrawing && _armedType == ElementType::shape && _armedShape == 5;
}

void EditCanvas::startPolygon()
{
    _armedType = ElementType::shape;
    _armedShape = 5;
    _polygonGenerator.start();
    handleElementSelect(nullptr);
    // The overlay draws a pen in place of the system cursor.
    setCursor(Qt::BlankCursor);
    update();
}

void EditCanvas::stopPolygon()
{
    _polygonGenerator.close();
    _armedType.reset();
    _armedShape.reset();
    _polygonCanvas.hover(QPointF(), false);
    unsetCursor();
    update();
}

void EditCanvas::onPolygonClosed(const ElDataPtr &shape)
{
    stopPolygon();
    CanvasUnits units;
    addNewElement({shape});
    handleElementSelect(shape);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    showElement();
}

bool EditCanvas::polygonPress(QMouseEvent *event)
{
    if (!polygonActive())
        return false;
    // A secondary click leaves the tool, as it disarms any armed kind.
    if (event->button() == Qt::RightButton)
        stopPolygon();
    else if (event->button() == Qt::LeftButton)
        _polygonCanvas.press(widgetToCanvas(event->position()), _scaleController.value(),
                             TimeUtils::currentTimeMillis());
    update();
    return true;
}

bool EditCanvas::polygonHover(QMouseEvent *event)
{
    if (!polygonActive())
        return false;
    _polygonCanvas.hover(widgetToCanvas(event->position()), true);
    update();
    return true;
}
