#include "ListenerKeyboardKey.h"

#include "KeyboardState.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

ListenerKeyboardKey::ListenerKeyboardKey(std::function<void()> onKey, int keyboardKey,
                                         QWidget *child, QWidget *parent)
    : KState(parent), _onKey(std::move(onKey)), _keyboardKey(keyboardKey), _child(child)
{
    KeyboardState::instance();
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    connect(qApp, &QApplication::focusChanged, this, &ListenerKeyboardKey::onFocusChanged);
    // A field inside that took the focus first (a dialog's name field) keeps it.
    QTimer::singleShot(kFocusDelayMs, this, [this] {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
    });
}

ListenerKeyboardKey::~ListenerKeyboardKey()
{
    // The widget's own destructor moves the focus away once this part is gone; that change
    // must not reach onFocusChanged.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    if (_handlerId)
        KeyboardState::instance().removeHandler(_handlerId);
    _handlerId = 0;
}

void ListenerKeyboardKey::onFocusChanged()
{
    QWidget *focused = QApplication::focusWidget();
    const bool inside = focused && (focused == this || isAncestorOf(focused));
    if (inside && !_handlerId) {
        _handlerId = KeyboardState::instance().addHandler([this](int) {
            if (!KeyboardState::instance().isHeld(_keyboardKey) || !_onKey)
                return;
            // The callback may close what holds this listener.
            const auto onKey = _onKey;
            onKey();
        });
    } else if (!inside && _handlerId) {
        KeyboardState::instance().removeHandler(_handlerId);
        _handlerId = 0;
    }
}
