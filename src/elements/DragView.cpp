/*
 * Draws the frame, handles and badges around one element and turns presses, moves and releases on
 * it into moving, resizing and click events. Geometry is worked out in the element's unrotated
 * box, and boxTransform carries it to the canvas, so painting and hit testing use the same
 * handles. A gesture runs through pointerDown, pointerMove and pointerUp: the press records
 * position and size, moves change the element's frame directly, and the release reports the
 * difference. Sizes meant for the screen are divided by the zoom. EditorFlags holds the drag and
 * quote state that reaches beyond a single element.
 */
#include "DragView.h"

#include "EditorFlags.h"
#include "ElKindPainter.h"
#include "ElTableViewState.h"
#include "ElText.h"
#include "ElementAssets.h"
#include "ElementView.h"
#include "StylePredicates.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/ThemeModelColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using HP = HandlePlace;

// For each place in the unrotated box, where it lies on the canvas after 0 to 3 clockwise
// quarter turns.
const std::array<std::array<HP, 4>, 8> kCanvasPlaces = {{
    {HP::topLeft, HP::topRight, HP::bottomRight, HP::bottomLeft},
    {HP::topRight, HP::bottomRight, HP::bottomLeft, HP::topLeft},
    {HP::bottomLeft, HP::topLeft, HP::topRight, HP::bottomRight},
    {HP::bottomRight, HP::bottomLeft, HP::topLeft, HP::topRight},
    {HP::centerLeft, HP::topCenter, HP::centerRight, HP::bottomCenter},
    {HP::topCenter, HP::centerRight, HP::bottomCenter, HP::centerLeft},
    {HP::bottomCenter, HP::centerLeft, HP::topCenter, HP::centerRight},
    {HP::centerRight, HP::bottomCenter, HP::centerLeft, HP::topCenter},
}};

const QColor kLockedRed(0xFF, 0x4D, 0x4F);
// Divided by the zoom where it is used: at zoom 2 the badge is 10 units wide and still covers 20
// pixels.
constexpr double kLockBadgeSize = 20;  // screen pixels
// Unlike the lock badge this is used undivided, because paintQuoteBadge scales the painter
// instead.
constexpr double kQuoteBadgeSize = 15;
constexpr double kQuoteBadgeFont = 10;

using StylePredicates::isFreeSize;
using StylePredicates::isUniformScale;


} // namespace

double DragView::zoom() const
{
    // A scale of zero or less counts as 1, since the result is used as a divisor.
    return _owner.scale > 0 ? _owner.scale : 1.0;
}

HandlePlace DragView::canvasPlaceOf(HandlePlace place, int quarterTurns)
{
    // The rows of the table must follow the order of the HandlePlace values, as the place is the
    // row index. The double modulo keeps negative turns in range: -1 becomes 3, which takes
    // topLeft to bottomLeft.
    return kCanvasPlaces[size_t(place)][size_t(((quarterTurns % 4) + 4) % 4)];
}

// Gives the element's clockwise quarter turns as 0 to 3. A rotation of 270 gives 3, -90 also gives
// 3, and 450 gives 1; degrees beyond a full quarter are dropped, so 100 gives 1.
int DragView::quarterTurns() const
{
    const ElData &el = *_owner.data;
    // A text entry counts as unturned and returns before its style is read. Every other type must
    // have a style here.
    if (el.type == ElementType::textEntry)
        return 0;
    return ((el.style->rotation / 90) % 4 + 4) % 4;
}

QSizeF DragView::boxSize() const
{
    const ElFrame &f = _owner.data->frame;
    // The frame describes the element as it lies on the canvas, so an odd number of turns swaps
    // its sides: a frame 30 wide and 10 high has a box 10 wide and 30 high.
    return quarterTurns() % 2 ? QSizeF(f.height, f.width) : QSizeF(f.width, f.height);
}

// Maps box coordinates to the canvas. The calls act on a point in reverse order: centre the box on
// the origin, turn it, then move it to the frame's centre. With a 30 by 10 frame at the origin and
// one turn, box point (0, 0) becomes (-5, -15), then (15, -5), then (30, 0), the frame's top
// right, as kCanvasPlaces says.
QTransform DragView::boxTransform() const
{
    const ElFrame &f = _owner.data->frame;
    const QSizeF box = boxSize();
    QTransform t;
    t.translate(f.x + f.width / 2, f.y + f.height / 2);
    t.rotate(90.0 * quarterTurns());
    t.translate(-box.width() / 2, -box.height() / 2);
    return t;
}

