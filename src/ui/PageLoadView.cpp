/*
 * Shows either the page's own content or a plain ground that carries a loading, failure or empty
 * notice. The state and the custom views feed rebuild(), which drops the notice it built before,
 * makes the one for the current state and brings the matching page of the stacked layout to the
 * front. Custom notices outlive these rebuilds, parked as hidden children of the view while they
 * are not needed. A failure notice sits in a TapArea, whose tap runs the retry callback, and that
 * callback may change the state again.
 */
#include "PageLoadView.h"

#include "Assets.h"
#include "model/I18n.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int kPictureWidth = 150;
// Blank space below a notice. The notice is centred together with it, so 100 pixels here lift the
// visible part 50 pixels above the middle.
constexpr int kLiftGap = 100;

// A tap area with a light ink while pressed: every click on it or on a view inside it
// counts, so a custom failure view retries wherever it is tapped.
class TapArea : public QWidget {
public:
    // The layout makes this area the parent of content. Only the views inside content at this
    // moment are watched; one added later would not be.
    TapArea(QWidget *content, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _onTap(std::move(onTap))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        setCursor(Qt::PointingHandCursor);
        watch(content);
    }

protected:
    // A press is noted and still goes on to the view under the pointer. A release ends here, or it
    // could travel up to mouseReleaseEvent and count the same tap twice.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            setPressed(true);
        else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            // The event's own position is relative to the watched view, so the way through global
            // coordinates is needed to compare it with this area.
            const bool inside = rect().contains(mapFromGlobal(me->globalPosition().toPoint()));
            setPressed(false);
            if (inside && me->button() == Qt::LeftButton && _onTap)
                _onTap();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        setPressed(true);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        setPressed(false);
        if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton
            && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!_pressed)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x12));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }

private:
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        for (QWidget *c : w->findChildren<QWidget *>())
            c->installEventFilter(this);
    }
    void setPressed(bool pressed)
    {
        _pressed = pressed;
        update();
    }

    std::function<void()> _onTap;
    bool _pressed = false;
};

QLabel *noticeText(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    label->setObjectName(QStringLiteral("noticeText"));
    return label;
}

} // namespace

// A null child is allowed: the content state then leaves the empty ground in front. The call to
// rebuild() must come last, as it uses both the stack and the ground.
PageLoadView::PageLoadView(QWidget *child, PageLoadState loadState, QWidget *parent)
    : QWidget(parent), _child(child), _loadState(loadState)
{
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    if (_child)
        _stack->addWidget(_child);
    _stateGround = new QWidget(this);
    _stateGround->setObjectName(QStringLiteral("pageLoadGround"));
    _stateGround->setAutoFillBackground(true);
    QPalette pal = _stateGround->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    _stateGround->setPalette(pal);
    auto *centre = new QVBoxLayout(_stateGround);
    centre->setAlignment(Qt::AlignCenter);
    _stack->addWidget(_stateGround);
    rebuild();
}

// Setting the same state again changes nothing, so a running loading animation does not start
// over.
void PageLoadView::setLoadState(PageLoadState state)
{
    if (_loadState == state)
        return;
    _loadState = state;
    rebuild();
}

// Null brings back the default notice. The view that was set before is deleted, so a caller must
// not keep using it.
void PageLoadView::setFailView(QWidget *view)
{
    if (_failView)
        _failView->deleteLater();
    _failView = view;
    if (view)
        view->setParent(this);
    // A child that was not hidden explicitly would appear together with its parent, outside any
    // notice.
    if (view)
        view->hide();
    rebuild();
}

// Other states need no rebuild, because the text is read when the next failure notice is made. A
// custom failure view ignores it.
void PageLoadView::setFailText(const QString &textKey)
{
    if (_failText == textKey)
        return;
    _failText = textKey;
    if (_loadState == PageLoadState::fail)
        rebuild();
}

void PageLoadView::setEmptyView(QWidget *view)
{
    if (_emptyView)
        _emptyView->deleteLater();
    _emptyView = view;
    if (view) {
        view->setParent(this);
        view->hide();
    }
    rebuild();
}

