#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>

class QWidget;

// The widget with the keyboard focus. A page drawn by a graphics view (a scaled window) keeps
// its own focus: the application's focus widget is then the view, not the page's field.
QWidget *keyboardFocusWidget();

// Takes the keyboard focus from a widget as clearFocus does, and tells it so: in a page drawn
// by a graphics view clearFocus drops the focus silently, and what a field does as it is left
// (taking a typed value) would never run.
void giveUpFocus(QWidget *widget);

// The keys held down in the application right now, and the handlers that want every key
// press wherever the focus is.
class KeyboardState : public QObject {
    Q_OBJECT
public:
    static KeyboardState &instance();

    bool isHeld(int key) const { return _held.contains(key); }
    const QSet<int> &heldKeys() const { return _held; }
    // Forgets every held key: after a window that took key presses went away, their
    // releases may never arrive here.
    void forgetHeld();

    using Handler = std::function<void(int key)>;
    // Called for each key press (not auto-repeats), after the key joined the held keys.
    int addHandler(Handler handler);
    void removeHandler(int id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyboardState();

    QSet<int> _held;
    QHash<quint32, int> _pressedByScan; // physical key → the key its press reported
    QList<std::pair<int, Handler>> _handlers;
    int _nextId = 1;
};
