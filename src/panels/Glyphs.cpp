/*
 * Draws small line icons from fractions of a square, and puts one in a button with an optional
 * caption below. Glyphs::paint moves the origin to a centred square of side s and scales the
 * coordinates by s, so one drawing serves different sizes. The setters of GlyphButton ask for a
 * repaint, and for a new layout too where the size can change. sizeHint and paintEvent rely on the
 * same box, label font and caption split, so a change to one needs the matching change in the
 * other.
 */
#include "Glyphs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// dir must have length 1, since the head's length and its half width of 0.6 times size both scale
// with it. Tip (80, 62), dir (0, 1) and size 12 put the base corners at (72.8, 50) and (87.2, 50).
void arrowHead(QPainter &p, QPointF tip, QPointF dir, double size)
{
    const QPointF n(-dir.y(), dir.x());
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip - dir * size + n * size * 0.6);
    head.lineTo(tip - dir * size - n * size * 0.6);
    head.closeSubpath();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(p.pen().color());
    p.drawPath(head);
    p.restore();
}

// at is in pixels, not a fraction. With s 100, at 50 and left, the line runs from (62, 30) to its
// tip (40, 50) and on to (62, 70); right is the mirror image about at.
void chevron(QPainter &p, double s, bool left, double at)
{
    const double d = left ? 1 : -1;
    QPainterPath path;
    path.moveTo(at + d * s * 0.12, s * 0.3);
    path.lineTo(at - d * s * 0.1, s * 0.5);
    path.lineTo(at + d * s * 0.12, s * 0.7);
    p.drawPath(path);
}

} // namespace

