/*
 * Draws icons with painter strokes and finds them by names shaped like picture paths. A name is
 * looked up in byName(), which gives the icon and whether it is the selected variant; from these
 * come the ink and a centred square, and paintPanel() draws the icon with the small helpers above
 * it. The helpers take their colour from the painter's current pen and leave pen, brush and font
 * changed, so the entry points save and restore the painter around them. The table icons go a
 * separate way, through paintTable(), with fixed coordinates and their own two colours.
 */
#include "PanelIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

const QLatin1String kPrefix("images/ic_panel_");
const QLatin1String kSelected("_selected");

// The picture-set names, in the order of PanelIcon.
const char *const kNames[] = {"direction_ltr", "direction_ttb", "direction_arc", "layout_ltr", "layout_rtl",
                              "align_left", "align_center", "align_right", "align_top", "align_middle",
                              "align_bottom", "bold", "italic", "underline", "strike_through", "inverse",
                              "bar_text_bottom", "bar_text_none", "bar_text_top", "bar_text_top_bottom",
                              "bar_text_left_top", "bar_text_left_bottom", "shape_rect", "shape_round_rect",
                              "shape_ellipse", "shape_circle", "shape_triangle"};
constexpr int kCount = int(sizeof(kNames) / sizeof(kNames[0]));
// Catches a name missing from the list or one too many, but not two names in the wrong order. It
// counts up to shapeTriangle, so that has to stay the last value of the enum.
static_assert(kCount == int(PanelIcon::shapeTriangle) + 1);

// What a picture name stands for: the icon, and whether the name carried the selected suffix.
struct Named {
    PanelIcon icon;
    bool selected;
};

// Built once, on first use, and not changed afterwards, so iterators into it stay valid. The keys
// come from PanelIcons::name(), which keeps both directions in step: 27 icons give 54 names.
const QHash<QString, Named> &byName()
{
    static const QHash<QString, Named> names = [] {
        QHash<QString, Named> out;
        for (int i = 0; i < kCount; ++i) {
            const auto icon = PanelIcon(i);
            out.insert(PanelIcons::name(icon, false), {icon, false});
            out.insert(PanelIcons::name(icon, true), {icon, true});
        }
        return out;
    }();
    return names;
}

