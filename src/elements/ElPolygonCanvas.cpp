#include "ElPolygonCanvas.h"

#include "ElShapePainter.h"
#include "ElementAssets.h"

#include "ui/ThemeModelColors.h"

#include <QDebug>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString kPenPicture = QStringLiteral("images/cursor_pen.png");

} // namespace

void ElPolygonPathPainter::paint(QPainter &painter) const
{
    if (points.empty())
        return;
    const QColor grey(kGrey, kGrey, kGrey);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(grey, 1 / zoom, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(ElDash::dash(path, {3 / zoom, 1 / zoom}));
    painter.setPen(Qt::NoPen);
    painter.setBrush(grey);
    for (const QPointF &p : points)
        painter.drawEllipse(p, kDotRadius / zoom, kDotRadius / zoom);
    const double ring = PolygonGenerator::kCloseTolerance / zoom;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ThemeModelColors::primary_blue_black, 1 / zoom));
    painter.drawEllipse(points.front(), ring, ring);
    painter.restore();
}

void ElPolygonCanvas::press(const QPointF &position, double zoom, qint64 nowMs)
{
    const double tolerance = PolygonGenerator::kCloseTolerance / (zoom > 0 ? zoom : 1);
    const bool doubleClick =
        QLineF(position, _lastPress).length() < tolerance && nowMs - _lastPressMs < kDoubleClickMs;
    if (doubleClick) {
        qDebug() << "ElPolygonCanvas=>双击尝试自动闭合多边形";
        if (_generator.closePolygon())
            finish(nowMs);
    } else if (_generator.addNewPoint(position, zoom)) {
        qDebug() << "ElPolygonCanvas=>add Point(" << position << ")";
    } else if (_generator.isClosed) {
        finish(nowMs);
    }
    _lastPress = position;
    _lastPressMs = nowMs;
}

void ElPolygonCanvas::finish(qint64 nowMs)
{
    const ElDataPtr shape = _generator.generatePolygonShape(nowMs);
    if (shape && _generator.onClosed)
        _generator.onClosed(shape);
}

void ElPolygonCanvas::hover(const QPointF &position, bool inside)
{
    _pointer = position;
    _inside = inside;
}

void ElPolygonCanvas::paint(QPainter &painter, double zoom) const
{
    ElPolygonPathPainter{_generator.points, zoom}.paint(painter);
    if (!_inside)
        return;
    const double size = kPenSize / zoom;
    const QRectF at(_pointer, QSizeF(size, size));
    const QImage &pen = ElementAssets::picture(kPenPicture);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (!pen.isNull()) {
        painter.drawImage(at, pen);
    } else {
        // A pen nib drawn in place of the picture, its tip at the pointer.
        QPainterPath nib;
        nib.moveTo(at.topLeft());
        nib.lineTo(at.left() + size * 0.35, at.top() + size * 0.15);
        nib.lineTo(at.left() + size, at.top() + size * 0.8);
        nib.lineTo(at.left() + size * 0.8, at.top() + size);
        nib.lineTo(at.left() + size * 0.15, at.top() + size * 0.35);
        nib.closeSubpath();
        painter.setPen(QPen(Qt::black, 1 / zoom));
        painter.setBrush(Qt::white);
        painter.drawPath(nib);
    }
    painter.restore();
}
