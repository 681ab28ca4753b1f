#pragma once

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QTransform>

// Puts back the painter's transform, pen and brush when it goes. Unlike save() and
// restore() it hands nothing to the paint engine by itself: the PDF writer answers every
// save and restore by writing its graphics state again (clip path, matrix, pen, brush),
// while changes kept here reach the page only with the next drawing, merged with its own.
class PainterKeep {
public:
    explicit PainterKeep(QPainter &painter)
        : _painter(painter), _transform(painter.worldTransform()), _pen(painter.pen()), _brush(painter.brush())
    {
    }
    ~PainterKeep()
    {
        _painter.setWorldTransform(_transform);
        _painter.setPen(_pen);
        _painter.setBrush(_brush);
    }
    PainterKeep(const PainterKeep &) = delete;
    PainterKeep &operator=(const PainterKeep &) = delete;

private:
    QPainter &_painter;
    QTransform _transform;
    QPen _pen;
    QBrush _brush;
};
