#include "KeyboardState.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

QWidget *keyboardFocusWidget()
{
    QWidget *focused = QApplication::focusWidget();
    if (auto *view = qobject_cast<QGraphicsView *>(focused); view && view->scene()) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(view->scene()->focusItem()); proxy && proxy->widget()) {
            QWidget *page = proxy->widget();
            return page->focusWidget() ? page->focusWidget() : nullptr;
        }
    }
    return focused;
}

namespace {

// Notes whether a widget was told it lost the focus.
class FocusOutSeen : public QObject {
public:
    explicit FocusOutSeen(QWidget *widget) : _widget(widget) { widget->installEventFilter(this); }
    ~FocusOutSeen() override
    {
        if (_widget)
            _widget->removeEventFilter(this);
    }
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _widget && event->type() == QEvent::FocusOut)
            seen = true;
        return false;
    }

private:
    QPointer<QWidget> _widget;
};

} // namespace

void giveUpFocus(QWidget *widget)
{
    if (!widget)
        return;
    // A proxied page's field holds the focus within its window while the view holds the
    // application's, so hasFocus() alone can say no.
    const bool proxied = widget->window()->graphicsProxyWidget() != nullptr;
    const bool held = widget->hasFocus() || (proxied && widget->window()->focusWidget() == widget);
    if (!held || !proxied) {
        widget->clearFocus();
        return;
    }
    QPointer<QWidget> guard(widget);
    FocusOutSeen watch(widget);
    widget->clearFocus();
    if (guard && !watch.seen) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(guard, &out);
    }
}

KeyboardState &KeyboardState::instance()
{
    static KeyboardState *state = new KeyboardState;
    return *state;
}

KeyboardState::KeyboardState()
{
    setParent(qApp);
    qApp->installEventFilter(this);
    // A key released while another window had the keyboard is never reported to this one.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { forgetHeld(); });
}

void KeyboardState::forgetHeld()
{
    _held.clear();
    _pressedByScan.clear();
}

int KeyboardState::addHandler(Handler handler)
{
    const int id = _nextId++;
    _handlers.append({id, std::move(handler)});
    return id;
}

void KeyboardState::removeHandler(int id)
{
    _handlers.removeIf([id](const auto &entry) { return entry.first == id; });
}

bool KeyboardState::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationStateChange
        && QGuiApplication::applicationState() != Qt::ApplicationActive) {
        forgetHeld();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A release may reach a view that lost the focus meanwhile; it still ends the hold.
    // The release of a shifted key may report another key than its press did (Shift+2
    // pressed gives "@", released after Shift gives "2"), so the press is found again by
    // the physical key.
    const quint32 scan = key->nativeScanCode();
    if (type == QEvent::KeyRelease) {
        if (!key->isAutoRepeat()) {
            _held.remove(key->key());
            if (scan != 0)
                if (const auto it = _pressedByScan.find(scan); it != _pressedByScan.end()) {
                    _held.remove(*it);
                    _pressedByScan.erase(it);
                }
        }
        return false;
    }
    _held.insert(key->key());
    if (scan != 0)
        _pressedByScan.insert(scan, key->key());
    // A key event is offered to the focus widget and then to each of its parents; the
    // handlers hear it once, at its first receiver. With no window active (a file dialog
    // just closed and nothing took the activation back), a window still hands its keys to
    // the widget it last focused.
    QWidget *first = QApplication::focusWidget();
    if (!first && watched->isWidgetType()) {
        QWidget *window = static_cast<QWidget *>(watched)->window();
        first = window->focusWidget() ? window->focusWidget() : window;
    }
    if (watched != first || key->isAutoRepeat())
        return false;
    const auto handlers = _handlers;
    for (const auto &[id, handler] : handlers) {
        const bool stillThere = std::any_of(_handlers.cbegin(), _handlers.cend(),
                                            [id = id](const auto &e) { return e.first == id; });
        if (stillThere)
            handler(key->key());
    }
    return false;
}
