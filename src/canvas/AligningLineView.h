#pragma once

#include "model/AligningOffset.h"

#include <QLineF>
#include <QPointF>
#include <QSizeF>
#include <QVector>

#include <vector>

class QPainter;

// The foreground of the canvas work area (unzoomed units): the millimetre grid of the
// template and, while an element is dragged, its alignment lines. Keeps the grid's points
// for the area size they were made for.
class AligningLineView {
public:
    static constexpr double kLineWidth = 1.5; // screen pixels
    static constexpr double kGridPointWidth = 0.3;

    struct Settings {
        bool showGuideLines = true;
        bool showLayoutGrid = false;
        QSizeF templateMM; // the template's size in millimetres
        double zoom = 1;
    };

    void paint(QPainter &painter, const QSizeF &area, const Settings &settings,
               const std::vector<AligningOffset> &lines);
    // The grid's points for a template in an area: one per whole millimetre, edges included,
    // centred in the area as the canvas centres the label.
    static QVector<QPointF> gridPoints(const QSizeF &area, const QSizeF &templateMM, double mm1);
    // The dashes of one line across the area: unit segments [k, k + 1] for even k.
    static QVector<QLineF> dashes(const AligningOffset &line, const QSizeF &area);

private:
    QVector<QPointF> _grid;
    QSizeF _gridArea;
    QSizeF _gridTemplate;
};
