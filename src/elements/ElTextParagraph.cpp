#include "ElTextParagraph.h"

#include "PainterKeep.h"

#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLine>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The device every paragraph is laid out against, at the default resolution of the moment
// (a new image has it): Qt multiplies an absolute letter spacing by the whole number of
// times the device's resolution holds the default one, which is none for a 72 dpi device.
const QPaintDevice *referenceDevice()
{
    thread_local std::optional<QImage> device;
    const QImage fresh(1, 1, QImage::Format_ARGB32_Premultiplied);
    if (!device || device->dotsPerMeterY() != fresh.dotsPerMeterY())
        device = fresh;
    return &*device;
}

// Where the word that starts a line ends. Qt looks for the end of that word before it breaks
// one too wide for the line anywhere, so a line inside a word of a million letters reads the
// rest of the word each time: lines that start in a long word are laid out breaking anywhere,
// which gives the same line wherever the word does not fit, and again at word boundaries
// wherever it does.
class WordEnds {
public:
    explicit WordEnds(const QString &text) : _text(text) {}

    // The first place after from where a line may break: a boundary of the line breaking
    // rules or either side of a space (Qt breaks at spaces as well).
    qsizetype after(qsizetype from)
    {
        if (from < _known && from >= _knownFrom)
            return _known;
        if (!_finder)
            _finder.emplace(QTextBoundaryFinder::Line, _text);
        qsizetype i = from + 1;
        const qsizetype n = _text.size();
        for (; i < n; ++i) {
            _finder->setPosition(i);
            if (_finder->isAtBoundary() || _text[i].isSpace() || _text[i - 1].isSpace())
                break;
        }
        _knownFrom = from;
        _known = std::min(i, n);
        return _known;
    }

private:
    const QString &_text;
    std::optional<QTextBoundaryFinder> _finder;
    qsizetype _knownFrom = 0;
    qsizetype _known = -1;
};

// Words up to this length are left to Qt in a paragraph, and up to the other in a text box.
constexpr qsizetype kLongWord = 64;
constexpr qsizetype kLongWordInBox = 1000;

} // namespace

QFont ElTextParagraph::makeFont(const ParagraphSpec &spec)
{
    QFont font(spec.family);
    // Sizes are in layout units, a pixel of the layout device each: points are pixels × 72 / dpi.
    const double pointsPerUnit = 72.0 / referenceDevice()->logicalDpiY();
    font.setPointSizeF((spec.fontSize > 0 ? spec.fontSize : 0.01) * pointsPerUnit);
    font.setWeight(spec.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.lineThrough);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::ForceOutline | QFont::PreferAntialias));
    font.setKerning(true);
    if (spec.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return font;
}

ElTextParagraph::ElTextParagraph(const ParagraphSpec &spec, double width) : _spec(spec)
{
    layout(width);
}

ElTextParagraph::~ElTextParagraph() = default;

std::shared_ptr<ElTextParagraph> ElTextParagraph::empty()
{
    return std::shared_ptr<ElTextParagraph>(new ElTextParagraph());
}

