#include "Toast.h"

#include "ModalLayer.h"
#include "ThemeModelColors.h"
#include "model/I18n.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>

#include <utility>

namespace {

constexpr int kPlainDurationMs = 3000;
constexpr int kHoverDurationMs = 120000;
constexpr int kActionsDurationMs = 60000;
constexpr int kPlainAnimationMs = 50;
constexpr int kActionAnimationMs = 400;
constexpr int kTopOffset = 10;
constexpr int kWidthLess = 50;
constexpr int kRadius = 5;
constexpr int kFontPx = 18;

QPointer<QWidget> &contextRef()
{
    static QPointer<QWidget> context;
    return context;
}

QList<QPointer<ToastBox>> &allToasts()
{
    static QList<QPointer<ToastBox>> toasts;
    return toasts;
}

QFont toastFont(bool underline = false)
{
    QFont f = QApplication::font();
    f.setPixelSize(kFontPx);
    f.setUnderline(underline);
    return f;
}

class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &text, QWidget *parent, std::function<void()> onTap)
        : QLabel(text, parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            // The callback may delete this label's toast; keep a copy of it.
            auto onTap = _onTap;
            if (onTap)
                onTap();
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    std::function<void()> _onTap;
};

QWidget *windowOf(QWidget *context) { return context ? context->window() : nullptr; }

const char *const kStopsWorkProperty = "vellomarStopsWork";

class LoadingLayer : public ModalLayer {
public:
    LoadingLayer(QWidget *host, const QString &message)
        : ModalLayer(host, QColor(0, 0, 0, 0x1A)), _message(message)
    {
        setObjectName(QStringLiteral("vellomarLoading"));
        _spin = new QVariantAnimation(this);
        _spin->setStartValue(0.0);
        _spin->setEndValue(360.0);
        _spin->setDuration(1000);
        _spin->setLoopCount(-1);
        // Only the ring turns: what lies under the rest of the layer is not painted again.
        connect(_spin, &QVariantAnimation::valueChanged, this,
                [this] { update(ringRect().toAlignedRect().adjusted(-4, -4, 4, 4)); });
        _spin->start();
    }
    QString message() const { return _message; }
    void setMessage(const QString &message)
    {
        _message = message;
        update();
    }
    void setStopButton(QAbstractButton *stop, ClosersUnderLoading closers = ClosersUnderLoading::workStopsItself)
    {
        _stop = stop;
        _closers = closers;
        _stopAction = {};
        setMouseTracking(stop != nullptr);
        if (!stop)
            unsetCursor();
    }
    void setStopAction(std::function<void()> stop)
    {
        _stop = nullptr;
        _stopAction = std::move(stop);
        setMouseTracking(bool(_stopAction));
    }
    QList<QKeyCombination> takeShortcuts() { return std::exchange(_shortcuts, {}); }

protected:
    // Escape stops the work where it can be stopped. A shortcut pressed while the work runs
    // (Ctrl+W right after Ctrl+S) waits for the work to end; typing goes nowhere meanwhile.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && pressStop())
            return;
        const bool modifierOnly = event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift
                                  || event->key() == Qt::Key_Alt || event->key() == Qt::Key_Meta;
        if ((event->modifiers() & Qt::ControlModifier) && !modifierOnly && !event->isAutoRepeat())
            _shortcuts << event->keyCombination();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint at = event->globalPosition().toPoint();
        if (event->button() == Qt::LeftButton && overStop(at) && pressStop())
            return;
        if (event->button() == Qt::LeftButton && stoppable()) {
            if (QAbstractButton *closer = closerAt(at)) {
                // What it closes stops the work or the waiting first.
                if (_closers == ClosersUnderLoading::stopTheWorkFirst || _stopAction)
                    pressStop();
                QMetaObject::invokeMethod(closer, &QAbstractButton::click, Qt::QueuedConnection);
                return;
            }
        }
        ModalLayer::mouseReleaseEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The covered close marks still look pressable.
        const QPoint at = event->globalPosition().toPoint();
        setCursor(overStop(at) || (stoppable() && closerAt(at)) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        ModalLayer::mouseMoveEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        ModalLayer::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont f = messageFont();
        const QFontMetrics fm(f);
        const QRectF box = boxRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xCC));
        p.drawRoundedRect(box, 8, 8);

        const QRectF ring = ringRect();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 0x40), 4));
        p.drawEllipse(ring);
        QPen arc(Qt::white, 4);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        const int start = -qRound(_spin->currentValue().toDouble() * 16);
        p.drawArc(ring, start, 90 * 16);

        if (!_message.isEmpty()) {
            p.setFont(f);
            p.setPen(Qt::white);
            const QRectF textBox(box.left() + 12, ring.bottom() + 14, box.width() - 24,
                                 fm.height() + 4);
            p.drawText(textBox, Qt::AlignCenter,
                       fm.elidedText(_message, Qt::ElideRight, int(textBox.width())));
        }
    }

