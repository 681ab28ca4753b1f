/*
 * Handles a line element as a segment between two end points instead of a box. A move shifts the
 * end points and the frame together; dragging one end works on separate points, and only the
 * release writes them to the style and derives the frame from them. pointerDown picks the mode and
 * records the starting state, pointerMove applies the steps, and pointerUp commits them and
 * reports the result through events and notifications. Hit testing and decorations share
 * segmentTransform, which lays the segment along the x axis.
 */
#include "LineSegmentDragView.h"

#include "EditorFlags.h"
#include "ElKindPainter.h"
#include "ElementView.h"

#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/ThemeModelColors.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

const QColor kLockedRed(0xFF, 0x4D, 0x4F);
const QColor kHandleFill = QColor::fromRgba(0xFFF5F5F5);

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

} // namespace

// The fraction of the stored width is dropped before scaling: 2.7 counts as 2, and anything below
// 1 gives 0.
double LineSegmentDragView::lineWidthPx(const ElLineStyle &style)
{
    return std::trunc(style.lineWidth) * ScreenUtils::widgetRatio();
}

// Equal end points count as not set yet and are derived from the frame, along its middle. With a
// line width of 4, a level frame at (10, 20) that is 100 wide gets height 4 and the ends (10, 22)
// and (110, 22). An odd number of quarter turns does the same along the height. Ends that already
// differ are left alone.
void LineSegmentDragView::ensureEndPoints(ElData &el)
{
    auto *line = el.styleAs<ElLineStyle>();
    if (!line || el.type != ElementType::line || line->x1 != line->x2 || line->y1 != line->y2)
        return;
    const double lw = lineWidthPx(*line);
    ElFrame &f = el.frame;
    if ((line->rotation / 90) % 2) {
        f.width = lw;
        line->x1 = line->x2 = f.x + lw / 2;
        line->y1 = f.y;
        line->y2 = f.y + f.height;
    } else {
        f.height = lw;
        line->x1 = f.x;
        line->x2 = f.x + f.width;
        line->y1 = line->y2 = f.y + lw / 2;
    }
}

QRectF LineSegmentDragView::frameOfEnds(const ElLineStyle &line)
{
    const double lw = lineWidthPx(line);
    const double dx = std::abs(line.x2 - line.x1), dy = std::abs(line.y2 - line.y1);
    const double minX = std::min(line.x1, line.x2), minY = std::min(line.y1, line.y2);
    // Only an exactly upright or level segment takes the width on one side alone: a
    // slanted one whose extent happens to equal the width still sticks out on both.
    if (dx == 0)
        return {minX - lw / 2, minY, lw, dy > 0 ? dy : lw};
    if (dy == 0)
        return {minX, minY - lw / 2, dx, lw};
    // Each end is cut square to the segment, so half the width sticks out by its sine sideways and
    // its cosine up and down. Ends (0, 0) and (30, 40) with width 10 have sine 0.8 and cosine 0.6,
    // which gives x -4, y -3, width 38 and height 46. The division is sound because dx of 0 has
    // returned above.
    const double theta = std::atan((line.y2 - line.y1) / (line.x2 - line.x1));
    const double s = std::abs(std::sin(theta)), c = std::abs(std::cos(theta));
    return {minX - s * lw / 2, minY - c * lw / 2, dx + s * lw, dy + c * lw};
}

void LineSegmentDragView::frameFromEnds(ElData &el)
{
    const auto *line = el.styleAs<ElLineStyle>();
    if (!line)
        return;
    const QRectF r = frameOfEnds(*line);
    ElFrame &f = el.frame;
    f.x = r.x();
    f.y = r.y();
    f.width = r.width();
    f.height = r.height();
    // The origin follows the frame, so a later move starts from the same place in both.
    f.originX = f.x;
    f.originY = f.y;
}

// The angle a is measured from the horizontal and runs from 0 to 90. Close to 90 the dragged end
// takes the fixed x, close to 0 the fixed y, and in between it stays. From (0, 0), a point at
// (100, 1) lies at about 0.6 degrees and becomes (100, 0) if kSnapDegrees is at least that.
// Testing dx first also avoids 0 / 0 when both points coincide.
QPointF LineSegmentDragView::snapEnd(const QPointF &fixed, const QPointF &dragged)
{
    const double dx = dragged.x() - fixed.x(), dy = dragged.y() - fixed.y();
    // Exactly above or below counts as upright.
    const double a = dx == 0 ? 90 : degrees(std::abs(std::atan(dy / dx)));
    return {90 - a <= kSnapDegrees ? fixed.x() : dragged.x(), a <= kSnapDegrees ? fixed.y() : dragged.y()};
}

