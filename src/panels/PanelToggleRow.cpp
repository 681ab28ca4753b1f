/*
 * Draws small pictures with QPainter and offers them as a row of buttons of which one is chosen.
 * paintIcon sets the pen and then picks a drawing helper; the helpers take their colour from that
 * pen. A press goes from the button to the row's handler, which puts the button back to the stored
 * index and calls _onSelected. The choice moves only when the caller answers with setIndex, which
 * reports nothing back, so a caller can use it freely while refreshing.
 */
#include "PanelToggleRow.h"

#include "ui/ThemeModelColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr QRgb kIdle = 0xFF333333;

// Horizontal strokes of a text block, aligned as the icon says.
void paintLines(QPainter &p, const QRectF &r, Qt::Alignment align)
{
    // Each stroke lies in the middle of one of four equal bands: in a box 16 high, 2, 6, 10 and 14
    // below the top. In a box 16 wide the second is 9.6 long and starts 3.2 in when centred, 6.4
    // in when right-aligned.
    const double widths[] = {1.0, 0.6, 0.85, 0.5};
    for (int i = 0; i < 4; ++i) {
        const double w = r.width() * widths[i];
        const double y = r.top() + r.height() * (i + 0.5) / 4;
        double x = r.left();
        if (align & Qt::AlignHCenter)
            x = r.center().x() - w / 2;
        else if (align & Qt::AlignRight)
            x = r.right() - w;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

// The same pattern turned on its side: the lengths run downwards, and an alignment with neither
// AlignVCenter nor AlignBottom hangs the strokes from the top.
void paintColumns(QPainter &p, const QRectF &r, Qt::Alignment align)
{
    const double heights[] = {1.0, 0.6, 0.85, 0.5};
    for (int i = 0; i < 4; ++i) {
        const double h = r.height() * heights[i];
        const double x = r.left() + r.width() * (i + 0.5) / 4;
        double y = r.top();
        if (align & Qt::AlignVCenter)
            y = r.center().y() - h / 2;
        else if (align & Qt::AlignBottom)
            y = r.bottom() - h;
        p.drawLine(QPointF(x, y), QPointF(x, y + h));
    }
}

void paintArrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Coinciding points have no direction, and the division below needs a length, so the head is
    // left off.
    if (len <= 0)
        return;
    // u points along the arrow and n across it, both of length 1. An arrow pointing right and
    // ending at (16, 15) gets head strokes to (12.5, 17.5) and (12.5, 12.5).
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 3.5 + n * 2.5);
    p.drawLine(to, to - u * 3.5 - n * 2.5);
}

void paintLetter(QPainter &p, const QRectF &r, const QString &letter, bool bold, bool italic)
{
    // The font stays set on the painter, but size, bold and italic are written on every call, so
    // no earlier letter shows through. The size is cut to whole pixels: a height of 8.8 gives 8.
    QFont f = p.font();
    f.setPixelSize(int(r.height()));
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, letter);
}

// Bars in the box's middle band with dotted text lines above, below or beside them.
void paintCodeText(QPainter &p, const QRectF &r, bool top, bool bottom, bool left)
{
    // A text line costs the bars 22% of the height plus one pixel: of 16, one line leaves 11.48
    // and two leave 6.96. This holds with left too, where the bars also start at 30% of the width.
    const double band = r.height() * 0.22;
    const QRectF bars(r.left() + (left ? r.width() * 0.3 : 0), r.top() + (top ? band + 1 : 0),
                      r.width() * (left ? 0.7 : 1.0), r.height() - (top ? band + 1 : 0) - (bottom ? band + 1 : 0));
    // Even entries are bars, odd ones gaps, in fourteenths of the width. Every step adds 0.6, so
    // the first gap is 0.6 + 0.5 + 0.6 = 1.7 units.
    const double widths[] = {1.0, 0.5, 1.0, 1.5, 0.5, 1.0, 0.5, 1.5};
    double x = bars.left();
    const double unit = bars.width() / 14;
    for (int i = 0; i < 8 && x < bars.right(); ++i) {
        if (i % 2 == 0)
            p.fillRect(QRectF(x, bars.top(), widths[i] * unit, bars.height()), p.pen().color());
        x += widths[i] * unit + unit * 0.6;
    }
    const auto dots = [&](double y, double from, double to) {
        for (double d = from; d < to; d += 3)
            p.fillRect(QRectF(d, y, 1.6, 1.6), p.pen().color());
    };
    // With left the dots keep to the first quarter of the width, clear of the bars: in a box 16
    // wide that makes two, at 0 and 3.
    if (top)
        dots(left ? r.top() + band / 2 : r.top(), left ? r.left() : bars.left(), left ? r.left() + r.width() * 0.25 : bars.right());
    if (bottom)
        dots(r.bottom() - 1.6, left ? r.left() : bars.left(), left ? r.left() + r.width() * 0.25 : bars.right());
}

