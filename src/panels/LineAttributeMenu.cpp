/*
 * Edits the selected line through its dash, width, length and end points. The line's style holds
 * the ends in canvas units, while the fields show millimetres from the canvas origin; shown
 * converts one way, and the setters convert differences back with mm1. Each setter changes the
 * live style, records the style before and after, and calls rebuild so that the fields show the
 * result. Coordinates and length both go through changeEnds, which keeps the ends in order. Width,
 * length and coordinates are typed values, so they take their earlier style from baseFor, which
 * must run before the line is changed.
 */
#include "LineAttributeMenu.h"

#include "CustomHiddenWidget.h"
#include "LocationMenu.h"
#include "PanelParts.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "elements/LineSegmentDragView.h"
#include "model/ElLineStyle.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using namespace PanelParts;

namespace {

constexpr int kCoordinateWidth = 110;

// Canvas units in one millimetre, the factor that turns a typed difference into a canvas
// difference.
double mm1() { return ScreenUtils::mm1OrDefault(); }

// The fields are created without a parent and given to the row here. The row itself has none until
// the caller adds it to a layout.
QWidget *coordinateRow(DesktopDoubleNumberPicker *x, DesktopDoubleNumberPicker *y)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (auto [name, field] : {std::pair{"X", x}, std::pair{"Y", y}}) {
        auto *label = new QLabel(QString::fromLatin1(name), row);
        label->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
        layout->addWidget(label);
        field->setParent(row);
        field->setFixedWidth(kCoordinateWidth);
        layout->addWidget(field);
    }
    layout->addStretch(1);
    return row;
}

void setBox(ElData &e, const QRectF &r)
{
    e.frame.x = r.x();
    e.frame.y = r.y();
    e.frame.width = r.width();
    e.frame.height = r.height();
}

} // namespace

// Works in the unit of its points, so callers pass millimetres. From (0, 0) to (3, 4) it gives
// 5.0, and to (1, 1) it gives 1.4.
double LineAttributeMenu::lineLength(QPointF p1, QPointF p2)
{
    return DesktopDoubleNumberPicker::roundToTenth(std::hypot(p2.x() - p1.x(), p2.y() - p1.y()));
}

// Equal points give false, so a coordinate that would make the two ends coincide is refused.
bool LineAttributeMenu::checkDotted(QPointF p1, QPointF p2)
{
    return p1.x() < p2.x() || (p1.x() == p2.x() && p1.y() < p2.y());
}

LineAttributeMenu::LineAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    auto *attributes = new QWidget;
    auto *attributeColumn = new QVBoxLayout(attributes);
    attributeColumn->setContentsMargins(0, 0, 0, 0);
    attributeColumn->setSpacing(10);
    _lineType = new LineTypeDropDown([this](int t) { setLineType(t); });
    attributeColumn->addWidget(labelled(QStringLiteral("templateEditLineType"), _lineType, attributes));
    _width = picker(1, 100, [this](int v) { setLineWidth(v); });
    attributeColumn->addWidget(labelled(QStringLiteral("templateEditLineWidth"), _width, attributes));
    _attributeSection = PanelParts::section(QStringLiteral("attribute"), attributes, _attributeOpen, this);
    outer->addWidget(_attributeSection);

    auto *size = new QWidget;
    auto *sizeColumn = new QVBoxLayout(size);
    sizeColumn->setContentsMargins(0, 0, 0, 0);
    sizeColumn->setSpacing(10);
    DesktopDoubleNumberPicker::Options length;
    length.minValue = 0.1;
    length.onChanged = [this](double v) { setLengthMm(v); };
    _length = new DesktopDoubleNumberPicker(length);
    _length->setFixedWidth(kFieldWidth);
    sizeColumn->addWidget(labelled(QStringLiteral("templateEditOodLength"), _length, size));
    // Index order is x1, y1, x2, y2. setCoordinateMm, rebuild and the rows below rely on it.
    for (int i = 0; i < 4; ++i) {
        DesktopDoubleNumberPicker::Options o;
        o.minValue = kMinCoordinateMm;
        o.value = 0;
        o.onChanged = [this, i](double v) { setCoordinateMm(i, v); };
        _coordinates[i] = new DesktopDoubleNumberPicker(o);
    }
    // Point 0 takes fields 0 and 1, point 1 takes fields 2 and 3; their captions are numbered 1
    // and 2.
    for (int point = 0; point < 2; ++point) {
        auto *label = caption(QStringLiteral("point"), size);
        label->setText(label->text() + QString::number(point + 1));
        sizeColumn->addWidget(label);
        sizeColumn->addWidget(coordinateRow(_coordinates[2 * point], _coordinates[2 * point + 1]));
    }
    _sizeSection = PanelParts::section(QStringLiteral("sizePosition"), size, _sizeOpen, this);
    outer->addWidget(_sizeSection);
    watchTyping(_width);
    watchTyping(_length);
    for (DesktopDoubleNumberPicker *field : _coordinates)
        watchTyping(field);

    // The numbers follow moves and end drags made on the canvas.
    _sizeEvents = EventBusExt::getDefault().listen<RefreshElementSizeEvent>(
        this, [this](const RefreshElementSizeEvent &) { rebuild(); });
}

