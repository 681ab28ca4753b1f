#include "ModalLayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

#include <algorithm>
#include <vector>

namespace {

const char *const kExemptProperty = "vellomarModalExempt";
const char *const kLoadingName = "vellomarLoading";
const char *const kClosingProperty = "vellomarWindowClosing";

// Shown layers, oldest first; a window's topmost layer is its last entry here.
std::vector<QPointer<ModalLayer>> &shownLayers()
{
    static std::vector<QPointer<ModalLayer>> layers;
    return layers;
}

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

bool isExempt(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kExemptProperty).toBool())
            return true;
    }
    return false;
}

bool isBlockedInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

bool hasOwnShortcut(const QWidget *layer, const QKeyEvent *key)
{
    const QKeySequence pressed(key->keyCombination());
    const auto shortcuts = layer->findChildren<QShortcut *>();
    return std::any_of(shortcuts.begin(), shortcuts.end(), [&pressed](const QShortcut *s) {
        return s->isEnabled() && s->keys().contains(pressed);
    });
}

// One filter on the application for every layer: it sees input before any widget does.
class LayerInputFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::FocusIn) {
            // Tab must not carry the focus to the window below the layer.
            ModalLayer *top = ModalLayer::topLayerOf(widget->window());
            if (top && !isInside(widget, top) && !isExempt(widget)) {
                QPointer<ModalLayer> guard(top);
                QMetaObject::invokeMethod(top, [guard] {
                    if (guard && guard->isVisible())
                        guard->focusTarget()->setFocus(Qt::OtherFocusReason);
                }, Qt::QueuedConnection);
            }
            return false;
        }
        if (!isBlockedInput(event->type()))
            return false;
        ModalLayer *top = ModalLayer::topLayerOf(widget->window());
        if (!top)
            return false;
        if (isInside(widget, top)) {
            // Keys typed in a layer are the layer's: the window's shortcuts must not act,
            // only those of the layer's own views.
            if (event->type() == QEvent::ShortcutOverride
                && !hasOwnShortcut(top, static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            return false;
        }
        if (isExempt(widget))
            return false;
        return true;
    }
};

void ensureInputFilter()
{
    static LayerInputFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new LayerInputFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

void markModalExempt(QWidget *widget) { widget->setProperty(kExemptProperty, true); }

ModalLayer::ModalLayer(QWidget *host, QColor barrier)
    : QWidget(host ? host->window() : nullptr), _barrier(barrier)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Focus comes to the layer when it is given, never from a click on its shade: that
    // would take the keys (Escape, Enter) from the dialog on it.
    setFocusPolicy(Qt::TabFocus);
    hide();
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    ensureInputFilter();
}

void ModalLayer::markWindowClosing(QWidget *window)
{
    if (window)
        window->setProperty(kClosingProperty, true);
}

ModalLayer::~ModalLayer()
{
    auto &layers = shownLayers();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
}

void ModalLayer::setBarrierColor(const QColor &color)
{
    _barrier = color;
    update();
}

void ModalLayer::present()
{
    fitToWindow();
    QWidget *focused = QApplication::focusWidget();
    if (!isVisible() && focused && focused->window() == window() && !isInside(focused, this))
        rememberFocus(focused);
    show();
    raise();
    // The loading overlay stays above everything until it is hidden.
    if (parentWidget() && objectName() != QLatin1String(kLoadingName)) {
        if (auto *loading = parentWidget()->findChild<ModalLayer *>(QLatin1String(kLoadingName),
                                                                    Qt::FindDirectChildrenOnly);
            loading && loading->isVisible())
            loading->raise();
    }
    // Toasts belong above every layer, so an error shown from a dialog can be read.
    if (parentWidget()) {
        const auto toasts = parentWidget()->findChildren<QWidget *>(
            QStringLiteral("vellomarToast"), Qt::FindDirectChildrenOnly);
        for (QWidget *t : toasts)
            t->raise();
    }
}

ModalLayer *ModalLayer::topLayerOf(const QWidget *window)
{
    const auto &layers = shownLayers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (*it && (*it)->window() == window && (*it)->isVisible())
            return *it;
    }
    return nullptr;
}

void ModalLayer::paintEvent(QPaintEvent *)
{
    if (_barrier.alpha() == 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), _barrier);
}

bool ModalLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToWindow();
    return QWidget::eventFilter(watched, event);
}

void ModalLayer::showEvent(QShowEvent *event)
{
    auto &layers = shownLayers();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
    // A layer opened while the window is loading goes below the loading overlay.
    auto at = layers.end();
    if (objectName() != QLatin1String(kLoadingName)) {
        at = std::find_if(layers.begin(), layers.end(), [this](const QPointer<ModalLayer> &l) {
            return l && l->window() == window() && l->objectName() == QLatin1String(kLoadingName);
        });
    }
    layers.insert(at, QPointer<ModalLayer>(this));
    QWidget::showEvent(event);
}

void ModalLayer::hideEvent(QHideEvent *event)
{
    auto &layers = shownLayers();
    layers.erase(std::remove(layers.begin(), layers.end(), this), layers.end());
    QWidget::hideEvent(event);
    QPointer<QWidget> before = _focusBefore;
    const bool retired = _focusRetired;
    forgetFocus();
    if (retired || window()->property(kClosingProperty).toBool()) {
        // Left to itself, Qt would pass the focus to the next widget of the chain, which may
        // be going too.
        if (QWidget *focused = QApplication::focusWidget(); focused && isInside(focused, this))
            focused->clearFocus();
        return;
    }
    // Give the keyboard back to what had it before; with another layer still open, to that
    // layer, so that its keys (Escape) work again.
    ModalLayer *top = topLayerOf(window());
    if (before && (!top || isInside(before, top)))
        before->setFocus(Qt::OtherFocusReason);
    else if (top && top->focusTarget())
        top->focusTarget()->setFocus(Qt::OtherFocusReason);
}

// A widget says destroyed at the start of its teardown, while its children and the pointers
// to it still live: focus given to it or one of its parents then would outlive them.
void ModalLayer::rememberFocus(QWidget *focused)
{
    forgetFocus();
    _focusBefore = focused;
    for (QWidget *w = focused; w; w = w->parentWidget())
        _focusWatch << connect(w, &QObject::destroyed, this, [this] {
            forgetFocus();
            _focusRetired = true;
        });
}

void ModalLayer::forgetFocus()
{
    for (const QMetaObject::Connection &c : std::as_const(_focusWatch))
        disconnect(c);
    _focusWatch.clear();
    _focusBefore = nullptr;
    _focusRetired = false;
}

void ModalLayer::fitToWindow()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

void ModalLayer::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ModalLayer::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ModalLayer::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }
void ModalLayer::wheelEvent(QWheelEvent *event) { event->accept(); }
