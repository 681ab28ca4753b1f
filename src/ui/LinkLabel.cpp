#include "LinkLabel.h"

#include "ListIcons.h"

#include <QMouseEvent>
#include <QPainter>

LinkLabel::LinkLabel(const QString &text, std::function<void()> onTap, QWidget *parent)
    : QLabel(text, parent), _onTap(std::move(onTap))
{
    // Folder and category names come from archives and the service: shown as they are.
    setTextFormat(Qt::PlainText);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _onTap)
        _onTap();
}

Chevron::Chevron(int side, QColor color, QWidget *parent) : QWidget(parent), _color(std::move(color))
{
    setFixedSize(side, side);
}

void Chevron::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ListIcons::paint(p, rect(), QStringLiteral("ic_chevron_right"), _color);
}
