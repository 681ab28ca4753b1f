/*
 * Builds horizontal paragraphs from a style, fits their width to stored line breaks and draws
 * them. Layout is done in units of four to a print dot and scaled to the display ratio on output.
 * Fitting lays the text out at trial widths and compares the characters per line with the style's
 * lineTextList. Painting lays nothing out: it draws the paragraph cached in the style, which must
 * have been built before, or else an empty one.
 */
#include "ElTextPainter.h"

#include "FontRegistry.h"

#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

double ElTextPainter::dotsToDisplay(double dots) { return dots * ScreenUtils::widgetRatio(); }

std::shared_ptr<ElTextParagraph> ElTextPainter::createParagraph(double width, const QString &text,
                                                                const ElTextStyle &style)
{
    FontRegistry::ensureRegistered();
    // Laid out in print dots times a fixed factor, whatever the output: the glyph advances
    // of a large font size are exact enough that breaks never flip between scales.
    const double p = ScreenUtils::widgetRatio();
    ParagraphSpec spec;
    spec.text = text;
    spec.family = FontUtil::getFontFamily(style.fontId, style.fontFamily);
    // Fractions are dropped: 12.7 becomes 12 dots, or 48 layout units. At a ratio of 2 the output
    // scale is 0.5, which gives 24 display units.
    spec.fontSize = std::trunc(style.fontSize) * kLayoutUnitsPerDot;
    spec.letterSpacing = std::trunc(style.letterSpacing) * kLayoutUnitsPerDot;
    spec.heightMultiplier = style.lineSpacing / 5.0 + 1.3;
    spec.keepFirstAscent = style.lineSpacing != 0;
    spec.bold = style.bold;
    spec.italic = style.italic;
    spec.underline = style.underline;
    spec.lineThrough = style.isLineThrough;
    spec.textAlign = style.textAlign;
    spec.color = style.isAntiWhite ? QColor(Qt::white) : QColor(Qt::black);
    if (style.isAntiWhite)
        spec.background = QColor(Qt::black);
    spec.outputScale = p / kLayoutUnitsPerDot;
    // Italic text gives up 8 dots of the width. A result below zero is laid out as zero.
    const double layoutWidth = style.italic ? width - dotsToDisplay(8) : width;
    return std::make_shared<ElTextParagraph>(spec, layoutWidth / p * kLayoutUnitsPerDot);
}

// The caller fills in the text. For an inverted style the letters turn white, but no background is
// set here.
ParagraphSpec ElTextPainter::letterSpec(const ElTextStyle &style, double letterSpacingDots)
{
    FontRegistry::ensureRegistered();
    ParagraphSpec spec;
    spec.family = FontUtil::getFontFamily(style.fontId, style.fontFamily);
    spec.fontSize = style.fontSize * kLayoutUnitsPerDot;
    spec.letterSpacing = letterSpacingDots * kLayoutUnitsPerDot;
    spec.heightMultiplier = 1.0;
    spec.bold = style.bold;
    spec.italic = style.italic;
    spec.color = style.isAntiWhite ? QColor(Qt::white) : QColor(Qt::black);
    spec.outputScale = ScreenUtils::widgetRatio() / kLayoutUnitsPerDot;
    return spec;
}

QList<int> ElTextPainter::createParagraphLineList(double width, const QString &text, const ElTextStyle &style)
{
    return lineCounts(*createParagraph(width, text, style), text);
}

QList<int> ElTextPainter::lineCounts(const ElTextParagraph &paragraph, const QString &text)
{
    QList<int> counts;
    const auto &lines = paragraph.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Counted from start to start, so a line break belongs to the line it ends: "ab", a break
        // and "cd" give 3 and 2. The last line runs to the end of the text, which must be the one
        // laid out.
        const int end = i + 1 < lines.size() ? lines[i + 1].textStart : int(text.size());
        counts << end - lines[i].textStart;
    }
    return counts;
}

int ElTextPainter::compareLines(const QList<int> &stored, const QList<int> &computed)
{
    if (stored.isEmpty() || computed.isEmpty()) {
        kLog(QStringLiteral("line lists not compared, one is empty"));
        return 0;
    }
    const qsizetype n = std::min(stored.size(), computed.size());
    // The first line that differs decides: stored 5, 3 against computed 6, 2 gives 1. Lines beyond
    // the shorter list are not compared.
    for (qsizetype i = 0; i < n; ++i) {
        if (computed[i] > stored[i])
            return 1;
        if (computed[i] < stored[i])
            return -1;
    }
    return 0;
}

