/*
 * Draws the editor's toolbar symbols as vector strokes, looked up by icon name. A name is first
 * reduced to its base form, which is the key into one shared table of drawing functions. Each
 * function works on a unit square scaled by a side length, so one drawing serves every size. The
 * paint call places that square in the target box and sets pen and brush before it runs the
 * function; the drawings take their colour from that pen and rely on the empty brush for plain
 * outlines.
 */
#include "EditorIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using Draw = std::function<void(QPainter &p, double s)>;

// Positions and sizes are fractions of the side s, and w and h are extents, not a far corner: with
// s = 24, (0.1, 0.1, 0.5, 0.5) becomes a 12 by 12 rectangle at (2.4, 2.4).
QRectF r(double s, double x, double y, double w, double h) { return QRectF(x * s, y * s, w * s, h * s); }
QPointF pt(double s, double x, double y) { return QPointF(x * s, y * s); }

// Two bars against a rule: the rule at the given place across the drawing, the bars
// starting at it (near edge), ending at it (far edge) or centred on it.
void alignBars(QPainter &p, double s, bool vertical, double rule)
{
    // The position of the rule alone picks the case. For the long bar of 0.62, a rule at 0.12
    // gives 0.18 to 0.80, one at 0.88 gives 0.20 to 0.82, and one at 0.5 gives 0.19 to 0.81,
    // crossing the rule.
    const auto bar = [&](double along, double length, double thickness) {
        const double gap = 0.06;
        const double start = rule < 0.3 ? rule + gap : (rule > 0.7 ? rule - gap - length : rule - length / 2);
        p.drawRect(vertical ? r(s, along, start, thickness, length) : r(s, start, along, length, thickness));
    };
    // The flag names the axis along which things are aligned, so a vertical alignment has a
    // horizontal rule and upright bars.
    if (vertical)
        p.drawLine(pt(s, 0.1, rule), pt(s, 0.9, rule));
    else
        p.drawLine(pt(s, rule, 0.1), pt(s, rule, 0.9));
    bar(0.22, 0.62, 0.18);
    bar(0.6, 0.4, 0.18);
}

// Three equal boxes with equal gaps between two rules.
void equally(QPainter &p, double s, bool vertical)
{
    for (int i = 0; i < 3; ++i) {
        // Boxes 0.2 long at steps of 0.28 start at 0.12, 0.40 and 0.68, which leaves gaps of 0.08
        // and ends at 0.88, symmetrical in the square.
        const double at = 0.12 + i * 0.28;
        if (!vertical)
            p.drawRect(r(s, at, 0.3, 0.2, 0.4));
        else
            p.drawRect(r(s, 0.3, at, 0.4, 0.2));
    }
}

// Two overlapping sheets, the given one drawn over the other, with an arrow.
void layers(QPainter &p, double s, bool upper, bool allTheWay)
{
    // The tints below reuse the pen's red, green and blue with an alpha of their own, so the
    // sheets follow the icon colour but not its transparency.
    const QColor c = p.pen().color();
    const QRectF back = r(s, 0.1, 0.1, 0.5, 0.5);
    const QRectF front = r(s, 0.4, 0.4, 0.5, 0.5);
    p.save();
    p.setBrush(QColor(c.red(), c.green(), c.blue(), 70));
    if (upper) {
        p.drawRect(back);
        // The white fill hides the corner of the sheet beneath; with the translucent tint alone
        // its outline would show through and the order would be unclear.
        p.setBrush(Qt::white);
        p.drawRect(front);
        p.setBrush(QColor(c.red(), c.green(), c.blue(), 120));
        p.drawRect(front);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(front);
        p.setBrush(QColor(c.red(), c.green(), c.blue(), 120));
        p.drawRect(back);
    }
    p.restore();
    // The arrow says which way the selection goes: up to the front, down to the back.
    const double x = 0.82;
    const double from = upper ? 0.34 : 0.06, to = upper ? 0.06 : 0.34;
    p.drawLine(pt(s, x, from), pt(s, x, to));
    // The barbs lie behind the tip, so their offset changes sign with the direction: an upward tip
    // at 0.06 has them at 0.13, a downward tip at 0.34 has them at 0.27. The stop bar for moving
    // all the way uses the same sign to land just beyond the tip, at about 0.03 or 0.37.
    const double d = upper ? 0.07 : -0.07;
    p.drawLine(pt(s, x, to), pt(s, x - 0.07, to + d));
    p.drawLine(pt(s, x, to), pt(s, x + 0.07, to + d));
    if (allTheWay)
        p.drawLine(pt(s, x - 0.09, to - d * 0.4), pt(s, x + 0.09, to - d * 0.4));
}