// The handler calls rebuild on this panel, so the subscription ends with it.
LineAttributeMenu::~LineAttributeMenu() { _sizeEvents.cancel(); }

// With no line every number is 0. The length comes from the millimetre values shown, not from the
// raw canvas ends, so it agrees with the coordinate fields.
LineAttributeMenu::Shown LineAttributeMenu::shown() const
{
    Shown s;
    const auto *line = _element ? _element->styleAs<ElLineStyle>() : nullptr;
    if (!line)
        return s;
    const QPointF origin = _holder ? _holder->canvasOrigin : QPointF();
    s.x1 = LocationMenu::toMm(line->x1 - origin.x());
    s.y1 = LocationMenu::toMm(line->y1 - origin.y());
    s.x2 = LocationMenu::toMm(line->x2 - origin.x());
    s.y2 = LocationMenu::toMm(line->y2 - origin.y());
    s.length = lineLength({s.x1, s.y1}, {s.x2, s.y2});
    return s;
}

void LineAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const auto *line = _element && _element->type == ElementType::line ? _element->styleAs<ElLineStyle>() : nullptr;
    setVisible(line != nullptr);
    if (!line)
        return;
    _lineType->showValue(line->lineType);
    // The width field takes whole numbers, so the fraction is cut off: 2.7 shows as 2 while the
    // style keeps 2.7.
    showValue(_width, int(std::trunc(line->lineWidth)));
    const Shown s = shown();
    const double values[] = {s.x1, s.y1, s.x2, s.y2};
    // A field with the focus is left alone while it already holds the right number, so a refresh
    // does not disturb typing. If its number differs, it is rewritten despite the focus.
    for (int i = 0; i < 4; ++i)
        if (!_coordinates[i]->controller()->hasFocus() || _coordinates[i]->value() != values[i])
            _coordinates[i]->rebuild(values[i]);
    if (!_length->controller()->hasFocus() || _length->value() != s.length)
        _length->rebuild(s.length);
}

// Takes a fresh copy of the style only when no typing is open for this field and element. While 1,
// 12 and 125 are typed, all three get the style from before the 1. The reference points to the
// panel's single stored copy, which the next typing overwrites.
const ElLineStyle &LineAttributeMenu::baseFor(const NumberPickerBase *field, const ElData &element)
{
    if (!typingOpen(field, element))
        _typedBefore.copyStyle(*element.styleAs<ElLineStyle>());
    return _typedBefore;
}

void LineAttributeMenu::changeEnds(const ElDataPtr &element, QPointF p1, QPointF p2, const NumberPickerBase *field,
                                   const ElLineStyle &before)
{
    auto *line = element->styleAs<ElLineStyle>();
    CanvasUnits units;
    // Ends that have crossed are swapped: with p1 at x 40 and p2 at x 25, the end at 25 is stored
    // as the first. Coinciding ends keep their order.
    const bool firstFirst = p2.x() > p1.x() || (p2.x() == p1.x() && p2.y() >= p1.y());
    const QPointF a = firstFirst ? p1 : p2, b = firstFirst ? p2 : p1;
    line->x1 = a.x();
    line->y1 = a.y();
    line->x2 = b.x();
    line->y2 = b.y();
    ElLineStyle after;
    after.copyStyle(*line);
    LineSegmentDragView::frameFromEnds(*element);
    pushTyped(field, *element, std::make_unique<AttributesAction>(element, before, after), TopMenu::first);
    refreshFrame();
}

