/*
 * Lays a text out grapheme by grapheme along a circle, or on a straight line when the arc angle is
 * 0, and paints it with its underline and strike-through. The constructor does all the measuring,
 * and painting only reads the result. The canvas painter builds no layout itself: it uses the one
 * cached in the style, so that must be set before paint() is called, or nothing is drawn but a log
 * line written. Letters and decoration lines share the same centre and radius, which keeps them
 * aligned.
 */
#include "ElArcTextParagraph.h"

#include "ElTextPainter.h"

#include "model/ElTextStyle.h"
#include "model/Log.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

QString layoutSignature(const ElTextStyle &style)
{
    // Works on a clone, so the caller's style keeps its lineTextList; a change in that list alone
    // does not make a layout stale.
    auto copy = style.clone();
    static_cast<ElTextStyle &>(*copy).lineTextList.clear();
    return copy->toStyle();
}

// Rounded up to whole print dots, so that the screen and every print scale round alike.
double ceilToDots(double displayLength)
{
    const double p = ElTextPainter::dotsToDisplay(1);
    // The small subtraction keeps rounding noise from adding a dot to a length that is already
    // whole. At 0.5 units per dot, 5.2 is 10.4 dots, which becomes 11 dots or 5.5.
    return std::ceil(displayLength / p - 1e-9) * p;
}

double degrees(double radians) { return radians * 180 / kPi; }

} // namespace

ElArcTextParagraph::ElArcTextParagraph(const QString &text_, const ElTextStyle &style)
    : text(text_), arcAngle(style.arcAngle), _styleJsonStr(layoutSignature(style))
{
    _unitsPerDot = ElTextPainter::dotsToDisplay(1);
    QString drawn = text;
    // An arc has one line, so breaks become spaces, and an empty text becomes one space to have a
    // letter to measure. The text member keeps the original for isAvailable().
    drawn.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (drawn.isEmpty())
        drawn = QStringLiteral(" ");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, drawn);
    int start = 0;
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        if (end > start)
            _letters << drawn.mid(start, end - start);
        start = end;
    }
    ParagraphSpec spec = ElTextPainter::letterSpec(style, std::trunc(style.letterSpacing));
    for (const QString &letter : std::as_const(_letters)) {
        spec.text = letter;
        auto laid = std::make_shared<ElTextParagraph>(spec, ElTextPainter::kUnboundedWidth);
        const double w = ceilToDots(laid->longestLine());
        _widths.push_back(w);
        totalWidth += w;
        letterHeight = ceilToDots(laid->height());
        _laid.push_back(std::move(laid));
    }
    const double m2 = 2 * (margin = style.fontSize * 0.15 * ElTextPainter::dotsToDisplay(1));
    double width = totalWidth + m2, height = letterHeight + m2;
    // A zero total width would give a zero radius, which letterAngles() divides by, so it is
    // treated as straight.
    if (arcAngle != 0 && totalWidth > 0) {
        angle = arcAngle * kPi / 180;
        // The text's length is the arc's length: 314 units over 180° give a radius of about 100.
        // This is the inner circle; the letters reach out to R.
        radius = totalWidth / std::abs(angle);
        direction = arcAngle >= 0 ? 1 : -1;
        const double a = std::abs(angle);
        const double r = radius, R = r + letterHeight;
        // Measured from the top of the outer circle down to the arc's ends. Up to a half turn the
        // inner ends lie lower; beyond it the cosine is negative and the outer ones do. At 360°
        // the height is 2R plus margins.
        height = std::max(R - r * std::cos(a / 2) + m2, R - R * std::cos(a / 2) + m2);
        width = (arcAngle >= 180 || arcAngle <= -180) ? 2 * R + m2 : 2 * R * std::sin(a / 2) + m2;
    } else {
        // A straight text: no circle at all.
        arcAngle = 0;
        radius = std::numeric_limits<double>::infinity();
        angle = 0;
        direction = 1;
    }
    rect = QRectF(0, 0, width, height);
}

bool ElArcTextParagraph::isAvailable(const QString &text_, const ElTextStyle &style) const
{
    // The display scale is not compared here; unitsPerDot() tells which one the layout was made
    // for.
    return text == text_ && _styleJsonStr == layoutSignature(style);
}

std::vector<double> ElArcTextParagraph::letterAngles() const
{
    std::vector<double> angles;
    const double n = double(_letters.size());
    for (double w : _widths) {
        if (_letters.size() >= 5) {
            // A letter wider than the circle's diameter (a short text bent nearly round)
            // takes half a turn rather than no angle at all.
            const double chord = std::clamp(w / (2 * direction * radius), -1.0, 1.0);
            // A letter's flat box is a chord of the circle: width 20 at radius 100 gives
            // 2·asin(0.1), about 11.5°. Shorter texts share the angle evenly instead. Either way a
            // negative arc gives negative angles.
            angles.push_back(2 * std::asin(chord));
        } else {
            angles.push_back(angle / n);
        }
    }
    return angles;
}

