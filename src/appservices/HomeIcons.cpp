/*
 * Draws small line pictures from code instead of image files. picture() maps a name to two paths,
 * an outline and a tint area, whose coordinates lie on a 24 by 24 grid that Grid scales and moves
 * into the target box. paint() builds the paths anew on each call and strokes them, while has()
 * builds them only to see whether anything came out. A new branch in picture() is therefore known
 * to both at once.
 */
#include "HomeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

const QString kSelectedSuffix = QStringLiteral("_selected");

// Everything is drawn on a 24-unit grid scaled into the box.
struct Grid {
    QRectF box;
    // Pixels per grid unit: a 48-pixel square gives 2, so grid point (12, 12) lies 24 pixels in
    // from the left and the top.
    qreal u;
    QPointF at(qreal x, qreal y) const { return {box.left() + x * u, box.top() + y * u}; }
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const { return {at(x, y), QSizeF(w * u, h * u)}; }
};

QPainterPath roundRect(const Grid &g, qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(g.rect(x, y, w, h), r * g.u, r * g.u);
    return path;
}

QPainterPath polyline(const Grid &g, std::initializer_list<QPointF> points, bool closed = false)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            path.moveTo(g.at(pt.x(), pt.y()));
        else
            path.lineTo(g.at(pt.x(), pt.y()));
        first = false;
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath circle(const Grid &g, qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(g.at(cx, cy), r * g.u, r * g.u);
    return path;
}

// The outline to stroke and the area to tint when highlighted.
struct Picture {
    QPainterPath outline;
    QPainterPath fill;
};

Picture picture(const QString &name, const Grid &g)
{
    // An unknown name leaves both paths empty, which has() reads as not known and paint() draws as
    // nothing.
    Picture pic;
    if (name == QLatin1String("ic_add")) {
        pic.fill = roundRect(g, 3, 3, 18, 18, 5);
        // The outline starts as a copy, so the strokes added to it afterwards stay out of the tint
        // area.
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{12, 8}, {12, 16}}));
        pic.outline.addPath(polyline(g, {{8, 12}, {16, 12}}));
    } else if (name == QLatin1String("ic_open")) {
        pic.fill = circle(g, 12, 12, 9);
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{12, 7}, {12, 12}, {15.5, 14}}));
    } else if (name == QLatin1String("ic_my_template")) {
        pic.fill = roundRect(g, 4, 3, 16, 18, 3);
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{8, 8.5}, {16, 8.5}}));
        pic.outline.addPath(polyline(g, {{8, 12.5}, {16, 12.5}}));
        pic.outline.addPath(polyline(g, {{8, 16.5}, {12.5, 16.5}}));
    } else if (name == QLatin1String("ic_item_share")) {
        pic.fill = circle(g, 17, 6, 2.6);
        pic.fill.addPath(circle(g, 7, 12, 2.6));
        pic.fill.addPath(circle(g, 17, 18, 2.6));
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{9.3, 10.8}, {14.7, 7.2}}));
        pic.outline.addPath(polyline(g, {{9.3, 13.2}, {14.7, 16.8}}));
    } else if (name == QLatin1String("ico_print_log")) {
        // A printer with a sheet coming out of it; the body stays open where the sheet is.
        pic.fill = roundRect(g, 3, 8.5, 18, 9, 2);
        // Starts at x = 7 and ends at x = 17 on the bottom edge, leaving the gap where the sheet
        // hangs; the tint area is still the whole body.
        pic.outline = polyline(g, {{7, 17.5}, {3, 17.5}, {3, 8.5}, {21, 8.5}, {21, 17.5}, {17, 17.5}});
        pic.outline.addPath(polyline(g, {{7, 8.5}, {7, 3.5}, {17, 3.5}, {17, 8.5}}));
        pic.outline.addPath(polyline(g, {{7, 14}, {17, 14}, {17, 20.5}, {7, 20.5}}, true));
    } else if (name == QLatin1String("ic_tutorial")) {
        pic.fill = roundRect(g, 2.5, 4.5, 19, 15, 3.5);
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{10, 9}, {15.5, 12}, {10, 15}}, true));
    } else if (name == QLatin1String("ic_contact_us")) {
        // A headset: the band, two ear cups and the microphone arm.
        QPainterPath band;
        // Angles count anticlockwise from three o'clock, so 180 with a sweep of -180 runs from the
        // left over the top to the right. Without arcMoveTo, arcTo would first draw a line from
        // the path's origin.
        band.arcMoveTo(g.rect(4, 4, 16, 16), 180);
        band.arcTo(g.rect(4, 4, 16, 16), 180, -180);
        pic.fill = roundRect(g, 3, 12, 4, 6.5, 1.5);
        pic.fill.addPath(roundRect(g, 17, 12, 4, 6.5, 1.5));
        pic.outline = band;
        pic.outline.addPath(pic.fill);
        pic.outline.addPath(polyline(g, {{19, 18.5}, {19, 20}, {14, 21}}));
    } else if (name == QLatin1String("ic_mall")) {
        pic.fill = polyline(g, {{4.5, 8}, {19.5, 8}, {18.5, 21}, {5.5, 21}}, true);
        pic.outline = pic.fill;
        QPainterPath handle;
        handle.moveTo(g.at(8.5, 10.5));
        handle.lineTo(g.at(8.5, 7));
        // The arc's box is centred on y = 7, so the arc begins at the end of the left side and
        // stops at (15.5, 7), where the right side goes down.
        handle.arcTo(g.rect(8.5, 3, 7, 8), 180, -180);
        handle.lineTo(g.at(15.5, 10.5));
        pic.outline.addPath(handle);
    } else if (name == QLatin1String("ic_home_left_home")) {
        pic.fill = polyline(g, {{3, 11}, {12, 3.5}, {21, 11}, {19, 11}, {19, 20.5}, {5, 20.5}, {5, 11}}, true);
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{10, 20.5}, {10, 15}, {14, 15}, {14, 20.5}}));
    } else if (name == QLatin1String("ic_home_left_app")) {
        pic.fill = roundRect(g, 6.5, 2.5, 11, 19, 2.5);
        pic.outline = pic.fill;
        pic.outline.addPath(polyline(g, {{10.5, 18.3}, {13.5, 18.3}}));
    } else if (name == QLatin1String("ic_home_refresh")) {
        QPainterPath arc;
        arc.arcMoveTo(g.rect(4, 4, 16, 16), 60);
        // Runs 280 degrees anticlockwise from 60, leaving a gap of 80 degrees on the right. The
        // arrow head's middle point sits close to the arc's start, about (16, 5.1).
        arc.arcTo(g.rect(4, 4, 16, 16), 60, 280);
        pic.outline = arc;
        pic.outline.addPath(polyline(g, {{15, 2.6}, {16.2, 5.2}, {13.4, 6.8}}));
    } else if (name == QLatin1String("ic_search")) {
        pic.outline = circle(g, 10.5, 10.5, 6.5);
        pic.outline.addPath(polyline(g, {{15.3, 15.3}, {20.5, 20.5}}));
    }
    return pic;
}

} // namespace