// Checks the new value against the other end in millimetres, then moves only the one canvas
// coordinate. An index outside 0 to 3 or an unchanged value does nothing.
void LineAttributeMenu::setCoordinateMm(int coordinate, double value)
{
    const ElDataPtr element = liveElement();
    auto *line = element ? element->styleAs<ElLineStyle>() : nullptr;
    if (!line || coordinate < 0 || coordinate > 3)
        return;
    const Shown s = shown();
    double values[] = {s.x1, s.y1, s.x2, s.y2};
    const double old = values[coordinate];
    if (value == old)
        return;
    values[coordinate] = value;
    if (checkDotted({values[0], values[1]}, {values[2], values[3]})) {
        DesktopDoubleNumberPicker *field = _coordinates[coordinate];
        const ElLineStyle &before = baseFor(field, *element);
        double ends[] = {line->x1, line->y1, line->x2, line->y2};
        // Adds the difference instead of converting the whole value, so the other three
        // coordinates keep their exact canvas values. Going from 10 to 12.5 mm at 8 units to a
        // millimetre adds 20.
        ends[coordinate] += (value - old) * mm1();
        changeEnds(element, {ends[0], ends[1]}, {ends[2], ends[3]}, field, before);
    } else {
        toast(I18n::tr(coordinate % 2 == 0 ? QStringLiteral("toastXDottedSetError")
                                           : QStringLiteral("toastYDottedSetError")),
              -1);
    }
    // Runs after a refusal too: the line has not changed, so the field goes back to the line's own
    // number.
    rebuild();
}

// Keeps the first end where it was before the typing and moves the second along the line. For ends
// 30 mm apart in x and 40 mm in y, the length is 50; typing 60 gives a delta of 10 mm, which adds
// 6 mm in x and 8 mm in y.
void LineAttributeMenu::setLengthMm(double length)
{
    const ElDataPtr element = liveElement();
    if (!element || !element->styleAs<ElLineStyle>())
        return;
    const Shown s = shown();
    if (length == s.length)
        return;
    // Each typed length is laid off from the line as it was before the typing: a short
    // length on the way to a long one cannot lose the line's direction.
    const ElLineStyle &before = baseFor(_length, *element);
    const QPointF origin = _holder ? _holder->canvasOrigin : QPointF();
    const double baseLength = lineLength({LocationMenu::toMm(before.x1 - origin.x()), LocationMenu::toMm(before.y1 - origin.y())},
                                         {LocationMenu::toMm(before.x2 - origin.x()), LocationMenu::toMm(before.y2 - origin.y())});
    const double delta = (length - baseLength) * mm1();
    double x2 = before.x2, y2 = before.y2;
    if (before.x1 == before.x2 && before.y1 == before.y2) {
        // Coinciding ends give no direction to lengthen in: the line grows to the right.
        x2 += std::max(0.0, delta);
    } else {
        // An upright line divides by zero here, which gives an infinite slope and an angle of 90
        // degrees. Coinciding ends were handled above, as 0 / 0 would give no angle at all.
        const double theta = std::atan((before.y2 - before.y1) / (before.x2 - before.x1));
        const double degrees = std::abs(theta) * 180 / std::numbers::pi;
        if (degrees == 0) {
            x2 += delta;
        } else if (degrees == 90) {
            y2 += delta;
        } else {
            x2 += std::cos(theta) * delta;
            // The sign follows the side on which the second end lies, so a line rising to the
            // right lengthens upwards and one falling to the right lengthens downwards.
            y2 += (y2 > before.y1 ? 1 : -1) * std::abs(std::sin(theta)) * delta;
        }
    }
    changeEnds(element, {before.x1, before.y1}, {x2, y2}, _length, before);
    rebuild();
}

void LineAttributeMenu::setLineWidth(int width)
{
    if (width <= 0)
        return;
    const ElDataPtr element = liveElement();
    auto *line = element ? element->styleAs<ElLineStyle>() : nullptr;
    if (!line)
        return;
    CanvasUnits units;
    const ElLineStyle &before = baseFor(_width, *element);
    line->lineWidth = width;
    // The frame is computed from the ends and the style together, so it is set again once the new
    // width is stored.
    setBox(*element, LineSegmentDragView::frameOfEnds(*line));
    ElLineStyle after;
    after.copyStyle(*line);
    pushTyped(_width, *element, std::make_unique<AttributesAction>(element, before, after), TopMenu::first);
    rebuild();
    refreshFrame();
}

void LineAttributeMenu::setLineType(int lineType)
{
    const ElDataPtr element = liveElement();
    auto *line = element ? element->styleAs<ElLineStyle>() : nullptr;
    // Choosing the type the line already has records nothing.
    if (!line || line->lineType == lineType)
        return;
    ElLineStyle before;
    before.copyStyle(*line);
    line->lineType = lineType;
    ElLineStyle after;
    after.copyStyle(*line);
    // A choice from the list is complete at once, so it does not use the typed style: each change
    // is an entry of its own.
    pushActionTopMenuFirst(std::make_unique<AttributesAction>(element, before, after));
    rebuild();
    refreshFrame();
}
