/*
 * Paints a square, checkable button whose background and ink colour follow the checked and hover
 * state.
 */
#include "PanelIconButton.h"

#include "ui/ThemeModelColors.h"

#include <QPainter>

PanelIconButton::PanelIconButton(PanelIcon icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), _icon(icon)
{
    setCheckable(true);
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse branch in
    // paintEvent relies on.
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
    QColor ink = QColor::fromRgba(PanelIcons::kInk);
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
    // A 20 pixel square around the centre, inset by 2 on each side, leaves 16 by 16 for the
    // picture.
    const QRectF icon(box.center().x() - 10, box.center().y() - 10, 20, 20);
    PanelIcons::paint(p, icon.adjusted(2, 2, -2, -2), _icon, ink);
}
