/*
 * Shows the size and place of the single selected element in millimetres and writes typed values
 * back into its frame. A picker callback runs a setter, which goes to resize or move; these turn
 * millimetres into frame pixels, change the frame and hand the earlier geometry to record for the
 * history. Both then call rebuild, which reads the element again, so the fields show what the
 * frame holds and not what was typed. Within rebuild, applyLocks has to run before the fields and
 * the box are refreshed, because it sets the lock flags and may change the proportion choice they
 * show.
 */
#include "LocationMenu.h"

#include "CustomHiddenWidget.h"

#include "canvas/CanvasUnits.h"
#include "canvas/ElementActions.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElTableViewState.h"
#include "elements/ElText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Fixed widths for label and field keep the four rows aligned in two columns.
constexpr int kLabelWidth = 70;
constexpr int kFieldWidth = 180;

QLabel *subTitle(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    label->setStyleSheet(QStringLiteral("color: #4A4A4A; font-size: 14px;"));
    return label;
}

// Takes text that is ready to show, unlike subTitle, which translates a key; " X" and " Y" are
// passed as they are. The field arrives without a parent and gets the row as its parent here.
QWidget *fieldRow(const QString &label, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(label, row);
    text->setFixedWidth(kLabelWidth);
    text->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    layout->addWidget(text);
    field->setParent(row);
    layout->addWidget(field, 1);
    return row;
}

// Frame pixels per millimetre: resize and move multiply a typed value by it.
double mm1() { return ScreenUtils::mm1OrDefault(); }
double perDot() { return ScreenUtils::widgetRatio(); }

bool isTextLike(const ElData &e) { return e.type == ElementType::text || e.type == ElementType::date; }

} // namespace

LocationMenu::LocationMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const auto picker = [this](double min, std::function<void(double)> onChanged) {
        DesktopDoubleNumberPicker::Options o;
        o.minValue = min;
        // Zero is the start value where the minimum allows it: a size field starts at 3, a
        // position field at 0 although its minimum is -100.
        o.value = std::max(min, 0.0);
        o.onChanged = std::move(onChanged);
        // The message is read when the tap happens, so it belongs to the locks applyLocks set
        // last.
        o.onReadOnlyTap = [this] {
            if (!_lockMessage.isEmpty())
                toast(I18n::tr(_lockMessage), 0);
        };
        auto *field = new DesktopDoubleNumberPicker(o);
        field->setFixedWidth(kFieldWidth);
        return field;
    };
    _width = picker(kMinSizeMm, [this](double v) { setWidthMm(v); });
    _height = picker(kMinSizeMm, [this](double v) { setHeightMm(v); });
    _x = picker(kMinPositionMm, [this](double v) { setXMm(v); });
    _y = picker(kMinPositionMm, [this](double v) { setYMm(v); });
    for (DesktopDoubleNumberPicker *field : {_width, _height, _x, _y})
        watchTyping(field);
    column->addWidget(subTitle(QStringLiteral("elementSize"), body));
    column->addWidget(fieldRow(I18n::tr(QStringLiteral("templateWidthS")), _width, body));
    column->addWidget(fieldRow(I18n::tr(QStringLiteral("templateHeightS")), _height, body));
    _proportionRow = new QWidget(body);
    auto *proportion = new QHBoxLayout(_proportionRow);
    proportion->setContentsMargins(0, 0, 0, 0);
    _proportion = new CheckBocks(false, [this] { toggleProportion(); }, _proportionRow);
    proportion->addWidget(_proportion);
    auto *proportionText = new QLabel(I18n::tr(QStringLiteral("scalingProportional")), _proportionRow);
    proportionText->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    proportion->addWidget(proportionText);
    proportion->addStretch(1);
    column->addWidget(_proportionRow);
    column->addWidget(subTitle(QStringLiteral("titleDetailsLocation"), body));
    column->addWidget(fieldRow(QStringLiteral(" X"), _x, body));
    column->addWidget(fieldRow(QStringLiteral(" Y"), _y, body));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The callback reaches _section through this, so it may only run once the assignment is done.
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("sizePosition")), body, _isExpanded,
                                      [this](bool open) {
                                          _isExpanded = open;
                                          _section->setExpanded(open);
                                      },
                                      nullptr, std::nullopt, this);
    outer->addWidget(_section);
    // A resize on the canvas shows here at once.
    _sizeEvents = EventBusExt::getDefault().listen<RefreshElementSizeEvent>(
        this, [this](const RefreshElementSizeEvent &) { rebuild(); });
}

