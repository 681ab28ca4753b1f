#pragma once

#include "DragView.h"

#include "model/ElLineStyle.h"

#include <QLineF>
#include <QRectF>

// The interactive view of a line element: the segment between its two end points, a
// handle at each end, a move of the whole line and the drag of one end while the other
// stays, snapped to exactly level or upright within 2 degrees. Geometry is in canvas
// units; the view paints in canvas coordinates (no box transform).
class LineSegmentDragView : public DragView {
public:
    explicit LineSegmentDragView(ElementView &owner) : DragView(owner) {}

    static constexpr double kSnapDegrees = 2;
    static constexpr double kEndExtension = 5; // screen pixels past each end

    // The line width in canvas units: the style's print dots, whole, converted.
    static double lineWidthPx(const ElLineStyle &style);
    // A line stored without end points gets a level segment through the middle of its
    // frame (upright for odd quarter turns), and the frame takes the line's thickness.
    static void ensureEndPoints(ElData &element);
    // The bounding box of the segment thickened by the width (without end caps); one rule
    // for the canvas drag, the line panel and undo.
    static QRectF frameOfEnds(const ElLineStyle &style);
    // Sets the frame, and its origin, to frameOfEnds.
    static void frameFromEnds(ElData &element);
    // The dragged end after the 2-degree snap to the fixed end's row or column.
    static QPointF snapEnd(const QPointF &fixed, const QPointF &dragged);
    // From the segment's frame (x along the line from point 1, y across it, centred) to the canvas.
    static QTransform segmentTransform(const ElLineStyle &style);

    QTransform boxTransform() const override { return {}; }
    std::vector<Handle> visibleHandles() const override;
    bool contains(const QPointF &canvasPoint) const override;
    std::optional<Qt::CursorShape> cursorAt(const QPointF &canvasPoint) const override;
    void paintDecorations(QPainter &painter) const override;

    void pointerDown(const QPointF &globalPos, Qt::MouseButtons buttons, const std::optional<Handle> &handle) override;
    void pointerMove(const QPointF &delta) override;
    void pointerUp(const QPointF &globalPos) override;

    bool isEndDragging() const { return _endDrag; }
    // The frame when the last press began, for the undo of an end drag.
    const ElFrame &frameAtDown() const { return _frameAtDown; }

private:
    ElLineStyle *style() const;

    bool _endDrag = false;
    QPointF _fixedEnd, _draggedEnd, _unsnappedEnd, _dragStart;
    // The line as the end drag found it, for its undo.
    std::optional<ElLineStyle> _styleAtDown;
    ElFrame _frameAtDown;
};