private:
    static QFont messageFont()
    {
        QFont f = QApplication::font();
        f.setPixelSize(14);
        return f;
    }
    QRectF boxRect() const
    {
        const QFontMetrics fm(messageFont());
        const int textWidth = _message.isEmpty() ? 0 : fm.horizontalAdvance(_message);
        const int w = qBound(120, textWidth + 48, qMax(120, width() - 80));
        const int h = _message.isEmpty() ? 104 : 124;
        return QRectF((width() - w) / 2.0, (height() - h) / 2.0, w, h);
    }
    QRectF ringRect() const
    {
        const QRectF box = boxRect();
        return QRectF(box.center().x() - 20, box.top() + 22, 40, 40);
    }

    bool overStop(const QPoint &global) const
    {
        return _stop && _stop->isVisible()
            && QRect(_stop->mapToGlobal(QPoint(0, 0)), _stop->size()).contains(global);
    }
    QAbstractButton *closerAt(const QPoint &global) const { return workStopperAt(parentWidget(), global); }
    bool stoppable() const { return _stop || _stopAction; }
    // The button may end what shows the overlay: it is pressed after this event. A stop
    // action takes the overlay down itself.
    bool pressStop()
    {
        if (_stopAction) {
            QMetaObject::invokeMethod(qApp, std::exchange(_stopAction, {}), Qt::QueuedConnection);
            return true;
        }
        if (!_stop || !_stop->isVisible())
            return false;
        QMetaObject::invokeMethod(_stop, &QAbstractButton::click, Qt::QueuedConnection);
        return true;
    }

    QString _message;
    QVariantAnimation *_spin;
    QPointer<QAbstractButton> _stop;
    ClosersUnderLoading _closers = ClosersUnderLoading::workStopsItself;
    std::function<void()> _stopAction;
    QList<QKeyCombination> _shortcuts;
};

QPointer<LoadingLayer> &loadingRef()
{
    static QPointer<LoadingLayer> layer;
    return layer;
}

} // namespace

QColor ToastColors::forKind(int kind)
{
    if (kind < 0)
        return QColor::fromRgba(kError);
    if (kind > 0)
        return QColor::fromRgba(kSuccess);
    return QColor::fromRgba(kNeutral);
}

void setToastContext(QWidget *mainWindow) { contextRef() = mainWindow; }
QWidget *toastContext() { return contextRef(); }

ToastBox::ToastBox(QWidget *window, Kind kind, const QString &message, const QColor &color,
                   int durationMs)
    : QWidget(window), _kind(kind), _message(message), _color(color), _durationMs(durationMs)
{
    setObjectName(QStringLiteral("vellomarToast"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(17, 10, 17, 10);
    row->setSpacing(0);
    if (kind == Kind::plain) {
        // Pointer events pass through a plain toast to what lies below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        markModalExempt(this);
    }
    // A graphics effect in a page that a scaled window draws paints at the page's own
    // scale, off its place: there the toast shows and goes without fading.
    if (!window->window()->graphicsProxyWidget()) {
        _opacity = new QGraphicsOpacityEffect(this);
        _opacity->setOpacity(0.0);
        setGraphicsEffect(_opacity);
    }
    window->installEventFilter(this);
    allToasts().append(this);
    hide();
}

QLabel *ToastBox::addMessage(bool takesFreeWidth)
{
    auto *label = new QLabel(_message, this);
    label->setFont(toastFont());
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("toastMessage"));
    if (takesFreeWidth) {
        // Keep the height-for-width of the wrapping label, so one line stays one line.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        label->setSizePolicy(policy);
    }
    static_cast<QHBoxLayout *>(layout())->addWidget(label, takesFreeWidth ? 1 : 0);
    return label;
}

QLabel *ToastBox::addLink(const QString &text, const QColor &color, bool underline,
                          std::function<void()> action)
{
    auto *link = new LinkLabel(text, this, [action = std::move(action)] {
        // Every toast leaves first, so a toast shown by the action stays on screen.
        ToastBox::dismissAll();
        if (action)
            action();
    });
    link->setFont(toastFont(underline));
    link->setTextFormat(Qt::PlainText);
    link->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                            .arg(color.name(QColor::HexArgb)));
    link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    static_cast<QHBoxLayout *>(layout())->addWidget(link);
    return link;
}

void ToastBox::addGap(int px) { static_cast<QHBoxLayout *>(layout())->addSpacing(px); }