// Lists the handles in painting order, which handleAt relies on. Unselected or locked elements and
// lines have none, so they cannot be resized through a handle either.
std::vector<DragView::Handle> DragView::visibleHandles() const
{
    const ElData &el = *_owner.data;
    std::vector<Handle> handles;
    if (!el.state.isSelected || el.state.isLock || el.type == ElementType::line)
        return handles;
    std::vector<HP> places;
    const ElStyle *style = el.style.get();
    const std::vector<HP> corners{HP::topLeft, HP::topRight, HP::bottomLeft, HP::bottomRight};
    const std::vector<HP> sides{HP::centerLeft, HP::centerRight};
    if (el.type == ElementType::textEntry) {
        places = sides;
    } else if (const auto *text = dynamic_cast<const ElTextStyle *>(style)) {
        // Direction 2 gets handles at top and bottom instead of the sides. Direction 3 leaves the
        // list empty, so such a text shows no handles even when selected.
        if (text->textDirection == 2)
            places = {HP::topCenter, HP::bottomCenter};
        else if (text->textDirection != 3)
            places = sides;
    } else if (const auto *shape = dynamic_cast<const ElShapeStyle *>(style); shape && shape->shape == 3) {
        // This test comes before isFreeSize, so shape 3 gets corners only, whatever the predicates
        // say about it.
        places = corners;
    } else if (isFreeSize(style)) {
        places = isUniformScale(style)
            ? corners
            : std::vector<HP>{HP::topLeft, HP::topRight, HP::bottomLeft, HP::bottomRight,
                              HP::centerLeft, HP::topCenter, HP::bottomCenter, HP::centerRight};
    } else {
        places = sides;
    }
    const QSizeF box = boxSize();
    const double w = box.width(), h = box.height();
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    // The side handles of a text entry sit 10 screen pixels below the middle of its box. With a
    // height of 40 at zoom 2 this gives (40 + 10) / 2 = 25 instead of 20.
    const double hc = el.type == ElementType::textEntry ? (h + 20 / zoom) / 2 : h / 2;
    const QTransform t = boxTransform();
    for (HP place : places) {
        QPointF local;
        switch (place) {
        case HP::topLeft: local = {0, 0}; break;
        case HP::topRight: local = {w, 0}; break;
        case HP::bottomLeft: local = {0, h}; break;
        case HP::bottomRight: local = {w, h}; break;
        case HP::centerLeft: local = {0, hc}; break;
        case HP::topCenter: local = {w / 2, 0}; break;
        case HP::bottomCenter: local = {w / 2, h}; break;
        case HP::centerRight: local = {w, hc}; break;
        }
        // A handle keeps both its place in the box and the place it has on the canvas after
        // turning. Cursor and resize use the canvas place, and the centre is in canvas coordinates
        // too.
        handles.push_back({place, canvasPlaceOf(place, quarterTurns()), t.map(local)});
    }
    return handles;
}

std::optional<DragView::Handle> DragView::handleAt(const QPointF &p) const
{
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    // Half the side of a square hit area around each centre, constant on screen: a hit size of 16
    // would reach 4 units each way at zoom 2.
    const double half = kHandleHitSize / zoom / 2;
    const auto handles = visibleHandles();
    // The last painted handle lies on top.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it)
        if (std::abs(p.x() - it->centre.x()) <= half && std::abs(p.y() - it->centre.y()) <= half)
            return *it;
    return std::nullopt;
}

// The test uses the frame itself without boxTransform, because the frame already is the area
// covered after turning. The background gets no margin even when selected.
bool DragView::contains(const QPointF &p) const
{
    const ElData &el = *_owner.data;
    const double m = el.state.isSelected && el.type != ElementType::background ? kSelectedMargin : 0;
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    // The margin holds the outer half of the handles; it keeps its screen size.
    const double margin = m / zoom;
    return QRectF(el.frame.x - margin, el.frame.y - margin, el.frame.width + 2 * margin, el.frame.height + 2 * margin)
        .contains(p);
}

