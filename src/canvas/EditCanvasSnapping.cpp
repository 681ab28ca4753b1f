// Snapping a dragged selection to the edges and centres of the page's other elements and
// of the label, and the alignment lines and millimetre grid drawn over the elements.
#include "EditCanvas.h"

#include "elements/EditorFlags.h"
#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace {

// Half a millimetre at 8 dots per millimetre, whatever the zoom.
constexpr double kSnapToleranceDots = 4;

struct Dots {
    double x, y, w, h;
};

// As stored: positions truncated, sizes rounded.
Dots dotsOf(const ElFrame &f, double r)
{
    return {std::trunc(f.x * r), std::trunc(f.y * r), std::trunc(f.width * r + 0.5), std::trunc(f.height * r + 0.5)};
}

// One way an edge or centre of the box meets one of the other element.
struct Relation {
    double current; // dots, from the shown box
    double origin;  // dots, from the unsnapped box
    double start;   // display px: the box's edge that puts it on the line
    double line;    // display px
};

// One axis of the other element (o) and the box (d, unsnapped at p): dots, and display px.
struct Axis {
    double o, oLen, d, dLen, p;
    double oPx, oLenPx, dPx, dLenPx;
};

// In order: near edges, far edges, centres, the other's far edge to the box's near edge, the
// other's near edge to the box's far edge.
std::array<Relation, 5> relations(const Axis &a)
{
    const double oFar = a.o + a.oLen, oMid = a.o + a.oLen / 2;
    return {{
        {std::abs(a.o - a.d), std::abs(a.o - a.p), a.oPx, a.oPx},
        {std::abs(oFar - (a.d + a.dLen)), std::abs(oFar - (a.p + a.dLen)), a.oPx + a.oLenPx - a.dLenPx,
         a.oPx + a.oLenPx},
        {std::abs(oMid - (a.d + a.dLen / 2)), std::abs(oMid - (a.p + a.dLen / 2)), a.oPx + a.oLenPx / 2 - a.dLenPx / 2,
         a.oPx + a.oLenPx / 2},
        {std::abs(oFar - a.d), std::abs(oFar - a.p), a.oPx + a.oLenPx, a.oPx + a.oLenPx},
        {std::abs(a.o - (a.d + a.dLen)), std::abs(a.o - (a.p + a.dLen)), a.oPx - a.dLenPx, a.oPx},
    }};
}

// The first relation within the tolerance decides for that element on the axis.
const Relation *deciding(const std::array<Relation, 5> &relations)
{
    for (const Relation &r : relations)
        if (r.current <= kSnapToleranceDots)
            return &r;
    return nullptr;
}

// The line's span across its axis: from the top (left) of the higher (further left) box to
// the bottom (right) of the lower one.
std::pair<double, double> span(const Axis &cross)
{
    return {cross.d < cross.o ? cross.dPx : cross.oPx,
            cross.d + cross.dLen < cross.o + cross.oLen ? cross.oPx + cross.oLenPx : cross.dPx + cross.dLenPx};
}

} // namespace

void EditCanvas::setAlignmentLine(const std::vector<ElDataPtr> &selection)
{
    _alignLines.clear();
    if (selection.empty())
        return;
    // The dragged box: the element, or the bounding box of the group.
    ElFrame box = selection.front()->frame;
    if (selection.size() > 1) {
        double right = box.x + box.width, bottom = box.y + box.height;
        for (const ElDataPtr &el : selection) {
            const ElFrame &f = el->frame;
            box.x = std::min(box.x, f.x);
            box.y = std::min(box.y, f.y);
            box.originX = std::min(box.originX, f.originX);
            box.originY = std::min(box.originY, f.originY);
            right = std::max(right, f.x + f.width);
            bottom = std::max(bottom, f.y + f.height);
        }
        box.width = right - box.x;
        box.height = bottom - box.y;
    }
    // Moves the shown positions only: the origins keep where the pointer put them.
    const auto move = [&](double dx, double dy) {
        for (const ElDataPtr &el : selection) {
            el->frame.x += dx;
            el->frame.y += dy;
            if (auto *line = el->styleAs<ElLineStyle>(); line && el->type == ElementType::line)
                line->moveEndPoints(dx, dy);
        }
        box.x += dx;
        box.y += dy;
    };
    if (_elements.empty())
        return;
    const double r = TemplateUtils::display2PrintRatio();
    struct Candidate {
        AligningOffset line;
        ElData *owner;
    };
    std::vector<Candidate> candidates;
    // The first element, the canvas background, is never a target; the label's is.
    for (size_t i = 1; i < _elements.size(); ++i) {
        ElData &o = *_elements[i];
        o.state.isAlignTarget = false;
        if (o.state.isSelected || !_showGuideLines)
            continue;
        const ElFrame &of = o.frame;
        const Dots od = dotsOf(of, r), dd = dotsOf(box, r);
        const double pX = std::trunc(box.originX * r), pY = std::trunc(box.originY * r);

        // The dots are taken once per element; the display values follow a release on the other axis.
        const auto axis = [&](bool horizontal) {
            return horizontal ? Axis{od.x, od.w, dd.x, dd.w, pX, of.x, of.width, box.x, box.width}
                              : Axis{od.y, od.h, dd.y, dd.h, pY, of.y, of.height, box.y, box.height};
        };
        // A vertical line snaps the horizontal position, a horizontal one the vertical.
        for (const bool vertical : {true, false}) {
            const std::array<Relation, 5> rels = relations(axis(vertical));
            const Relation *rel = deciding(rels);
            if (!rel)
                continue;
            if (rel->origin > kSnapToleranceDots) {
                // The pointer has left the line: the selection goes back where it put it.
                if (vertical)
                    move(box.originX - box.x, 0);
                else
                    move(0, box.originY - box.y);
                continue;
            }
            const auto [from, to] = span(axis(!vertical));
            AligningOffset line;
            line.isVertical = vertical;
            line.distance = int(rel->origin);
            line.start = rel->start;
            line.state = o.state;
            line.startOffset = vertical ? QPointF(rel->line, from) : QPointF(from, rel->line);
            line.endOffset = vertical ? QPointF(rel->line, to) : QPointF(to, rel->line);
            candidates.push_back({line, &o});
        }
    }
    if (candidates.empty())
        return;
    // The nearest line per axis; on a tie the later element in the page wins.
    const Candidate *vertical = nullptr, *horizontal = nullptr;
    for (const Candidate &c : candidates) {
        const Candidate *&best = c.line.isVertical ? vertical : horizontal;
        if (!best || *c.line.distance <= *best->line.distance)
            best = &c;
    }
    _alignLines.clear();
    if (vertical) {
        move(*vertical->line.start - box.x, 0);
        vertical->owner->state.isAlignTarget = true;
        _alignLines.push_back(vertical->line);
    }
    if (horizontal) {
        move(0, *horizontal->line.start - box.y);
        horizontal->owner->state.isAlignTarget = true;
        _alignLines.push_back(horizontal->line);
    }
    update();
}

void EditCanvas::paintAlignmentLayer(QPainter &painter)
{
    AligningLineView::Settings settings;
    settings.showGuideLines = _showGuideLines;
    settings.showLayoutGrid = _showLayoutGrid;
    settings.templateMM = QSizeF(_templateSet.getWidthInMM(), _templateSet.getHeightInMM());
    settings.zoom = _scaleController.value();
    _aligningLineView.paint(painter, QSizeF(canvasWidth(), canvasHeight()), settings, _alignLines);
}
