#include "ElementActions.h"
#include "CanvasUnits.h"

#include "elements/ElementView.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"

void MoveAndAlignAction::moveBy(double sign)
{
    for (Entry &e : _entries) {
        ElFrame &f = e.element->frame;
        const double dx = sign * e.offset.x(), dy = sign * e.offset.y();
        f.x += dx;
        f.y += dy;
        f.originX = f.x;
        f.originY = f.y;
        if (auto *line = e.element->styleAs<ElLineStyle>(); line && e.element->type == ElementType::line)
            line->moveEndPoints(dx, dy);
    }
}

ActionResult MoveAndAlignAction::doAction()
{
    moveBy(1);
    return {true, this};
}

ActionResult MoveAndAlignAction::undoAction()
{
    moveBy(-1);
    return {true, this};
}

bool MoveAndAlignAction::rebind(const ElementLookup &lookup)
{
    for (Entry &e : _entries) {
        ElDataPtr now = lookup(e.element->id);
        if (!now)
            return false;
        e.element = std::move(now);
    }
    return true;
}

ScaleAction::Geometry ScaleAction::geometryOf(const ElData &el)
{
    Geometry g{el.frame.x, el.frame.y, el.frame.width, el.frame.height, 0};
    if (const auto *bar = el.styleAs<ElBarcodeStyle>())
        g.barWidth = bar->lineWidth;
    else if (const auto *qr = el.styleAs<ElQRCodeStyle>())
        g.barWidth = qr->lineWidth;
    return g;
}

void ScaleAction::apply(const Geometry &g)
{
    ElData &el = *_element;
    el.frame.x = el.frame.originX = g.x;
    el.frame.y = el.frame.originY = g.y;
    el.frame.width = g.width;
    el.frame.height = g.height;
    if (auto *bar = el.styleAs<ElBarcodeStyle>())
        bar->lineWidth = g.barWidth;
    else if (auto *qr = el.styleAs<ElQRCodeStyle>())
        qr->lineWidth = g.barWidth;
    if (el.type == ElementType::text || el.type == ElementType::date) {
        CanvasUnits units;
        ElWidget::setElTextWidgetSize(el);
    }
}

ActionResult ScaleAction::doAction()
{
    apply(_after);
    return {true, this};
}

ActionResult ScaleAction::undoAction()
{
    apply(_before);
    return {true, this};
}

bool ScaleAction::rebind(const ElementLookup &lookup)
{
    ElDataPtr now = lookup(_element->id);
    if (!now)
        return false;
    _element = std::move(now);
    return true;
}