// Expects the place on the canvas, not the one in the box. After one quarter turn the box's
// topLeft handle lies top right and has to show the other diagonal.
Qt::CursorShape DragView::cursorFor(HandlePlace canvasPlace)
{
    switch (canvasPlace) {
    case HP::topLeft:
    case HP::bottomRight: return Qt::SizeFDiagCursor;
    case HP::topRight:
    case HP::bottomLeft: return Qt::SizeBDiagCursor;
    case HP::centerLeft:
    case HP::centerRight: return Qt::SizeHorCursor;
    case HP::topCenter:
    case HP::bottomCenter: return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

std::optional<Qt::CursorShape> DragView::cursorAt(const QPointF &p) const
{
    // Handles are asked first because they lie over the body. The point is not checked against
    // contains, so callers should ask only for points on this element; an empty result leaves the
    // background's cursor to them.
    if (const std::optional<Handle> handle = handleAt(p))
        return cursorFor(handle->canvasPlace);
    if (_owner.data->type == ElementType::background)
        return std::nullopt;
    return moveCursor();
}

Qt::CursorShape DragView::moveCursor()
{
#ifdef Q_OS_MACOS
    return Qt::ClosedHandCursor;
#else
    return Qt::SizeAllCursor;
#endif
}

// Expects a painter already set to the unrotated box, with its origin at the box's top left
// corner. That is why the handles, which come in canvas coordinates, are mapped back before
// drawing.
void DragView::paintDecorations(QPainter &painter) const
{
    const ElData &el = *_owner.data;
    // Most of a page is neither selected nor an alignment target and shows nothing more.
    if (!el.state.isSelected && !(el.state.isAlignTarget && EditorFlags::elementDragging) && !quoteBadgeNumber())
        return;
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    const QSizeF box = boxSize();
    const double bw = kBorderWidth / zoom;
    // Inset by half the pen width, so the whole stroke stays inside the box: a pen of 2 centred on
    // 1 covers 0 to 2.
    const QRectF inner(bw / 2, bw / 2, box.width() - bw, box.height() - bw);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Selection wins over the alignment outline, and red over blue when locked. A selected text
    // entry fails this test, so it can still get the green outline below.
    if (el.state.isSelected && el.type != ElementType::textEntry) {
        painter.setPen(QPen(el.state.isLock ? kLockedRed : ThemeModelColors::primary_blue_black, bw));
        painter.drawRect(inner);
    } else if (el.state.isAlignTarget && EditorFlags::elementDragging && el.type != ElementType::background) {
        painter.setPen(QPen(ElKindPainter::kAlignOutlineGreen, bw));
        painter.drawRect(inner);
    }
    painter.restore();
    paintQuoteBadge(painter);

    const QTransform toBox = boxTransform().inverted();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double size = kHandleSize / zoom;
    for (const Handle &h : visibleHandles()) {
        const QPointF c = toBox.map(h.centre);
        const QRectF r(c.x() - size / 2, c.y() - size / 2, size, size);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFF5F5F5));
        painter.drawRoundedRect(r, size / 2, size / 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ThemeModelColors::primary_blue_black, 1 / zoom));
        painter.drawEllipse(r.center(), size / 2, size / 2);
    }
    painter.restore();
    // The badge and the handles never appear together: visibleHandles returns nothing for a locked
    // element, and the badge needs the lock.
    if (const std::optional<QRectF> badge = lockBadgeRect()) {
        const QImage &lock = ElementAssets::picture(ElementAssets::kLockPicture);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Free-size kinds turn the badge back, so it stands upright on the canvas.
        if (isFreeSize(el.style.get())) {
            painter.translate(badge->center());
            painter.rotate(-90.0 * quarterTurns());
            painter.translate(-badge->center());
        }
        // Without a loaded picture a red square still marks the element as locked.
        if (!lock.isNull())
            painter.drawImage(*badge, lock);
        else
            painter.fillRect(*badge, kLockedRed);
        painter.restore();
    }
}

