#pragma once

#include <QLineF>
#include <QSizeF>
#include <QVector>

class QPainter;

// The width and height dimension lines of the label preview on the create-template page,
// in a box laid over the first label with an 8-pixel margin at its top and left.
class CustomCreateRightLineView {
public:
    static constexpr double kMargin = 8;
    static constexpr double kSingleLabelInset = 8;

    // rightInset: 8 when the preview row holds one label, else 0.
    explicit CustomCreateRightLineView(double rightInset) : _rightInset(rightInset) {}

    QVector<QLineF> ticks(const QSizeF &box) const;
    QVector<QLineF> dimensionLines(const QSizeF &box) const;
    void paint(QPainter &painter, const QSizeF &box) const;
    bool shouldRepaint(const CustomCreateRightLineView &old) const { return old._rightInset != _rightInset; }

private:
    double _rightInset;
};
