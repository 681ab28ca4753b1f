// The element shortcuts of the editor page on the canvas: nudging, rotation, lock, select
// all and none, the font toggles, delete and the multi-select key.
#include "EditCanvas.h"

#include "AddAction.h"
#include "AttributesAction.h"
#include "CanvasUnits.h"
#include "ElementActions.h"

#include "dataimport/TemplateUtils.h"
#include "elements/EditorFlags.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

namespace {

// How long an arrow stays down before its single nudge turns into a slide.
constexpr int kNudgeHoldMs = 200;
// Pause between the steps of a slide. Each step moves half a millimetre, so a held arrow travels
// nominally fifty steps, or 25 mm, a second.
constexpr int kNudgeRepeatMs = 20;

// One arrow is held at a time in the whole application.
struct ArrowState {
    // Polled by each step of a slide; clearing it is what ends the slide, at the next step.
    bool arrowPressed = false;
    // The arrow that owns the current press; while it is set, events of other arrows are ignored.
    std::optional<ElementState> pressedArrow;
    // True from the start of a slide until the step that sees the release, so that a second chain
    // of timers cannot start meanwhile.
    bool arrowRepeating = false;
};
ArrowState &arrows()
{
    // One static instance, so canvases open side by side share the held arrow.
    static ArrowState state;
    return state;
}

QPointF nudgeStep(ElementState state)
{
    const double s = ScreenUtils::mm1OrDefault() / 2;
    switch (state) {
    case ElementState::up: return {0, -s};
    case ElementState::down: return {0, s};
    case ElementState::left: return {-s, 0};
    case ElementState::right: return {s, 0};
    // A state that is no arrow gives a zero step, which pushMove later drops, so it leaves nothing
    // in the history.
    default: return {};
    }
}

void moveElement(ElData &el, const QPointF &d)
{
    el.frame.x += d.x();
    el.frame.y += d.y();
    el.frame.originX = el.frame.x;
    el.frame.originY = el.frame.y;
    // A line's style holds end points of its own, which would stay behind if only the frame moved.
    if (auto *line = el.styleAs<ElLineStyle>(); line && el.type == ElementType::line)
        line->moveEndPoints(d.x(), d.y());
}

// The flag a font shortcut toggles in a style; none when the style has no such flag (a
// barcode's text has no underline).
bool *fontFlag(ElStyle &style, ElementState state)
{
    // The result points into the style passed in, so callers can read the flag or flip it in
    // place, but only while that style lives.
    if (auto *text = dynamic_cast<ElTextStyle *>(&style)) {
        switch (state) {
        case ElementState::bold: return &text->bold;
        case ElementState::italic: return &text->italic;
        case ElementState::underline: return &text->underline;
        default: return nullptr;
        }
    }
    if (auto *code = dynamic_cast<ElBarcodeStyle *>(&style)) {
        switch (state) {
        case ElementState::bold: return &code->bold;
        case ElementState::italic: return &code->italic;
        default: return nullptr;
        }
    }
    return nullptr;
}

// The element whose style a font shortcut changes: texts, dates and barcodes themselves, a
// table's first selected cell; none for the other kinds.
ElDataPtr fontTarget(const ElDataPtr &el)
{
    switch (el->type) {
    case ElementType::text:
    case ElementType::date:
    case ElementType::barcode: return el;
    case ElementType::table: {
        const auto *table = el->styleAs<ElTableStyle>();
        // Null when no cell is selected, and the font shortcut then passes the table over.
        return table && !table->selectedCells.empty() ? table->selectedCells.front() : nullptr;
    }
    default: return nullptr;
    }
}

} // namespace

void EditCanvas::onKeyboardElement(const KeyboardElementEvent &event)
{
    changeElement(event.state, event.keyHeld);
}

