#include "PdfWidget.h"

#include "PdfCharacterMap.h"
#include "PdfFonts.h"

#include "elements/ElArcTextParagraph.h"
#include "elements/ElText.h"
#include "elements/ElTextPainter.h"
#include "elements/ElTextParagraph.h"
#include "elements/ElVTextParagraph.h"
#include "elements/MissingGlyphs.h"
#include "elements/PainterKeep.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Units of the one-line layouts per point. The text engine sizes fonts in whole pixels:
// laid out at a pixel per point, a caption of 8.5 points would come out at 9.
constexpr double kLayoutUnitsPerPoint = 16;

const QPaintDevice *layoutDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = int(std::lround(72.0 * kLayoutUnitsPerPoint / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

using MissingGlyphs::fontKey;
using MissingGlyphs::GlyphKey;
using MissingGlyphs::hasFont;
using MissingGlyphs::ShapedLine;

// The PDF's character map knows only glyphs that the font's own character map reaches.
// Shaping can pick others: beside Latin letters the CJK default font draws digits with
// copies of its digit glyphs, and readers of the page then lose those digits. Where such a
// glyph stands for one character and has that character's advance, the character's own
// glyph can be drawn instead: the page looks and measures the same and reads right. A
// glyph standing for two different characters (a ligature) is left alone.
QHash<GlyphKey, quint32> ownGlyphs(const QString &text, const std::vector<ShapedLine> &lines)
{
    // What each off-map glyph stands for is a property of the font: learnt once, it serves
    // every later label of a merged job. 0 marks a glyph that is left as it is.
    static QHash<GlyphKey, quint32> learnt;
    QHash<GlyphKey, quint32> replace;
    for (const auto &[line, runs] : lines) {
        const QString lineText = text.mid(line.textStart(), line.textLength());
        bool unknown = false;
        for (const QGlyphRun &run : runs) {
            if (!hasFont(run.rawFont()))
                continue;
            const QString font = fontKey(run.rawFont());
            const QList<quint32> mapped = run.rawFont().glyphIndexesForString(lineText);
            for (quint32 g : run.glyphIndexes()) {
                if (mapped.contains(g))
                    continue;
                const auto known = learnt.constFind(GlyphKey(font, g));
                if (known == learnt.constEnd())
                    unknown = true;
                else if (*known != 0)
                    replace.insert(known.key(), *known);
            }
        }
        if (!unknown)
            continue;
        QHash<GlyphKey, quint32> found;
        QSet<GlyphKey> ambiguous;
        for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i) {
            const QChar ch = text.at(i);
            if (ch.isSurrogate() || ch.isSpace())
                continue;
            const QList<QGlyphRun> pieces = line.glyphRuns(i, 1);
            if (pieces.size() != 1 || pieces.front().glyphIndexes().size() != 1)
                continue;
            const QRawFont raw = pieces.front().rawFont();
            if (!hasFont(raw))
                continue;
            const quint32 shaped = pieces.front().glyphIndexes().front();
            const QList<quint32> own = raw.glyphIndexesForString(QString(ch));
            if (own.size() != 1 || own.front() == 0 || own.front() == shaped)
                continue;
            const GlyphKey key(fontKey(raw), shaped);
            const QList<QPointF> advances = raw.advancesForGlyphIndexes({shaped, own.front()});
            if (advances.size() != 2 || std::abs(advances[0].x() - advances[1].x()) > 1e-3 * std::max(1.0, raw.pixelSize())) {
                ambiguous.insert(key);
                continue;
            }
            const auto previous = found.constFind(key);
            if (previous != found.constEnd() && *previous != own.front())
                ambiguous.insert(key);
            found.insert(key, own.front());
        }
        for (const GlyphKey &key : ambiguous)
            found.remove(key);
        for (const QGlyphRun &run : runs) {
            if (!hasFont(run.rawFont()))
                continue;
            const QString font = fontKey(run.rawFont());
            const QList<quint32> mapped = run.rawFont().glyphIndexesForString(lineText);
            for (quint32 g : run.glyphIndexes()) {
                const GlyphKey key(font, g);
                if (mapped.contains(g) || learnt.contains(key))
                    continue;
                learnt.insert(key, found.value(key, 0));
            }
        }
        for (auto it = found.constBegin(); it != found.constEnd(); ++it)
            replace.insert(it.key(), it.value());
    }
    return replace;
}

// A paragraph as the page draws it: with its readable glyphs where shaping picked others
// (see ownGlyphs), as it draws itself where nothing needs replacing.
class ReadableParagraph {
public:
    ReadableParagraph(const ElTextParagraph &paragraph, const QPointF &origin)
        : _paragraph(paragraph), _origin(origin)
    {
        const ParagraphSpec &spec = paragraph.spec();
        const QTextLayout *layout = paragraph.textLayout();
        _drawn = layout && !paragraph.lines().empty();
        if (spec.background || !_drawn || spec.outputScale <= 0)
            return;
        // The paragraph's own lines, as it draws them.
        _lines = MissingGlyphs::shapedLines(*layout);
        _replace = ownGlyphs(layout->text(), _lines);
        _ownDrawing = !_replace.isEmpty() || MissingGlyphs::anyMissing(_lines);
    }

    void paint(QPainter &painter) const
    {
        if (PdfCharacterMap::noting()) {
            const QTextLayout *layout = _paragraph.textLayout();
            if (!_lines.empty())
                PdfCharacterMap::noteLines(layout->text(), _lines, _replace);
            else if (_drawn && layout)
                PdfCharacterMap::noteLines(layout->text(), MissingGlyphs::shapedLines(*layout));
        }
        if (!_ownDrawing) {
            // Its lines were looked at already when they were fetched.
            if (!_lines.empty())
                _paragraph.paintAsLaidOut(painter, _origin);
            else
                _paragraph.paint(painter, _origin);
            return;
        }
        const ParagraphSpec &spec = _paragraph.spec();
        const PainterKeep keep(painter);
        painter.setPen(spec.color);
        painter.translate(_origin);
        painter.scale(spec.outputScale, spec.outputScale);
        MissingGlyphs::drawLines(painter, _lines, _replace);
    }

    // Where its glyphs' ink lies; none for a paragraph that may draw more than glyphs (a
    // background, lines under or through the text) or whose lines were not fetched.
    std::optional<QRectF> ink() const
    {
        if (!_drawn)
            return QRectF();
        const ParagraphSpec &spec = _paragraph.spec();
        if (_lines.empty() || spec.underline || spec.lineThrough)
            return std::nullopt;
        QRectF ink;
        for (const ShapedLine &line : _lines)
            for (const QGlyphRun &run : line.runs) {
                const QRawFont font = run.rawFont();
                const QString key = fontKey(font);
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                    // A missing character's crossed box rises a font size above the baseline.
                    const double size = MissingGlyphs::boxHeight(font);
                    const QRectF r = MissingGlyphs::isMissing(font, glyphs[i])
                        ? QRectF(0, -size, std::max(size, 1.0), size)
                        : font.boundingRect(_replace.value(GlyphKey(key, glyphs[i]), glyphs[i]));
                    ink |= r.translated(positions[i]);
                }
            }
        return QRectF(_origin + ink.topLeft() * spec.outputScale, ink.size() * spec.outputScale);
    }

private:
    const ElTextParagraph &_paragraph;
    QPointF _origin;
    bool _drawn = false;
    bool _ownDrawing = false;
    std::vector<ShapedLine> _lines;
    QHash<GlyphKey, quint32> _replace;
};

} // namespace