QPointF ElArcTextParagraph::centre() const
{
    // A positive arc has its centre below the letters, a negative one above them. Only meaningful
    // for a real arc, as a straight text's radius is infinite.
    const double y0 = arcAngle >= 0 ? radius + letterHeight + margin : -radius + rect.height() - letterHeight - margin;
    return {rect.width() / 2, y0};
}

void ElArcTextParagraph::paint(QPainter &painter, const LetterDrawer &drawLetter) const
{
    auto put = [&](size_t i, const QPointF &at) {
        if (drawLetter)
            drawLetter(painter, *_laid[i], at);
        else
            _laid[i]->paint(painter, at);
    };
    painter.save();
    if (arcAngle != 0) {
        painter.translate(centre());
        painter.rotate(degrees(-angle / 2));
        painter.translate(0, -radius * direction);
        const std::vector<double> angles = letterAngles();
        double previous = 0;
        for (size_t i = 0; i < _laid.size(); ++i) {
            // Neighbouring chords meet at half of each letter's angle: after a 10° letter, a 14°
            // one turns by 12°. The first turns by half its own.
            painter.rotate(degrees((angles[i] + previous) / 2));
            // On a positive arc the letters stand on the circle; on a negative one they hang from
            // it.
            put(i, arcAngle > 0 ? QPointF(0, -letterHeight) : QPointF(0, 0));
            painter.translate(_widths[i], 0);
            previous = angles[i];
        }
    } else {
        painter.translate(margin, margin);
        for (size_t i = 0; i < _laid.size(); ++i) {
            painter.setPen(QPen(Qt::white, 0.5));
            painter.drawLine(QPointF(0, 0), QPointF(0, rect.height()));
            put(i, QPointF(0, 0));
            painter.translate(_widths[i], 0);
        }
    }
    painter.restore();
}

ElArcTextPainter::ElArcTextPainter(ElTextStyle *style_) : style(style_)
{
    if (style)
        lineWidth = style->fontSize * ElTextPainter::dotsToDisplay(1) * 0.05;
}

void ElArcTextPainter::paint(QPainter &painter, const QSizeF &size, const ElArcTextParagraph::LetterDrawer &drawLetter)
{
    (void)size;
    ElArcTextParagraph *paragraph = style ? style->cachedArcLayout.get() : nullptr;
    if (!paragraph) {
        kLog(QStringLiteral("arcParagraph 为空，无法绘制ArcText"));
        return;
    }
    paragraph->needsPaint = false;
    if (style->isAntiWhite)
        painter.fillRect(paragraph->rect, Qt::black);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    paragraph->paint(painter, drawLetter);
    painter.restore();
    if (style->underline)
        drawLine(painter, *paragraph, ArcTextLine::under);
    if (style->isLineThrough)
        drawLine(painter, *paragraph, ArcTextLine::center);
}

void ElArcTextPainter::drawLine(QPainter &painter, const ElArcTextParagraph &p, ArcTextLine kind) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(style->isAntiWhite ? Qt::white : Qt::black, lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const bool under = kind == ArcTextLine::under;
    if (p.arcAngle == 0) {
        const double y = (under ? p.letterHeight : p.letterHeight / 2) + p.margin;
        painter.drawLine(QPointF(p.margin, y), QPointF(p.margin + p.totalWidth, y));
        painter.restore();
        return;
    }
    double e, start;
    if (p.arcAngle > 0) {
        // The letters' feet lie on the inner circle for a positive arc and on the outer one for a
        // negative arc.
        e = under ? p.radius : p.radius + p.letterHeight / 2;
        // Centres the sweep on the top of the circle: 90° starts at 225° and ends at 315°,
        // clockwise from the right. The negative case is centred on the bottom.
        start = kPi / 2 + (2 * kPi - p.angle) / 2;
    } else {
        e = under ? p.radius + p.letterHeight : p.radius + p.letterHeight / 2;
        start = 3 * kPi / 2 + (2 * kPi - p.angle) / 2;
    }
    const QPointF c = p.centre();
    const QRectF circle(c.x() - e, c.y() - e, 2 * e, 2 * e);
    // Angles run clockwise on the y-down page; the path's run the other way.
    QPainterPath path;
    path.arcMoveTo(circle, -degrees(start));
    path.arcTo(circle, -degrees(start), -degrees(p.angle));
    painter.drawPath(path);
    painter.restore();
}