void paintIcon(QPainter &p, const QRectF &r, PanelIcon icon, const QColor &color)
{
    // The painter arrives with the brush of the button's background when one was drawn; without
    // NoBrush the outlined shapes would be filled with it.
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case PanelIcon::alignLeft: paintLines(p, r, Qt::AlignLeft); break;
    case PanelIcon::alignCenter: paintLines(p, r, Qt::AlignHCenter); break;
    case PanelIcon::alignRight: paintLines(p, r, Qt::AlignRight); break;
    case PanelIcon::alignTop: paintColumns(p, r, Qt::AlignTop); break;
    case PanelIcon::alignMiddle: paintColumns(p, r, Qt::AlignVCenter); break;
    case PanelIcon::alignBottom: paintColumns(p, r, Qt::AlignBottom); break;
    case PanelIcon::directionLtr:
        paintLetter(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.6), QStringLiteral("A"), false, false);
        paintArrow(p, QPointF(r.left(), r.bottom() - 1), QPointF(r.right(), r.bottom() - 1));
        break;
    case PanelIcon::directionTtb:
        paintLetter(p, QRectF(r.left(), r.top(), r.width() * 0.6, r.height()), QStringLiteral("A"), false, false);
        paintArrow(p, QPointF(r.right() - 1, r.top()), QPointF(r.right() - 1, r.bottom()));
        break;
    case PanelIcon::directionArc: {
        QPainterPath arc;
        arc.moveTo(r.left(), r.bottom() - 2);
        // The curve peaks halfway between its ends and the control point, so that point must lie
        // above the box: in a height of 16 the ends are at 14, the control point at -6.4 and the
        // peak at 3.8.
        arc.quadTo(r.center().x(), r.top() - r.height() * 0.4, r.right(), r.bottom() - 2);
        p.drawPath(arc);
        paintLetter(p, QRectF(r.left(), r.center().y() - 2, r.width(), r.height() * 0.55), QStringLiteral("A"), false,
                    false);
        break;
    }
    case PanelIcon::layoutLtr:
        paintColumns(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), Qt::AlignTop);
        paintArrow(p, QPointF(r.left(), r.bottom() - 1), QPointF(r.right(), r.bottom() - 1));
        break;
    case PanelIcon::layoutRtl:
        paintColumns(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), Qt::AlignTop);
        paintArrow(p, QPointF(r.right(), r.bottom() - 1), QPointF(r.left(), r.bottom() - 1));
        break;
    case PanelIcon::bold: paintLetter(p, r, QStringLiteral("B"), true, false); break;
    case PanelIcon::italic: paintLetter(p, r, QStringLiteral("I"), false, true); break;
    case PanelIcon::underline:
        paintLetter(p, QRectF(r.left(), r.top(), r.width(), r.height() - 3), QStringLiteral("U"), false, false);
        p.drawLine(QPointF(r.left() + 3, r.bottom()), QPointF(r.right() - 3, r.bottom()));
        break;
    case PanelIcon::strikeThrough:
        paintLetter(p, r, QStringLiteral("S"), false, false);
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
        break;
    case PanelIcon::barTextBottom: paintCodeText(p, r, false, true, false); break;
    case PanelIcon::barTextNone: paintCodeText(p, r, false, false, false); break;
    case PanelIcon::barTextTop: paintCodeText(p, r, true, false, false); break;
    case PanelIcon::barTextTopBottom: paintCodeText(p, r, true, true, false); break;
    case PanelIcon::barTextLeftTop: paintCodeText(p, r, true, true, true); break;
    case PanelIcon::barTextLeftBottom: paintCodeText(p, r, false, true, true); break;
    case PanelIcon::shapeRect: p.drawRect(r.adjusted(0, 3, 0, -3)); break;
    case PanelIcon::shapeRoundRect: p.drawRoundedRect(r.adjusted(0, 3, 0, -3), 4, 4); break;
    case PanelIcon::shapeEllipse: p.drawEllipse(r.adjusted(0, 3, 0, -3)); break;
    case PanelIcon::shapeCircle: p.drawEllipse(r); break;
    case PanelIcon::shapeTriangle: {
        const QPointF corners[] = {{r.center().x(), r.top() + 1}, {r.right(), r.bottom() - 1}, {r.left(), r.bottom() - 1}};
        p.drawPolygon(corners, 3);
        break;
    }
    case PanelIcon::inverse: {
        // White on black: the sign of an inverse text.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(r, 2, 2);
        p.restore();
        // The letter must stand out from the box just filled: dark idle ink gets a white letter,
        // the white ink of a checked button a black one. Set before restore, this pen would be
        // lost.
        p.setPen(color.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white));
        paintLetter(p, r.adjusted(2, 2, -2, -2), QStringLiteral("A"), true, false);
        break;
    }
    }
}

} // namespace