double ElTextPainter::createParagraphWidth(double width, const QString &text, const ElTextStyle &style)
{
    // No stored breaks to match: the width stands, and laying the text out would not change it.
    if (style.lineTextList.isEmpty())
        return width;
    int c = compareLines(style.lineTextList, createParagraphLineList(width, text, style));
    if (c == 0)
        return width;
    const double step = createParagraph(kUnboundedWidth, QStringLiteral("0"), style)->minIntrinsicWidth() / 3;
    return fitByThirds(width, step, c, [&](double tried) {
        return compareLines(style.lineTextList, createParagraphLineList(tried, text, style));
    });
}

double ElTextPainter::storedBreaksWidth(double width, const QString &text, const ElTextStyle &style)
{
    return std::min(createParagraphWidth(width, text, style), width);
}

// From 100 with a step of 3 and a comparison of −1 it tries 103; a +1 there cuts the step to 1 and
// tries 102; another +1 tries 101. That is returned after the third try whether it matches or not.
double ElTextPainter::fitByThirds(double value, double step, int comparison, const std::function<int(double)> &compareAt)
{
    bool widen = comparison < 0;
    for (int i = 0; comparison != 0 && i < 3;) {
        const bool now = comparison < 0;
        if (now != widen)
            step /= 3;
        ++i;
        if (logEnabled())
            kLog(QStringLiteral("第%1次调整, delta= %2, plus = %3").arg(i).arg(step).arg(now));
        value = now ? value + step : value - step;
        comparison = compareAt(value);
        widen = now;
    }
    return value;
}

QPointF ElTextPainter::cellTextOrigin(const ElTextStyle &style, double borderWidth, double textTop)
{
    const double twoDots = dotsToDisplay(2);
    // Alignment 1 is centred and gets no shift; 0 moves the text two dots in from the left, other
    // values two dots in from the right.
    const double x = style.textAlign == 1 ? borderWidth
                     : style.textAlign == 0 ? borderWidth + twoDots
                                            : borderWidth - twoDots;
    return {x, borderWidth + textTop};
}

void ElTextPainter::paint(QPainter &painter, const QSizeF &size) const
{
    if (!style)
        return;
    const std::shared_ptr<ElTextParagraph> paragraph =
        style->cachedHorizontalLayout ? style->cachedHorizontalLayout : ElTextParagraph::empty();
    const double w = size.width(), h = size.height();
    if (style->isAntiWhite)
        painter.fillRect(QRectF(0, 0, w, h), Qt::black);
    const double twoDots = dotsToDisplay(2);
    if (dynamic_cast<const ElTableCellStyle *>(style)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The pen is centred on the box edge, so twice the width leaves borderWidth inside the
        // box, where the fill below begins.
        painter.setPen(QPen(Qt::black, 2 * borderWidth));
        painter.drawLine(QPointF(0, 0), QPointF(w, 0));
        painter.drawLine(QPointF(w, h), QPointF(0, h));
        painter.drawLine(QPointF(w, 0), QPointF(w, h));
        painter.drawLine(QPointF(0, h), QPointF(0, 0));
        painter.fillRect(QRectF(borderWidth, borderWidth, w - 2 * borderWidth, h - 2 * borderWidth),
                         highlighted ? QColor(0, 0, 0, 0x1F) : QColor(Qt::transparent));
        painter.restore();
        paragraph->paint(painter, cellTextOrigin(*style, borderWidth, textTop));
        return;
    }
    paragraph->paint(painter, QPointF(twoDots, twoDots));
}

// The first call on a painter answers true. After that layouts are compared by pointer, so a
// rebuilt paragraph causes a repaint even when the styles are equal; passing the painter itself
// gives false.
bool ElTextPainter::shouldRepaint(const ElTextPainter &old)
{
    if (!painted) {
        painted = true;
        return true;
    }
    if (&old == this)
        return false;
    if (!style || !old.style)
        return style != old.style;
    return !style->equals(*old.style) || style->cachedHorizontalLayout != old.style->cachedHorizontalLayout;
}