// Returns a column without a parent; the layout that rebuild() puts it in takes it over. If the
// picture can't be loaded, its label stays as an empty strip of the same width.
QWidget *PageLoadView::defaultNotice(const QString &picture, const QString &textKey)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *image = new QLabel(column);
    const QPixmap pixmap = assetPixmap(picture);
    if (!pixmap.isNull()) {
        const qreal dpr = image->devicePixelRatioF();
        // Scaled in device pixels to stay sharp: at a ratio of 2 the picture becomes 300 pixels
        // wide and is still laid out as 150.
        QPixmap scaled = pixmap.scaledToWidth(qRound(kPictureWidth * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        image->setPixmap(scaled);
    }
    image->setFixedWidth(kPictureWidth);
    image->setAlignment(Qt::AlignCenter);
    image->setObjectName(QStringLiteral("noticePicture"));
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(noticeText(textKey, column), 0, Qt::AlignHCenter);
    layout->addSpacing(kLiftGap);
    return column;
}

// The order matters: custom notices are first moved out of the old wrapper, since deleting a
// TapArea also deletes what is still inside it.
void PageLoadView::rebuild()
{
    // Keep the custom notices: they belong to the page, not to one state.
    for (QWidget *custom : {_failView.data(), _emptyView.data()}) {
        if (custom) {
            custom->hide();
            custom->setParent(this);
        }
    }
    if (_stateView) {
        _stateView->hide();
        // Deletion has to wait for the event loop, as a retry tap can lead here from inside the
        // TapArea's own event handler.
        _stateView->deleteLater();
        _stateView = nullptr;
    }
    if (_loadState == PageLoadState::content) {
        if (_child)
            _stack->setCurrentWidget(_child);
        return;
    }
    QWidget *view = nullptr;
    switch (_loadState) {
    case PageLoadState::loading: {
        view = new QWidget;
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *dots = new LoadingDots(QColor::fromRgba(0xFFD5D5D5), view);
        dots->setFixedHeight(70);
        layout->addWidget(dots, 0, Qt::AlignHCenter);
        layout->addWidget(noticeText(QStringLiteral("msgLoading"), view), 0, Qt::AlignHCenter);
        layout->addSpacing(kLiftGap);
        break;
    }
    case PageLoadState::fail: {
        QWidget *inner = _failView ? _failView.data()
                                   : defaultNotice(QStringLiteral("images/ic_load_failed.png"), _failText);
        // A custom view was hidden explicitly, so showing the wrapper alone would not bring it
        // back.
        inner->show();
        // The callback is looked up at the time of the tap, so one set after this notice was built
        // works too.
        auto onRetry = [this] {
            if (_onRetry)
                _onRetry();
        };
        view = new TapArea(inner, onRetry, nullptr);
        break;
    }
    case PageLoadState::empty:
        view = _emptyView ? _emptyView.data()
                          : defaultNotice(QStringLiteral("images/ic_load_no_data.png"),
                                          QStringLiteral("noContent"));
        view->show();
        break;
    case PageLoadState::content:
        break;
    }
    // A custom notice is kept by the page; only the wrappers made here are replaced.
    if (view != _emptyView)
        _stateView = view;
    _stateGround->layout()->addWidget(view);
    _stateGround->layout()->setAlignment(view, Qt::AlignCenter);
    view->show();
    _stack->setCurrentWidget(_stateGround);
}

// The animation runs from construction without end and stops when the widget, its parent, is
// deleted.
LoadingDots::LoadingDots(QColor color, QWidget *parent) : QWidget(parent), _color(color)
{
    auto *pulse = new QVariantAnimation(this);
    pulse->setStartValue(0.0);
    pulse->setEndValue(1.0);
    pulse->setDuration(1200);
    pulse->setLoopCount(-1);
    connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _phase = v.toReal();
        update();
    });
    pulse->start();
}

// Adding 1 before the modulo keeps the value positive. At phase 0 the dots get t = 0, 0.67 and
// 0.33.
void LoadingDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    constexpr int kDots = 3;
    constexpr qreal kGap = 22;
    const QPointF centre = rect().center();
    for (int i = 0; i < kDots; ++i) {
        // Each dot swells and fades a third of a period after the one before it.
        const qreal t = std::fmod(_phase + 1.0 - i / qreal(kDots), 1.0);
        // Runs smoothly from 0 at t = 0 to 1 at t = 0.5 and back. At t = 0.33 it is 0.75, which
        // gives a radius of 8. The radius stays within 5 to 9, so dots 22 apart never touch.
        const qreal wave = 0.5 - 0.5 * std::cos(t * 2 * M_PI);
        const qreal radius = 5 + 4 * wave;
        QColor c = _color;
        c.setAlphaF(0.45 + 0.55 * wave);
        p.setBrush(c);
        p.drawEllipse(QPointF(centre.x() + (i - 1) * kGap, centre.y()), radius, radius);
    }
}