void PdfFonts::drawReadableText(QPainter &painter, const QPointF &baseline, const QString &text)
{
    QTextLayout layout(text, painter.font(), layoutDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // Placed once laid out: before, the line has no ascent yet and its glyphs would sit
    // an ascent below the baseline.
    if (line.isValid())
        line.setPosition(QPointF(0, -line.ascent()));
    const std::vector<ShapedLine> lines = MissingGlyphs::shapedLines(layout);
    const QHash<GlyphKey, quint32> replace = ownGlyphs(text, lines);
    PdfCharacterMap::noteLines(text, lines, replace);
    if (replace.isEmpty() && !MissingGlyphs::anyMissing(lines)) {
        painter.drawText(baseline, text);
        return;
    }
    const PainterKeep keep(painter);
    painter.translate(baseline);
    painter.scale(1 / kLayoutUnitsPerPoint, 1 / kLayoutUnitsPerPoint);
    MissingGlyphs::drawLines(painter, lines, replace);
}

namespace {

// How far inside its box a paragraph's ink must stay for the box's clip to be left out:
// a clip cuts the pixels its edge crosses, so the ink keeps clear of them down to 144 dpi.
constexpr double kInkClearance = 0.5; // points

// Horizontal text: the canvas's own paragraph, laid out for the box and drawn as text, so
// the page breaks its lines where the screen does. Clipped to the box, unless its ink
// lies well inside.
class PdfTextDrawer : public PdfDrawer {
public:
    // Without a box known beforehand the text is always clipped.
    PdfTextDrawer(ElTextStyle *style, std::shared_ptr<ElTextParagraph> paragraph, QPointF origin,
                  std::optional<QSizeF> box = std::nullopt)
        : _style(style), _paragraph(std::move(paragraph))
    {
        if (!_paragraph)
            return;
        _readable.emplace(*_paragraph, origin);
        if (!box)
            return;
        const std::optional<QRectF> ink = _readable->ink();
        const QRectF clear = QRectF(QPointF(0, 0), *box).adjusted(kInkClearance, kInkClearance, -kInkClearance,
                                                                  -kInkClearance);
        _clipped = !ink || !(ink->isEmpty() || clear.contains(*ink));
    }

    void paint(QPainter &painter, const QSizeF &box) override
    {
        if (_style->isAntiWhite)
            painter.fillRect(QRectF(QPointF(0, 0), box), Qt::black);
        if (!_readable)
            return;
        if (!_clipped) {
            _readable->paint(painter);
            return;
        }
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        _readable->paint(painter);
        painter.restore();
    }

    std::optional<QRectF> drawnArea(const QSizeF &box) const override { return QRectF(QPointF(0, 0), box); }

private:
    ElTextStyle *_style;
    std::shared_ptr<ElTextParagraph> _paragraph;
    std::optional<ReadableParagraph> _readable;
    bool _clipped = true;
};

// Draws a paragraph of the shared layouts so that a reader of the page gets its characters.
void drawUnit(QPainter &painter, const ElTextParagraph &paragraph, const QPointF &origin)
{
    ReadableParagraph(paragraph, origin).paint(painter);
}

// Vertical text: the canvas's columns, rebuilt for the box and matched to the stored breaks.
class PdfVTextDrawer : public PdfDrawer {
public:
    explicit PdfVTextDrawer(ElTextStyle *style) : _style(style) {}

    void paint(QPainter &painter, const QSizeF &box) override
    {
        ElVTextParagraph *layout = _style->cachedVerticalLayout.get();
        if (_style->isAntiWhite)
            painter.fillRect(QRectF(QPointF(0, 0), box), Qt::black);
        if (!layout)
            return;
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        layout->paint(painter, box, QPointF(layout->padding(), layout->padding()), drawUnit);
        painter.restore();
    }

    std::optional<QRectF> drawnArea(const QSizeF &box) const override { return QRectF(QPointF(0, 0), box); }

private:
    ElTextStyle *_style;
};

// Arc text: the canvas's arc layout, measured at the page's units.
class PdfArcTextDrawer : public PdfDrawer {
public:
    explicit PdfArcTextDrawer(ElTextStyle *style) : _style(style) {}

    void paint(QPainter &painter, const QSizeF &box) override
    {
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        ElArcTextPainter(_style).paint(painter, box, drawUnit);
        painter.restore();
    }

    std::optional<QRectF> drawnArea(const QSizeF &box) const override { return QRectF(QPointF(0, 0), box); }

private:
    ElTextStyle *_style;
};

} // namespace

std::unique_ptr<PdfDrawer> makePdfText(const ElDataPtr &data, const QRectF &rect)
{
    auto *style = data->styleAs<ElTextStyle>();
    if (!style)
        return nullptr;
    const QString text = data->content.currentText();
    if (style->textDirection == 3) {
        style->cachedArcLayout.reset();
        ElText::calculateParagraphWidth(0, text, *style);
        return std::make_unique<PdfArcTextDrawer>(style);
    }
    if (style->textDirection == 2) {
        // The box is unturned here: its height runs along the columns.
        const QList<int> stored = style->lineTextList;
        style->cachedVerticalLayout.reset();
        ElText::calculateParagraphWidth(rect.height(), text, *style);
        if (!stored.isEmpty())
            style->cachedVerticalLayout->computeMatchedLineWidth(stored);
        return std::make_unique<PdfVTextDrawer>(style);
    }
    // Every other direction prints as horizontal text, as the canvas shows it.
    // The canvas lays its text out four dots narrower than the frame; so does the page.
    const double maxWidth = rect.width() - ElTextPainter::dotsToDisplay(4);
    // Sizing the element as the canvas shows it has just laid this text out at this width,
    // and its breaks are the stored ones: neither the width nor the layout would change.
    const auto &laidOut = style->cachedHorizontalLayout;
    const bool laidOutHere = laidOut && std::abs(laidOut->width() - maxWidth) <= 1e-9 * std::max(1.0, std::abs(maxWidth)) &&
                             laidOut->spec().text == text &&
                             style->lineTextList == ElTextPainter::lineCounts(*laidOut, text);
    if (!laidOutHere)
        ElText::calculateParagraphHeight(ElTextPainter::storedBreaksWidth(maxWidth, text, *style), text, *style);
    const double twoDots = ElTextPainter::dotsToDisplay(2);
    return std::make_unique<PdfTextDrawer>(style, style->cachedHorizontalLayout, QPointF(twoDots, twoDots), rect.size());
}

std::unique_ptr<PdfDrawer> makePdfCellText(const ElDataPtr &cell, double borderWidth, double textTop)
{
    auto *style = cell->styleAs<ElTextStyle>();
    if (!style || !style->cachedHorizontalLayout)
        return nullptr;
    // The paragraph the table layout just made for the cell, where the canvas puts it.
    return std::make_unique<PdfTextDrawer>(style, style->cachedHorizontalLayout,
                                           ElTextPainter::cellTextOrigin(*style, borderWidth, textTop));
}