void EditCanvas::changeElement(ElementState state, bool pressed)
{
    // The pressed value matters only to the multi-select key and to the arrows in the default
    // case; the other shortcuts act on each event, whatever it holds.
    switch (state) {
    case ElementState::copy: keyboardCopyElement(); return;
    case ElementState::paste: keyboardPasteElement(); return;
    case ElementState::corp:
        // The copy has to come first, since the delete empties the selection.
        keyboardCopyElement();
        keyboardDeleteElement();
        return;
    case ElementState::lock: keyboardLockElement(!isLocked()); return;
    case ElementState::selectedAll: keyboardSelectedAllElement(); return;
    case ElementState::unSelectedAll: keyboardUnSelectedAllElement(); return;
    case ElementState::bold:
    case ElementState::italic:
    case ElementState::underline: keyboardElementFont(state); return;
    case ElementState::rotation: keyboardRotateElement(90); return;
    case ElementState::delete_: keyboardDeleteElement(); return;
    case ElementState::multiSelect:
        _multiSelectKeyDown = pressed;
        // Select none has already put the canvas in single mode, so a key-up after it has nothing
        // to switch back.
        if (!pressed && _singleSelectMode)
            return;
        setSingleSelectModeAndTell(!pressed);
        return;
    default: keyboardMoveElement(state, pressed); return;
    }
}

std::vector<ElDataPtr> EditCanvas::unlockedSelection() const
{
    std::vector<ElDataPtr> list;
    std::copy_if(_selectedElements.begin(), _selectedElements.end(), std::back_inserter(list),
                 [](const ElDataPtr &el) { return !el->state.isLock; });
    return list;
}

void EditCanvas::pushAction(std::unique_ptr<IAction> action)
{
    // Callers have already changed the elements by now; without a stack the change stands and is
    // just not recorded.
    if (!_actionStack)
        return;
    _actionStack->push(std::move(action));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
}

void EditCanvas::pushMove(const std::vector<ElDataPtr> &elements, const QPointF &offset)
{
    // The elements must have been moved already, with noteMoveStart called before the first step,
    // because each entry pairs the total offset with the place noted there.
    if (elements.empty() || offset.isNull())
        return;
    std::vector<MoveAndAlignAction::Entry> entries;
    for (const ElDataPtr &el : elements)
        entries.push_back(moveEntry(el, offset));
    pushAction(std::make_unique<MoveAndAlignAction>(std::move(entries)));
}

void EditCanvas::noteMoveStart(const std::vector<ElDataPtr> &elements)
{
    // Only the latest move is remembered; notes of an earlier one would give its entries the wrong
    // start.
    _moveStart.clear();
    for (const ElDataPtr &el : elements)
        _moveStart.emplace(el->id, MoveAndAlignAction::Place::of(*el));
}

MoveAndAlignAction::Entry EditCanvas::moveEntry(const ElDataPtr &element, const QPointF &offset) const
{
    const auto start = _moveStart.find(element->id);
    // An element that was not noted gets an entry with an offset but no starting place.
    return {element, offset, start != _moveStart.end() ? std::optional(start->second) : std::nullopt};
}

void EditCanvas::keyboardMoveElement(ElementState state, bool pressed)
{
    ArrowState &a = arrows();
    // With left held, pressing and releasing up both end here, so the slide to the left goes on
    // undisturbed.
    if (a.pressedArrow && *a.pressedArrow != state)
        return;
    a.arrowPressed = pressed;
    // A release records nothing itself: a running slide notices the cleared flag at its next step
    // and writes its own history entry.
    if (!pressed) {
        a.pressedArrow.reset();
        return;
    }
    // Locked elements keep their place under the arrows as under the pointer.
    const std::vector<ElDataPtr> moving = unlockedSelection();
    if (!moving.empty()) {
        const QPointF step = nudgeStep(state);
        // Places are noted before the elements move and the move is pushed after, so the first
        // nudge is an undo step of its own, separate from any slide that follows.
        noteMoveStart(moving);
        for (const ElDataPtr &el : moving)
            moveElement(*el, step);
        pushMove(moving, step);
        EventBusExt::getDefault().fire(RefreshElementSizeEvent());
        update();
    }
    a.pressedArrow = state;
    // The timer is not cancelled on release; it checks the shared state when it fires, so a tap
    // shorter than the hold time stays a single nudge. With this as context, Qt drops the call if
    // the canvas is gone.
    QTimer::singleShot(kNudgeHoldMs, this, [this, state] {
        const ArrowState &held = arrows();
        if (held.arrowPressed && held.pressedArrow == state)
            keyboardMoveElementLongPress(state);
    });
}

