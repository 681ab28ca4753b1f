#pragma once

#include "ElShapePainter.h"

#include "model/ElData.h"
#include "model/ElStyle.h"

#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <memory>

class QPainter;

// The content of a code, shape or picture element as the canvas shows it, drawn once for
// its look and kept as a picture in device pixels: a repaint copies the picture instead of
// checking, encoding, stroking or scaling again. The picture is made under the painter's
// own transform less its whole device pixels, so it lies on the pixels as the content
// drawn straight does; it holds only the pixels the content covers.
class ElContentBitmap {
public:
    // The kinds whose content is kept.
    static bool keeps(const ElData &element);
    // Draws the element's content (its unrotated box under the painter's transform), from
    // the kept picture while nothing it shows has changed. scale is the canvas zoom.
    void paint(QPainter &painter, ElData &element, bool isEditPage, double scale);

private:
    // Everything the drawing reads.
    struct Look {
        ElementType type = ElementType::background;
        QSizeF box;
        double mm1 = 0;
        double perDot = 0;
        int dotsPerMm = 0;
        bool isEditPage = false;
        // The painter's transform with its translation cut to the fraction of a pixel.
        QTransform placement;
        // Codes: the content of the page and a copy of the style.
        QString text;
        int pageIndex = 0;
        std::unique_ptr<ElStyle> style;
        // Shapes: what strokes or fills them.
        ElShapePainter shape;
        // Pictures: the picture drawn.
        qint64 picture = 0;
    };

    static double reach(const ElData &element, double scale);
    bool shows(const ElData &element, bool isEditPage, const QTransform &placement) const;
    void remember(const ElData &element, bool isEditPage, const QTransform &placement);

    Look _look;
    bool _kept = false;
    QImage _picture;
    // The picture's top-left corner in device pixels, from the whole pixels cut off.
    QPoint _corner;
};
