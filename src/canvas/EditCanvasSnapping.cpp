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
Dots toDots(const ElFrame &f, double r)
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

// The first relation within the tolerance decides for that element on the axis.
const Relation *deciding(const std::array<Relation, 5> &relations)
{
    for (const Relation &r : relations)
        if (r.current <= kSnapToleranceDots)
            return &r;
    return nullptr;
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
        const Dots od = toDots(of, r), dd = toDots(box, r);
        const double pX = std::trunc(box.originX * r), pY = std::trunc(box.originY * r);

        const std::array<Relation, 5> horizontal{{
            {std::abs(od.x - dd.x), std::abs(od.x - pX), of.x, of.x},
            {std::abs((od.x + od.w) - (dd.x + dd.w)), std::abs((od.x + od.w) - (pX + dd.w)),
             of.x + of.width - box.width, of.x + of.width},
            {std::abs((od.x + od.w / 2) - (dd.x + dd.w / 2)), std::abs((od.x + od.w / 2) - (pX + dd.w / 2)),
             of.x + of.width / 2 - box.width / 2, of.x + of.width / 2},
            {std::abs((od.x + od.w) - dd.x), std::abs((od.x + od.w) - pX), of.x + of.width, of.x + of.width},
            {std::abs(od.x - (dd.x + dd.w)), std::abs(od.x - (pX + dd.w)), of.x - box.width, of.x},
        }};
        if (const Relation *rel = deciding(horizontal)) {
            if (rel->origin > kSnapToleranceDots) {
                // The pointer has left the line: the selection goes back where it put it.
                move(box.originX - box.x, 0);
            } else {
                AligningOffset line;
                line.isVertical = true;
                line.distance = int(rel->origin);
                line.start = rel->start;
                line.state = o.state;
                line.startOffset = QPointF(rel->line, dd.y < od.y ? box.y : of.y);
                line.endOffset = QPointF(rel->line, dd.y + dd.h < od.y + od.h ? of.y + of.height : box.y + box.height);
                candidates.push_back({line, &o});
            }
        }

        const std::array<Relation, 5> vertical{{
            {std::abs(od.y - dd.y), std::abs(od.y - pY), of.y, of.y},
            {std::abs((od.y + od.h) - (dd.y + dd.h)), std::abs((od.y + od.h) - (pY + dd.h)),
             of.y + of.height - box.height, of.y + of.height},
            {std::abs((od.y + od.h / 2) - (dd.y + dd.h / 2)), std::abs((od.y + od.h / 2) - (pY + dd.h / 2)),
             of.y + of.height / 2 - box.height / 2, of.y + of.height / 2},
            {std::abs((od.y + od.h) - dd.y), std::abs((od.y + od.h) - pY), of.y + of.height, of.y + of.height},
            {std::abs(od.y - (dd.y + dd.h)), std::abs(od.y - (pY + dd.h)), of.y - box.height, of.y},
        }};
        if (const Relation *rel = deciding(vertical)) {
            if (rel->origin > kSnapToleranceDots) {
                move(0, box.originY - box.y);
            } else {
                AligningOffset line;
                line.isVertical = false;
                line.distance = int(rel->origin);
                line.start = rel->start;
                line.state = o.state;
                line.startOffset = QPointF(dd.x < od.x ? box.x : of.x, rel->line);
                line.endOffset = QPointF(dd.x + dd.w < od.x + od.w ? of.x + of.width : box.x + box.width, rel->line);
                candidates.push_back({line, &o});
            }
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
