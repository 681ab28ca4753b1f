/*
 * Builds the dashes of an element's guide rays as separate line segments and paints them in one
 * call. Each of the four edges gives two rays, one toward 0 and one toward the far border. The
 * frame last asked about is shared by the views, so shouldRepaint has a side effect.
 */
#include "GuideLineView.h"

#include "elements/StylePredicates.h"
#include "ui/ThemeModelColors.h"

#include <QPainter>

namespace {

// The last painted frame, shared by every guide view.
struct LastFrame {
    std::optional<double> x, y;
    std::optional<QSizeF> size;
};
LastFrame &lastFrame()
{
    static LastFrame frame;
    return frame;
}

// Dashes from c toward 0 (step −1) or toward the far end: a dash that would reach the border is left out.
void ray(QVector<QLineF> &out, double c, double farEnd, bool towardZero, bool alongX, double at)
{
    const auto add = [&](double a, double b) {
        out.push_back(alongX ? QLineF(a, at, b, at) : QLineF(at, a, at, b));
    };
    // From c = 20 this gives 20 to 15 and 12 to 7; at 4 the next dash would pass 0, so it stops. A
    // dash ending exactly on the border is dropped too.
    if (towardZero) {
        for (; c - GuideLineView::kDash > 0; c -= GuideLineView::kPeriod)
            add(c, c - GuideLineView::kDash);
    } else {
        for (; c + GuideLineView::kDash < farEnd; c += GuideLineView::kPeriod)
            add(c, c + GuideLineView::kDash);
    }
}

} // namespace

QVector<QLineF> GuideLineView::dashes(const QSizeF &area) const
{
    QVector<QLineF> out;
    if (!_element)
        return out;
    const ElFrame &f = _element->frame;
    if (f.width == 0 && f.height == 0)
        return out;
    // Divided by the zoom to stay constant on screen: at zoom 2 the gap is 2.5 units.
    const double g = StylePredicates::isFreeSize(_element->style.get()) ? kFreeSizeGap / _zoom : 0;
    const double W = area.width(), H = area.height();
    for (const double y : {f.y, f.y + f.height}) {
        ray(out, f.x - g, W, true, true, y);
        ray(out, f.x + f.width + g, W, false, true, y);
    }
    for (const double x : {f.x, f.x + f.width}) {
        ray(out, f.y - g, H, true, false, x);
        ray(out, f.y + f.height + g, H, false, false, x);
    }
    return out;
}

void GuideLineView::paint(QPainter &painter, const QSizeF &area) const
{
    const QVector<QLineF> lines = dashes(area);
    if (lines.isEmpty())
        return;
    painter.save();
    // The segments are already the dashes, hence a solid pen; flat caps keep them from growing
    // into the gaps.
    painter.setPen(QPen(ThemeModelColors::primary_blue_black, kStroke / _zoom, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines);
    painter.restore();
}

bool GuideLineView::shouldRepaint() const
{
    LastFrame &last = lastFrame();
    std::optional<double> x, y;
    std::optional<QSizeF> size;
    if (_element) {
        x = _element->frame.x;
        y = _element->frame.y;
        size = QSizeF(_element->frame.width, _element->frame.height);
    }
    if (last.x == x && last.y == y && last.size == size)
        return false;
    // Stored on asking, not on painting: a second call with the same frame returns false.
    last = {x, y, size};
    return true;
}
