#include "KitOverlay.h"
#include "HintBubble.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include <utility>

namespace {
QPointer<HintBubble> g_current;
constexpr int kMaxAutoWidth = 320;
constexpr QRgb kRedAccent = 0xFFFF5252;
} // namespace

HintBubbleStyle HintBubbleStyle::dark()
{
    HintBubbleStyle s;
    s.text = KTextStyle(Qt::white, 14);
    s.decoration = BoxDecoration{QColor::fromRgba(0xE6616161), Qt::transparent, 0, 4};
    s.padding = QMargins(8, 4, 8, 4);
    return s;
}

HintBubbleStyle HintBubbleStyle::light(int windowMargin)
{
    HintBubbleStyle s;
    s.text = KTextStyle(QColor::fromRgba(0xFF1A1A1A), 14);
    s.decoration = BoxDecoration{Qt::white, QColor::fromRgba(0xFFE4E4E4), 1, 10};
    s.width = 150;
    s.padding = QMargins(10, 10, 5, 10);
    s.windowMargin = windowMargin;
    return s;
}

HintBubbleStyle HintBubbleStyle::codeError()
{
    HintBubbleStyle s;
    s.text = KTextStyle(Qt::white, 16);
    s.decoration = BoxDecoration{QColor::fromRgba(kRedAccent), QColor::fromRgba(0xFFE4E4E4), 1, 10};
    s.width = 200;
    s.padding = QMargins(10, 8, 10, 8);
    s.targetGap = 50;
    return s;
}

HintBubble::HintBubble(QWidget *target, const QString &text, const HintBubbleStyle &style,
                       std::optional<QRect> spot)
    : OverlayPopup(target, Input::shown), _spot(spot), _text(text), _style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(_style.text.font());
    const QFontMetrics fm(font());
    const int textWidth = _style.width
                              ? qMax(1, qRound(*_style.width) - _style.padding.left() - _style.padding.right())
                              : kMaxAutoWidth;
    QRect r = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, _text);
    if (r.width() > textWidth) {
        // A word longer than the bubble is broken where it has to be.
        _wrapFlags = Qt::TextWrapAnywhere;
        r = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWrapAnywhere, _text);
    }
    if (_style.width)
        r.setWidth(textWidth);
    _textSize = r.size();
    resize(_textSize.width() + _style.padding.left() + _style.padding.right(),
           _textSize.height() + _style.padding.top() + _style.padding.bottom());
    place();
}

void HintBubble::place()
{
    QWidget *win = parentWidget();
    QWidget *target = opener();
    if (!target || !win)
        return;
    const QRect local = _spot.value_or(target->rect());
    const QRect t(target->mapTo(win, local.topLeft()), local.size());
    int x = t.center().x() - width() / 2;
    x = qMin(x, win->width() - _style.windowMargin - width());
    x = qMax(x, _style.windowMargin);
    const int gap = _style.targetGap;
    int y = t.bottom() + 1 + gap;
    if (y + height() > win->height() && t.top() - gap - height() >= 0)
        y = t.top() - gap - height();
    move(x, y);
}

HintBubble *HintBubble::showFor(QWidget *target, const QString &text, const HintBubbleStyle &style)
{
    hideAll();
    if (!target || text.isEmpty())
        return nullptr;
    auto *bubble = new HintBubble(target, text, style, std::nullopt);
    bubble->show();
    bubble->raise();
    g_current = bubble;
    return bubble;
}

HintBubble *HintBubble::showAt(QWidget *target, const QRect &spot, const QString &text, const HintBubbleStyle &style)
{
    hideAll();
    if (!target || text.isEmpty())
        return nullptr;
    auto *bubble = new HintBubble(target, text, style, spot);
    bubble->show();
    bubble->raise();
    g_current = bubble;
    return bubble;
}

void HintBubble::hideAll()
{
    if (HintBubble *b = std::exchange(g_current, nullptr))
        b->dismiss();
}

HintBubble *HintBubble::current() { return g_current && !g_current->isDismissed() ? g_current.data() : nullptr; }

void HintBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _style.decoration.paint(p, QRectF(rect()));
    p.setPen(_style.text.color);
    p.setFont(font());
    const QRect textRect = rect().marginsRemoved(_style.padding);
    p.drawText(textRect, _wrapFlags | Qt::AlignLeft | Qt::AlignVCenter, _text);
}

HintHover::HintHover(QWidget *target, std::function<QString()> text,
                     std::function<HintBubbleStyle()> style)
    : QObject(target), _target(target), _text(std::move(text)), _style(std::move(style))
{
    _delay.setSingleShot(true);
    _delay.setInterval(kShowDelayMs);
    connect(&_delay, &QTimer::timeout, this, &HintHover::showNow);
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

void HintHover::showNow()
{
    if (!_enabled || !_text)
        return;
    const QString text = _text();
    if (text.isEmpty())
        return;
    HintBubble::showFor(_target, text, _style ? _style() : HintBubbleStyle::dark());
}

bool HintHover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::Enter:
            if (_enabled)
                _delay.start();
            break;
        case QEvent::Hide:
            // A shown bubble goes with its hidden target by itself.
            _delay.stop();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
            _delay.stop();
            if (HintBubble *b = HintBubble::current(); b && b->target() == _target)
                HintBubble::hideAll();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
