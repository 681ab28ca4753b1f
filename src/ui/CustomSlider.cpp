/*
 * Draws a thin slider and turns mouse positions into values for a callback. Two numbers are kept
 * apart: the one drawn and the one last reported. A press or drag goes through moveTo, which
 * updates only the reported number and calls the callback; the thumb moves once the owner answers
 * with setValue, which sets both. Painting derives the thumb's place from the drawn number, the
 * limits and the widget's width.
 */
#include "CustomSlider.h"

#include "ThemeModelColors.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QString CustomSliderThumbCircle::getValue(double t) const
{
    return QString::number(std::llround(min + (max - min) * t));
}

void CustomSliderThumbCircle::paint(QPainter &p, const QPointF &center, double t, bool highlighted) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ThemeModelColors::primary_blue_black;
    QColor fill = Qt::white;
    // Each channel goes 18 % of the way from white to the primary colour: 0 becomes 0.82, 1 stays
    // 1.
    if (highlighted) {
        // Hover and drag tint the disc lightly; nothing is drawn around the thumb.
        fill = QColor::fromRgbF(1 - (1 - primary.redF()) * 0.18, 1 - (1 - primary.greenF()) * 0.18,
                                1 - (1 - primary.blueF()) * 0.18);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(center, thumbRadius, thumbRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary, 1));
    p.drawEllipse(center, thumbRadius, thumbRadius);
    if (showValue) {
        QFont f = p.font();
        f.setPixelSize(12);
        p.setFont(f);
        const QString text = getValue(t);
        const QFontMetricsF fm(f);
        const qreal w = std::ceil(fm.horizontalAdvance(text));
        const qreal h = std::ceil(fm.height());
        p.setPen(primary);
        p.drawText(QRectF(center.x() - w / 2, center.y() - h / 2 - 15, w, h), Qt::AlignCenter, text);
    }
    p.restore();
}

CustomSliderSupport::CustomSliderSupport(double min, double max, double value, std::function<void(double)> onChanged,
                                         QWidget *parent)
    : KState(parent), _min(min), _max(max), _shown(value), _current(value), _onChanged(std::move(onChanged))
{
    _thumb.thumbRadius = 5;
    // Limits are cut towards zero, so 0.1 becomes 0; only the thumb's value text uses them.
    _thumb.min = static_cast<int>(std::trunc(min));
    _thumb.max = static_cast<int>(std::trunc(max));
    _thumb.showValue = false;
    // The slider never holds the keyboard: the editor's shortcuts keep working.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// Never calls the callback, so the owner may call it from inside one without a loop. The value is
// not clamped here; fraction limits it for drawing.
void CustomSliderSupport::setValue(double value)
{
    _shown = value;
    _current = value;
    update();
}

// The shown value stays: 5 sits halfway in 0 to 10 and at a quarter in 0 to 20.
void CustomSliderSupport::setRange(double min, double max)
{
    _min = min;
    _max = max;
    update();
}

QSize CustomSliderSupport::sizeHint() const { return QSize(120, kHeight); }

qreal CustomSliderSupport::trackLeft() const { return _thumb.thumbRadius; }
// Inset by the radius at both ends so the disc fits: a width of 120 gives a track from 5 to 115.
qreal CustomSliderSupport::trackRight() const { return width() - _thumb.thumbRadius; }

double CustomSliderSupport::fraction(double v) const
{
    // An empty or reversed range puts the thumb at the left end and avoids dividing by zero.
    if (_max <= _min)
        return 0;
    return qBound(0.0, (v - _min) / (_max - _min), 1.0);
}

QPointF CustomSliderSupport::thumbCenter() const
{
    return QPointF(trackLeft() + (trackRight() - trackLeft()) * fraction(_shown), height() / 2.0);
}

void CustomSliderSupport::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal y = height() / 2.0 - 0.5;
    const QPointF c = thumbCenter();
    p.fillRect(QRectF(trackLeft(), y, c.x() - trackLeft(), 1), QColor::fromRgba(kActiveTrack));
    p.fillRect(QRectF(c.x(), y, trackRight() - c.x(), 1), QColor::fromRgba(kInactiveTrack));
    // Painted last, over the joint of the two track parts. A drag keeps the highlight when the
    // pointer leaves the widget.
    _thumb.paint(p, c, fraction(_shown), _hovered || _dragging);
}

void CustomSliderSupport::moveTo(qreal x)
{
    const qreal span = trackRight() - trackLeft();
    // The inverse of fraction: at width 120, x = 60 gives 55 / 110 = 0.5, which is 5 in 0 to 10.
    // Positions beyond the ends give the limits.
    const double t = span > 0 ? qBound(0.0, (x - trackLeft()) / span, 1.0) : 0.0;
    _current = _min + (_max - _min) * t;
    // Not redrawn here: the thumb follows the value the caller passes back.
    if (_onChanged)
        _onChanged(_current);
}

void CustomSliderSupport::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    _dragging = true;
    // A press jumps straight to the pointer. The callback must leave the slider alive, as update()
    // follows.
    moveTo(event->position().x());
    update();
}

void CustomSliderSupport::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging)
        moveTo(event->position().x());
}

void CustomSliderSupport::mouseReleaseEvent(QMouseEvent *)
{
    _dragging = false;
    update();
}

void CustomSliderSupport::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void CustomSliderSupport::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}
