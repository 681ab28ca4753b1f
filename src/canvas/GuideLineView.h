#pragma once

#include "model/ElData.h"

#include <QLineF>
#include <QSizeF>
#include <QVector>

#include <optional>

class QPainter;

// Dashed rays that carry the four edges of one element out to the borders of the painting
// area, in the element's own (zoomed) coordinates.
class GuideLineView {
public:
    static constexpr double kDash = 5, kPeriod = 8;
    static constexpr double kStroke = 0.5;
    static constexpr double kFreeSizeGap = 5; // screen pixels, for freely sized kinds

    GuideLineView(ElDataPtr element, double zoom) : _element(std::move(element)), _zoom(zoom) {}

    // The dashes of the eight rays in an area; none without an element or for a 0 × 0 one.
    QVector<QLineF> dashes(const QSizeF &area) const;
    void paint(QPainter &painter, const QSizeF &area) const;
    // True when the element's frame differs from the last painted one (kept for all views).
    bool shouldRepaint() const;

private:
    ElDataPtr _element;
    double _zoom;
};