const QHash<QString, Draw> &drawings()
{
    // Built on the first call and kept until the program ends, so iterators and references into it
    // stay valid between calls. Keys must be base names, without ".png" or "_w", or the lookup
    // will not reach them.
    static const QHash<QString, Draw> table{
        {QStringLiteral("ico_custom_text"),
         [](QPainter &p, double s) {
             p.drawLine(pt(s, 0.18, 0.18), pt(s, 0.82, 0.18));
             p.drawLine(pt(s, 0.18, 0.18), pt(s, 0.18, 0.28));
             p.drawLine(pt(s, 0.82, 0.18), pt(s, 0.82, 0.28));
             p.drawLine(pt(s, 0.5, 0.18), pt(s, 0.5, 0.84));
             p.drawLine(pt(s, 0.38, 0.84), pt(s, 0.62, 0.84));
         }},
        {QStringLiteral("ico_custom_bar"),
         [](QPainter &p, double s) {
             // Left edges and widths are paired by index; a bar added to one array needs its
             // partner in the other and a higher loop count.
             const double xs[] = {0.12, 0.2, 0.3, 0.36, 0.48, 0.56, 0.62, 0.74, 0.8, 0.88};
             const double ws[] = {0.04, 0.06, 0.02, 0.06, 0.04, 0.02, 0.08, 0.02, 0.04, 0.02};
             for (int i = 0; i < 10; ++i)
                 p.fillRect(r(s, xs[i], 0.18, ws[i], 0.64), p.pen().color());
         }},
        {QStringLiteral("ico_custom_qr"),
         [](QPainter &p, double s) {
             for (const QPointF &corner : {QPointF(0.12, 0.12), QPointF(0.6, 0.12), QPointF(0.12, 0.6)}) {
                 p.drawRect(r(s, corner.x(), corner.y(), 0.28, 0.28));
                 // The inset of 0.09 on both sides of a 0.1 core fills the 0.28 frame exactly, so
                 // the core is centred.
                 p.fillRect(r(s, corner.x() + 0.09, corner.y() + 0.09, 0.1, 0.1), p.pen().color());
             }
             p.fillRect(r(s, 0.62, 0.62, 0.1, 0.1), p.pen().color());
             p.fillRect(r(s, 0.78, 0.78, 0.1, 0.1), p.pen().color());
             p.fillRect(r(s, 0.78, 0.6, 0.1, 0.1), p.pen().color());
         }},
        {QStringLiteral("ico_custom_img"),
         [](QPainter &p, double s) {
             p.drawRoundedRect(r(s, 0.1, 0.18, 0.8, 0.64), s * 0.06, s * 0.06);
             QPainterPath hills;
             hills.moveTo(pt(s, 0.16, 0.74));
             hills.lineTo(pt(s, 0.38, 0.46));
             hills.lineTo(pt(s, 0.54, 0.64));
             hills.lineTo(pt(s, 0.66, 0.52));
             hills.lineTo(pt(s, 0.84, 0.74));
             p.drawPath(hills);
             p.drawEllipse(r(s, 0.62, 0.28, 0.12, 0.12));
         }},
        {QStringLiteral("ico_custom_icon"),
         [](QPainter &p, double s) {
             QPainterPath star;
             for (int i = 0; i < 10; ++i) {
                 // Ten points 36 degrees apart alternate between the outer and inner radius. The
                 // first is at -90 degrees, which is straight up because y grows downwards. The
                 // centre sits at 0.53 because the lower tips reach less far than the top one: the
                 // star spans about 0.13 to 0.85.
                 const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                 const double rad = i % 2 == 0 ? 0.4 : 0.17;
                 const QPointF q = pt(s, 0.5 + rad * std::cos(a), 0.53 + rad * std::sin(a));
                 if (i == 0)
                     star.moveTo(q);
                 else
                     star.lineTo(q);
             }
             star.closeSubpath();
             p.drawPath(star);
         }},
        {QStringLiteral("ico_custom_date"),
         [](QPainter &p, double s) {
             p.drawRoundedRect(r(s, 0.14, 0.2, 0.72, 0.64), s * 0.06, s * 0.06);
             p.drawLine(pt(s, 0.14, 0.38), pt(s, 0.86, 0.38));
             p.drawLine(pt(s, 0.34, 0.12), pt(s, 0.34, 0.26));
             p.drawLine(pt(s, 0.66, 0.12), pt(s, 0.66, 0.26));
             for (int row = 0; row < 2; ++row)
                 for (int col = 0; col < 3; ++col)
                     p.fillRect(r(s, 0.26 + col * 0.18, 0.5 + row * 0.16, 0.1, 0.08), p.pen().color());
         }},
        {QStringLiteral("ico_custom_line"), [](QPainter &p, double s) { p.drawLine(pt(s, 0.14, 0.86), pt(s, 0.86, 0.14)); }},
        {QStringLiteral("ico_custom_square"),
         [](QPainter &p, double s) {
             p.drawRect(r(s, 0.12, 0.3, 0.46, 0.46));
             p.drawEllipse(r(s, 0.44, 0.16, 0.44, 0.44));
         }},
        {QStringLiteral("ico_custom_excel"),
         [](QPainter &p, double s) {
             p.drawRoundedRect(r(s, 0.14, 0.14, 0.72, 0.72), s * 0.06, s * 0.06);
             p.drawLine(pt(s, 0.3, 0.32), pt(s, 0.7, 0.68));
             p.drawLine(pt(s, 0.7, 0.32), pt(s, 0.3, 0.68));
         }},
        {QStringLiteral("ico_custom_table"),
         [](QPainter &p, double s) {
             p.drawRect(r(s, 0.12, 0.18, 0.76, 0.64));
             p.drawLine(pt(s, 0.12, 0.39), pt(s, 0.88, 0.39));
             p.drawLine(pt(s, 0.12, 0.6), pt(s, 0.88, 0.6));
             p.drawLine(pt(s, 0.5, 0.18), pt(s, 0.5, 0.82));
         }},
        {QStringLiteral("ico_aligning_left"), [](QPainter &p, double s) { alignBars(p, s, false, 0.12); }},
        {QStringLiteral("ico_aligning_center"), [](QPainter &p, double s) { alignBars(p, s, false, 0.5); }},
        {QStringLiteral("ico_aligning_right"), [](QPainter &p, double s) { alignBars(p, s, false, 0.88); }},
        {QStringLiteral("ico_aligning_top"), [](QPainter &p, double s) { alignBars(p, s, true, 0.12); }},
        {QStringLiteral("ico_aligning_middle"), [](QPainter &p, double s) { alignBars(p, s, true, 0.5); }},
        {QStringLiteral("ico_aligning_bottom"), [](QPainter &p, double s) { alignBars(p, s, true, 0.88); }},
        {QStringLiteral("ico_equally_center"), [](QPainter &p, double s) { equally(p, s, false); }},
        {QStringLiteral("ico_equally_middle"), [](QPainter &p, double s) { equally(p, s, true); }},
        {QStringLiteral("ico_layer_front"), [](QPainter &p, double s) { layers(p, s, true, true); }},
        {QStringLiteral("ico_layer_back"), [](QPainter &p, double s) { layers(p, s, false, true); }},
        {QStringLiteral("ico_layer_forward"), [](QPainter &p, double s) { layers(p, s, true, false); }},
        {QStringLiteral("ico_layer_backward"), [](QPainter &p, double s) { layers(p, s, false, false); }},
    };
    return table;
}

} // namespace

