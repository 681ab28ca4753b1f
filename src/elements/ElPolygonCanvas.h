#pragma once

#include "PolygonGenerator.h"

#include <QPointF>

#include <vector>

class QPainter;

// The drawing of a polygon in progress: the open dashed path, a dot per corner and the
// closing ring round the first one. In canvas units, strokes kept at their screen size.
struct ElPolygonPathPainter {
    static constexpr int kGrey = 102;
    static constexpr double kDotRadius = 3; // screen pixels

    const std::vector<QPointF> &points;
    double zoom;

    void paint(QPainter &painter) const;
};

// The overlay that takes the clicks of the free polygon tool over the label: a click adds a
// corner, a click on the first corner or a double click closes the polygon and hands the
// new shape to the generator's close callback.
class ElPolygonCanvas {
public:
    static constexpr qint64 kDoubleClickMs = 500;
    static constexpr double kPenSize = 20; // screen pixels

    explicit ElPolygonCanvas(PolygonGenerator &generator) : _generator(generator) {}

    // A press at a canvas point at a time in milliseconds since the epoch.
    void press(const QPointF &position, double zoom, qint64 nowMs);
    void hover(const QPointF &position, bool inside);
    // The path and, over the label, the pen in place of the system cursor.
    void paint(QPainter &painter, double zoom) const;

private:
    void finish(qint64 nowMs);

    PolygonGenerator &_generator;
    QPointF _lastPress;
    qint64 _lastPressMs = 0;
    QPointF _pointer;
    bool _inside = false;
};