void EditCanvas::keyboardMoveElementLongPress(ElementState state)
{
    ArrowState &a = arrows();
    if (_selectedElements.empty() || a.arrowRepeating)
        return;
    a.arrowRepeating = true;
    _nudgeStep = nudgeStep(state);
    _nudgeTotal = QPointF();
    // The first nudge is already in the history, so the slide notes its starting places afresh and
    // its total counts from here.
    noteMoveStart(unlockedSelection());
    nudgeRepeatStep();
}

void EditCanvas::nudgeRepeatStep()
{
    ArrowState &a = arrows();
    // The release is handled here rather than at key-up, so the whole slide becomes one undo step:
    // ten steps to the right are pushed as a single offset of 5 mm.
    if (!a.arrowPressed) {
        const std::vector<ElDataPtr> moved = unlockedSelection();
        pushMove(moved, _nudgeTotal);
        a.arrowRepeating = false;
        EventBusExt::getDefault().fire(RefreshElementSizeEvent());
        update();
        return;
    }
    for (const ElDataPtr &el : unlockedSelection())
        moveElement(*el, _nudgeStep);
    _nudgeTotal += _nudgeStep;
    update();
    QTimer::singleShot(kNudgeRepeatMs, this, [this] { nudgeRepeatStep(); });
}

void EditCanvas::stopNudge()
{
    // A key-up lost to another window must not leave the selection sliding.
    ArrowState &a = arrows();
    // The repeating flag is left alone: the pending step still has to record the distance covered,
    // and clears the flag itself.
    a.arrowPressed = false;
    a.pressedArrow.reset();
}

void EditCanvas::setSingleSelectModeAndTell(bool single)
{
    _singleSelectMode = single;
    // The current element means something only while exactly one is selected; with none or several
    // it is dropped before the menu is told.
    if (_selectedElements.size() != 1)
        _currentElement.reset();
    fireMenuPage();
}

void EditCanvas::keyboardRotateElement(int angle)
{
    std::vector<ElDataPtr> turning = unlockedSelection();
    if (turning.empty())
        return;
    auto action = std::make_unique<RotateAction>(std::move(turning), angle);
    // The same action object turns the elements now and goes to the history afterwards, so both
    // work from one list, without the locked elements.
    action->doAction();
    pushAction(std::move(action));
    showElement();
}

bool EditCanvas::isLocked() const
{
    // Single mode asks the current element only; otherwise one locked element is enough. With one
    // locked out of three, the lock shortcut therefore unlocks all three, and the next press locks
    // them all.
    if (_singleSelectMode)
        return _currentElement && _currentElement->state.isLock;
    return std::any_of(_selectedElements.begin(), _selectedElements.end(),
                       [](const ElDataPtr &el) { return el->state.isLock; });
}

void EditCanvas::keyboardLockElement(bool locked)
{
    if (_selectedElements.empty())
        return;
    std::vector<LockedAction::Locked> entries;
    // Goes over the whole selection, not unlockedSelection, or locked elements could never be
    // unlocked. The new state is read back from the element instead of being assumed.
    for (const ElDataPtr &el : _selectedElements) {
        const bool before = el->state.isLock;
        el->setLocked(locked);
        entries.push_back({el, before, el->state.isLock});
    }
    pushAction(std::make_unique<LockedAction>(std::move(entries)));
    fireMenuPage();
    update();
}

