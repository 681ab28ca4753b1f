#include "ListenerKeyboardKey.h"

#include "KeyboardState.h"
#include "ModalLayer.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

ListenerKeyboardKey::ListenerKeyboardKey(std::function<void()> onKey, int keyboardKey,
                                         QWidget *child, QWidget *parent)
    : KState(parent), _onKey(std::move(onKey)), _keyboardKey(keyboardKey), _child(child)
{
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    // Where the focus is counts when the key comes: a page in a graphics view moves its
    // focus without the application hearing of it. The key pressed decides, not one still
    // counted as held, whose release may have gone to a window that closed.
    _handlerId = KeyboardState::instance().addHandler([this](int key) {
        if (key != _keyboardKey || !_onKey || !isListening())
            return;
        // The callback may close what holds this listener.
        const auto callback = _onKey;
        callback();
    });
    // A field inside that took the focus first (a dialog's name field) keeps it.
    QTimer::singleShot(kFocusDelayMs, this, [this] {
        if (!isListening())
            setFocus(Qt::OtherFocusReason);
    });
}

ListenerKeyboardKey::~ListenerKeyboardKey()
{
    KeyboardState::instance().removeHandler(_handlerId);
}

bool ListenerKeyboardKey::isListening() const
{
    QWidget *focused = keyboardFocusWidget();
    // With no window active (a file dialog just closed), the window still gives its keys
    // to the view it last focused.
    if (!focused && !QApplication::activeWindow())
        focused = window()->focusWidget();
    if (focused)
        return focused == this || isAncestorOf(focused);
    // The focused field went (a rebuild) and nothing took its place: the window's topmost
    // layer keeps the keys.
    const ModalLayer *top = isVisible() ? ModalLayer::topLayerOf(window()) : nullptr;
    return top && top->isAncestorOf(this);
}