int ToastBox::animationMs() const
{
    return _kind == Kind::plain ? kPlainAnimationMs : kActionAnimationMs;
}

void ToastBox::place()
{
    QWidget *w = parentWidget();
    if (!w)
        return;
    const int width = qMax(0, w->width() - kWidthLess);
    // A message that shares its row keeps one line while the row has room for it.
    if (auto *message = findChild<QLabel *>(QStringLiteral("toastMessage"));
        message && _kind != Kind::plain && _kind != Kind::hover) {
        int others = layout()->contentsMargins().left() + layout()->contentsMargins().right();
        for (int i = 0; i < layout()->count(); ++i) {
            QLayoutItem *item = layout()->itemAt(i);
            if (item->widget() != message && !item->expandingDirections())
                others += item->sizeHint().width();
        }
        const int textWidth = message->fontMetrics().horizontalAdvance(_message) + 2;
        message->setMinimumWidth(qBound(0, textWidth, width - others));
    }
    layout()->activate();
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry((w->width() - width) / 2, kTopOffset, width, height);
}

void ToastBox::showAnimated()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    if (_kind == Kind::withAction || _kind == Kind::withActions) {
        row->insertStretch(0, 1);
        row->addStretch(1);
    }
    place();
    show();
    raise();
    auto *group = new QParallelAnimationGroup(this);
    if (_opacity) {
        auto *fade = new QPropertyAnimation(_opacity, "opacity", group);
        fade->setDuration(animationMs());
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        group->addAnimation(fade);
    }
    if (_kind != Kind::plain) {
        auto *slide = new QPropertyAnimation(this, "pos", group);
        slide->setDuration(animationMs());
        slide->setStartValue(QPoint(x(), -height()));
        slide->setEndValue(pos());
        slide->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(slide);
        move(x(), -height());
    }
    group->start(QAbstractAnimation::DeleteWhenStopped);
    QTimer::singleShot(_durationMs, this, &ToastBox::dismiss);
}

void ToastBox::dismiss()
{
    if (_dismissing)
        return;
    _dismissing = true;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *group = new QParallelAnimationGroup(this);
    if (_opacity) {
        auto *fade = new QPropertyAnimation(_opacity, "opacity", group);
        fade->setDuration(animationMs());
        fade->setStartValue(_opacity->opacity());
        fade->setEndValue(0.0);
        group->addAnimation(fade);
    }
    if (_kind != Kind::plain) {
        auto *slide = new QPropertyAnimation(this, "pos", group);
        slide->setDuration(animationMs());
        slide->setStartValue(pos());
        slide->setEndValue(QPoint(x(), -height()));
        group->addAnimation(slide);
    }
    connect(group, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QList<ToastBox *> ToastBox::live()
{
    QList<ToastBox *> result;
    auto &toasts = allToasts();
    toasts.removeAll(nullptr);
    for (const auto &t : toasts) {
        if (t && !t->_dismissing)
            result.append(t);
    }
    return result;
}

void ToastBox::dismissAll()
{
    for (ToastBox *t : live())
        t->dismiss();
}

void ToastBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

bool ToastBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !_dismissing)
        place();
    return QWidget::eventFilter(watched, event);
}

void toast(const QString &message, int kind)
{
    QWidget *window = windowOf(toastContext());
    if (message.isEmpty() || !window)
        return;
    ToastBox::dismissAll();
    auto *box = new ToastBox(window, ToastBox::Kind::plain, message, ToastColors::forKind(kind),
                             kPlainDurationMs);
    box->addMessage(true);
    box->showAnimated();
}

namespace {

ToastBox *startActionToast(QWidget *context, ToastBox::Kind kind, const QString &message,
                           const QColor &color, int durationMs)
{
    QWidget *window = windowOf(context);
    if (message.isEmpty() || !window)
        return nullptr;
    ToastBox::dismissAll();
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    return new ToastBox(window, kind, message, color, durationMs);
}

} // namespace

void toastHover(QWidget *context, const QString &message, const QString &dismissText, int kind,
                std::function<void()> action, const QString &actionText)
{
    ToastBox *box = startActionToast(context, ToastBox::Kind::hover, message,
                                     ToastColors::forKind(kind), kHoverDurationMs);
    if (!box)
        return;
    box->addLink(dismissText, QColor::fromRgba(ToastColors::kDismissLink), false, nullptr);
    box->addGap(20);
    box->addGap(10);
    box->addMessage(true);
    box->addGap(10);
    box->addGap(30);
    box->addLink(actionText, ThemeModelColors::primary_blue_black, true, std::move(action));
    box->addGap(30);
    box->showAnimated();
}

