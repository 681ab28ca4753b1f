/*
 * Paints a round button whose arrow turns for a fixed time after a click. tap() starts the
 * animation and runs the refresh callback; the animation feeds _angle, which paintEvent applies as
 * a rotation. A one-shot timer ends the turn, so its end says nothing about whether the refresh
 * work is done.
 */
#include "HomeRefreshButton.h"

#include "HomeIcons.h"

#include "model/I18n.h"
#include "ui/HintBubble.h"
#include "ui/ThemeModelColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr QRgb kRefreshInk = 0xFF555555;
constexpr QRgb kRefreshShadow = 0x1A000000;
constexpr QRgb kHintGround = 0xE6333333;

} // namespace

HomeRefreshButton::HomeRefreshButton(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent), _onRefresh(std::move(onRefresh)), _animation(new QVariantAnimation(this))
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    _animation->setStartValue(0.0);
    _animation->setEndValue(360.0);
    _animation->setDuration(kTurnMs);
    // Loops without end; the timer in tap() stops it.
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _angle = value.toReal();
        update();
    });
    // The text is passed as a function, so it can be looked up in the language in use when it is
    // asked for.
    _hint = new HintHover(this, [this] { return hintText(); }, [] {
        HintBubbleStyle style = HintBubbleStyle::dark();
        style.text = KTextStyle{Qt::white, 14};
        style.decoration.fill = QColor::fromRgba(kHintGround);
        return style;
    });
}

bool HomeRefreshButton::isSpinning() const { return _animation->state() == QAbstractAnimation::Running; }

QString HomeRefreshButton::hintText() const { return I18n::tr(QStringLiteral("refresh")); }

void HomeRefreshButton::tap()
{
    // Clicks during a turn are dropped, so they cannot start a second refresh or a second timer.
    if (isSpinning())
        return;
    _animation->start();
    if (_onRefresh)
        _onRefresh();
    // Counts from the callback's return. With the button as context, the timer does not fire once
    // the button is destroyed.
    QTimer::singleShot(kSpinMs, this, [this] {
        _animation->stop();
        _angle = 0;
        update();
    });
}

void HomeRefreshButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kRefreshShadow));
    p.drawEllipse(QRectF(rect()).adjusted(0, 1, 0, 0));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0, -0.5, -1));
    // Moves the origin to the centre of the white disc, (15, 14.5), so that the arrow turns on the
    // spot.
    p.translate(width() / 2.0, (height() - 1) / 2.0);
    p.rotate(_angle);
    const QColor ink = _hovered ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kRefreshInk);
    HomeIcons::paint(p, QRectF(-kPicture / 2.0, -kPicture / 2.0, kPicture, kPicture), QStringLiteral("ic_home_refresh"),
                     ink);
}

void HomeRefreshButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HomeRefreshButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HomeRefreshButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}