// Maps local coordinates, with point 1 at 0 and point 2 at (length, 0), to the canvas. For ends
// (10, 10) and (10, 60) the local point (50, 0) lands on (10, 60).
QTransform LineSegmentDragView::segmentTransform(const ElLineStyle &line)
{
    QTransform t;
    t.translate(line.x1, line.y1);
    t.rotateRadians(std::atan2(line.y2 - line.y1, line.x2 - line.x1));
    return t;
}

ElLineStyle *LineSegmentDragView::style() const
{
    return _owner.data->styleAs<ElLineStyle>();
}

std::vector<DragView::Handle> LineSegmentDragView::visibleHandles() const
{
    const ElData &el = *_owner.data;
    const ElLineStyle *line = style();
    if (!line || !el.state.isSelected || el.state.isLock)
        return {};
    // centerLeft stands for point 1 even while that point lies to the right of point 2, so the
    // place alone does not tell which end is further left.
    return {{HandlePlace::centerLeft, HandlePlace::centerLeft, QPointF(line->x1, line->y1)},
            {HandlePlace::centerRight, HandlePlace::centerRight, QPointF(line->x2, line->y2)}};
}

bool LineSegmentDragView::contains(const QPointF &p) const
{
    const ElLineStyle *line = style();
    if (!line)
        return false;
    if (handleAt(p))
        return true;
    // The bar: the segment, 5 screen pixels longer at each end, and at least a handle thick
    // so that a hairline can still be taken.
    const double z = zoom();
    const double length = std::hypot(line->x2 - line->x1, line->y2 - line->y1);
    const double half = std::max(lineWidthPx(*line), kHandleSize / z) / 2;
    // The transform only shifts and turns, so it can always be inverted and distances keep their
    // size.
    const QPointF local = segmentTransform(*line).inverted().map(p);
    const double ext = kEndExtension / z;
    return local.x() >= -ext && local.x() <= length + ext && std::abs(local.y()) <= half;
}

std::optional<Qt::CursorShape> LineSegmentDragView::cursorAt(const QPointF &p) const
{
    return handleAt(p) ? Qt::SizeHorCursor : moveCursor();
}

void LineSegmentDragView::paintDecorations(QPainter &painter) const
{
    const ElData &el = *_owner.data;
    const ElLineStyle *line = style();
    if (!line)
        return;
    const double z = zoom();
    const double lw = lineWidthPx(*line);
    const double length = std::hypot(line->x2 - line->x1, line->y2 - line->y1);
    const double ext = kEndExtension / z;
    std::optional<QColor> border;
    // Selection comes before the alignment outline, and that outline shows only while some element
    // is being dragged.
    if (el.state.isSelected)
        border = el.state.isLock ? kLockedRed : ThemeModelColors::primary_blue_black;
    else if (el.state.isAlignTarget && EditorFlags::elementDragging)
        border = ElKindPainter::kAlignOutlineGreen;
    else
        return;
    painter.save();
    // Combined with the painter's own transform, not put in its place, so the zoom already set
    // there still applies. That is why sizes meant in screen pixels are divided by z.
    painter.setTransform(segmentTransform(*line), true);
    if (border) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*border, 1 / z));
        painter.drawRect(QRectF(-ext, -lw / 2, length + 2 * ext, lw));
    }
    if (el.state.isSelected && !el.state.isLock) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const double size = kHandleSize / z;
        for (const double at : {0.0, length}) {
            const QRectF r(at - size / 2, -size / 2, size, size);
            painter.setPen(Qt::NoPen);
            painter.setBrush(kHandleFill);
            painter.drawRoundedRect(r, size / 2, size / 2);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(ThemeModelColors::primary_blue_black, 1 / z));
            painter.drawEllipse(r.center(), size / 2, size / 2);
        }
    }
    painter.restore();
}

void LineSegmentDragView::pointerDown(const QPointF &globalPos, Qt::MouseButtons buttons,
                                      const std::optional<Handle> &handle)
{
    ElData &el = *_owner.data;
    ElLineStyle *line = style();
    if (!line)
        return;
    // Copied before the swap below, so the state reported as "before" keeps the end points in
    // their original order.
    _styleAtDown = *line;
    _frameAtDown = el.frame;
    // Point 1 is the left end.
    if (line->x1 > line->x2) {
        // Both coordinates change places together, so the segment itself stays where it was. An
        // upright line is not reordered here.
        std::swap(line->x1, line->x2);
        std::swap(line->y1, line->y2);
    }
    el.frame.originX = el.frame.x;
    el.frame.originY = el.frame.y;
    _downPosition = _upPosition = QPointF(el.frame.x, el.frame.y);
    _downGlobal = globalPos;
    // A right press on an element that is already selected does not count as a touch. The callback
    // runs before the state is tested below, so that test sees whatever the callback changed.
    if (!(buttons == Qt::RightButton && el.state.isSelected))
        _owner.onTouch();
    _rightPress = buttons == Qt::RightButton;
    if (handle && el.state.isSelected && !el.state.isLock && buttons == Qt::LeftButton) {
        const QPointF p1(line->x1, line->y1), p2(line->x2, line->y2);
        // The handle names its end by where it lies, which the swap above may have changed.
        const bool first = QLineF(handle->centre, p1).length() <= QLineF(handle->centre, p2).length();
        _endDrag = true;
        // All three start at the same point: _unsnappedEnd follows the pointer, _draggedEnd is its
        // snapped form, and _dragStart stays put for the comparison on release.
        _draggedEnd = _unsnappedEnd = _dragStart = first ? p1 : p2;
        _fixedEnd = first ? p2 : p1;
        EventBusExt::getDefault().fire(DottedLineShowEvent(_owner.templateId, true, _fixedEnd, _draggedEnd));
    }
}

