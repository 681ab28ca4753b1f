/*
 * Computes where elements go when they are aligned or spread evenly along one axis.
 * getCoordinates() only returns a target coordinate and leaves moving to the caller, while
 * getEqually() moves the elements it is given. The small helpers start() and extent() pick x and
 * width or y and height, so both work the same way on either axis.
 */
#include "AlignDistribute.h"

#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"

#include <algorithm>
#include <vector>

namespace {

double start(const ElFrame &f, Equally e) { return e == Equally::horizontal ? f.x : f.y; }
double extent(const ElFrame &f, Equally e) { return e == Equally::horizontal ? f.width : f.height; }

} // namespace

ElLineStyle *TemplateUtils::movingLineStyle(const ElData &element)
{
    // Only a line's end points follow its frame, here as in the move action that undoes it.
    return element.type == ElementType::line ? element.styleAs<ElLineStyle>() : nullptr;
}

double TemplateUtils::getCoordinates(const QList<ElDataPtr> &elements, Aligning aligning, qint64 templateId)
{
    const auto view = customTemplateParentViews().constFind(templateId);
    if (view == customTemplateParentViews().constEnd() || elements.isEmpty())
        return 0;
    // A single element has no neighbours to align with, so the target comes from the canvas view's
    // own rectangle: with an offset of 10 and a width of 400, the centre is 210.
    if (elements.size() == 1) {
        const CustomParentView &v = *view;
        switch (aligning) {
        case Aligning::left: return v.offset.x();
        case Aligning::centerHorizontal: return v.offset.x() + v.width / 2;
        case Aligning::right: return v.offset.x() + v.width;
        case Aligning::top: return v.offset.y();
        case Aligning::centerVertical: return v.offset.y() + v.height / 2;
        case Aligning::bottom: return v.offset.y() + v.height;
        }
        return 0;
    }
    const bool horizontal
        = aligning == Aligning::left || aligning == Aligning::centerHorizontal || aligning == Aligning::right;
    const Equally axis = horizontal ? Equally::horizontal : Equally::vertical;
    double smallest = start(elements.front()->frame, axis);
    // The far edge of the common box, counted from the first element.
    double boxEnd = smallest + extent(elements.front()->frame, axis);
    // The far edge: the running maximum starts at 0, so boxes that lie wholly before the
    // origin align their far edges at 0.
    double farEdge = 0;
    for (const ElDataPtr &el : elements) {
        const ElFrame &f = el->frame;
        smallest = std::min(smallest, start(f, axis));
        boxEnd = std::max(boxEnd, start(f, axis) + extent(f, axis));
        farEdge = std::max(farEdge, start(f, axis) + extent(f, axis));
    }
    switch (aligning) {
    case Aligning::left:
    case Aligning::top: return smallest;
    case Aligning::right:
    case Aligning::bottom: return farEdge;
    case Aligning::centerHorizontal:
    case Aligning::centerVertical: return (smallest + boxEnd) / 2;
    }
    return 0;
}

void TemplateUtils::getEqually(const QList<ElDataPtr> &elements, Equally equally)
{
    const qsizetype n = elements.size();
    // With fewer than three elements there is only one gap, and nothing to even out.
    if (n < 3)
        return;
    // The copy holds shared pointers: sorting leaves the caller's list in order, yet the frames
    // changed below are the caller's own elements.
    std::vector<ElDataPtr> sorted(elements.begin(), elements.end());
    double total = 0;
    ElDataPtr first = sorted.front(), last = sorted.front();
    for (const ElDataPtr &el : sorted) {
        total += extent(el->frame, equally);
        if (start(el->frame, equally) < start(first->frame, equally))
            first = el;
        if (start(el->frame, equally) + extent(el->frame, equally)
            > start(last->frame, equally) + extent(last->frame, equally))
            last = el;
    }
    // Elements that start at the same place keep the order in which they were passed.
    std::stable_sort(sorted.begin(), sorted.end(), [equally](const ElDataPtr &a, const ElDataPtr &b) {
        return start(a->frame, equally) < start(b->frame, equally);
    });
    // The room between the outermost edges less the summed extents. Three elements 10 wide at 0,
    // 15 and 50 span 60, leaving 30 free and a gap of 15, so they end at 0, 25 and 50.
    const double free = start(last->frame, equally) + extent(last->frame, equally) - start(first->frame, equally) - total;
    // Overlapping elements, which leave no free room, are laid edge to edge.
    const double gap = free >= 0 ? free / double(n - 1) : 0;
    // The order matters: each element is placed from the end of the one before it, which has
    // already been moved.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const ElFrame &before = sorted[i - 1]->frame;
        ElData &el = *sorted[i];
        el.frame.scaleEqually(equally, start(before, equally) + extent(before, equally) + gap, movingLineStyle(el));
    }
}