// The rectangle is in box coordinates, like the rest of the painting, and its side keeps its
// screen size at any zoom.
std::optional<QRectF> DragView::lockBadgeRect() const
{
    const ElData &el = *_owner.data;
    if (!el.state.isSelected || !el.state.isLock || el.type == ElementType::textEntry)
        return std::nullopt;
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    const double s = kLockBadgeSize / zoom;
    const QSizeF box = boxSize();
    const double w = box.width(), h = box.height();
    const QPointF right(w - s, (h - s) / 2), bottom((w - s) / 2, h - s);
    const QPointF topLeft(0, 0), topRight(w - s, 0), bottomLeft(0, h - s), bottomRight(w - s, h - s);
    QPointF at = right;
    if (isFreeSize(el.style.get())) {
        // The corner that lies bottom right on the canvas.
        const QPointF corners[4] = {bottomRight, topRight, topLeft, bottomLeft};
        // The index is the number of quarter turns. After one turn the box's top right corner is
        // the one lying bottom right on the canvas, so entry 1 is topRight.
        at = corners[quarterTurns()];
    } else if (const auto *text = el.styleAs<ElTextStyle>()) {
        if (text->textDirection == 2)
            at = bottom;
        else if (text->textDirection == 3)
            at = topRight;
    }
    return QRectF(at, QSizeF(s, s));
}

// The number is the element's place in the order of picking, counted from 1. It is empty outside
// quote selection, which also lets paintDecorations return early.
std::optional<int> DragView::quoteBadgeNumber() const
{
    if (!EditorFlags::quoteSelecting)
        return std::nullopt;
    const auto &picks = EditorFlags::quotePicks;
    const auto it = std::find(picks.begin(), picks.end(), _owner.data->id);
    if (it == picks.end())
        return std::nullopt;
    return int(it - picks.begin()) + 1;
}

void DragView::paintQuoteBadge(QPainter &painter) const
{
    const std::optional<int> number = quoteBadgeNumber();
    if (!number)
        return;
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    // Drawn in screen pixels, so the badge and its digits keep their size at any zoom.
    const QRectF disc(0, 0, kQuoteBadgeSize, kQuoteBadgeSize);
    painter.save();
    painter.scale(1 / zoom, 1 / zoom);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeModelColors::primary_blue_black);
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(int(kQuoteBadgeFont));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, QString::number(*number));
    painter.restore();
}

// Returns 0 for elements that are not codes. pointerDown and pointerUp both read it, so a finished
// resize can report the module width along with the size.
double DragView::barWidth() const
{
    const ElData &el = *_owner.data;
    if (const auto *bar = el.styleAs<ElBarcodeStyle>())
        return bar->lineWidth;
    if (const auto *qr = el.styleAs<ElQRCodeStyle>())
        return qr->lineWidth;
    return 0;
}

void DragView::pointerDown(const QPointF &globalPos, Qt::MouseButtons buttons, const std::optional<Handle> &handle)
{
    ElData &el = *_owner.data;
    // Both pairs start equal at the press; pointerMove then advances them by the same step, and
    // pointerUp aligns them again.
    el.frame.originX = el.frame.x;
    el.frame.originY = el.frame.y;
    // The release position starts out equal to the press position, so there is no offset before
    // the pointer moves.
    _downPosition = _upPosition = QPointF(el.frame.x, el.frame.y);
    _downGlobal = globalPos;
    auto *table = el.type == ElementType::table ? el.styleAs<ElTableStyle>() : nullptr;
    // A right press by itself on an element already selected skips both the default cell choice
    // and onTouch, so opening its menu does not touch it again.
    if (!(buttons == Qt::RightButton && el.state.isSelected)) {
        // A table takes the pointer with one of its cells chosen, the first by default.
        if (table)
            ElTableViewState::addSelectedCells(*table);
        _owner.onTouch();
    }
    _pressedCell.reset();
    // The press point is in canvas coordinates and must be set before this call. It serves one
    // press only and is cleared below, so a later press without a point cannot pick an old cell. A
    // press on a handle picks no cell, as it starts a resize.
    if (table && !handle && _pressPoint) {
        _pressedCell = ElTableViewState::cellAt(*table, boxTransform().inverted().map(*_pressPoint));
        if (_pressedCell)
            EventBusExt::getDefault().fire(TablePointerDownEvent(_pressedCell));
    }
    _pressPoint.reset();
    _rightPress = buttons == Qt::RightButton;
    // A press on a handle starts the resize at once, so the element never moves first.
    if (handle && el.state.isSelected && !el.state.isLock) {
        _scaling = true;
        _activeHandle = handle->canvasPlace;
        _startSize = {el.frame.width, el.frame.height};
        _startBarWidth = barWidth();
    }
}