// The subscription's callback captures this and calls rebuild, so it is cancelled before the
// panel's members go.
LocationMenu::~LocationMenu() { _sizeEvents.cancel(); }

double LocationMenu::toMm(double pixels)
{
    // The rounding loses detail: if the product is 101, 101 / 8 = 12.625 is shown as 12.6. Values
    // from here are for showing and comparing, not for computing a new frame.
    return DesktopDoubleNumberPicker::roundToTenth(pixels * TemplateUtils::display2PrintRatio() / 8);
}

LocationMenu::Shown LocationMenu::shownValues() const
{
    // Without an element all four values are zero.
    if (!_element)
        return {};
    const QPointF origin = _holder ? _holder->canvasOrigin : QPointF();
    return {toMm(_element->getRawWidth()), toMm(_element->getRawHeight()), toMm(_element->frame.x - origin.x()),
            toMm(_element->frame.y - origin.y())};
}

// Sets the locks, the lock message and the visibility of the proportion row from the element's
// kind and style. Locks and message start afresh on each call, but _keepProportion does not: a
// branch that leaves it alone keeps the panel's earlier choice.
void LocationMenu::applyLocks(const ElData &el)
{
    _widthLocked = _heightLocked = false;
    _lockMessage.clear();
    bool hideProportion = false;
    if (const auto *image = el.styleAs<ElImageStyle>();
        image && (el.type == ElementType::image || el.type == ElementType::logo)) {
        _keepProportion = image->isUniformScale();
    } else if (const auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
        // With qrType 1 the box stays usable and the panel's choice counts; for other values the
        // style decides and the row is hidden.
        if (qr->qrType != 1) {
            hideProportion = true;
            _keepProportion = qr->isUniformScale();
        }
        // Tested after qrType, so a non-zero operateType locks both sides whichever qrType the
        // code has.
        if (qr->operateType != 0) {
            _widthLocked = _heightLocked = true;
            hideProportion = true;
            _lockMessage = QStringLiteral("noSetElementSizeQR");
        }
    } else if (const auto *text = el.styleAs<ElTextStyle>(); text && isTextLike(el)) {
        hideProportion = true;
        // Only the side that the text does not determine can be typed: the width for direction 0,
        // the height for direction 2, and neither for other directions. checkElementSize tests the
        // matching side.
        if (text->textDirection == 0) {
            _heightLocked = true;
            _lockMessage = QStringLiteral("noSetElementHeightText");
        } else if (text->textDirection == 2) {
            _widthLocked = true;
            _lockMessage = QStringLiteral("noSetElementWidthText");
        } else {
            _widthLocked = _heightLocked = true;
            _lockMessage = QStringLiteral("noSetElementSizeText");
        }
    } else if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
        if (bar->operateType != 0) {
            _widthLocked = true;
            hideProportion = true;
            // The height can still be typed here. With the proportion kept, resize would scale the
            // locked width along with it.
            _keepProportion = false;
            _lockMessage = QStringLiteral("noSetElementSizeBarcode");
        }
    } else if (const auto *shape = el.styleAs<ElShapeStyle>(); shape && el.type == ElementType::shape) {
        if (shape->shape == 3) {
            hideProportion = true;
            // checkElementSize refuses this shape when its sides differ, so typing one side has to
            // carry the other along.
            _keepProportion = true;
        }
    }
    _proportionRow->setVisible(!hideProportion);
}

void LocationMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    // Lines have no size and position here, so the whole section is hidden, and the locks of the
    // element before stay as they were.
    const bool shown = _element && _element->type != ElementType::line;
    _section->setVisible(shown);
    if (!shown)
        return;
    applyLocks(*_element);
    _proportion->setSelected(_keepProportion);
    const Shown v = shownValues();
    // A field being typed into keeps its text: it reported that very number.
    const auto show = [](DesktopDoubleNumberPicker *field, double value, double min, bool locked) {
        // A changed value or lock is shown even in a focused field. After a refused size the frame
        // still has the old value, which differs from the typed one, so the field goes back to it.
        if (!field->controller()->hasFocus() || field->value() != value || field->isReadOnly() != locked)
            field->rebuild(value, min, locked);
    };
    show(_width, v.width, kMinSizeMm, _widthLocked);
    show(_height, v.height, kMinSizeMm, _heightLocked);
    show(_x, v.x, kMinPositionMm, false);
    show(_y, v.y, kMinPositionMm, false);
}

void LocationMenu::toggleProportion()
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    _keepProportion = !_keepProportion;
    // Only a picture keeps the choice in its style; for the other kinds it is the panel's.
    if (auto *image = element->styleAs<ElImageStyle>();
        image && (element->type == ElementType::image || element->type == ElementType::logo)) {
        // Has to be written before rebuild, because applyLocks reads the choice back from this
        // style and would undo the flip.
        image->scale = _keepProportion ? 0 : 1;
        markTabChanged();
    }
    rebuild();
    refreshFrame();
}

// Works on the unrotated size in pixels and may write to a code's style, so it is more than a
// test. The pickers accept 3 mm, but the general minimum here is 6 mm: typing 4 for a picture
// passes the field and is refused here.
bool LocationMenu::checkElementSize(ElData &el, double width, double height, bool widthChanged)
{
    const double base = kBaseMinimumMm * mm1();
    double minWidth = base, minHeight = base;
    if (const auto *text = el.styleAs<ElTextStyle>(); text && isTextLike(el)) {
        // The least size depends on the current text and its style, and never drops below the
        // general minimum.
        const QSizeF least = ElText::getMinTextSize(el.content.currentText(), *text);
        minWidth = std::max(minWidth, least.width());
        minHeight = std::max(minHeight, least.height());
        // The other side follows from the text.
        return text->textDirection == 2 ? height >= minHeight : width >= minWidth;
    }
    Q_UNUSED(widthChanged);
    switch (el.type) {
    case ElementType::shape: {
        const auto *shape = el.styleAs<ElShapeStyle>();
        // A shape must have room for its line on both sides. The line width is cut to a whole
        // number first: 2.9 counts as 2 and asks for 4 * perDot(), if that is more than the
        // general minimum.
        const double least = std::max(base, shape ? 2 * std::trunc(shape->lineWidth) * perDot() : 0.0);
        // The small tolerance allows for rounding when one side was computed from the other.
        if (shape && shape->shape == 3 && std::abs(width - height) > 1e-9)
            return false;
        return width >= least && height >= least;
    }
    case ElementType::barcode:
        if (auto *bar = el.styleAs<ElBarcodeStyle>())
            return ElCodeSizing::fitBarcodeToSize(el, *bar, base, width, height);
        return false;
    case ElementType::qr:
        if (auto *qr = el.styleAs<ElQRCodeStyle>())
            return ElCodeSizing::fitQrToSize(el, *qr, width, height);
        return false;
    // The remaining kinds have only the general minimum for both sides.
    default: return width >= minWidth && height >= minHeight;
    }
}

