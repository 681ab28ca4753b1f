#include "ElShapePainter.h"

#include "model/ScreenUtils.h"

#include <QDebug>
#include <QPainter>

#include <cmath>

QVector<double> ElDash::pattern(int lineType, double x)
{
    switch (lineType) {
    case 1: return {3 * x, x};
    case 2: return {x, x};
    case 3: return {3 * x, x, x, x};
    case 4: return {3 * x, x, x, x, x, x};
    default: return {};
    }
}

QPainterPath ElDash::dash(const QPainterPath &path, const QVector<double> &lengths)
{
    double total = 0;
    for (double l : lengths)
        total += l;
    // A pattern without length would never advance.
    if (lengths.isEmpty() || !(total > 0))
        return path;
    QPainterPath out;
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        // Each subpath is walked from its own start, with the pattern from its first length.
        int step = 0;
        double left = lengths[0];
        for (int i = 1; i < polygon.size(); ++i) {
            QPointF a = polygon[i - 1];
            const QPointF b = polygon[i];
            double segment = std::hypot(b.x() - a.x(), b.y() - a.y());
            while (segment > 0) {
                const double take = std::min(left, segment);
                const QPointF c = a + (b - a) * (take / segment);
                if (step % 2 == 0) {
                    // A dash carried over from the previous segment goes on where it stopped.
                    if (out.elementCount() == 0 || out.currentPosition() != a || left == lengths[step])
                        out.moveTo(a);
                    out.lineTo(c);
                }
                segment -= take;
                left -= take;
                a = c;
                if (left <= 0) {
                    step = (step + 1) % int(lengths.size());
                    left = lengths[step];
                }
            }
        }
    }
    return out;
}

namespace {

QPainterPath circlePath(double w, double h, double a)
{
    QPainterPath p;
    const double r = (h >= w ? w - a : h - a) / 2;
    p.addEllipse(QPointF(w / 2, h / 2), r, r);
    return p;
}

} // namespace

QPainterPath ElShapePainter::path(const QSizeF &box) const
{
    const double w = box.width(), h = box.height();
    const double a = lineWidth, c = a / 2;
    const QRectF r(c, c, w - a, h - a);
    const bool dashed = !isFill && lineType != 0;
    const QVector<double> lengths = ElDash::pattern(lineType, a);
    QPainterPath p;
    switch (shape) {
    case 0:
        if (!dashed) {
            p.addRect(r);
            return p;
        }
        // Four edges, each dashed from its own corner, so that no two overlap at a corner.
        p.moveTo(0, c);
        p.lineTo(w - a, c);
        p.moveTo(w - c, 0);
        p.lineTo(w - c, h - a);
        p.moveTo(a, h - c);
        p.lineTo(w, h - c);
        p.moveTo(c, a);
        p.lineTo(c, h);
        break;
    case 1: {
        const double rr = radius.value_or(2 * ScreenUtils::mm1OrDefault());
        p.addRoundedRect(r, rr, rr);
        break;
    }
    case 2: p.addEllipse(r); break;
    // A circle stays a circle when dashed, also in a box that is not square.
    case 3: p = circlePath(w, h, a); break;
    case 4:
        p.moveTo(w / 2, c);
        p.lineTo(c, h - c);
        p.lineTo(w - c, h - c);
        p.closeSubpath();
        break;
    case 5:
        if (!points || points->isEmpty()) {
            qDebug() << "多边形polygonPoints不能为空";
            return {};
        }
        p.moveTo(points->front().x() * w, points->front().y() * h);
        for (qsizetype i = 1; i < points->size(); ++i)
            p.lineTo(points->at(i).x() * w, points->at(i).y() * h);
        p.closeSubpath();
        break;
    default: return {};
    }
    return dashed ? ElDash::dash(p, lengths) : p;
}

QPen ElShapePainter::outlinePen(int shape, const QColor &color, double width)
{
    // Flat ends. A rectangle's right-angled corners are mitred: the points lie on the box's
    // corners. Any other corner is bevelled, so that the stroke stays inside the box: a
    // triangle's mitred point would reach past it, further the sharper the angle, and the
    // screen and the PDF page would cut it apart at different lengths for the same limit.
    const bool rightAngles = shape == 0 || shape == 1;
    return QPen(color, width, Qt::SolidLine, Qt::FlatCap, rightAngles ? Qt::MiterJoin : Qt::BevelJoin);
}

void ElShapePainter::paint(QPainter &painter, const QSizeF &box) const
{
    const QPainterPath p = path(box);
    if (p.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isFill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(p);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(outlinePen(shape, color, lineWidth));
        painter.drawPath(p);
    }
    painter.restore();
}

QPainterPath ElLine2Painter::path(const QSizeF &box) const
{
    QPainterPath p;
    p.moveTo(0, box.height() / 2);
    p.lineTo(box.width(), box.height() / 2);
    return ElDash::dash(p, ElDash::pattern(lineType, lineWidth));
}

void ElLine2Painter::paint(QPainter &painter, const QSizeF &box) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(path(box));
    painter.restore();
}

QPainterPath ElLineDottedPainter::path() const
{
    QPainterPath p;
    p.moveTo(start);
    p.lineTo(end);
    return ElDash::dash(p, ElDash::pattern(2, kDash));
}

void ElLineDottedPainter::paint(QPainter &painter) const
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(kGrey, kGrey, kGrey), 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawPath(path());
    painter.restore();
}