void toastWithAction(QWidget *context, const QString &message, const QString &actionText,
                     std::function<void()> action, int duration)
{
    ToastBox *box = startActionToast(context, ToastBox::Kind::withAction, message,
                                     QColor::fromRgba(ToastColors::kSuccess),
                                     qMax(0, duration) * 1000);
    if (!box)
        return;
    box->addGap(10);
    box->addMessage(false);
    box->addGap(15);
    box->addLink(actionText, ThemeModelColors::primary_blue_black, true, std::move(action));
    box->addGap(15);
    box->showAnimated();
}

void toastWithActions(QWidget *context, const QString &message, const QString &dismissText,
                      std::function<void()> action, const QString &actionText)
{
    ToastBox *box = startActionToast(context, ToastBox::Kind::withActions, message,
                                     QColor::fromRgba(ToastColors::kSuccess), kActionsDurationMs);
    if (!box)
        return;
    box->addGap(10);
    box->addMessage(false);
    box->addGap(30);
    box->addLink(actionText, ThemeModelColors::primary_blue_black, true, std::move(action));
    box->addGap(30);
    box->addLink(dismissText, QColor::fromRgba(ToastColors::kDismissLink), false, nullptr);
    box->addGap(20);
    box->showAnimated();
}

void showLoading(const QString &message, QAbstractButton *stop, ClosersUnderLoading closers)
{
    showLoading(std::optional<QString>(message));
    if (auto &layer = loadingRef())
        layer->setStopButton(stop, closers);
}

void showLoading(const QString &message, std::shared_ptr<RequestGroup> requests, std::function<void()> stopped)
{
    showLoading(std::optional<QString>(message));
    auto &layer = loadingRef();
    if (!layer)
        return;
    QPointer<LoadingLayer> shown(layer);
    layer->setStopAction([shown, requests, stopped] {
        // Only the overlay it was shown with goes; a later one stays.
        if (shown && loadingRef() == shown)
            hideLoading();
        if (requests)
            requests->stop();
        if (stopped)
            stopped();
    });
}

std::shared_ptr<LoadingWait> LoadingWait::show(const QString &message, std::function<void()> stopped)
{
    auto wait = std::shared_ptr<LoadingWait>(new LoadingWait);
    showLoading(message, wait->_requests, std::move(stopped));
    wait->_layer = loadingRef();
    return wait;
}

void LoadingWait::end()
{
    if (_ended || stopped())
        return;
    _ended = true;
    if (_layer && loadingRef() == _layer)
        hideLoading();
}

void markStopsWork(QAbstractButton *control) { control->setProperty(kStopsWorkProperty, true); }

QAbstractButton *workStopperAt(const QWidget *host, const QPoint &global)
{
    if (!host)
        return nullptr;
    for (QAbstractButton *b : host->findChildren<QAbstractButton *>())
        if (b->property(kStopsWorkProperty).toBool() && b->isVisible() && b->isEnabled()
            && QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(global))
            return b;
    return nullptr;
}

void showLoading(const std::optional<QString> &message)
{
    QWidget *window = windowOf(toastContext());
    if (!window)
        return;
    const QString text = message.value_or(I18n::tr(QStringLiteral("msgNet")));
    auto &layer = loadingRef();
    if (layer && layer->parentWidget() != window) {
        layer->deleteLater();
        layer = nullptr;
    }
    if (!layer)
        layer = new LoadingLayer(window, text);
    else
        layer->setMessage(text);
    layer->setStopButton(nullptr);
    layer->present();
    layer->setFocus(Qt::OtherFocusReason);
}

void hideLoading()
{
    auto &layer = loadingRef();
    if (!layer)
        return;
    const QList<QKeyCombination> shortcuts = layer->takeShortcuts();
    QPointer<QWidget> window = layer->window();
    layer->hide();
    layer->deleteLater();
    layer = nullptr;
    if (shortcuts.isEmpty() || !window)
        return;
    // Given once the work has told its outcome (queued behind it), to what has the keys then.
    QTimer::singleShot(0, window, [window, shortcuts] {
        for (const QKeyCombination &keys : shortcuts) {
            QWidget *target = QApplication::focusWidget();
            if (!target || target->window() != window)
                target = window;
            QKeyEvent press(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, keys.key(), keys.keyboardModifiers());
            QApplication::sendEvent(target, &release);
            if (!window)
                return;
        }
    });
}

void paintLoadingNow()
{
    if (auto &layer = loadingRef(); layer && layer->isVisible())
        layer->repaint();
}

ModalLayer *currentLoadingLayer() { return loadingRef(); }

std::optional<QString> currentLoadingMessage()
{
    if (!loadingRef())
        return std::nullopt;
    return loadingRef()->message();
}
