// The page's menu, its shortcut table and the keys it takes alone.
#include "TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "ui/Dialogs.h"
#include "ui/EditorShortcuts.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

// The function-local static gives one counter shared by every page. It is returned by reference so
// that setOpenTemplateCount can assign to it, and it stays empty until that has run.
std::function<int()> &openTemplateCount()
{
    static std::function<int()> count;
    return count;
}

} // namespace

// Replaces the counter for all pages at once. Passing an empty function returns newTemplate to its
// fallback count.
void TemplatePage::setOpenTemplateCount(std::function<int()> count) { openTemplateCount() = std::move(count); }

void TemplatePage::newTemplate()
{
    // The first pair of parentheses fetches the stored function, the second calls it. Without a
    // counter the page counts only itself, as 1, because calling an empty std::function would
    // throw.
    const int open = openTemplateCount() ? openTemplateCount()() : 1;
    if (open >= kMaxOpenTemplates) {
        toast(I18n::tr(QStringLiteral("windowLimitToast")), -1);
        return;
    }
    showCreateTemplateDialog(this);
}

void TemplatePage::initMenu()
{
    // The menu object is created once and refilled on later calls, so calling this again rebuilds
    // the entries with texts freshly taken from I18n::tr.
    if (!_menu)
        _menu = new QMenu(this);
    _menu->clear();
    _menu->addAction(I18n::tr(QStringLiteral("buttonTemplateNew")), this, [this] { newTemplate(); });
    _menu->addSeparator();
    // Plain saving does not go through guardedSave: handleSaveTemplate has its own busy lock and
    // may first have to ask for a folder.
    _menu->addAction(I18n::tr(QStringLiteral("save")), this, [this] { handleSaveTemplate(); });
    QMenu *saveAs = _menu->addMenu(I18n::tr(QStringLiteral("saveAs")));
    // Builds the handler for one save kind. The inner lambda copies kind, because the outer call
    // has long returned when the action fires, and guard() runs at the click rather than while the
    // menu is built. The rotation goes back to 0 before the save event is fired.
    auto guardedSave = [this](int kind) {
        return [this, kind] {
            if (!guard())
                return;
            templateRotation(0);
            fireSave(kind);
        };
    };
    saveAs->addAction(I18n::tr(QStringLiteral("saveNewTemplate")), this, guardedSave(1));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("PNG ") + I18n::tr(QStringLiteral("photo")) + QStringLiteral("(.png)"), this,
                      guardedSave(3));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("JPG ") + I18n::tr(QStringLiteral("photo")) + QStringLiteral("(.jpg)"), this,
                      guardedSave(4));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("PDF"), this, guardedSave(6));
    _menu->addSeparator();
    // Printing travels the same road as the file exports, as kind 2. The print shortcut in
    // changeTemplate repeats these steps and has to stay in line with them.
    _menu->addAction(I18n::tr(QStringLiteral("print")), this, guardedSave(2));
    _menu->addSeparator();
    // The lambda captures the page, not the id, so the event carries the id the set has when the
    // entry is clicked.
    _menu->addAction(I18n::tr(QStringLiteral("templateSet")), this,
                     [this] { EventBusExt::getDefault().fire(SetTemplateEvent(_templateSet.id, BuildContext(this))); });
    _menu->addSeparator();
    _menu->addAction(I18n::tr(QStringLiteral("dialogMsgBackGoBack")), this,
                     [] { EventBusExt::getDefault().fire(ExitEditTemplate{}); });
}