// Horizontal strokes of a text block, aligned as the icon says.
void paintLines(QPainter &p, const QRectF &r, Qt::Alignment align)
{
    // Shares of the box width. The first stroke fills the whole width, so the alignment shows only
    // in the three shorter ones.
    const double widths[] = {1.0, 0.6, 0.85, 0.5};
    for (int i = 0; i < 4; ++i) {
        const double w = r.width() * widths[i];
        // Each stroke lies in the middle of its quarter: in a box 24 high they are at 3, 9, 15 and
        // 21.
        const double y = r.top() + r.height() * (i + 0.5) / 4;
        double x = r.left();
        if (align & Qt::AlignHCenter)
            x = r.center().x() - w / 2;
        else if (align & Qt::AlignRight)
            x = r.right() - w;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

// The same four strokes as in paintLines(), standing upright: the heights vary and the alignment
// is top, middle or bottom. Without a middle or bottom flag they hang from the top.
void paintColumns(QPainter &p, const QRectF &r, Qt::Alignment align)
{
    const double heights[] = {1.0, 0.6, 0.85, 0.5};
    for (int i = 0; i < 4; ++i) {
        const double h = r.height() * heights[i];
        const double x = r.left() + r.width() * (i + 0.5) / 4;
        double y = r.top();
        if (align & Qt::AlignVCenter)
            y = r.center().y() - h / 2;
        else if (align & Qt::AlignBottom)
            y = r.bottom() - h;
        p.drawLine(QPointF(x, y), QPointF(x, y + h));
    }
}

// The head has a fixed size, whatever the length of the shaft.
void paintArrow(QPainter &p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // Both ends on one point give no direction, and the division below would be by zero.
    if (len <= 0)
        return;
    // u points along the arrow and n across it. For an arrow from (0, 20) to (20, 20) they are (1,
    // 0) and (0, 1), so the head's strokes end at (16.5, 22.5) and (16.5, 17.5).
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawLine(to, to - u * 3.5 + n * 2.5);
    p.drawLine(to, to - u * 3.5 - n * 2.5);
}

// The letter is drawn in the current pen colour, its size being the box height cut to whole
// pixels. The new font stays set on the painter.
void paintLetter(QPainter &p, const QRectF &r, const QString &letter, bool bold, bool italic)
{
    QFont f = p.font();
    f.setPixelSize(int(r.height()));
    f.setBold(bold);
    f.setItalic(italic);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, letter);
}

// Bars in the box's middle band with dotted text lines above, below or beside them.
void paintCodeText(QPainter &p, const QRectF &r, bool top, bool bottom, bool left)
{
    // Height kept free for one line of text, with 1 pixel more as a gap. In a box 20 by 20 with
    // text above and below, the bars start 5.4 down and are 9.2 high.
    const double band = r.height() * 0.22;
    const QRectF bars(r.left() + (left ? r.width() * 0.3 : 0), r.top() + (top ? band + 1 : 0),
                      r.width() * (left ? 0.7 : 1.0), r.height() - (top ? band + 1 : 0) - (bottom ? band + 1 : 0));
    // Widths in units of a fourteenth of the bar area: even entries are bars, odd ones gaps, and
    // 0.6 of a unit follows each. In an area 14 wide the bars lie at 0 to 1, 2.7 to 3.7, 6.4 to
    // 6.9 and 9.1 to 9.6.
    const double widths[] = {1.0, 0.5, 1.0, 1.5, 0.5, 1.0, 0.5, 1.5};
    double x = bars.left();
    const double unit = bars.width() / 14;
    for (int i = 0; i < 8 && x < bars.right(); ++i) {
        if (i % 2 == 0)
            p.fillRect(QRectF(x, bars.top(), widths[i] * unit, bars.height()), p.pen().color());
        x += widths[i] * unit + unit * 0.6;
    }
    // Text is hinted at by squares of 1.6 pixels, one every 3 pixels, for as long as they start
    // before the end given.
    const auto dots = [&](double y, double from, double to) {
        for (double d = from; d < to; d += 3)
            p.fillRect(QRectF(d, y, 1.6, 1.6), p.pen().color());
    };
    // With left set, the text goes into the first quarter of the width, beside the bars, which
    // begin at 0.3, and its upper line moves down by half a band.
    if (top)
        dots(left ? r.top() + band / 2 : r.top(), left ? r.left() : bars.left(), left ? r.left() + r.width() * 0.25 : bars.right());
    if (bottom)
        dots(r.bottom() - 1.6, left ? r.left() : bars.left(), left ? r.left() + r.width() * 0.25 : bars.right());
}

// The pen must be set before any helper runs, since they read their colour from it. With no brush
// the shapes stay outlines.
void paintPanel(QPainter &p, const QRectF &r, PanelIcon icon, const QColor &color)
{
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case PanelIcon::alignLeft: paintLines(p, r, Qt::AlignLeft); break;
    case PanelIcon::alignCenter: paintLines(p, r, Qt::AlignHCenter); break;
    case PanelIcon::alignRight: paintLines(p, r, Qt::AlignRight); break;
    case PanelIcon::alignTop: paintColumns(p, r, Qt::AlignTop); break;
    case PanelIcon::alignMiddle: paintColumns(p, r, Qt::AlignVCenter); break;
    case PanelIcon::alignBottom: paintColumns(p, r, Qt::AlignBottom); break;
    case PanelIcon::directionLtr:
        paintLetter(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.6), QStringLiteral("A"), false, false);
        paintArrow(p, QPointF(r.left(), r.bottom() - 1), QPointF(r.right(), r.bottom() - 1));
        break;
    case PanelIcon::directionTtb:
        paintLetter(p, QRectF(r.left(), r.top(), r.width() * 0.6, r.height()), QStringLiteral("A"), false, false);
        paintArrow(p, QPointF(r.right() - 1, r.top()), QPointF(r.right() - 1, r.bottom()));
        break;
    case PanelIcon::directionArc: {
        QPainterPath arc;
        arc.moveTo(r.left(), r.bottom() - 2);
        // The control point lies above the box, but the curve passes only halfway towards it: in a
        // box 20 high the ends are at 18, the control point at -8 and the top of the arc at 5.
        arc.quadTo(r.center().x(), r.top() - r.height() * 0.4, r.right(), r.bottom() - 2);
        p.drawPath(arc);
        paintLetter(p, QRectF(r.left(), r.center().y() - 2, r.width(), r.height() * 0.55), QStringLiteral("A"), false,
                    false);
        break;
    }
    case PanelIcon::layoutLtr:
        // The columns keep to the upper 70 percent to leave room for the arrow. The two layout
        // icons differ only in the arrow's direction.
        paintColumns(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), Qt::AlignTop);
        paintArrow(p, QPointF(r.left(), r.bottom() - 1), QPointF(r.right(), r.bottom() - 1));
        break;
    case PanelIcon::layoutRtl:
        paintColumns(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), Qt::AlignTop);
        paintArrow(p, QPointF(r.right(), r.bottom() - 1), QPointF(r.left(), r.bottom() - 1));
        break;
    case PanelIcon::bold: paintLetter(p, r, QStringLiteral("B"), true, false); break;
    case PanelIcon::italic: paintLetter(p, r, QStringLiteral("I"), false, true); break;
    case PanelIcon::underline:
        // The letter gives up 3 pixels of height, so the line at the bottom edge stays clear of
        // it.
        paintLetter(p, QRectF(r.left(), r.top(), r.width(), r.height() - 3), QStringLiteral("U"), false, false);
        p.drawLine(QPointF(r.left() + 3, r.bottom()), QPointF(r.right() - 3, r.bottom()));
        break;
    case PanelIcon::strikeThrough:
        paintLetter(p, r, QStringLiteral("S"), false, false);
        p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
        break;
    case PanelIcon::barTextBottom: paintCodeText(p, r, false, true, false); break;
    case PanelIcon::barTextNone: paintCodeText(p, r, false, false, false); break;
    case PanelIcon::barTextTop: paintCodeText(p, r, true, false, false); break;
    case PanelIcon::barTextTopBottom: paintCodeText(p, r, true, true, false); break;
    case PanelIcon::barTextLeftTop: paintCodeText(p, r, true, true, true); break;
    case PanelIcon::barTextLeftBottom: paintCodeText(p, r, false, true, true); break;
    // Taking 3 pixels off the top and bottom makes the shape wider than high: a box of 20 by 20
    // gives 20 by 14. The circle below uses the whole box and so is round only in a square one.
    case PanelIcon::shapeRect: p.drawRect(r.adjusted(0, 3, 0, -3)); break;
    case PanelIcon::shapeRoundRect: p.drawRoundedRect(r.adjusted(0, 3, 0, -3), 4, 4); break;
    case PanelIcon::shapeEllipse: p.drawEllipse(r.adjusted(0, 3, 0, -3)); break;
    case PanelIcon::shapeCircle: p.drawEllipse(r); break;
    case PanelIcon::shapeTriangle: {
        const QPointF corners[] = {{r.center().x(), r.top() + 1}, {r.right(), r.bottom() - 1}, {r.left(), r.bottom() - 1}};
        p.drawPolygon(corners, 3);
        break;
    }
    case PanelIcon::inverse: {
        // White on black: the sign of an inverse text.
        p.save();
        // The plate needs a fill and no outline; restoring afterwards brings back the stroke pen
        // and the empty brush.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(r, 2, 2);
        p.restore();
        // The letter has to stand out from a plate of any ink: white has lightness 255 and gets a
        // black letter, a dark ink gets a white one.
        p.setPen(color.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white));
        paintLetter(p, r.adjusted(2, 2, -2, -2), QStringLiteral("A"), true, false);
        break;
    }
    }
}

} // namespace

