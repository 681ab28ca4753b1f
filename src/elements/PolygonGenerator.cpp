/*
 * Collects the corners of a free polygon and turns the closed outline into a shape element.
 * start() empties the list, then addNewPoint refuses each position, closes the polygon on it, or
 * stores it, straightened where needed. generatePolygonShape gives an element only once isClosed
 * is set, with the corners as fractions of its frame.
 */
#include "PolygonGenerator.h"

#include "model/ElLineStyle.h"

#include <QDebug>
#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Needs at least one point, since front() of an empty vector is undefined; both callers check for
// three first.
QRectF bounds(const std::vector<QPointF> &points)
{
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPointF &p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

double fourDecimals(double v) { return std::round(v * 10000) / 10000; }

} // namespace

void PolygonGenerator::start()
{
    points.clear();
    isClosed = false;
    isDrawing = true;
}

void PolygonGenerator::close()
{
    points.clear();
    isClosed = false;
    isDrawing = false;
}

bool PolygonGenerator::canClose() const
{
    if (isClosed || points.size() < 3)
        return false;
    // Corners all in one row or column give a box without width or height, by which
    // generatePolygonShape would divide.
    const QRectF b = bounds(points);
    return b.width() > 0 && b.height() > 0;
}

bool PolygonGenerator::closePolygon()
{
    if (!canClose())
        return false;
    isClosed = true;
    return true;
}

bool PolygonGenerator::addNewPoint(const QPointF &position, double zoom)
{
    if (isClosed) {
        qDebug() << "Error!多边形已经闭合，无法添加新的点";
        return false;
    }
    // Screen pixels turned into canvas units: at zoom 2 the reach is 10 / 2 = 5 units.
    const double tolerance = kCloseTolerance / (zoom > 0 ? zoom : 1);
    if (points.size() >= 3 && QLineF(points.front(), position).length() <= tolerance) {
        if (closePolygon())
            qDebug() << "PolygonGenerator=> 多边形已经自动闭合";
        else
            qDebug() << "PolygonGenerator=>此点和起点接近，且当前无法闭合，此点无效";
        // False even when the polygon has just closed; isClosed tells the two cases apart.
        return false;
    }
    QPointF p = position;
    if (!points.empty()) {
        const QPointF previous = points.back();
        const double length = QLineF(previous, p).length();
        // Nearly level or upright segments are made exactly so.
        if (length > tolerance) {
            // The angle to the horizontal, 0 to 90 in whatever direction. From (0, 0) to (100, 3)
            // it is about 1.7, so y becomes 0. A ratio rounded above 1 would make acos return NaN.
            const double angle = std::acos(std::min(1.0, std::abs(p.x() - previous.x()) / length)) * 180
                / std::numbers::pi;
            if (angle < kStraightenDegrees) {
                p.setY(previous.y());
                qDebug() << "PolygonGenerator=> 自动水平校正 " << angle;
            } else if (90 - angle < kStraightenDegrees) {
                p.setX(previous.x());
                qDebug() << "PolygonGenerator=> 自动垂直校正 " << angle;
            }
        }
    }
    points.push_back(p);
    return true;
}

ElDataPtr PolygonGenerator::generatePolygonShape(qint64 id) const
{
    if (!isClosed || points.size() < 3)
        return nullptr;
    auto el = std::make_shared<ElData>(id, ElementType::shape);
    el->state = ElState::create(true);
    const QRectF b = bounds(points);
    el->frame.x = el->frame.originX = b.x();
    el->frame.y = el->frame.originY = b.y();
    el->frame.width = b.width();
    el->frame.height = b.height();
    el->frame.zOrder = 0;
    el->content = ElContent(Content{});
    auto *style = el->styleAs<ElShapeStyle>();
    style->lineWidth = kLineWidthDots;
    style->isFill = false;
    style->shape = 5;
    // In a box starting at x = 20 and 300 wide, a corner at x = 120 is stored as 0.3333.
    QList<QPointF> relative;
    for (const QPointF &p : points)
        relative.push_back(
            QPointF(fourDecimals((p.x() - b.x()) / b.width()), fourDecimals((p.y() - b.y()) / b.height())));
    style->points = relative;
    return el;
}
