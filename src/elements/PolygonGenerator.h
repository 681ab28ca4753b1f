#pragma once

#include "model/ElData.h"

#include <QPointF>

#include <functional>
#include <vector>

// The free polygon being drawn, corner by corner, and the shape element it becomes.
// Positions are canvas units (display pixels at zoom 1).
class PolygonGenerator {
public:
    static constexpr double kCloseTolerance = 10;  // screen pixels
    static constexpr double kStraightenDegrees = 3;
    static constexpr double kLineWidthDots = 2;

    bool isDrawing = false;
    bool isClosed = false;
    std::vector<QPointF> points;
    std::function<void(const ElDataPtr &)> onClosed;

    void start();
    void close();
    // Adds a corner; a corner near the first one closes the polygon instead. False when the
    // point was not added.
    bool addNewPoint(const QPointF &position, double zoom);
    bool canClose() const;
    bool closePolygon();
    // The shape element of the closed polygon; none while it is open or has fewer than 3 corners.
    ElDataPtr generatePolygonShape(qint64 id) const;
};