// The delta is the travel since the previous move in screen pixels, not since the press, because
// it is added to the frame each time: 10 pixels at zoom 2 move the element 5 units.
void DragView::pointerMove(const QPointF &delta)
{
    ElData &el = *_owner.data;
    if (el.type == ElementType::background || EditorFlags::quoteSelecting || el.state.isLock)
        return;
    EventBusExt::getDefault().fire(DragElementEvent(true, _owner.templateId));
    const double zoom = _owner.scale > 0 ? _owner.scale : 1.0;
    const QPointF d = delta / zoom;
    if (_scaling) {
        resizeStep(d);
        send({DragViewNotification::Kind::scale, {}, nullptr});
    } else if (el.state.isDraggable) {
        // While this is set, paintDecorations shows the green outline on alignment targets;
        // pointerUp clears it.
        EditorFlags::elementDragging = true;
        el.frame.originX += d.x();
        el.frame.originY += d.y();
        el.frame.x += d.x();
        el.frame.y += d.y();
        // A line has end points besides its frame, and they must move by the same step or the two
        // would drift apart.
        if (auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line)
            line->moveEndPoints(d.x(), d.y());
        send({DragViewNotification::Kind::move, d, _owner.data});
    }
}

void DragView::pointerUp(const QPointF &globalPos)
{
    ElData &el = *_owner.data;
    EventBus &bus = EventBusExt::getDefault();
    el.frame.originX = el.frame.x;
    el.frame.originY = el.frame.y;
    // The flag is cleared before the refresh is fired, so a repaint caused by it no longer shows
    // the alignment outlines.
    if (EditorFlags::elementDragging) {
        EditorFlags::elementDragging = false;
        bus.fire(RefreshCanvasPageEvent());
    }
    // While quoting, a release ends here: no move, click, menu or resize is reported. The resize
    // flag is still cleared so that it cannot leak into the next gesture.
    if (EditorFlags::quoteSelecting) {
        _scaling = false;
        return;
    }
    _upPosition = QPointF(el.frame.x, el.frame.y);
    const QPointF offset = _upPosition - _downPosition;
    // A handle drag that moved the top or left edge is one resize, recorded once (with its
    // position) when the resize ends; a move entry too would undo the offset twice.
    if (!offset.isNull() && !_scaling)
        bus.fire(MoveElementFinishEvent(el.id, offset));
    const QPointF travel = globalPos - _downGlobal;
    // Travel is measured in global coordinates on each axis, so neither the zoom nor the element's
    // own movement affects it. A press that has just changed the selection sends no such
    // notification.
    if (!EditorFlags::selectionChangedOnPress && std::abs(travel.x()) < kClickTravel
        && std::abs(travel.y()) < kClickTravel)
        send({DragViewNotification::Kind::up, {}, _owner.data});
    // A press that moved or resized the element, or a right click, is no click, so it never
    // makes a double one.
    const bool click = !_rightPress && !_scaling && std::abs(travel.x()) < kClickTravel
                       && std::abs(travel.y()) < kClickTravel;
    if (click && el.isDoubleClick()
        && (el.type == ElementType::text || el.type == ElementType::qr || el.type == ElementType::barcode))
        bus.fire(DoubleClickEvent(_owner.data, _owner.templateId));
    // A table's cells count their own clicks: a double one edits that cell.
    if (click && _pressedCell && _pressedCell->isDoubleClick())
        bus.fire(DoubleClickEvent(_pressedCell, _owner.templateId));
    _pressedCell.reset();
    // A secondary press opens the element's menu; the canvas knows where and for whom.
    if (_rightPress)
        send({DragViewNotification::Kind::contextMenu, {}, _owner.data});
    if (_scaling && el.type == ElementType::textEntry)
        bus.fire(RefreshElementSizeEndEvent());
    bus.fire(DragElementEvent(false, _owner.templateId));
    // The flag is cleared only now because the move, click and text entry checks above still need
    // it. The event carries old and new bar widths beside the sizes, since a code's module width
    // is stored apart from its frame.
    if (_scaling) {
        _scaling = false;
        _endSize = {el.frame.width, el.frame.height};
        _endBarWidth = barWidth();
        bus.fire(ScaleElementFinishEvent(el.id, _startSize, _endSize, _startBarWidth, _endBarWidth));
    }
    // Reset last, as the click test and the menu request above both read it.
    _rightPress = false;
}
