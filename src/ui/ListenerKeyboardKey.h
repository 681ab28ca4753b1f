#pragma once

#include "KState.h"

#include <functional>

// Wraps a view so that one key calls a callback while the view (or a view inside it) has
// the keyboard focus. It takes the focus 300 ms after it is made.
class ListenerKeyboardKey : public KState {
    Q_OBJECT
public:
    static constexpr int kFocusDelayMs = 300;

    ListenerKeyboardKey(std::function<void()> onKey, int keyboardKey, QWidget *child,
                        QWidget *parent = nullptr);
    ~ListenerKeyboardKey() override;

    QWidget *child() const { return _child; }
    // Whether the key now calls the callback: the focus is in this view.
    bool isListening() const;

private:
    std::function<void()> _onKey;
    int _keyboardKey;
    QWidget *_child;
    int _handlerId = 0;
};