// Gives an empty string for a value outside the enum's range. For bold and selected the result is
// "images/ic_panel_bold_selected.png".
QString PanelIcons::name(PanelIcon icon, bool selected)
{
    const int i = int(icon);
    if (i < 0 || i >= kCount)
        return {};
    return kPrefix + QLatin1String(kNames[i]) + (selected ? kSelected : QLatin1String()) + QLatin1String(".png");
}

// True for exactly the names that the paint() taking a name can draw.
bool PanelIcons::has(const QString &name) { return byName().contains(name); }

// Uses the rect as it is, without making it square, so a caller with a long box gets a stretched
// icon.
void PanelIcons::paint(QPainter &painter, const QRectF &rect, PanelIcon icon, const QColor &ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintPanel(painter, rect, icon, ink);
    painter.restore();
}

// Returns false and leaves the painter untouched when the name is unknown.
bool PanelIcons::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint)
{
    const auto it = byName().constFind(name);
    if (it == byName().constEnd())
        return false;
    // A valid tint wins over everything; without one, a selected icon is white and any other has
    // the standard ink.
    const QColor ink = tint.isValid() ? tint : it->selected ? QColor(Qt::white) : QColor::fromRgba(kInk);
    // A square in the middle of the box, so the strokes keep their proportions.
    const qreal side = qMin(rect.width(), rect.height());
    // A box 40 wide and 24 high gives a square of 24 that starts 8 from its left edge.
    paint(painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), it->icon, ink);
    return true;
}

