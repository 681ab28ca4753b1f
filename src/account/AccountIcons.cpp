/*
 * Draws small pictures with QPainter from coordinates written in the code, so no image files are
 * loaded here. A picture name is first stripped of its folder and extension, then the target box
 * is reduced to a centred square with a 24-unit grid, and one branch of a long name chain draws
 * the shape in that grid. The widget at the end keeps a name, a colour and a half-turn flag, and
 * hands them to the same drawing function on each repaint. The list of known names and the drawing
 * chain are separate, so a new picture has to be entered in both.
 */
#include "AccountIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Everything is drawn on a 24-unit grid scaled into the box.
struct Grid {
    QRectF box;
    // Length of one grid unit in painter coordinates, for example 2 when the square is 48 wide.
    // Pen widths and corner radii are multiplied by it too, so they scale with the shape.
    qreal u;
    // Turns a grid point into a painter point: with the square's corner at (10, 0) and a unit of
    // 2, grid (12, 12) becomes (34, 24).
    QPointF at(qreal x, qreal y) const { return {box.left() + x * u, box.top() + y * u}; }
    // Only the corner is offset by the box; width and height are merely scaled.
    QRectF rect(qreal x, qreal y, qreal w, qreal h) const { return {at(x, y), QSizeF(w * u, h * u)}; }
};

// Fits the largest centred square into the box so that shapes are not stretched. A box 48 wide and
// 24 high at the origin gives a square from x 12 to 36 and a unit of 1.
Grid gridOf(const QRectF &box)
{
    const qreal side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    return {square, side / 24.0};
}

// Joins grid points into an open path. Callers that want a filled or fully outlined shape must
// call closeSubpath themselves; an empty list gives an empty path.
QPainterPath line(const Grid &g, std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        if (first)
            path.moveTo(g.at(p.x(), p.y()));
        else
            path.lineTo(g.at(p.x(), p.y()));
        first = false;
    }
    return path;
}

// Built once, on the first call. Only has() reads this list, so a name drawn by paint() but absent
// here would still be reported as unknown.
const QStringList &names()
{
    static const QStringList list = {
        QStringLiteral("ic_person"),       QStringLiteral("ic_setting"),   QStringLiteral("ic_feedback"),
        QStringLiteral("ic_feedback_history"), QStringLiteral("ic_lock"),  QStringLiteral("ic_phone"),
        QStringLiteral("ic_email"),        QStringLiteral("ic_eye"),       QStringLiteral("ic_eye_off"),
        QStringLiteral("ic_back"),         QStringLiteral("ic_close"),     QStringLiteral("ico_delete"),
        QStringLiteral("about_url"),       QStringLiteral("about_black_phone"), QStringLiteral("about_email"),
        QStringLiteral("ic_arrow_right"),  QStringLiteral("ic_clean"),     QStringLiteral("ic_refresh"),
        QStringLiteral("ic_triangle_bottom"), QStringLiteral("ic_admin"),  QStringLiteral("ic_admin_super"),
        QStringLiteral("ic_login"),        QStringLiteral("ic_logo_blue"), QStringLiteral("ic_picture"),
        QStringLiteral("ic_send"),         QStringLiteral("ic_tutorial_software"),
        QStringLiteral("ic_tutorial_bilibili"), QStringLiteral("ic_tutorial_youtube"), QStringLiteral("ic_play"),
        QStringLiteral("ic_arrow_up"),     QStringLiteral("ic_arrow_down")};
    return list;
}

// Reduces "images/ic_back.png" to "ic_back". Prefix and suffix are each optional and matched with
// case; the argument is taken by value, so the caller's string stays as it was.
QString bare(QString name)
{
    if (name.startsWith(QLatin1String("images/")))
        name = name.mid(7);
    if (name.endsWith(QLatin1String(".png")))
        name.chop(4);
    return name;
}

} // namespace

bool AccountIcons::has(const QString &name) { return names().contains(bare(name)); }

