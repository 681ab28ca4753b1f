#include "AttributesAction.h"
#include "CanvasUnits.h"

#include "elements/ElementView.h"
#include "elements/LineSegmentDragView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"

#include <cmath>

namespace {

double pxPerDot() { return ScreenUtils::widgetRatio(); }

// The text bands a position puts on the unrotated code: top, bottom.
std::pair<int, int> bands(int position)
{
    switch (position) {
    case 1: return {1, 0};
    case 2: return {0, 1};
    case 3:
    case 4:
    case 5: return {1, 1};
    default: return {0, 0};
    }
}


// Grows (or, with a negative amount, shrinks) the frame across the bars.
void growAcross(ElFrame &f, bool vertical, double amount)
{
    if (vertical)
        f.width += amount;
    else
        f.height += amount;
}

void codeFrameSteps(ElData &e, const ElBarcodeStyle &t, const ElBarcodeStyle &o)
{
    const double p = pxPerDot();
    double font = std::trunc(o.fontSize - t.fontSize) * p;
    const bool vertical = t.isVertical();
    ElFrame &f = e.frame;
    if (t.textPadding != o.textPadding)
        growAcross(f, vertical, -std::trunc(o.textPadding - t.textPadding) * p);
    else if (t.textTopPadding != o.textTopPadding)
        growAcross(f, vertical, -std::trunc(o.textTopPadding - t.textTopPadding) * p);
    else if (t.textPosition != o.textPosition)
        AttributesAction::moveTextBands(f, o.textPosition, t.textPosition, t.rotation,
                      (std::trunc(t.fontSize) + std::trunc(t.textPadding)) * p);
    if (t.textPosition >= 3 && t.textPosition <= 5)
        font *= 2;
    growAcross(f, vertical, -font);
    // The ITF border frames the bars on both sides across them.
    if (t.borderWidth != o.borderWidth)
        growAcross(f, vertical, -2 * std::trunc(o.borderWidth - t.borderWidth) * p);
}

void lineFrameSteps(ElData &e)
{
    const auto *line = e.styleAs<ElLineStyle>();
    if (!line)
        return;
    // The origin stays: undo puts back the box, the canvas keeps its own drag origin.
    const QRectF r = LineSegmentDragView::frameOfEnds(*line);
    e.frame.x = r.x();
    e.frame.y = r.y();
    e.frame.width = r.width();
    e.frame.height = r.height();
}

void dropTextLayouts(ElStyle &style)
{
    if (auto *text = dynamic_cast<ElTextStyle *>(&style))
        text->dropLayouts();
}

} // namespace

// Moves the text bands from one position to another, keeping the bars where they are on the
// label: a band on the frame's top or left side also moves the frame by its height.
void AttributesAction::moveTextBands(ElFrame &f, int from, int to, int rotation, double b)
{
    const auto [fromTop, fromBottom] = bands(from);
    const auto [toTop, toBottom] = bands(to);
    const int top = toTop - fromTop, bottom = toBottom - fromBottom;
    if (top == 0 && bottom == 0)
        return;
    // Which frame side the unrotated top side lies on.
    switch (rotation) {
    case 0: // top on top, bottom on bottom
        f.height += (top + bottom) * b;
        f.y -= top * b;
        break;
    case 90: // top on the right, bottom on the left
        f.width += (top + bottom) * b;
        f.x -= bottom * b;
        break;
    case 180: // top on the bottom, bottom on top
        f.height += (top + bottom) * b;
        f.y -= bottom * b;
        break;
    case 270: // top on the left, bottom on the right
        f.width += (top + bottom) * b;
        f.x -= top * b;
        break;
    default: break;
    }
}

AttributesAction::AttributesAction(ElDataPtr element, const ElStyle &before, const ElStyle &after)
    : _element(std::move(element)), _before(before.clone()), _after(after.clone())
{
}

AttributesAction::AttributesAction(ElDataPtr element, const ElStyle &before, const ElStyle &after,
                                   const QRectF &frameBefore, const QRectF &frameAfter)
    : AttributesAction(std::move(element), before, after)
{
    _frameBefore = frameBefore;
    _frameAfter = frameAfter;
}

void AttributesAction::applyFrame(const std::optional<QRectF> &frame) const
{
    if (!frame)
        return;
    ElFrame &f = _element->frame;
    f.x = f.originX = frame->x();
    f.y = f.originY = frame->y();
    f.width = frame->width();
    f.height = frame->height();
}

void AttributesAction::apply(ElData &e, const ElStyle &target, const ElStyle &other)
{
    CanvasUnits units;
    e.style->copyStyle(target);
    if (const auto *text = dynamic_cast<const ElTextStyle *>(&target)) {
        if (const auto *date = dynamic_cast<const ElDateStyle *>(text); date && e.content.current)
            e.content.current->content = date->getDisplayTime(date->time);
        dropTextLayouts(*e.style);
        ElWidget::setElTextWidgetSize(e);
    } else if (dynamic_cast<const ElQRCodeStyle *>(&target)) {
        ElQRCode::setElQRWidgetSize(e, true);
    } else if (const auto *bar = dynamic_cast<const ElBarcodeStyle *>(&target)) {
        if (const auto *old = dynamic_cast<const ElBarcodeStyle *>(&other))
            codeFrameSteps(e, *bar, *old);
        ElWidget::setElBarCodeWidgetSize(e);
    } else if (e.type == ElementType::line) {
        lineFrameSteps(e);
    }
}

ActionResult AttributesAction::doAction()
{
    apply(*_element, *_after, *_before);
    applyFrame(_frameAfter);
    return {true, this};
}

ActionResult AttributesAction::undoAction()
{
    apply(*_element, *_before, *_after);
    applyFrame(_frameBefore);
    return {true, this};
}

bool AttributesAction::rebind(const ElementLookup &lookup) { return rebindElement(_element, lookup); }

bool ElementsAttributesAction::changesNothing() const
{
    return std::all_of(_elements.begin(), _elements.end(),
                       [](const AttributesData &d) { return sameStyle(*d.before, *d.after); });
}

ActionResult ElementsAttributesAction::doAction()
{
    for (const AttributesData &d : _elements)
        AttributesAction::apply(*d.element, *d.after, *d.before);
    return {true, this};
}

ActionResult ElementsAttributesAction::undoAction()
{
    for (const AttributesData &d : _elements)
        AttributesAction::apply(*d.element, *d.before, *d.after);
    return {true, this};
}

bool ElementsAttributesAction::rebind(const ElementLookup &lookup)
{
    for (AttributesData &d : _elements)
        if (!rebindElement(d.element, lookup))
            return false;
    return true;
}