// Takes no rect: the drawing covers roughly 4 to 28 across and 4 to 22 down, so place and size
// come from the transform set on the painter. The flag matters only for selectionMode and
// mergeOrSplit.
void PanelIcons::paintTable(QPainter &p, TableIcon icon, bool on)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = QColor::fromRgba(PanelIcons::kInk);
    const QColor accent = QColor::fromRgba(PanelIcons::kAccent);
    const QRectF grid(4.5, 6.5, 15, 15);
    const double third = grid.width() / 3;
    p.setPen(QPen(ink, 1.2));
    // Shading comes before the grid, so that the lines stay visible on top of it.
    switch (icon) {
    case TableIcon::addCol:
    case TableIcon::delCol:
        p.fillRect(QRectF(grid.right() - third, grid.top(), third, grid.height()), accent.lighter(160));
        break;
    case TableIcon::addRow:
    case TableIcon::delRow:
        p.fillRect(QRectF(grid.left(), grid.bottom() - third, grid.width(), third), accent.lighter(160));
        break;
    case TableIcon::selectionMode:
        p.fillRect(QRectF(grid.left(), grid.top(), third, third), accent.lighter(160));
        if (on)
            p.fillRect(QRectF(grid.right() - third, grid.bottom() - third, third, third), accent.lighter(160));
        break;
    case TableIcon::mergeOrSplit: break;
    }
    p.setBrush(Qt::NoBrush);
    p.drawRect(grid);
    // The inner lines of the grid are at 9.5 and 14.5 across. Only mergeOrSplit with the flag off
    // leaves out the first upright one.
    const bool merged = icon == TableIcon::mergeOrSplit && !on;
    for (int k = 1; k < 3; ++k) {
        if (!merged || k != 1)
            p.drawLine(QPointF(grid.left() + k * third, grid.top()), QPointF(grid.left() + k * third, grid.bottom()));
        p.drawLine(QPointF(grid.left(), grid.top() + k * third), QPointF(grid.right(), grid.top() + k * third));
    }
    // Centre of the plus or minus sign, to the right of the grid, which ends at 19.5. The strokes
    // reach 3.5 to each side, so they start at 20.5 and do not touch it.
    const QPointF sign(24, 8);
    p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap));
    switch (icon) {
    case TableIcon::addCol:
    case TableIcon::addRow:
        p.drawLine(sign - QPointF(3.5, 0), sign + QPointF(3.5, 0));
        p.drawLine(sign - QPointF(0, 3.5), sign + QPointF(0, 3.5));
        break;
    case TableIcon::delCol:
    case TableIcon::delRow: p.drawLine(sign - QPointF(3.5, 0), sign + QPointF(3.5, 0)); break;
    case TableIcon::selectionMode:
        if (on) {
            p.drawLine(QPointF(21, 8), QPointF(23.5, 10.5));
            p.drawLine(QPointF(23.5, 10.5), QPointF(27.5, 5.5));
        }
        break;
    case TableIcon::mergeOrSplit: {
        // Arrows towards the middle line to merge, away from it to split.
        const double y = grid.top() + third / 2;
        const double mid = grid.center().x();
        // The middle is at 12 and the arrows run along the centre of the top row. With the flag
        // off the left one goes from 5.5 to 11 and the right one from 18.5 to 13; with it on, both
        // are reversed.
        const double from = on ? mid - 1 : grid.left() + 1, to = on ? grid.left() + 1 : mid - 1;
        const double from2 = on ? mid + 1 : grid.right() - 1, to2 = on ? grid.right() - 1 : mid + 1;
        p.drawLine(QPointF(from, y), QPointF(to, y));
        p.drawLine(QPointF(from2, y), QPointF(to2, y));
        const double head = 2.2;
        // The head's strokes must point back along the shaft, so their sign follows the direction:
        // an arrow ending at 11 from the left has them end at 8.8.
        const double d = to < from ? head : -head, d2 = to2 < from2 ? head : -head;
        p.drawLine(QPointF(to, y), QPointF(to + d, y - head));
        p.drawLine(QPointF(to, y), QPointF(to + d, y + head));
        p.drawLine(QPointF(to2, y), QPointF(to2 + d2, y - head));
        p.drawLine(QPointF(to2, y), QPointF(to2 + d2, y + head));
        break;
    }
    }
    p.restore();
}
