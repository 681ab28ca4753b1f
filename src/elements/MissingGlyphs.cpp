#include "MissingGlyphs.h"

#include "PainterKeep.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// The pen width of a missing character's box on a PDF page, in points.
constexpr double kPdfBoxPen = 0.3;
// Elsewhere a part of the font's size, about as heavy as a font's own box for a missing glyph.
constexpr double kBoxPenPerSize = 1.0 / 16;

// A missing character's box is as wide as the room the layout gave it.
double boxWidth(const QRawFont &font)
{
    const QList<QPointF> advances = font.advancesForGlyphIndexes({0});
    return !advances.isEmpty() && advances.front().x() > 0 ? advances.front().x()
                                                            : 0.5 * MissingGlyphs::boxHeight(font);
}

bool onPdf(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

// The width of a box's strokes under the painter's transform: fixed points on a page,
// where the transform's unit is a point; a part of the size on pixels.
double boxPen(const QPainter &painter, const QRawFont &font)
{
    if (!onPdf(painter))
        return kBoxPenPerSize * MissingGlyphs::boxHeight(font);
    return kPdfBoxPen / std::max(1e-6, std::sqrt(std::abs(painter.worldTransform().determinant())));
}

void drawBox(QPainter &painter, const QRawFont &font, const QPointF &baseline)
{
    const double size = MissingGlyphs::boxHeight(font);
    const QRectF box(baseline.x(), baseline.y() - size, boxWidth(font), size);
    const PainterKeep keep(painter);
    // Flat ends: the diagonals stop at the corners.
    painter.setPen(QPen(painter.pen().color(), boxPen(painter, font), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.topRight());
}

// The lines under and through a run, where the text engine draws them, but over every glyph
// of the run, missing characters' boxes included: the engine would stop at the last glyph
// left in the run. Once a box was drawn they are as thin as its strokes.
void drawDecoration(QPainter &painter, const QGlyphRun &run, bool afterBox)
{
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (glyphs.isEmpty() || positions.size() < glyphs.size() || (!run.underline() && !run.strikeOut()))
        return;
    const QRawFont font = run.rawFont();
    const quint32 last = glyphs.back();
    const QList<QPointF> advances = font.advancesForGlyphIndexes({last});
    const double lastAdvance = MissingGlyphs::isMissing(font, last) ? boxWidth(font)
                               : advances.isEmpty()                 ? 0
                                                                    : advances.front().x();
    const double left = positions.front().x();
    const double right = positions.back().x() + lastAdvance;
    const double baseline = positions.front().y();
    const PainterKeep keep(painter);
    QPen pen(painter.pen().color(), afterBox ? boxPen(painter, font) : font.lineThickness());
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (run.underline()) {
        // As the engine puts it: the offset rounded up, but kept within the descent.
        const double offset = font.underlinePosition();
        double adjusted = std::ceil(offset) + 0.5;
        if (offset <= font.descent())
            adjusted = std::min(adjusted, font.descent() - 0.5);
        painter.drawLine(QLineF(left, baseline + adjusted, right, baseline + adjusted));
    }
    if (run.strikeOut()) {
        const double y = baseline - font.ascent() / 3;
        painter.drawLine(QLineF(left, y, right, y));
    }
}

} // namespace

std::vector<MissingGlyphs::ShapedLine> MissingGlyphs::shapedLines(const QTextLayout &layout)
{
    std::vector<ShapedLine> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines.push_back({line, line.glyphRuns()});
    }
    return lines;
}

bool MissingGlyphs::hasFont(const QRawFont &raw) { return raw.isValid() && raw.pixelSize() > 0; }

bool MissingGlyphs::isMissing(const QRawFont &raw, quint32 glyph) { return glyph == 0 || !hasFont(raw); }

bool MissingGlyphs::anyMissing(const std::vector<ShapedLine> &lines)
{
    for (const ShapedLine &line : lines)
        for (const QGlyphRun &run : line.runs)
            if (!hasFont(run.rawFont()) || run.glyphIndexes().contains(0))
                return true;
    return false;
}

QString MissingGlyphs::fontKey(const QRawFont &raw)
{
    return hasFont(raw) ? raw.familyName() + QLatin1Char('/') + raw.styleName() : QString();
}

// The stand-in has the size it was asked for as its ascent.
double MissingGlyphs::boxHeight(const QRawFont &font) { return hasFont(font) ? font.pixelSize() : font.ascent(); }

void MissingGlyphs::drawLines(QPainter &painter, const std::vector<ShapedLine> &lines,
                              const QHash<GlyphKey, quint32> &replace)
{
    bool boxDrawn = false;
    for (const ShapedLine &line : lines) {
        std::vector<QGlyphRun> decorated;
        for (QGlyphRun run : line.runs) {
            if (run.underline() || run.strikeOut())
                decorated.push_back(run);
            run.setUnderline(false);
            run.setStrikeOut(false);
            const QRawFont font = run.rawFont();
            const QString key = fontKey(font);
            const QList<quint32> shaped = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            QList<quint32> glyphs;
            QList<QPointF> kept;
            std::vector<QPointF> missing;
            for (qsizetype i = 0; i < shaped.size(); ++i) {
                if (isMissing(font, shaped[i])) {
                    missing.push_back(i < positions.size() ? positions[i] : QPointF());
                    continue;
                }
                glyphs << replace.value(GlyphKey(key, shaped[i]), shaped[i]);
                if (i < positions.size())
                    kept << positions[i];
            }
            if (!glyphs.isEmpty()) {
                run.setGlyphIndexes(glyphs);
                run.setPositions(kept);
                painter.drawGlyphRun(QPointF(0, 0), run);
            }
            for (const QPointF &at : missing)
                drawBox(painter, font, at);
            boxDrawn = boxDrawn || !missing.empty();
        }
        for (const QGlyphRun &run : decorated)
            drawDecoration(painter, run, boxDrawn);
    }
}