void TemplatePage::initShortcuts()
{
    // The map key is one integer holding modifiers and key together, so a lookup must build the
    // same combination: Ctrl+Shift+Z does not find the entry for Ctrl+Z. Only the first chord of a
    // sequence is used.
    auto bind = [this](const QKeySequence &keys, std::function<void()> act) {
        _shortcutMap.insert(keys[0].toCombined(), std::move(act));
    };
    // On macOS Qt::CTRL stands for the Command key by default, and Command+Tab belongs to the
    // system's application switcher, hence the separate Tab entry.
    const QList<std::pair<QKeySequence, TemplateState>> templateKeys{
        {QKeySequence(Qt::CTRL | Qt::Key_N), TemplateState::create},
        {QKeySequence(Qt::CTRL | Qt::Key_O), TemplateState::open},
        {QKeySequence(Qt::CTRL | Qt::Key_S), TemplateState::save},
        {QKeySequence(Qt::CTRL | Qt::Key_P), TemplateState::print},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), TemplateState::undo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), TemplateState::redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), TemplateState::sizeUp},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), TemplateState::sizeDown},
#ifdef Q_OS_MACOS
        {QKeySequence(Qt::ALT | Qt::Key_Tab), TemplateState::tab},
#else
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), TemplateState::tab},
#endif
    };
    // The state is copied into s because the handler outlives the loop variable it comes from.
    for (const auto &[keys, state] : templateKeys)
        bind(keys, [this, s = state] { changeTemplate(s); });
    // Delete and Backspace lead to the same state, and Escape is the one entry bound without a
    // modifier. The arrow keys and Ctrl by itself are missing here because loneKey needs their
    // release as well as their press.
    const QList<std::pair<QKeySequence, ElementState>> elementKeys{
        {QKeySequence(Qt::CTRL | Qt::Key_C), ElementState::copy},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ElementState::paste},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ElementState::corp},
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), ElementState::delete_},
        {QKeySequence(Qt::CTRL | Qt::Key_Backspace), ElementState::delete_},
        {QKeySequence(Qt::CTRL | Qt::Key_T), ElementState::rotation},
        {QKeySequence(Qt::CTRL | Qt::Key_L), ElementState::lock},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ElementState::selectedAll},
        {QKeySequence(Qt::Key_Escape), ElementState::unSelectedAll},
        {QKeySequence(Qt::CTRL | Qt::Key_B), ElementState::bold},
        {QKeySequence(Qt::CTRL | Qt::Key_I), ElementState::italic},
        {QKeySequence(Qt::CTRL | Qt::Key_U), ElementState::underline},
    };
    for (const auto &[keys, state] : elementKeys)
        bind(keys, [this, s = state] { changeElement(s); });
}

// Carries out a template command for the shortcut table and for historyKey. States without a case
// of their own, such as create and tab, are passed on as a KeyboardMainEvent.
void TemplatePage::changeTemplate(TemplateState state)
{
    switch (state) {
    case TemplateState::save: handleSaveTemplate(); return;
    case TemplateState::print:
        if (!guard())
            return;
        templateRotation(0);
        fireSave(2);
        return;
    case TemplateState::open:
        // This adds an excel element to the current template; no other template is opened here.
        if (guard())
            EventBusExt::getDefault().fire(AddElementEvent(ElementType::excel, _templateSet.id));
        return;
    case TemplateState::sizeDown:
        // The scroll position is reset before the zoom changes. Each step is 1 and stops at the
        // limit: from 3 the value goes to 2, but with a minScale of 2.5 it goes to 2.5.
        _scrollController.reset();
        setZoom(std::max(_scaleController.value() - 1, _scaleController.minScale));
        return;
    case TemplateState::sizeUp:
        _scrollController.reset();
        setZoom(std::min(_scaleController.value() + 1, ScaleController::kMaxScale));
        return;
    case TemplateState::undo:
    case TemplateState::redo: {
        // The in-place editor is closed before the stack is touched, so no step runs underneath an
        // open edit.
        endTextEdit();
        // doAction is the redo side of the stack. An empty result means there was no step to
        // report, and then nothing is refreshed.
        const std::optional<ActionResult> step =
            state == TemplateState::undo ? _mActionStack->undoAction() : _mActionStack->doAction();
        // A step that failed changed nothing to show.
        if (step && step->success) {
            EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
            rebuild();
        }
        return;
    }
    default: EventBusExt::getDefault().fire(KeyboardMainEvent(state)); return;
    }
}

void TemplatePage::endTextEdit()
{
    // There may be no canvas, in which case there is no edit to end.
    if (_canvas)
        _canvas->endTextEdit();
}

