// The millimetre rulers along the top and left edges of the view.
#include "EditCanvas.h"

#include "ScalePainter.h"

#include <QPainter>

void EditCanvas::paintRulers(QPainter &painter) const
{
    if (!_showRulers || !_loaded)
        return;
    // The band marks the one selected element, not one under the in-place editor.
    std::optional<QPointF> start;
    std::optional<QSizeF> size;
    if (_currentElement) {
        size = QSizeF(_currentElement->frame.width, _currentElement->frame.height);
        if (!_editingElement)
            start = QPointF(_currentElement->frame.x - _originX, _currentElement->frame.y - _originY);
    }
    const TranslateController &pan = _scrollController.translateController;
    // Each ruler spans the canvas box along its edge of the view.
    const QPointF box((width() - canvasWidth()) / 2, (height() - canvasHeight()) / 2);
    const QPointF view((width() - _viewSize.width()) / 2, (height() - _viewSize.height()) / 2);
    const ScalePainter top(_templateSet.getWidthInMM(), _scaleController,
                           start ? std::optional<double>(start->x()) : std::nullopt, size, pan);
    const ScalePainter left(_templateSet.getHeightInMM(), _scaleController,
                            start ? std::optional<double>(start->y()) : std::nullopt, size, pan, true);
    painter.save();
    painter.translate(box.x(), view.y());
    top.paint(painter, QSizeF(canvasWidth(), ScalePainter::kThickness));
    painter.restore();
    painter.save();
    painter.translate(view.x(), box.y());
    left.paint(painter, QSizeF(ScalePainter::kThickness, canvasHeight()));
    painter.restore();
}
