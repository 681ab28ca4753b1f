/*
 * Marks a label's width and height in the top and left margins of a box: dark ticks at the label's
 * edges, grey lines between them.
 */
#include "CustomCreateRightLineView.h"

#include <QPainter>

namespace {

const QColor kTickColor(0x1A, 0x1A, 0x1A);
const QColor kLineColor(0x99, 0x99, 0x99);

} // namespace

QVector<QLineF> CustomCreateRightLineView::ticks(const QSizeF &box) const
{
    const double W = box.width(), H = box.height(), a = _rightInset, m = kMargin;
    // With a 200 by 100 box and inset 8, ticks stand at x 8 and 192, y 8 and 92.
    return {QLineF(m, 0, m, m), QLineF(W - a, 0, W - a, m), QLineF(0, m, m, m), QLineF(0, H - m, m, H - m)};
}

QVector<QLineF> CustomCreateRightLineView::dimensionLines(const QSizeF &box) const
{
    const double W = box.width(), H = box.height(), a = _rightInset, m = kMargin;
    return {QLineF(m, m / 2, W - a, m / 2), QLineF(m / 2, m, m / 2, H - m)};
}

void CustomCreateRightLineView::paint(QPainter &painter, const QSizeF &box) const
{
    painter.save();
    painter.setPen(QPen(kTickColor, 0));
    painter.drawLines(ticks(box));
    painter.setPen(QPen(kLineColor, 0));
    painter.drawLines(dimensionLines(box));
    painter.restore();
}
