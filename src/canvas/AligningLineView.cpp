/*
 * Draws the millimetre grid and, during a drag, the dashed alignment lines over it. paint keeps
 * the grid points between calls and rebuilds them when the area or template size changes, while
 * the dashes are worked out anew on each call.
 */
#include "AligningLineView.h"

#include "elements/EditorFlags.h"
#include "model/ScreenUtils.h"
#include "ui/ThemeModelColors.h"

#include <QLineF>
#include <QPainter>

#include <cmath>

QVector<QPointF> AligningLineView::gridPoints(const QSizeF &area, const QSizeF &templateMM, double mm1)
{
    // Fractions of a millimetre are dropped: 50.6 by 30.2 gives 51 columns of 31 points, 1581 in
    // all.
    const int w = int(std::trunc(templateMM.width())), h = int(std::trunc(templateMM.height()));
    QVector<QPointF> points;
    if (w < 0 || h < 0)
        return points;
    points.reserve((w + 1) * (h + 1));
    const double left = (area.width() - w * mm1) / 2, top = (area.height() - h * mm1) / 2;
    for (int u = 0; u <= w; ++u)
        for (int v = 0; v <= h; ++v)
            points.push_back(QPointF(u * mm1 + left, v * mm1 + top));
    return points;
}

QVector<QLineF> AligningLineView::dashes(const AligningOffset &line, const QSizeF &area)
{
    QVector<QLineF> out;
    const double extent = line.isVertical ? area.height() : area.width();
    // A dash must end before the far edge: an extent of 5 gives 0-1 and 2-3, but not 4-5.
    for (double k = 0; k + 1 < extent; k += 2)
        out.push_back(line.isVertical ? QLineF(line.startOffset.x(), k, line.startOffset.x(), k + 1)
                                      : QLineF(k, line.startOffset.y(), k + 1, line.startOffset.y()));
    return out;
}

void AligningLineView::paint(QPainter &painter, const QSizeF &area, const Settings &settings,
                             const std::vector<AligningOffset> &lines)
{
    if (settings.showLayoutGrid) {
        if (_grid.isEmpty() || _gridArea != area || _gridTemplate != settings.templateMM) {
            _grid = gridPoints(area, settings.templateMM, ScreenUtils::mm1OrDefault());
            _gridArea = area;
            _gridTemplate = settings.templateMM;
        }
        painter.save();
        painter.setPen(QPen(QColor(0, 0, 0, 138), kGridPointWidth));
        painter.drawPoints(_grid.constData(), int(_grid.size()));
        painter.restore();
    }
    if (lines.empty() || !EditorFlags::elementDragging || !settings.showGuideLines)
        return;
    painter.save();
    // Dividing by the zoom offsets the painter's scaling, so 1.5 becomes 0.75 units at zoom 2.
    // Flat caps matter because Qt's default square caps would lengthen each dash and close the
    // one-unit gaps.
    painter.setPen(QPen(ThemeModelColors::primary_blue_black, kLineWidth / settings.zoom, Qt::SolidLine, Qt::FlatCap));
    for (const AligningOffset &line : lines)
        painter.drawLines(dashes(line, area));
    painter.restore();
}
