#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QSizeF>
#include <QVector>

#include <optional>

class QPainter;

// Dashing by a repeating list of dash and gap lengths, dash first.
namespace ElDash {
// The lengths of a line type's pattern at line width x; empty for solid (0 and unknown types).
QVector<double> pattern(int lineType, double x);
// The dashes of a path walked from its start: a dash running past the end is cut there.
// Each dash is one open subpath. An empty pattern leaves the path whole.
QPainterPath dash(const QPainterPath &path, const QVector<double> &lengths);
} // namespace ElDash

// The outline or area of a shape element (or of a paper shape) in a w × h box.
struct ElShapePainter {
    double lineWidth = 0; // display pixels
    int lineType = 0;
    int shape = 0; // 0 rectangle, 1 rounded, 2 ellipse, 3 circle, 4 triangle, 5 polygon
    bool isFill = false;
    QColor color = Qt::black;
    std::optional<double> radius; // the rounded rectangle's; 2 mm when absent
    std::optional<QList<QPointF>> points; // shape 5: corners as fractions of the box

    // What is filled or stroked, dashes already applied; empty when nothing is drawn.
    QPainterPath path(const QSizeF &box) const;
    // The pen of a shape's outline, for every output that strokes it.
    static QPen outlinePen(int shape, const QColor &color, double width);
    void paint(QPainter &painter, const QSizeF &box) const;
    bool operator==(const ElShapePainter &) const = default;
};

// The straight line of a line element along the middle of its w × h box.
struct ElLine2Painter {
    double lineWidth = 0; // display pixels
    int lineType = 0;

    QPainterPath path(const QSizeF &box) const;
    void paint(QPainter &painter, const QSizeF &box) const;
    bool operator==(const ElLine2Painter &) const = default;
};

// The thin dotted guide the canvas shows from a line's fixed end to its dragged end.
struct ElLineDottedPainter {
    static constexpr int kGrey = 102;
    static constexpr double kDash = 5;

    QPointF start, end;

    QPainterPath path() const;
    void paint(QPainter &painter) const;
    bool operator==(const ElLineDottedPainter &) const = default;
};