void LineSegmentDragView::pointerMove(const QPointF &delta)
{
    ElData &el = *_owner.data;
    ElLineStyle *line = style();
    if (!line)
        return;
    EventBusExt::getDefault().fire(DragElementEvent(true, _owner.templateId));
    if (el.state.isLock)
        return;
    // Pointer travel is turned into canvas units: 10 pixels at zoom 2 move the element by 5.
    const QPointF d = delta / zoom();
    if (_endDrag) {
        // Steps add up on the unsnapped point. Added to the snapped one, each small step would be
        // pulled straight back and a slow drag could not leave the snap.
        _unsnappedEnd += d;
        _draggedEnd = snapEnd(_fixedEnd, _unsnappedEnd);
        EventBusExt::getDefault().fire(DottedLineEvent(_owner.templateId, _draggedEnd));
    } else if (el.state.isDraggable) {
        EditorFlags::elementDragging = true;
        el.frame.originX += d.x();
        el.frame.originY += d.y();
        el.frame.x += d.x();
        el.frame.y += d.y();
        // The end points are stored apart from the frame and have to move by the same amount.
        line->moveEndPoints(d.x(), d.y());
        send({DragViewNotification::Kind::move, d, _owner.data});
    }
}

void LineSegmentDragView::pointerUp(const QPointF &globalPos)
{
    ElData &el = *_owner.data;
    ElLineStyle *line = style();
    EventBus &bus = EventBusExt::getDefault();
    if (!line)
        return;
    // Remembered because _endDrag is cleared before the move check further down.
    const bool endedEndDrag = _endDrag;
    if (_endDrag) {
        _endDrag = false;
        const ElLineStyle before = _styleAtDown.value_or(*line);
        // The left end becomes point 1, or the upper one if both share the same x. With the fixed
        // end at (50, 10) and the dragged end at (20, 10), the dragged end comes first.
        const bool fixedFirst = _fixedEnd.x() < _draggedEnd.x()
            || (_fixedEnd.x() == _draggedEnd.x() && _fixedEnd.y() <= _draggedEnd.y());
        const QPointF p1 = fixedFirst ? _fixedEnd : _draggedEnd, p2 = fixedFirst ? _draggedEnd : _fixedEnd;
        line->x1 = p1.x();
        line->y1 = p1.y();
        line->x2 = p2.x();
        line->y2 = p2.y();
        const ElLineStyle after = *line;
        frameFromEnds(el);
        send({DragViewNotification::Kind::scale, {}, nullptr});
        // A release where the drag started changed nothing, so it records nothing.
        if (_draggedEnd != _dragStart)
            bus.fire(DottedLineShowEvent(_owner.templateId, false, _fixedEnd, _draggedEnd, before, after, _owner.data));
        else
            bus.fire(DottedLineShowEvent(_owner.templateId, false, _fixedEnd, _draggedEnd, std::nullopt, std::nullopt,
                                         _owner.data));
    }
    el.frame.originX = el.frame.x;
    el.frame.originY = el.frame.y;
    // Clearing the flag ends the alignment outlines, and the refresh redraws the canvas without
    // them.
    if (EditorFlags::elementDragging) {
        EditorFlags::elementDragging = false;
        bus.fire(RefreshCanvasPageEvent());
    }
    _upPosition = QPointF(el.frame.x, el.frame.y);
    const QPointF offset = _upPosition - _downPosition;
    // Dragging an end can shift the frame's corner too, but that change has been reported above
    // and is not a move.
    if (!offset.isNull() && !endedEndDrag)
        bus.fire(MoveElementFinishEvent(el.id, offset));
    const QPointF travel = globalPos - _downGlobal;
    // A click is a press that changed no selection and travelled less than kClickTravel on both
    // axes. Global positions are compared, so the zoom has no influence.
    if (!EditorFlags::selectionChangedOnPress && std::abs(travel.x()) < kClickTravel
        && std::abs(travel.y()) < kClickTravel)
        send({DragViewNotification::Kind::up, {}, _owner.data});
    if (_rightPress)
        send({DragViewNotification::Kind::contextMenu, {}, _owner.data});
    bus.fire(DragElementEvent(false, _owner.templateId));
    _rightPress = false;
}
