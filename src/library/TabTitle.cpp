/*
 * Draws a fixed-size tab label and runs the stored callback when the left button is released on
 * it; the current flag picks the bold font and the bar.
 */
#include "TabTitle.h"

#include "ui/ThemeModelColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr QRgb kTitleColor = 0xFF1A1A1A;
} // namespace

TabTitle::TabTitle(QString text, bool current, int height, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _current(current), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(16);
    f.setWeight(current ? QFont::Bold : QFont::Normal);
    setFont(f);
    // Measured with the weight just set, as bold text runs wider, and never narrower than the bar.
    setFixedSize(qMax(kBarWidth, QFontMetrics(f).horizontalAdvance(_text) + 4), height);
}

void TabTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor::fromRgba(kTitleColor));
    p.drawText(QRect(0, 8, width(), QFontMetrics(font()).height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    if (_current) {
        QPainterPath bar;
        const QRectF r((width() - kBarWidth) / 2.0, height() - kBarHeight, kBarWidth, kBarHeight);
        // The shape reaches 4 pixels below the widget and the clip cuts that off, so only the
        // bar's top corners look round.
        bar.addRoundedRect(r.adjusted(0, 0, 0, 4), 4, 4);
        p.setClipRect(r);
        p.fillPath(bar, ThemeModelColors::primary_blue_black);
    }
}

void TabTitle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _onTap)
        _onTap();
}
