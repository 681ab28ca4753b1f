#include "PdfWidget.h"

#include "PdfFonts.h"

#include "elements/ElText.h"
#include "elements/ElTextPainter.h"
#include "elements/ElTextParagraph.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QTextBoundaryFinder>

#include <cmath>
#include <numbers>

namespace {

// The device the canvas's paragraphs are laid out against: 72 dpi, a point per pixel.
const QPaintDevice *layoutDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = int(std::lround(72.0 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

using GlyphKey = QPair<QString, quint32>;

QString fontKey(const QRawFont &raw) { return raw.familyName() + QLatin1Char('/') + raw.styleName(); }

// The PDF's character map knows only glyphs that the font's own character map reaches.
// Shaping can pick others: beside Latin letters the CJK default font draws digits with
// copies of its digit glyphs, and readers of the page then lose those digits. Where such a
// glyph stands for one character and has that character's advance, the character's own
// glyph can be drawn instead: the page looks and measures the same and reads right. A
// glyph standing for two different characters (a ligature) is left alone.
QHash<GlyphKey, quint32> ownGlyphs(const QString &text, const std::vector<QTextLine> &lines)
{
    // What each off-map glyph stands for is a property of the font: learnt once, it serves
    // every later label of a merged job. 0 marks a glyph that is left as it is.
    static QHash<GlyphKey, quint32> learnt;
    QHash<GlyphKey, quint32> replace;
    for (const QTextLine &line : lines) {
        const QString lineText = text.mid(line.textStart(), line.textLength());
        bool unknown = false;
        for (const QGlyphRun &run : line.glyphRuns()) {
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
            const QList<QGlyphRun> runs = line.glyphRuns(i, 1);
            if (runs.size() != 1 || runs.front().glyphIndexes().size() != 1)
                continue;
            const QRawFont raw = runs.front().rawFont();
            const quint32 shaped = runs.front().glyphIndexes().front();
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
        for (const QGlyphRun &run : line.glyphRuns()) {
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

void drawLines(QPainter &painter, const std::vector<QTextLine> &lines, const QHash<GlyphKey, quint32> &replace)
{
    for (const QTextLine &line : lines) {
        for (QGlyphRun run : line.glyphRuns()) {
            const QString font = fontKey(run.rawFont());
            QList<quint32> glyphs = run.glyphIndexes();
            for (quint32 &g : glyphs)
                g = replace.value(GlyphKey(font, g), g);
            run.setGlyphIndexes(glyphs);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }
}

// The paragraph drawn with readable glyphs; false when nothing needs replacing (or its
// layout can't be rebuilt): then the paragraph draws itself.
bool paintReadable(QPainter &painter, const ElTextParagraph &paragraph, const QPointF &origin)
{
    const ParagraphSpec &spec = paragraph.spec();
    if (spec.background || paragraph.lines().empty() || spec.outputScale <= 0)
        return false;
    QString text = spec.text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // The paragraph's own layout, rebuilt: same text, font, options, device and width.
    QTextLayout layout(text, ElTextParagraph::makeFont(spec), layoutDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(spec.textAlign == 1 ? Qt::AlignHCenter : spec.textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft);
    layout.setTextOption(option);
    const double width = std::max(0.0, paragraph.width() / spec.outputScale);
    std::vector<QTextLine> lines;
    bool same = true;
    layout.beginLayout();
    for (const ElTextParagraph::LineInfo &info : paragraph.lines()) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            same = false;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, info.baseline - line.ascent()));
        same = same && line.textStart() == info.textStart && line.textLength() == info.textLength;
        lines.push_back(line);
    }
    layout.endLayout();
    if (!same)
        return false;
    const QHash<GlyphKey, quint32> replace = ownGlyphs(text, lines);
    if (replace.isEmpty())
        return false;
    painter.save();
    painter.setPen(spec.color);
    painter.translate(origin);
    painter.scale(spec.outputScale, spec.outputScale);
    drawLines(painter, lines, replace);
    painter.restore();
    return true;
}

} // namespace

void PdfFonts::drawReadableText(QPainter &painter, const QPointF &baseline, const QString &text)
{
    QTextLayout layout(text, painter.font(), layoutDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    std::vector<QTextLine> lines;
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setPosition(QPointF(baseline.x(), baseline.y() - line.ascent()));
        lines.push_back(line);
    }
    layout.endLayout();
    const QHash<GlyphKey, quint32> replace = ownGlyphs(text, lines);
    if (replace.isEmpty()) {
        painter.drawText(baseline, text);
        return;
    }
    drawLines(painter, lines, replace);
}

namespace {

// Horizontal text: the canvas's own paragraph, laid out for the box and drawn as text, so
// the page breaks its lines where the screen does.
class PdfTextDrawer : public PdfDrawer {
public:
    PdfTextDrawer(ElTextStyle *style, std::shared_ptr<ElTextParagraph> paragraph, double offsetY)
        : _style(style), _paragraph(std::move(paragraph)), _offsetY(offsetY)
    {
    }

    void paint(QPainter &painter, const QSizeF &box) override
    {
        if (_style->isAntiWhite)
            painter.fillRect(QRectF(QPointF(0, 0), box), Qt::black);
        if (!_paragraph)
            return;
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        const double twoDots = ElTextPainter::dotsToDisplay(2);
        const QPointF origin(twoDots, twoDots + _offsetY);
        if (!paintReadable(painter, *_paragraph, origin))
            _paragraph->paint(painter, origin);
        painter.restore();
    }

private:
    ElTextStyle *_style;
    std::shared_ptr<ElTextParagraph> _paragraph;
    double _offsetY;
};

// Arc text, letter by letter along a circle. Lengths are measured in print dots (the
// canvas's units at 100 %) and turned into points by s, so rounding matches the canvas.
class PdfArcTextDrawer : public PdfDrawer {
public:
    PdfArcTextDrawer(ElDataPtr data, ElTextStyle *style) : _data(std::move(data)), _style(style)
    {
        _text = _data->content.currentText();
        _text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        _text.remove(QLatin1Char('\r'));
        _text.remove(QLatin1Char('\t'));
        _s = pdfPointsPerDot();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, _text);
        int start = 0;
        while (finder.toNextBoundary() != -1) {
            const int end = finder.position();
            _letters << _text.mid(start, end - start);
            start = end;
        }
        for (const QString &letter : _letters) {
            const auto laid = ElTextPainter::createParagraph(ElTextPainter::kUnboundedWidth, letter, *_style);
            const double perDot = ElTextPainter::dotsToDisplay(1);
            const double w = std::ceil(laid->longestLine() / perDot - 1e-9);
            _widths.push_back(w);
            _tw += w;
            _lh = std::max(_lh, std::ceil(laid->height() / perDot - 1e-9));
        }
        _a = _style->arcAngle * std::numbers::pi / 180.0;
        _r = _a != 0 ? _tw / std::abs(_a) : 0;
        _d = _style->arcAngle >= 0 ? 1 : -1;
        _mg = 0.15 * _style->fontSize;
        _fontSize = std::trunc(_style->fontSize) * _s;
        ParagraphSpec spec = ElTextPainter::createParagraph(1, QStringLiteral("0"), *_style)->spec();
        spec.fontSize = _fontSize;
        spec.letterSpacing = 0;
        spec.underline = false;
        spec.lineThrough = false;
        _font = ElTextParagraph::makeFont(spec);
    }

    void paint(QPainter &painter, const QSizeF &box) override
    {
        const double W = box.width(), H = box.height();
        if (_style->isAntiWhite)
            painter.fillRect(QRectF(QPointF(0, 0), box), Qt::black);
        const QColor colour = _style->isAntiWhite ? QColor(Qt::white) : QColor(Qt::black);
        painter.save();
        // Work with y upward from the box's bottom, as the arc's geometry is written.
        painter.translate(0, H);
        painter.scale(1, -1);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(colour);
        painter.setFont(_font);
        const double rl = (_r + _lh + _mg) * _s;
        const double c = _a > 0 ? rl : H - rl;
        const QPointF centre(W / 2, H - c);
        painter.save();
        if (_a != 0) {
            painter.translate(centre);
            painter.rotate(_a / 2 * 180 / std::numbers::pi);
            painter.translate(0, _r * _s * _d);
            double previous = 0;
            for (qsizetype i = 0; i < _letters.size(); ++i)
                previous = drawLetter(painter, i, previous);
        } else {
            painter.translate(_mg * _s, _mg * _s);
            double x = 0;
            for (qsizetype i = 0; i < _letters.size(); ++i) {
                drawGlyphs(painter, _letters[i], x, 0);
                x += _widths[size_t(i)] * _s;
            }
        }
        painter.restore();
        if (_style->underline)
            drawLine(painter, W, H, centre, true, colour);
        if (_style->isLineThrough)
            drawLine(painter, W, H, centre, false, colour);
        painter.restore();
    }

private:
    double drawLetter(QPainter &painter, qsizetype i, double previous)
    {
        const double w = _widths[size_t(i)];
        const double a = _letters.size() > 4 ? 2 * std::asin(std::clamp(w / (2 * _d * _r), -1.0, 1.0))
                                              : _a / double(_letters.size());
        painter.rotate(-(a + previous) / 2 * 180 / std::numbers::pi);
        drawGlyphs(painter, _letters[i], 0, _style->arcAngle > 0 ? 0 : -_lh * _s);
        painter.translate(w * _s, 0);
        return a;
    }

    void drawGlyphs(QPainter &painter, const QString &letter, double x, double y)
    {
        if (letter.trimmed().isEmpty())
            return;
        const double ls = std::trunc(_style->letterSpacing);
        painter.save();
        painter.translate(x + ls * _s / 2, y + _lh * _s * 0.15);
        painter.scale(1, -1); // glyphs stand upright in the upward system
        painter.drawText(QPointF(0, 0), letter);
        painter.restore();
    }

    void drawLine(QPainter &painter, double W, double H, const QPointF &centre, bool under, const QColor &colour)
    {
        QPainterPath path;
        if (_a != 0) {
            double b = (std::numbers::pi + _a) / 2;
            double r;
            if (_a > 0) {
                r = (under ? _r : _r + _lh / 2) * _s;
            } else {
                r = (under ? _r + _lh : _r + _lh / 2) * _s;
                b = 2 * std::numbers::pi - b;
            }
            const double u = std::clamp(std::abs(_a) / (2 * std::numbers::pi), 0.00001, 0.99999);
            const double sweep = 2 * std::numbers::pi * u;
            constexpr int kSteps = 96;
            for (int k = 0; k <= kSteps; ++k) {
                const double t = b - sweep * k / kSteps;
                const QPointF pt = centre + QPointF(r * std::cos(t), r * std::sin(t));
                if (k == 0)
                    path.moveTo(pt);
                else
                    path.lineTo(pt);
            }
        } else {
            const double lineWidth = 0.15 * _fontSize * ScreenUtils::mm1OrDefault() / 8;
            const double yl = under ? _lh : _lh / 2;
            const double y = H - (_s * (yl + _mg) + lineWidth / 2);
            path.moveTo(_mg * _s, y);
            path.lineTo((_mg + _tw) * _s, y);
            (void)W;
        }
        painter.strokePath(path, QPen(colour, 0.15 * _fontSize * ScreenUtils::mm1OrDefault() / 8, Qt::SolidLine,
                                      Qt::FlatCap));
    }

    ElDataPtr _data;
    ElTextStyle *_style;
    QString _text;
    QStringList _letters;
    std::vector<double> _widths;
    double _tw = 0, _lh = 0, _a = 0, _r = 0, _d = 1, _mg = 0, _s = 1, _fontSize = 0;
    QFont _font;
};

} // namespace

std::unique_ptr<PdfDrawer> makePdfText(const ElDataPtr &data, const QRectF &rect, double offsetY)
{
    auto *style = data->styleAs<ElTextStyle>();
    if (!style)
        return nullptr;
    if (style->textDirection == 3)
        return std::make_unique<PdfArcTextDrawer>(data, style);
    if (style->textDirection != 0)
        return nullptr;
    const QString text = data->content.currentText();
    // The canvas lays its text out four dots narrower than the frame; so does the page.
    const double maxWidth = rect.width() - ElTextPainter::dotsToDisplay(4);
    const double width = ElTextPainter::createParagraphWidth(maxWidth, text, *style);
    ElText::calculateParagraphHeight(width, text, *style);
    return std::make_unique<PdfTextDrawer>(style, style->cachedHorizontalLayout, offsetY);
}