void TemplatePage::changeElement(ElementState state)
{
    // keyHeld is sent as it stands now, so callers must set it first: loneKey makes a press arrive
    // with true and a release with false.
    EventBusExt::getDefault().fire(KeyboardElementEvent(_templateSet.id, state, keyHeld));
}

// Returns true when the key is consumed, which includes ignored repeats, and false when it should
// go on to other handlers.
bool TemplatePage::loneKey(QKeyEvent *event, bool down)
{
    if (!shortcutsAct())
        return false;
    static const QHash<int, ElementState> keys{
        {Qt::Key_Up, ElementState::up},
        {Qt::Key_Down, ElementState::down},
        {Qt::Key_Left, ElementState::left},
        {Qt::Key_Right, ElementState::right},
        {Qt::Key_Control, ElementState::multiSelect},
    };
    const auto it = keys.find(event->key());
    if (it == keys.end())
        return false;
    // Only the key alone counts (the multi-select key is its own modifier).
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
    // Ctrl is tolerated only on the Ctrl key itself, and the keypad flag on any key. So Shift+Left
    // and Ctrl+Up are refused, while an arrow carrying the keypad flag passes.
    if (others != Qt::NoModifier || (event->key() != Qt::Key_Control && (event->modifiers() & Qt::ControlModifier)))
        return false;
    if (down) {
        // One press gives one event: repeats, and a second listed key while one is held, are
        // swallowed without another changeElement.
        if (event->isAutoRepeat() || keyHeld)
            return true;
        keyHeld = true;
        _multiSelectHeld = *it == ElementState::multiSelect;
    } else {
        // A held key can also deliver repeated releases; taking one for the real release would
        // clear keyHeld too early.
        if (event->isAutoRepeat())
            return true;
        keyHeld = false;
        _multiSelectHeld = false;
    }
    changeElement(*it);
    return true;
}

// Ends multi-select when the release of Ctrl never reached loneKey, for instance because another
// window had the focus. The sign is a later input event inside this page that no longer reports
// Ctrl.
void TemplatePage::endLostMultiSelect(QObject *watched, const QInputEvent &event)
{
    if (!_multiSelectHeld || event.modifiers().testFlag(Qt::ControlModifier))
        return;
    // The key's own press may report it or not, depending on the system.
    if (event.type() == QEvent::KeyPress && static_cast<const QKeyEvent &>(event).key() == Qt::Key_Control)
        return;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || (target != this && !isAncestorOf(target)))
        return;
    // Both flags are cleared before the call, so the event carries keyHeld as false, just as a
    // normal release does.
    _multiSelectHeld = false;
    keyHeld = false;
    changeElement(ElementState::multiSelect);
}

bool TemplatePage::historyKey(QObject *watched, QKeyEvent *event)
{
    auto *target = qobject_cast<QWidget *>(watched);
    // Keys the page itself or the canvas receives take the page's own shortcut road; the
    // canvas's in-place text editor keeps its own undo while it is open.
    if (!target || target != QApplication::focusWidget() || target == this || !isAncestorOf(target)
        || target == _canvas || _canvas->isAncestorOf(target))
        return false;
    std::optional<TemplateState> state;
    // The fixed combination is accepted beside the platform's standard one, so redo answers to
    // Ctrl+Y and also to Ctrl+Shift+Z where the system uses that.
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) || event->matches(QKeySequence::Undo))
        state = TemplateState::undo;
    else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
             || event->matches(QKeySequence::Redo))
        state = TemplateState::redo;
    if (!state)
        return false;
#ifndef Q_OS_MACOS
    // Outside macOS a held key takes one step per press; its repeats are consumed so that the
    // field does not act on them either.
    if (event->isAutoRepeat())
        return true;
#endif
    // A field would undo its own text and hand it back as a new change. Leaving it first
    // takes a value still being typed, so that value is the step undone.
    setFocus(Qt::OtherFocusReason);
    changeTemplate(*state);
    return true;
}