void ElTextParagraph::layout(double width)
{
    _width = width;
    QString text = _spec.text;
    // Hard breaks become line separators so that one layout holds every line.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(text, makeFont(_spec), referenceDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(_spec.textAlign == 1 ? Qt::AlignHCenter
                                             : _spec.textAlign == 2 ? Qt::AlignRight : Qt::AlignLeft);
    _layout->setTextOption(option);
    _layout->setCacheEnabled(true);
    QTextOption anywhere = option;
    anywhere.setWrapMode(QTextOption::WrapAnywhere);
    WordEnds words(text);

    const double lineWidth = std::max(0.0, width);
    const double lineHeight = _spec.heightMultiplier * _spec.fontSize;
    double y = 0;
    _longestLine = 0;
    _layout->beginLayout();
    for (;;) {
        QTextLine line = _layout->createLine();
        if (!line.isValid())
            break;
        const qsizetype start = line.textStart();
        const qsizetype wordEnd = text.size() > kLongWord ? words.after(start) : 0;
        if (wordEnd - start > kLongWord) {
            _layout->setTextOption(anywhere);
            line.setLineWidth(lineWidth);
            _layout->setTextOption(option);
            if (start + line.textLength() >= wordEnd)
                line.setLineWidth(lineWidth);
        } else {
            line.setLineWidth(lineWidth);
        }
        const double ascent = line.ascent();
        const double descent = line.descent();
        const double natural = ascent + descent;
        const double k = natural > 0 ? lineHeight / natural : 1.0;
        const bool first = _lines.empty();
        const double top = y;
        const double shownAscent = (first && _spec.keepFirstAscent) ? ascent : ascent * k;
        const double baseline = top + shownAscent;
        line.setPosition(QPointF(0, baseline - ascent));
        const double h = shownAscent + descent * k;
        y += h;
        LineInfo info;
        info.textStart = line.textStart();
        info.textLength = line.textLength();
        info.width = line.naturalTextWidth();
        info.top = top;
        info.baseline = baseline;
        info.height = h;
        _longestLine = std::max(_longestLine, info.width);
        _lines.push_back(info);
    }
    _layout->endLayout();
    _height = y;
}

QTextOption::WrapMode ElTextParagraph::boxWrapMode(const QString &text)
{
    if (text.size() > kLongWordInBox) {
        WordEnds words(text);
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype end = words.after(at);
            if (end - at > kLongWordInBox)
                return QTextOption::WrapAnywhere;
            at = end;
        }
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

double ElTextParagraph::minIntrinsicWidth() const
{
    if (!_minIntrinsic) {
        ParagraphSpec spec = _spec;
        QString text = spec.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout probe(text, makeFont(spec), referenceDevice());
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setWrapMode(QTextOption::WordWrap);
        probe.setTextOption(option);
        double widest = 0;
        probe.beginLayout();
        for (;;) {
            QTextLine line = probe.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        probe.endLayout();
        _minIntrinsic = widest;
    }
    return *_minIntrinsic * _spec.outputScale;
}

namespace {

QVector<QTextLayout::FormatRange> backgroundOf(const ParagraphSpec &spec)
{
    QVector<QTextLayout::FormatRange> formats;
    if (spec.background) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(spec.text.size());
        range.format.setBackground(*spec.background);
        range.format.setForeground(spec.color);
        formats.push_back(range);
    }
    return formats;
}

} // namespace

void ElTextParagraph::paint(QPainter &painter, const QPointF &origin) const
{
    if (!_layout || _lines.empty())
        return;
    if (!_linesWithBoxes) {
        std::vector<MissingGlyphs::ShapedLine> lines = MissingGlyphs::shapedLines(*_layout);
        _linesWithBoxes = MissingGlyphs::anyMissing(lines) ? std::move(lines) : std::vector<MissingGlyphs::ShapedLine>();
    }
    if (_linesWithBoxes->empty()) {
        paintAsLaidOut(painter, origin);
        return;
    }
    const PainterKeep keep(painter);
    painter.setPen(_spec.color);
    painter.translate(origin);
    painter.scale(_spec.outputScale, _spec.outputScale);
    // Characters that no font draws get the crossed boxes every output draws, not whatever
    // the text engine's stand-in or the font's empty glyph looks like.
    QVector<QTextLayout::FormatRange> formats = backgroundOf(_spec);
    if (!formats.isEmpty()) {
        formats.front().format.setForeground(Qt::transparent);
        _layout->draw(&painter, QPointF(0, 0), formats);
    }
    MissingGlyphs::drawLines(painter, *_linesWithBoxes);
}

void ElTextParagraph::paintAsLaidOut(QPainter &painter, const QPointF &origin) const
{
    if (!_layout || _lines.empty())
        return;
    const PainterKeep keep(painter);
    painter.setPen(_spec.color);
    painter.translate(origin);
    painter.scale(_spec.outputScale, _spec.outputScale);
    _layout->draw(&painter, QPointF(0, 0), backgroundOf(_spec));
}