PanelIconButton::PanelIconButton(PanelIcon icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), _icon(icon)
{
    setCheckable(true);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    // Makes Qt repaint on enter and leave, which keeps the tint that paintEvent takes from
    // underMouse up to date.
    setAttribute(Qt::WA_Hover);
}

void PanelIconButton::setIcon(PanelIcon icon)
{
    _icon = icon;
    update();
}

void PanelIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink = QColor::fromRgba(kIdle);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeModelColors::primary_blue_black);
        p.drawRoundedRect(box, 4, 4);
        ink = Qt::white;
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0x14));
        p.drawRoundedRect(box, 4, 4);
    }
    // The 20 pixel square loses 2 on each side, so pictures are drawn in 16 by 16.
    const QRectF icon(box.center().x() - 10, box.center().y() - 10, 20, 20);
    paintIcon(p, icon.adjusted(2, 2, -2, -2), _icon, ink);
}

PanelToggleRow::PanelToggleRow(const QList<PanelIcon> &icons, const QStringList &tooltips,
                               std::function<void(int)> onSelected, QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < icons.size(); ++i) {
        auto *b = new PanelIconButton(icons[i], tooltips.value(i), this);
        // Qt has already toggled a checkable button when clicked arrives. With index 0, a press on
        // button 2 checks it, and the handler unchecks it and reports 2; a press on button 0 is
        // only checked again.
        connect(b, &QAbstractButton::clicked, this, [this, i, b] {
            // Only another choice is reported; the button shows the caller's state.
            b->setChecked(i == _index);
            if (i != _index && _onSelected)
                _onSelected(i);
        });
        _buttons.append(b);
        row->addWidget(b);
    }
    row->addStretch(1);
    setFixedHeight(kHeight);
    setIndex(0);
}

void PanelToggleRow::setIndex(int index)
{
    // With three buttons, -1 and 3 both fall back to 0. The setChecked calls below do not emit
    // clicked, so the press handler stays out of it.
    _index = index >= 0 && index < _buttons.size() ? index : 0;
    for (int i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setChecked(i == _index);
}

void PanelToggleRow::setIcons(const QList<PanelIcon> &icons)
{
    // The shorter list ends the loop: buttons without a new icon keep their picture, and the
    // choice is untouched.
    for (int i = 0; i < _buttons.size() && i < icons.size(); ++i)
        _buttons[i]->setIcon(icons[i]);
}