void EditCanvas::keyboardSelectedAllElement()
{
    for (const ElDataPtr &el : _selectedElements)
        el->state.isSelected = false;
    _selectedElements.clear();
    // Multi mode holds from here on, so the current element is dropped below and isLocked looks at
    // the whole selection.
    _singleSelectMode = false;
    for (const ElDataPtr &el : _elements) {
        if (el->type == ElementType::background)
            continue;
        el->state.isSelected = true;
        _selectedElements.push_back(el);
    }
    _currentElement.reset();
    fireMenuPage();
    update();
}

void EditCanvas::keyboardUnSelectedAllElement()
{
    _singleSelectMode = true;
    handleElementSelect(nullptr);
}

void EditCanvas::keyboardDeleteElement(const std::optional<QList<qint64>> &ids)
{
    const int pageBefore = _pageIndex;
    // Given ids replace the selection, an empty list leaving nothing to delete; without ids the
    // present selection is used. Locked elements are spared either way, even when named by id.
    if (ids) {
        for (const ElDataPtr &el : _selectedElements)
            el->state.isSelected = false;
        _selectedElements.clear();
        for (const ElDataPtr &el : _elements)
            if (ids->contains(el->id) && el->type != ElementType::background)
                _selectedElements.push_back(el);
    }
    const std::vector<ElDataPtr> deleting = unlockedSelection();
    if (deleting.empty())
        return;
    auto action = std::make_unique<DeleteAction>(deleting, _elements, _templateSet.id, pageBefore, pageBefore);
    action->doAction();
    // The count starts again from one, or the pages of a deleted element with the longest data
    // would remain.
    _pageCount = 1;
    setDragViewSet();
    // The toolbar's delete and the key's both refresh the undo buttons.
    pushAction(std::move(action));
    // Locked elements were not deleted and still carry the selected mark, so it is taken off the
    // whole selection before the list is emptied.
    for (const ElDataPtr &el : _selectedElements)
        el->state.isSelected = false;
    _selectedElements.clear();
    _currentElement.reset();
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
    handleElementSelect(nullptr);
    TemplateUtils::updateTextAndSerialAll(&_elements, true);
    showElement();
}

void EditCanvas::keyboardElementFont(ElementState state)
{
    // Mixed selections become uniform: any element with the flag set clears it everywhere.
    bool set = false;
    if (_singleSelectMode) {
        const ElDataPtr target = _currentElement ? fontTarget(_currentElement) : nullptr;
        const bool *flag = target ? fontFlag(*target->style, state) : nullptr;
        set = flag && *flag;
    } else {
        set = std::any_of(_selectedElements.begin(), _selectedElements.end(), [state](const ElDataPtr &el) {
            const ElDataPtr target = fontTarget(el);
            const bool *flag = target ? fontFlag(*target->style, state) : nullptr;
            return flag && *flag;
        });
    }
    std::vector<AttributesData> entries;
    CanvasUnits units;
    for (const ElDataPtr &el : _selectedElements) {
        const ElDataPtr target = fontTarget(el);
        if (!target)
            continue;
        // Both states are clones, so the flag is flipped on a copy and the history keeps the old
        // style whatever happens to the element later.
        std::shared_ptr<const ElStyle> before = target->style->clone();
        std::shared_ptr<ElStyle> after = target->style->clone();
        // The new value comes from the whole selection, not from this element: with one bold and
        // one plain text, set is true and both end plain; the next press finds no flag set and
        // makes both bold.
        if (bool *flag = fontFlag(*after, state))
            *flag = !set;
        AttributesAction::apply(*target, *after, *before);
        entries.push_back({target, std::move(before), std::move(after)});
    }
    if (!entries.empty())
        pushAction(std::make_unique<ElementsAttributesAction>(std::move(entries)));
    EditorFlags::menuRefreshPending = true;
    showElement();
}