// A name that matches no branch draws nothing and raises no error, so callers that need to know
// ask has() first.
void AccountIcons::paint(QPainter &p, const QRectF &box, const QString &rawName, const QColor &color)
{
    const QString name = bare(rawName);
    const Grid g = gridOf(box);
    // Paired with the restore at the end, so the caller's pen, brush and render hints survive. A
    // branch must not return early, or the painter would keep the changed state.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The default stroke is 1.6 units wide but at least 1: a 24-wide box gives 1.6, while a
    // 12-wide box would give 0.8 and is raised to 1. Branches that set their own pen do not get
    // this lower limit.
    QPen pen(color, std::max<qreal>(1.0, 1.6 * g.u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("ic_person")) {
        p.drawEllipse(g.rect(8, 3, 8, 8));
        QPainterPath body;
        body.moveTo(g.at(3.5, 21));
        // The two curves mirror each other about x = 12 and meet at (12, 13), just below the
        // circle.
        body.cubicTo(g.at(4, 15), g.at(8, 13), g.at(12, 13));
        body.cubicTo(g.at(16, 13), g.at(20, 15), g.at(20.5, 21));
        body.closeSubpath();
        p.drawPath(body);
    } else if (name == QLatin1String("ic_setting")) {
        p.drawEllipse(g.rect(9, 9, 6, 6));
        // Eight short strokes, 45 degrees apart. The origin is moved to the centre first, so the
        // offsets are plain multiples of the unit instead of going through at(). Saving and
        // restoring in each pass keeps the rotations from adding up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(g.at(12, 12));
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -6 * g.u), QPointF(0, -9 * g.u));
            p.restore();
        }
        p.drawEllipse(g.rect(5.5, 5.5, 13, 13));
    } else if (name == QLatin1String("ic_feedback") || name == QLatin1String("ic_feedback_history")) {
        QPainterPath bubble;
        bubble.addRoundedRect(g.rect(3, 4, 18, 13), 3 * g.u, 3 * g.u);
        p.drawPath(bubble);
        p.drawPath(line(g, {{8, 17}, {7, 21}, {12, 17}}));
        // Both names share the bubble; the plain one gets two text lines, the other a small clock.
        if (name == QLatin1String("ic_feedback")) {
            p.drawLine(g.at(7, 9), g.at(17, 9));
            p.drawLine(g.at(7, 12.5), g.at(14, 12.5));
        } else {
            p.drawEllipse(g.rect(8, 7, 7, 7));
            p.drawPath(line(g, {{11.5, 8.5}, {11.5, 10.5}, {13, 11.5}}));
        }
    } else if (name == QLatin1String("ic_lock")) {
        p.drawRoundedRect(g.rect(5, 10, 14, 11), 2 * g.u, 2 * g.u);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // oval. It ends at y = 9, where the two short lines carry it down to the body at y = 10.
        p.drawArc(g.rect(8, 4, 8, 10), 0, 180 * 16);
        p.drawLine(g.at(8, 9), g.at(8, 10));
        p.drawLine(g.at(16, 9), g.at(16, 10));
    } else if (name == QLatin1String("ic_phone") || name == QLatin1String("about_black_phone")) {
        p.drawRoundedRect(g.rect(7, 2.5, 10, 19), 2 * g.u, 2 * g.u);
        p.drawLine(g.at(11, 18.5), g.at(13, 18.5));
    } else if (name == QLatin1String("ic_email") || name == QLatin1String("about_email")) {
        p.drawRoundedRect(g.rect(3, 5.5, 18, 13), 2 * g.u, 2 * g.u);
        p.drawPath(line(g, {{3.5, 6.5}, {12, 13}, {20.5, 6.5}}));
    } else if (name == QLatin1String("about_url")) {
        p.drawEllipse(g.rect(3, 3, 18, 18));
        p.drawEllipse(g.rect(8, 3, 8, 18));
        p.drawLine(g.at(3, 12), g.at(21, 12));
    } else if (name == QLatin1String("ic_eye") || name == QLatin1String("ic_eye_off")) {
        QPainterPath eye;
        eye.moveTo(g.at(2, 12));
        // A quadratic curve only reaches halfway to its control point: with ends at y = 12 and
        // controls at 2 and 22, the lids peak at 7 and 17, which leaves room for the circle from 9
        // to 15.
        eye.quadTo(g.at(12, 2), g.at(22, 12));
        eye.quadTo(g.at(12, 22), g.at(2, 12));
        p.drawPath(eye);
        p.drawEllipse(g.rect(9, 9, 6, 6));
        if (name == QLatin1String("ic_eye_off"))
            p.drawLine(g.at(4, 20), g.at(20, 4));
    } else if (name == QLatin1String("ic_back")) {
        p.drawPath(line(g, {{15, 4}, {7, 12}, {15, 20}}));
    } else if (name == QLatin1String("ic_arrow_right")) {
        p.drawPath(line(g, {{9, 5}, {16, 12}, {9, 19}}));
    } else if (name == QLatin1String("ic_arrow_up")) {
        p.drawPath(line(g, {{5, 15}, {12, 8}, {19, 15}}));
    } else if (name == QLatin1String("ic_arrow_down")) {
        p.drawPath(line(g, {{5, 9}, {12, 16}, {19, 9}}));
    } else if (name == QLatin1String("ic_close")) {
        p.drawLine(g.at(6, 6), g.at(18, 18));
        p.drawLine(g.at(18, 6), g.at(6, 18));
    } else if (name == QLatin1String("ico_delete")) {
        p.drawLine(g.at(4, 6), g.at(20, 6));
        p.drawPath(line(g, {{9, 6}, {9.5, 3.5}, {14.5, 3.5}, {15, 6}}));
        p.drawPath(line(g, {{6, 6}, {7, 21}, {17, 21}, {18, 6}}));
        p.drawLine(g.at(10, 10), g.at(10, 17));
        p.drawLine(g.at(14, 10), g.at(14, 17));
    } else if (name == QLatin1String("ic_clean")) {
        p.drawPath(line(g, {{14, 3}, {14, 11}}));
        p.drawRoundedRect(g.rect(8, 11, 12, 4), 1 * g.u, 1 * g.u);
        p.drawPath(line(g, {{9, 15}, {7, 21}, {21, 21}, {19, 15}}));
    } else if (name == QLatin1String("ic_refresh")) {
        // Starts at 30 degrees and runs 300 degrees anticlockwise, leaving a gap on the right. The
        // start point is near (19, 8), the corner of the arrow head drawn next.
        p.drawArc(g.rect(4, 4, 16, 16), 30 * 16, 300 * 16);
        p.drawPath(line(g, {{18.5, 3.5}, {19, 8}, {14.5, 8.5}}));
    } else if (name == QLatin1String("ic_triangle_bottom")) {
        QPainterPath t = line(g, {{5, 8}, {19, 8}, {12, 17}});
        t.closeSubpath();
        p.setBrush(color);
        p.drawPath(t);
    } else if (name == QLatin1String("ic_admin") || name == QLatin1String("ic_admin_super")) {
        // These two pictures have fixed fills and a white outline, so the colour argument has no
        // effect on them.
        const QColor fill = name == QLatin1String("ic_admin_super") ? QColor(0xF5, 0xA6, 0x23) : QColor(0x39, 0x7C, 0xE8);
        p.setPen(QPen(Qt::white, 1.2 * g.u));
        p.setBrush(fill);
        QPainterPath shield = line(g, {{12, 2}, {20, 5}, {19, 14}, {12, 22}, {5, 14}, {4, 5}});
        shield.closeSubpath();
        p.drawPath(shield);
        // The fill brush is still set here, but it has the shield's own colour, so only the white
        // stroke of the tick shows.
        p.drawPath(line(g, {{8, 12}, {11, 15}, {16, 9}}));
    } else if (name == QLatin1String("ic_login")) {
        // A label roll and a printed label, the picture beside the sign-in form.
        p.setPen(QPen(color, 0.6 * g.u));
        // A faint tint of the colour, with alpha 40 of 255. It replaces whatever alpha the given
        // colour had.
        p.setBrush(QColor(color.red(), color.green(), color.blue(), 40));
        p.drawRoundedRect(g.rect(3, 6, 18, 12), 1.5 * g.u, 1.5 * g.u);
        p.setBrush(Qt::NoBrush);
        // Odd bars are shifted by 0.4 so that the gaps alternate: x runs 6, 7.6, 8.4, 10 and so
        // on, which looks like a barcode.
        for (int i = 0; i < 7; ++i)
            p.drawLine(g.at(6 + i * 1.2 + (i % 2) * 0.4, 9), g.at(6 + i * 1.2 + (i % 2) * 0.4, 13));
        p.drawLine(g.at(6, 15.5), g.at(15, 15.5));
        p.drawEllipse(g.rect(15, 8.5, 4, 4));
    } else if (name == QLatin1String("ic_logo_blue")) {
        // Without a pen the square has no outline; the wide white pen is set only afterwards, for
        // the stroke on top.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(g.rect(2, 2, 20, 20), 5 * g.u, 5 * g.u);
        p.setPen(QPen(Qt::white, 2.4 * g.u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(line(g, {{6.5, 7}, {12, 17}, {17.5, 7}}));
    } else if (name == QLatin1String("ic_picture")) {
        p.drawRoundedRect(g.rect(3, 5, 18, 14), 2 * g.u, 2 * g.u);
        p.drawPath(line(g, {{5, 17}, {10, 11}, {14, 15}, {16, 13}, {19, 17}}));
        p.drawEllipse(g.rect(14.5, 7.5, 3, 3));
    } else if (name == QLatin1String("ic_send")) {
        QPainterPath plane = line(g, {{3, 11}, {21, 3}, {14, 21}, {11, 13}});
        plane.closeSubpath();
        p.drawPath(plane);
    } else if (name == QLatin1String("ic_tutorial_software")) {
        p.drawRoundedRect(g.rect(3, 4, 18, 13), 2 * g.u, 2 * g.u);
        p.drawLine(g.at(8, 21), g.at(16, 21));
        p.drawLine(g.at(12, 17), g.at(12, 21));
        QPainterPath play = line(g, {{10, 7.5}, {15, 10.5}, {10, 13.5}});
        play.closeSubpath();
        // The brush is set only after the screen is drawn, so the screen stays hollow and just the
        // triangle is filled.
        p.setBrush(color);
        p.drawPath(play);
    } else if (name == QLatin1String("ic_tutorial_bilibili") || name == QLatin1String("ic_tutorial_youtube")) {
        p.drawRoundedRect(g.rect(3, 6, 18, 13), 3 * g.u, 3 * g.u);
        if (name == QLatin1String("ic_tutorial_bilibili")) {
            p.drawLine(g.at(8, 3), g.at(10, 6));
            p.drawLine(g.at(16, 3), g.at(14, 6));
            p.drawLine(g.at(9, 11), g.at(9, 13));
            p.drawLine(g.at(15, 11), g.at(15, 13));
        } else {
            QPainterPath play = line(g, {{10, 9.5}, {15, 12.5}, {10, 15.5}});
            play.closeSubpath();
            p.setBrush(color);
            p.drawPath(play);
        }
    } else if (name == QLatin1String("ic_play")) {
        QPainterPath play = line(g, {{8, 5}, {19, 12}, {8, 19}});
        play.closeSubpath();
        p.setBrush(color);
        p.drawPath(play);
    }
    p.restore();
}

// The size is fixed here, so a layout cannot stretch the picture.
AccountPicture::AccountPicture(const QString &name, QSize size, QColor color, QWidget *parent)
    : QWidget(parent), _name(name), _color(std::move(color))
{
    setFixedSize(size);
}

// The name is kept as given, and name() returns it with any folder or extension; stripping happens
// at paint time.
void AccountPicture::setName(const QString &name)
{
    _name = name;
    update();
}

void AccountPicture::setColor(const QColor &color)
{
    _color = color;
    update();
}

void AccountPicture::setRotated(bool rotated)
{
    _rotated = rotated;
    update();
}

void AccountPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (_rotated) {
        // Moving to the far corner before the half turn brings the picture back onto the widget:
        // (0, 0) lands on (width, height). In the opposite order it would be drawn outside.
        p.translate(width(), height());
        p.rotate(180);
    }
    AccountIcons::paint(p, QRectF(rect()), _name, _color);
}

void AccountPicture::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // letting go outside the box cancels the click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
