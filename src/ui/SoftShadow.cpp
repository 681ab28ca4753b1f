#include "SoftShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

SoftShadow *SoftShadow::under(QWidget *card, const Look &look)
{
    return card ? new SoftShadow(card, look) : nullptr;
}

SoftShadow::SoftShadow(QWidget *card, const Look &look) : QWidget(card->parentWidget()), _card(card), _look(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    card->installEventFilter(this);
    connect(card, &QObject::destroyed, this, &QObject::deleteLater);
    follow();
}

void SoftShadow::follow()
{
    if (!_card)
        return;
    if (parentWidget() != _card->parentWidget())
        setParent(_card->parentWidget());
    const int spread = _look.blur + std::max(std::abs(_look.offset.x()), std::abs(_look.offset.y()));
    setGeometry(_card->geometry().adjusted(-spread, -spread, spread, spread));
    const bool shown = parentWidget() && _card->isVisibleTo(parentWidget());
    setVisible(shown);
    if (shown)
        stackUnder(_card);
}

bool SoftShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _card) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SoftShadow::paintEvent(QPaintEvent *)
{
    if (!_card || _look.blur <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card(QRectF(_card->geometry()).translated(-QPointF(pos())).translated(_look.offset));
    // Rings from the outside in: the shade they add up to falls off smoothly to nothing at
    // the blur's distance from the card.
    const int n = _look.blur;
    const double total = n * (n + 1) / 2.0;
    for (int i = n; i >= 1; --i) {
        QColor c = _look.color;
        c.setAlphaF(_look.color.alphaF() * (n - i + 1) / total);
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i, i, i), _look.radius + i, _look.radius + i);
        p.fillPath(ring, c);
    }
}
