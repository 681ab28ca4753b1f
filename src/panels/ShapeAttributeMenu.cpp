/*
 * Builds the settings panel of a shape and writes its edits to the selected element. The controls
 * call the setters, and each setter passes a small function to change(), which applies it and
 * pushes one action with the style and the frame from before and after. rebuild() brings the style
 * back into the controls and hides what does not apply.
 */
#include "ShapeAttributeMenu.h"

#include "CustomHiddenWidget.h"
#include "PanelParts.h"
#include "ui/SingleItemSelector.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "model/ElLineStyle.h"
#include "model/I18n.h"
#include "ui/DesktopNumberPicker.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace PanelParts;

ShapeAttributeMenu::ShapeAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The position in this list is the stored kind number, used by both rebuild and setKind: 2 is
    // the ellipse, 3 the circle, 4 the triangle. A new order would change what existing shapes
    // show.
    _kinds = pictureSelector({PanelIcon::shapeRect, PanelIcon::shapeRoundRect, PanelIcon::shapeEllipse,
                              PanelIcon::shapeCircle, PanelIcon::shapeTriangle},
                             [this](int i) { setKind(i); });
    _kindBox = labelled(QStringLiteral("matrix"), _kinds, body);
    column->addWidget(_kindBox);
    _fill = new QCheckBox;
    _fill->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 36px; height: 20px; }"));
    // clicked comes only from a press, so the setChecked in rebuild does not run setFill and
    // record a step.
    connect(_fill, &QCheckBox::clicked, this, [this](bool on) { setFill(on); });
    column->addWidget(labelled(QStringLiteral("fill"), _fill, body));
    _outline = new QWidget(body);
    auto *outline = new QVBoxLayout(_outline);
    outline->setContentsMargins(0, 0, 0, 0);
    outline->setSpacing(10);
    _lineType = new LineTypeDropDown([this](int t) { setLineType(t); });
    outline->addWidget(labelled(QStringLiteral("templateEditLineType"), _lineType, _outline));
    _width = picker(1, 100, [this](int v) { setLineWidth(v); });
    outline->addWidget(labelled(QStringLiteral("templateEditLineWidth"), _width, _outline));
    column->addWidget(_outline);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _section = PanelParts::section(QStringLiteral("attribute"), body, _open, this);
    outer->addWidget(_section);
}

void ShapeAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const auto *shape = _element ? _element->styleAs<ElShapeStyle>() : nullptr;
    setVisible(shape != nullptr);
    if (!shape)
        return;
    _kindBox->setVisible(shape->shape != kPolygon);
    // The selector has no picture for a polygon, so its box is hidden; numbers outside the list
    // fall back to the first picture.
    _kinds->setIndex(shape->shape >= 0 && shape->shape < kKinds ? shape->shape : 0);
    _fill->setChecked(shape->isFill);
    _outline->setVisible(!shape->isFill);
    _lineType->showValue(shape->lineType);
    showValue(_width, int(std::trunc(shape->lineWidth)));
}

void ShapeAttributeMenu::change(const std::function<bool(ElData &, ElShapeStyle &)> &set, bool rebuildFirst)
{
    const ElDataPtr element = liveElement();
    auto *shape = element ? element->styleAs<ElShapeStyle>() : nullptr;
    if (!shape)
        return;
    CanvasUnits units;
    ElShapeStyle before;
    before.copyStyle(*shape);
    // Reads the frame anew on each call and returns a copy, so frameBefore keeps its values while
    // set changes the element.
    const auto frameOf = [&element] {
        const ElFrame &f = element->frame;
        return QRectF(f.x, f.y, f.width, f.height);
    };
    const QRectF frameBefore = frameOf();
    if (!set(*element, *shape))
        return;
    ElShapeStyle after;
    after.copyStyle(*shape);
    // A kind or an outline width may resize the shape: the step holds the frame too.
    pushActionTopMenuFirst(std::make_unique<AttributesAction>(element, before, after, frameBefore, frameOf()));
    if (rebuildFirst)
        rebuild();
    refreshFrame();
}

void ShapeAttributeMenu::setKind(int kind)
{
    change(
        [kind](ElData &e, ElShapeStyle &s) {
            s.shape = kind;
            ElFrame &f = e.frame;
            // The height always stays and the width follows. A square of 40 becomes an ellipse of
            // 60 by 40, a circle takes the height as its width, and a triangle gets 40 / cos 30° =
            // 46.2, which makes it equilateral.
            if (kind == 2 && f.width == f.height)
                f.width = f.width + f.height * 0.5;
            else if (kind == 3)
                f.width = f.height;
            else if (kind == 4)
                f.width = f.height / std::cos(std::numbers::pi / 6);
            return true;
        },
        false);
}

void ShapeAttributeMenu::setFill(bool fill)
{
    change([fill](ElData &, ElShapeStyle &s) {
        s.isFill = fill;
        return true;
    });
}

void ShapeAttributeMenu::setLineType(int lineType)
{
    change([lineType](ElData &, ElShapeStyle &s) {
        // Picking the current type again leaves no step.
        if (s.lineType == lineType)
            return false;
        s.lineType = lineType;
        return true;
    });
}

void ShapeAttributeMenu::setLineWidth(int width)
{
    if (width <= 0)
        return;
    change([width](ElData &e, ElShapeStyle &s) {
        s.lineWidth = width;
        // The outline needs room for itself on both sides.
        const double least = 2 * width * ScreenUtils::widgetRatio();
        ElFrame &f = e.frame;
        // The frame only grows. With a ratio of 1.5 a width of 10 needs 30, so a height of 20
        // becomes 30 and a width of 50 stays. The height comes first because a circle copies it to
        // stay round.
        f.height = std::max(f.height, least);
        f.width = s.shape == 3 ? f.height : std::max(f.width, least);
        return true;
    });
}