void LocationMenu::resize(double value, bool widthChanged)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    const Shown shown = shownValues();
    // Compared with the rounded value on show, so entering 12.6 again for a true 12.625 changes
    // neither the frame nor the history.
    if (value == (widthChanged ? shown.width : shown.height))
        return;
    CanvasUnits units;
    DesktopDoubleNumberPicker *field = widthChanged ? _width : _height;
    // Taken before the frame changes. While typing in this field is still open, the geometry from
    // before the first value is used again: going from 30 over 8 to 85 leaves 30 as the state to
    // return to.
    const ScaleAction::Geometry before = typingOpen(field, *element) ? _typedBefore : ScaleAction::geometryOf(*element);
    const double oldWidth = element->getRawWidth(), oldHeight = element->getRawHeight();
    double width = oldWidth, height = oldHeight;
    if (widthChanged) {
        // With the proportion kept, the other side follows the old ratio: 40 by 20 pixels widened
        // to 60 becomes 60 by 30. An old side of zero gives no ratio, so the other side then
        // stays.
        width = value * mm1();
        if (_keepProportion && oldWidth > 0)
            height = width * oldHeight / oldWidth;
    } else {
        height = value * mm1();
        if (_keepProportion && oldHeight > 0)
            width = height * oldWidth / oldHeight;
    }
    if (!checkElementSize(*element, width, height, widthChanged)) {
        toast(I18n::tr(QStringLiteral("toastOutOfRange")), -1);
    } else {
        // The frame of a vertical element holds its sides swapped: an unrotated 60 by 30 is stored
        // as 30 by 60. The swap comes after the check, which expects unrotated sides.
        if (element->style->isVertical())
            std::swap(width, height);
        element->frame.width = width;
        element->frame.height = height;
        // A table's rows and columns take the new size (within their limits) before it is
        // recorded, so a redo gives back the same grid.
        if (auto *table = element->type == ElementType::table ? element->styleAs<ElTableStyle>() : nullptr)
            ElTableViewState::calculateCellsSize(*table, element->frame);
        record(field, element, before);
    }
    rebuild();
    refreshFrame();
}

// Sets one coordinate to the canvas origin plus the typed distance: with the origin at 50, typing
// 10 gives 50 + 10 * mm1(). There is no range check here; the lower limit of -100 mm is the one
// given to the picker.
void LocationMenu::move(double value, bool xChanged)
{
    const ElDataPtr element = liveElement();
    if (!element || element->type == ElementType::line)
        return;
    const Shown shown = shownValues();
    if (value == (xChanged ? shown.x : shown.y))
        return;
    DesktopDoubleNumberPicker *field = xChanged ? _x : _y;
    const ScaleAction::Geometry before = typingOpen(field, *element) ? _typedBefore : ScaleAction::geometryOf(*element);
    // The typed value is where the element now stands, measured from the label's corner: a
    // step from the shown (rounded) value would carry the rounding into the position.
    const QPointF origin = _holder ? _holder->canvasOrigin : QPointF();
    (xChanged ? element->frame.x : element->frame.y) = (xChanged ? origin.x() : origin.y()) + value * mm1();
    // The origin pair is brought level with the new position, so both name the same spot before it
    // is recorded.
    element->frame.originX = element->frame.x;
    element->frame.originY = element->frame.y;
    // Recorded here, not by the canvas: whatever selected the element (a click, a drag, a
    // placement, select-all or a band), and as positions, so undo gives back the very spot.
    record(field, element, before);
    rebuild();
    refreshFrame();
}

// Must be called after the frame is final, because it takes the element's present geometry as the
// state a redo returns to.
void LocationMenu::record(DesktopDoubleNumberPicker *field, const ElDataPtr &element, const ScaleAction::Geometry &before)
{
    if (!_holder || !_holder->singleSelected())
        return;
    // Kept for the next value typed into the same field, which resize and move then measure from
    // here.
    _typedBefore = before;
    pushTyped(field, *element, std::make_unique<ScaleAction>(element, before, ScaleAction::geometryOf(*element)));
}

void LocationMenu::setWidthMm(double value) { resize(value, true); }
void LocationMenu::setHeightMm(double value) { resize(value, false); }
void LocationMenu::setXMm(double value) { move(value, true); }
void LocationMenu::setYMm(double value) { move(value, false); }