bool HomeIcons::has(const QString &name)
{
    QString base = name;
    if (base.endsWith(kSelectedSuffix))
        base.chop(kSelectedSuffix.size());
    // The scale does not matter here, as only an empty outline is tested for.
    return !picture(base, Grid{QRectF(0, 0, 24, 24), 1}).outline.isEmpty();
}

void HomeIcons::paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    QString base = name;
    const bool selected = base.endsWith(kSelectedSuffix);
    if (selected)
        base.chop(kSelectedSuffix.size());
    // Takes the largest centred square so that the picture keeps its proportions: a box of 100 x
    // 48 gives a side of 48, starting 26 pixels in.
    const qreal side = qMin(box.width(), box.height());
    const Grid g{QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), side / 24.0};
    const Picture pic = picture(base, g);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // ic_home_refresh and ic_search have no tint area, so their selected form looks like the plain
    // one.
    if (selected && !pic.fill.isEmpty()) {
        QColor tint = color;
        // Replaces the colour's own alpha instead of scaling it.
        tint.setAlphaF(0.16);
        painter.fillPath(pic.fill, tint);
    }
    // drawPath would otherwise fill the shapes with the caller's brush; HomeRefreshButton, for
    // one, calls with a white brush set.
    painter.setBrush(Qt::NoBrush);
    // The line grows with the picture but stays at least 1.2 wide: a 72-pixel box gives 5.4, while
    // a 15-pixel box would give 1.125 and gets 1.2.
    painter.setPen(QPen(color, qMax(1.2, 1.8 * g.u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(pic.outline);
    painter.restore();
}