void Glyphs::paint(QPainter &painter, const QRectF &box, Glyph glyph, const QColor &color)
{
    const double s = std::min(box.width(), box.height());
    QPainter &p = painter;
    // Pen, font, transform and the rest go back to the caller's at the restore below, so a case
    // must leave by break, not by return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the square: a box of 40 by 24 at the origin gives s 24, starting 8 px
    // from the left.
    p.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    // Lines grow with the icon but stay at least 1.5 px wide: s 28 gives 2, and from s 21 down the
    // minimum holds.
    QPen pen(color, std::max(1.5, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto r = [s](double x, double y, double w, double h) { return QRectF(x * s, y * s, w * s, h * s); };
    auto pt = [s](double x, double y) { return QPointF(x * s, y * s); };
    switch (glyph) {
    case Glyph::addText: {
        p.drawLine(pt(0.2, 0.22), pt(0.8, 0.22));
        p.drawLine(pt(0.5, 0.22), pt(0.5, 0.8));
        break;
    }
    case Glyph::addSerial: {
        QFont f = p.font();
        f.setPixelSize(int(s * 0.42));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r(0, 0, 1, 1), Qt::AlignCenter, QStringLiteral("123"));
        p.drawLine(pt(0.12, 0.78), pt(0.88, 0.78));
        break;
    }
    case Glyph::addQuote: {
        // The radius is half the height of 0.28, which makes the ends fully round; the two shapes
        // overlap between 0.46 and 0.54.
        p.drawRoundedRect(r(0.12, 0.36, 0.42, 0.28), s * 0.14, s * 0.14);
        p.drawRoundedRect(r(0.46, 0.36, 0.42, 0.28), s * 0.14, s * 0.14);
        break;
    }
    case Glyph::importExcel: {
        p.drawRoundedRect(r(0.16, 0.18, 0.68, 0.64), s * 0.06, s * 0.06);
        p.drawLine(pt(0.16, 0.4), pt(0.84, 0.4));
        p.drawLine(pt(0.16, 0.61), pt(0.84, 0.61));
        p.drawLine(pt(0.4, 0.18), pt(0.4, 0.82));
        break;
    }
    case Glyph::newTemplate: {
        QPainterPath page;
        page.moveTo(pt(0.22, 0.12));
        page.lineTo(pt(0.6, 0.12));
        page.lineTo(pt(0.78, 0.3));
        page.lineTo(pt(0.78, 0.88));
        page.lineTo(pt(0.22, 0.88));
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(pt(0.5, 0.4), pt(0.5, 0.7));
        p.drawLine(pt(0.35, 0.55), pt(0.65, 0.55));
        break;
    }
    case Glyph::save: {
        p.drawRoundedRect(r(0.16, 0.16, 0.68, 0.68), s * 0.06, s * 0.06);
        p.drawRect(r(0.32, 0.16, 0.36, 0.2));
        p.drawRect(r(0.3, 0.54, 0.4, 0.3));
        break;
    }
    case Glyph::print: {
        p.drawRect(r(0.3, 0.14, 0.4, 0.2));
        p.drawRoundedRect(r(0.14, 0.34, 0.72, 0.34), s * 0.06, s * 0.06);
        p.drawRect(r(0.3, 0.56, 0.4, 0.3));
        break;
    }
    case Glyph::settings: {
        p.drawRoundedRect(r(0.14, 0.22, 0.72, 0.56), s * 0.08, s * 0.08);
        p.drawEllipse(pt(0.32, 0.5), s * 0.06, s * 0.06);
        p.drawLine(pt(0.45, 0.42), pt(0.74, 0.42));
        p.drawLine(pt(0.45, 0.58), pt(0.66, 0.58));
        break;
    }
    case Glyph::rotatePage:
    case Glyph::unrotatePage: {
        p.drawRect(r(0.18, 0.38, 0.44, 0.46));
        QPainterPath arc;
        arc.moveTo(pt(0.4, 0.24));
        arc.quadTo(pt(0.8, 0.2), pt(0.8, 0.56));
        p.drawPath(arc);
        arrowHead(p, pt(0.8, 0.62), QPointF(0, 1), s * 0.12);
        if (glyph == Glyph::unrotatePage)
            p.drawLine(pt(0.12, 0.12), pt(0.88, 0.88));
        break;
    }
    case Glyph::copy: {
        p.drawRoundedRect(r(0.3, 0.3, 0.5, 0.54), s * 0.05, s * 0.05);
        // Only the left and top edges of the sheet behind are drawn: nothing is filled, so its
        // other edges would show through the front sheet.
        QPainterPath back;
        back.moveTo(pt(0.2, 0.68));
        back.lineTo(pt(0.2, 0.16));
        back.lineTo(pt(0.64, 0.16));
        p.drawPath(back);
        break;
    }
    case Glyph::lock:
    case Glyph::unlock: {
        p.drawRoundedRect(r(0.22, 0.46, 0.56, 0.4), s * 0.06, s * 0.06);
        QPainterPath shackle;
        shackle.moveTo(pt(0.34, 0.46));
        shackle.lineTo(pt(0.34, 0.32));
        // Qt counts angles counterclockwise from three o'clock, so a sweep of -180 from 180 goes
        // from the left over the top to the right. Without the last line down to the body the lock
        // looks open.
        shackle.arcTo(r(0.34, 0.14, 0.32, 0.34), 180, -180);
        if (glyph == Glyph::lock)
            shackle.lineTo(pt(0.66, 0.46));
        p.drawPath(shackle);
        break;
    }
    case Glyph::rotate: {
        QPainterPath arc;
        // arcMoveTo sets the start of the path; without it arcTo would first draw a line from the
        // origin. The sweep of -300 leaves a gap of 60 degrees, between 120 and 180.
        arc.arcMoveTo(r(0.2, 0.2, 0.6, 0.6), 120);
        arc.arcTo(r(0.2, 0.2, 0.6, 0.6), 120, -300);
        p.drawPath(arc);
        arrowHead(p, pt(0.36, 0.22), QPointF(-0.6, -0.8), s * 0.12);
        break;
    }
    case Glyph::remove: {
        p.drawLine(pt(0.16, 0.26), pt(0.84, 0.26));
        p.drawLine(pt(0.4, 0.26), pt(0.42, 0.14));
        p.drawLine(pt(0.42, 0.14), pt(0.58, 0.14));
        p.drawLine(pt(0.58, 0.14), pt(0.6, 0.26));
        QPainterPath bin;
        bin.moveTo(pt(0.24, 0.26));
        bin.lineTo(pt(0.3, 0.86));
        bin.lineTo(pt(0.7, 0.86));
        bin.lineTo(pt(0.76, 0.26));
        p.drawPath(bin);
        p.drawLine(pt(0.44, 0.4), pt(0.44, 0.72));
        p.drawLine(pt(0.56, 0.4), pt(0.56, 0.72));
        break;
    }
    case Glyph::menu: {
        for (double y : {0.28, 0.5, 0.72})
            p.drawLine(pt(0.2, y), pt(0.8, y));
        break;
    }
    case Glyph::fit: {
        for (int i = 0; i < 4; ++i) {
            // i % 2 picks left or right, i / 2 top or bottom, and the arms point inwards: i = 1 is
            // the corner (0.82, 0.18) with arms to (0.62, 0.18) and (0.82, 0.38).
            const double x = i % 2 ? 0.82 : 0.18;
            const double y = i / 2 ? 0.82 : 0.18;
            const double dx = i % 2 ? -0.2 : 0.2;
            const double dy = i / 2 ? -0.2 : 0.2;
            p.drawLine(pt(x, y), pt(x + dx, y));
            p.drawLine(pt(x, y), pt(x, y + dy));
        }
        break;
    }
    case Glyph::zoomIn:
    case Glyph::plus:
        p.drawLine(pt(0.5, 0.25), pt(0.5, 0.75));
        // plus ends up with both bars, zoomIn with both bars in a circle, and zoomOut with the
        // level bar in a circle.
        [[fallthrough]];
    case Glyph::zoomOut:
        p.drawLine(pt(0.25, 0.5), pt(0.75, 0.5));
        if (glyph != Glyph::plus)
            p.drawEllipse(r(0.1, 0.1, 0.8, 0.8));
        break;
    case Glyph::first:
        p.drawLine(pt(0.3, 0.3), pt(0.3, 0.7));
        chevron(p, s, true, s * 0.55);
        break;
    case Glyph::previous:
        chevron(p, s, true, s * 0.5);
        break;
    case Glyph::next:
        chevron(p, s, false, s * 0.5);
        break;
    case Glyph::last:
        p.drawLine(pt(0.7, 0.3), pt(0.7, 0.7));
        chevron(p, s, false, s * 0.45);
        break;
    case Glyph::up:
    case Glyph::down: {
        // y grows downwards, so up, with d at -1, has its ends at 0.6 and its middle at 0.4.
        const double d = glyph == Glyph::up ? -1 : 1;
        QPainterPath path;
        path.moveTo(pt(0.3, 0.5 - d * 0.1));
        path.lineTo(pt(0.5, 0.5 + d * 0.1));
        path.lineTo(pt(0.7, 0.5 - d * 0.1));
        p.drawPath(path);
        break;
    }
    case Glyph::edit: {
        p.drawLine(pt(0.25, 0.75), pt(0.72, 0.28));
        p.drawLine(pt(0.2, 0.8), pt(0.34, 0.78));
        break;
    }
    case Glyph::hint: {
        p.drawEllipse(r(0.12, 0.12, 0.76, 0.76));
        p.drawLine(pt(0.5, 0.45), pt(0.5, 0.7));
        // With a round cap a point becomes a dot as wide as the pen.
        p.drawPoint(pt(0.5, 0.32));
        break;
    }
    }
    p.restore();
}

GlyphButton::GlyphButton(Glyph glyph, const QString &label, const QString &tooltip, QWidget *parent, int iconSize)
    : QAbstractButton(parent), _glyph(glyph), _iconSize(iconSize)
{
    setText(label);
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the hover fill in paintEvent
    // depends on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::setGlyph(Glyph glyph)
{
    _glyph = glyph;
    update();
}

// Affects the drawing only: with false the button looks disabled but still takes clicks, so
// whoever handles them must expect that.
void GlyphButton::setLooksEnabled(bool looks)
{
    _looksEnabled = looks;
    update();
}

// A hidden caption moves into the tooltip: "Save" with the tip "Ctrl+S" becomes "Save  Ctrl+S",
// and showing the caption again brings back the stored tip.
void GlyphButton::setLabelShown(bool shown)
{
    // Hiding twice would otherwise store the joined text as the original tip.
    if (shown == _labelShown)
        return;
    if (!shown)
        _tooltip = toolTip();
    _labelShown = shown;
    setToolTip(shown || text().isEmpty() ? _tooltip
                                         : (_tooltip.isEmpty() ? text() : text() + QStringLiteral("  ") + _tooltip));
    updateGeometry();
    update();
}

void GlyphButton::setLabelWrapped(bool wrapped)
{
    if (wrapped == _labelWrapped)
        return;
    _labelWrapped = wrapped;
    updateGeometry();
    update();
}

QFont GlyphButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    return f;
}

// Splits at the space nearest the middle and drops that space; on a tie the earlier one wins.
// "Save as image" has 13 characters and spaces at 4 and 7, with distances 5 and 1, so it gives
// "Save as" and "image". Without a space the second line is empty.
std::pair<QString, QString> GlyphButton::captionLines() const
{
    const QString caption = text();
    qsizetype best = -1;
    for (qsizetype i = caption.indexOf(u' '); i > 0; i = caption.indexOf(u' ', i + 1))
        if (best < 0 || std::abs(2 * i - caption.size()) < std::abs(2 * best - caption.size()))
            best = i;
    if (best < 0)
        return {caption, {}};
    return {caption.left(best), caption.mid(best + 1)};
}

QSize GlyphButton::sizeHint() const
{
    const int box = _iconSize + 6;
    if (text().isEmpty())
        return {box, box};
    // A hidden caption gives up its width but keeps its height, so buttons in a row stay equally
    // high.
    if (!_labelShown)
        return {box, box + kLineHeight + 2};
    const QFontMetrics metrics(labelFont());
    if (_labelWrapped && canWrapLabel()) {
        const auto [first, second] = captionLines();
        const int textWidth = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // The second line starts one line spacing below the first and gets a full kLineHeight, as
        // in paintEvent.
        return {std::max(box, textWidth + 8), box + 2 + metrics.lineSpacing() + kLineHeight};
    }
    return {std::max(box, metrics.horizontalAdvance(text()) + 8), box + kLineHeight + 2};
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = isEnabled() && _looksEnabled;
    const QColor color = QColor::fromRgba(active ? kIdleColor : kDisabledColor);
    const int box = _iconSize + 6;
    // With a caption the icon stays at the top, even while the caption is hidden; without one it
    // is centred in the height.
    const QRectF iconBox((width() - box) / 2.0, text().isEmpty() ? (height() - box) / 2.0 : 0, box, box);
    if (active && underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kHoverFill));
        p.drawRoundedRect(iconBox, 6, 6);
    }
    // box is _iconSize + 6, so taking 3 px off each side leaves exactly _iconSize.
    Glyphs::paint(p, iconBox.adjusted(3, 3, -3, -3), _glyph, color);
    if (!text().isEmpty() && _labelShown) {
        p.setFont(labelFont());
        p.setPen(color);
        if (_labelWrapped && canWrapLabel()) {
            const auto [first, second] = captionLines();
            p.drawText(QRectF(0, box + 2, width(), kLineHeight), Qt::AlignHCenter | Qt::AlignTop, first);
            const int pitch = QFontMetrics(labelFont()).lineSpacing();
            p.drawText(QRectF(0, box + 2 + pitch, width(), kLineHeight), Qt::AlignHCenter | Qt::AlignTop, second);
        } else {
            p.drawText(QRectF(0, box + 2, width(), kLineHeight), Qt::AlignHCenter | Qt::AlignTop, text());
        }
    }
}

// The base handler is not called, because QWidget's treats a double click as one more press.
// setDown(false) emits no clicked, and the release that follows finds the button up and does
// nothing.
void GlyphButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of the pair has acted: the second press is dropped, also when the
    // platform delivers it as a press before the double click.
    if (event->button() == Qt::LeftButton && isDown())
        setDown(false);
    event->accept();
}
