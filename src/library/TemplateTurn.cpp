#include "TemplateTurn.h"

#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"

#include <array>
#include <utility>

namespace {

// A point of the label turned q quarters clockwise inside a W x H label.
QPointF turnPoint(QPointF p, int q, double w, double h)
{
    switch (q) {
    case 1: return {h - p.y(), p.x()};
    case 2: return {w - p.x(), h - p.y()};
    case 3: return {p.y(), w - p.x()};
    default: return p;
    }
}

void turnElement(ElData &el, int q, int angle, const QPointF &origin, double w, double h)
{
    ElFrame &f = el.frame;
    const double x = f.x - origin.x();
    const double y = f.y - origin.y();
    switch (q) {
    case 1: f.x = h - (y + f.height); f.y = x; break;
    case 2: f.x = w - (x + f.width); f.y = h - (y + f.height); break;
    case 3: f.x = y; f.y = w - (x + f.width); break;
    default: f.x = x; f.y = y; break;
    }
    if (auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line) {
        QPointF a = turnPoint(QPointF(line->x1, line->y1) - origin, q, w, h);
        QPointF b = turnPoint(QPointF(line->x2, line->y2) - origin, q, w, h);
        // The first end point is the leftmost one, the upper one on a vertical line.
        if (b.x() < a.x() || (b.x() == a.x() && b.y() < a.y()))
            std::swap(a, b);
        line->x1 = a.x();
        line->y1 = a.y();
        line->x2 = b.x();
        line->y2 = b.y();
    }
    if (q % 2)
        std::swap(f.width, f.height);
    el.style->rotation = ((angle + el.style->rotation) % 360 + 360) % 360;
}

} // namespace

namespace TemplateUtils {

QFuture<bool> changeElWidgets2TemplateSet(TemplateSet &set, const std::vector<ElDataPtr> &elements,
                                          const QPointF &origin, int angle)
{
    const int q = ((angle % 360) + 360) % 360 / 90;
    // The label before the turn, in whole millimetres as the canvas shows it.
    const double mm1 = ScreenUtils::mm1OrDefault();
    const double w = set.getWidthInMM() * mm1;
    const double h = set.getHeightInMM() * mm1;
    for (const ElDataPtr &el : elements)
        turnElement(*el, q, angle, origin, w, h);
    if (q % 2) {
        std::swap(set.width, set.height);
        if (!set.templates.empty())
            std::swap(set.templates.front().width, set.templates.front().height);
    }
    if (set.templates.empty())
        return QtFuture::makeReadyFuture(false);
    const double ratio = display2PrintRatio();
    std::vector<TElement> stored;
    for (const ElDataPtr &el : elements) {
        // Writing a line style scales its end points to print dots in place; the element
        // keeps them in display pixels.
        auto *line = el->styleAs<ElLineStyle>();
        const std::array<double, 4> ends = line ? std::array<double, 4>{line->x1, line->y1, line->x2, line->y2}
                                                : std::array<double, 4>{};
        std::optional<TElement> e = el->toTElementIfNeeded(ratio);
        if (line) {
            line->x1 = ends[0];
            line->y1 = ends[1];
            line->x2 = ends[2];
            line->y2 = ends[3];
        }
        if (e)
            stored.push_back(std::move(*e));
    }
    set.templates.front().elements = std::move(stored);
    return QtFuture::makeReadyFuture(false);
}

} // namespace TemplateUtils