QString EditorIcons::baseName(const QString &icon, bool *idle)
{
    QString name = icon;
    // The extension has to go first, since "_w" stands before it: "ico_custom_qr_w.png" becomes
    // "ico_custom_qr_w", then "ico_custom_qr" with idle set to true.
    if (name.endsWith(QLatin1String(".png")))
        name.chop(4);
    const bool w = name.endsWith(QLatin1String("_w"));
    if (w)
        name.chop(2);
    // The pointer may be null when only the name is wanted; otherwise it is written in both cases,
    // so the caller's old value never survives.
    if (idle)
        *idle = w;
    return name;
}

bool EditorIcons::knows(const QString &icon) { return drawings().contains(baseName(icon)); }

QColor EditorIcons::colorOf(const QString &icon)
{
    bool idle = false;
    baseName(icon, &idle);
    // Only the suffix decides, so a name without a drawing gets a colour too. fromRgba keeps the
    // alpha held in the constant, which the QColor constructor taking a QRgb would ignore.
    return QColor::fromRgba(idle ? kIdleColor : kIconColor);
}

void EditorIcons::paint(QPainter &painter, const QRectF &box, const QString &icon, const QColor &color)
{
    const auto found = drawings().constFind(baseName(icon));
    // An unknown name draws nothing and leaves the painter untouched.
    if (found == drawings().constEnd())
        return;
    // The shorter side sets the scale and the square is centred: a 40 by 24 box gives s = 24 with
    // 8 units free on the left and right.
    const double s = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    // The stroke grows with the icon but never gets thinner than 1.4: a side of 32 gives 2, while
    // any side below 22.4 gets the minimum.
    painter.setPen(QPen(color, std::max(1.4, s / 16), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    (*found)(painter, s);
    painter.restore();
}
