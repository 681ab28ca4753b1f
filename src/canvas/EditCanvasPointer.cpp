// Pointer input: presses, drags and releases handed to the element under the pointer, the
// scroll bar thumbs, the cursor and the code-check tip.
#include "EditCanvas.h"

#include "CanvasUnits.h"
#include "ElementActions.h"
#include "MouseCursorUtil.h"

#include "dataimport/TemplateUtils.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include "ui/EditorShortcuts.h"
#include "ui/HintBubble.h"

#include <QMouseEvent>

namespace {

constexpr int kContentError = 2;

// The message of a code whose content its symbology refuses; empty otherwise (a repaired
// content's warning is the content panel's to show).
QString codeCheckMessage(const ElData &el)
{
    if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode)
        return bar->contentState == kContentError ? bar->contentMessage : QString();
    if (const auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr)
        return qr->contentState == kContentError ? qr->contentMessage : QString();
    return {};
}

} // namespace

ElementView *EditCanvas::viewAt(const QPointF &p) const
{
    for (auto it = _views.rbegin(); it != _views.rend(); ++it) {
        ElementView *v = it->get();
        // An element under the in-place editor keeps its view but does not show.
        if (v->data->state.isVisible && v->dragView && v->dragView->contains(p))
            return v;
    }
    return nullptr;
}

void EditCanvas::mousePressEvent(QMouseEvent *event)
{
    CanvasFlags::currentCanvasElements = _elements;
    TemplateUtils::pageElements() = _elements;
    if (_focusNode && !_focusNode->hasFocus())
        _focusNode->setFocus(Qt::MouseFocusReason);
    // A press on the canvas ends any text input's hold on the keys, unless it is the
    // in-place editor's, which the press ends itself.
    if (!editorShortcutsEnabled && !textEditor())
        setEditorShortcutsEnabled(true);
    _lastGlobal = event->globalPosition();
    // A press without Ctrl shows the multi-select key is up, whichever window took its
    // release: the click selects as a plain click does.
    if (_multiSelectKeyDown && !event->modifiers().testFlag(Qt::ControlModifier)) {
        _multiSelectKeyDown = false;
        if (!_singleSelectMode)
            setSingleSelectModeAndTell(true);
    }
    // The scroll bars lie over the view, outside the zoom.
    if (horizontalThumb().contains(event->position())) {
        _thumbDrag = ThumbDrag::horizontal;
        return;
    }
    if (verticalThumb().contains(event->position())) {
        _thumbDrag = ThumbDrag::vertical;
        return;
    }
    if (polygonPress(event))
        return;
    startBand(event->position());
    const QPointF p = widgetToCanvas(event->position());
    // An armed kind takes the click: a primary one places it there, a secondary one disarms.
    if (_armedType) {
        if (event->button() == Qt::LeftButton) {
            CanvasUnits canvasUnits;
            addElementWidget(*_armedType, p);
        }
        _armedType.reset();
        _pickedPicturePath.reset();
        unsetCursor();
        update();
        return;
    }
    ElementView *view = viewAt(p);
    if (!view) {
        handleElementSelect(nullptr);
        return;
    }
    ScreenUtils::Scope units;
    ScreenUtils::initialize();
    view->scale = _scaleController.value();
    const std::optional<DragView::Handle> handle = view->dragView->handleAt(p);
    if (handle) {
        const ElData &el = *view->data;
        _scaleSnapshot = ScaleStart{el.id, ScaleAction::geometryOf(el)};
    }
    _pressedView = view;
    _pressedElementId = view->data->id;
    view->dragView->setPressPoint(p);
    view->dragView->pointerDown(event->globalPosition(), event->buttons(), handle);
    // After the press chose the selection: these are the elements a drag moves.
    noteMoveStart(_selectedElements);
    update();
}

void EditCanvas::mouseMoveEvent(QMouseEvent *event)
{
    _pointerPosition = mapTo(window(), event->position());
    const QPointF delta = event->globalPosition() - _lastGlobal;
    if (_thumbDrag != ThumbDrag::none) {
        _lastGlobal = event->globalPosition();
        if (_thumbDrag == ThumbDrag::horizontal)
            _scrollController.doHorizontalScroll(delta.x());
        else
            _scrollController.doVerticalScroll(delta.y());
        return;
    }
    if (polygonHover(event) || _armedType)
        return;
    // A drag that began on the empty canvas (its background) draws a band.
    if ((!_pressedView || _pressedView->data->type == ElementType::background)
        && moveBand(event->position(), event->buttons())) {
        _lastGlobal = event->globalPosition();
        return;
    }
    if (!_pressedView) {
        updateCursor(event->position());
        showCodeCheckMessage(event->position());
        return;
    }
    _lastGlobal = event->globalPosition();
    // Only the primary button drags: a secondary press is for the menu its release opens.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    ScreenUtils::Scope units;
    ScreenUtils::initialize();
    _pressedView->dragView->pointerMove(delta);
    update();
}

void EditCanvas::updateCursor(const QPointF &position)
{
    // The topmost element that answers sets the cursor; the backgrounds defer to the canvas.
    const QPointF p = widgetToCanvas(position);
    const double zoom = _scaleController.value();
    std::optional<Qt::CursorShape> shape;
    for (auto it = _views.rbegin(); it != _views.rend() && !shape; ++it) {
        ElementView *v = it->get();
        if (!v->data->state.isVisible || !v->dragView || !v->dragView->contains(p))
            continue;
        v->scale = zoom;
        shape = v->dragView->cursorAt(p);
    }
    setCursor(MouseCursorUtil::handleCursor(shape.value_or(Qt::ArrowCursor)));
}

void EditCanvas::showCodeCheckMessage(const QPointF &position)
{
    const ElementView *view = viewAt(widgetToCanvas(position));
    const QString message = view ? codeCheckMessage(*view->data) : QString();
    HintBubble *shown = HintBubble::current();
    const bool ours = shown && shown->target() == this;
    if (message.isEmpty()) {
        if (ours)
            HintBubble::hideAll();
        return;
    }
    if (ours && shown->text() == message)
        return;
    HintBubble::showAt(this, QRect(position.toPoint(), QSize(1, 1)), message, HintBubbleStyle::codeError());
}

void EditCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    _thumbDrag = ThumbDrag::none;
    endBand();
    if (!_pressedView)
        return;
    ElementView *view = _pressedView;
    _pressedView = nullptr;
    _lastReleaseGlobal = event->globalPosition();
    ScreenUtils::Scope units;
    ScreenUtils::initialize();
    view->dragView->pointerUp(event->globalPosition());
    update();
}

void EditCanvas::enterEvent(QEnterEvent *event)
{
    _pointerPosition = mapTo(window(), event->position());
    KState::enterEvent(event);
}

void EditCanvas::leaveEvent(QEvent *event)
{
    _pointerPosition = QPointF();
    _polygonCanvas.hover(QPointF(), false);
    if (HintBubble *shown = HintBubble::current(); shown && shown->target() == this)
        HintBubble::hideAll();
    update();
    KState::leaveEvent(event);
}
