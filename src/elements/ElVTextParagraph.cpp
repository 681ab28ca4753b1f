/*
 * Breaks a text into the columns of vertical writing, measures them and draws them. The text is
 * cut into graphemes, these are joined into units (one upright character or one sideways run), and
 * the units fill VTextLine columns until the next no longer fits. The constructor only derives
 * sizes and letter specs; columns are computed when a measure, a count or a paint finds lines
 * empty, and again for each length that computeMatchedLineWidth tries.
 */
#include "ElVTextParagraph.h"

#include "ElTextPainter.h"

#include "model/ElTextStyle.h"
#include "model/Log.h"

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace {

constexpr double kTan15 = 0.2679491924311227;

// Graphemes (extended clusters) of a text, in order.
QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    // A carriage return followed by a line feed is one cluster, so calculateLines meets the pair
    // as a single break.
    while (finder.toNextBoundary() != -1) {
        const int end = finder.position();
        if (end > start)
            out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

// The style string without the stored breaks, which measuring rewrites: a layout stays
// usable for the style it was made for.
QString layoutSignature(const ElTextStyle &style)
{
    auto copy = style.clone();
    static_cast<ElTextStyle &>(*copy).lineTextList.clear();
    return copy->toStyle();
}

} // namespace

// Decides by code point range, and what no range accepts counts as sideways text. U+0041 is below
// 0x1100 and gives false, U+4E2D gives true, while U+3001, a comma, is excluded from its range and
// joins a sideways run.
bool VTextUtil::isRotatable(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    const char32_t c = first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()
        ? QChar::surrogateToUcs4(first, text.at(1))
        : char32_t(first.unicode());
    if ((c >= 0x1800 && c <= 0x205F) || c < 0x1100)
        return false;
    if (c <= 0x11FF)
        return true;
    if (c >= 0x2E80 && c <= 0x9FFF)
        return !((c >= 0x3000 && c <= 0x301C) || (c >= 0x3251 && c <= 0x325F) || (c >= 0x32B1 && c <= 0x32BF));
    return (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFAFF) || c > 0x1F000;
}

QRectF RotatableChar::rect() const
{
    if (!paragraph)
        return {};
    return QRectF(0, 0, paragraph->longestLine(), paragraph->height());
}

// An upright unit is turned back against the rotated painter, so its paragraph height runs down
// the column. A glyph box 20 wide and 26 high takes 26 of the column when upright, 20 when
// sideways.
double RotatableChar::getWidth() const
{
    const QRectF r = rect();
    return isRotatable ? r.height() : r.width();
}

double RotatableChar::getHeight() const
{
    const QRectF r = rect();
    return isRotatable ? r.width() : r.height();
}

bool VTextLine::addChar(const RotatableChar &unit)
{
    if (isFull)
        return false;
    const double w = unit.getWidth();
    // The first unit is taken whatever its size, so the caller's retry in a new column cannot
    // fail. With maxWidth 100, width 80, a gap of 2 and a unit of 20 the sum is 102, and the
    // column closes for good.
    if (!chars.empty() && width + charGap + w > maxWidth) {
        isFull = true;
        return false;
    }
    text += unit.text;
    width += chars.empty() ? w : charGap + w;
    chars.push_back(unit);
    const double h = unit.getHeight();
    if (h > height) {
        height = h;
        maxCharRect = unit.rect();
    }
    return true;
}

ElVTextParagraph::ElVTextParagraph(const QString &text_, double length, const ElTextStyle &style)
    : text(text_), _length(length), _styleJsonStr(layoutSignature(style))
{
    const double p = _unitsPerDot = ElTextPainter::dotsToDisplay(1);
    _padding = style.italic ? style.fontSize * p * kTan15 : ElTextPainter::dotsToDisplay(4);
    maxWidth = length - 2 * _padding;
    _charGap = style.letterSpacing * p;
    _columnGap = style.lineSpacing / 5 * style.fontSize * p;
    _verticalLayoutDirection = style.verticalLayoutDirection;
    _textAlign = style.textAlign;
    _antiWhite = style.isAntiWhite;
    _uprightSpec = ElTextPainter::letterSpec(style, 0);
    _rotatedSpec = ElTextPainter::letterSpec(style, style.letterSpacing);
}

double ElVTextParagraph::padding() const { return _padding; }

bool ElVTextParagraph::isAvailable(const QString &text_, double length, const ElTextStyle &style) const
{
    return text == text_ && _length == length && _styleJsonStr == layoutSignature(style);
}

RotatableChar ElVTextParagraph::makeUnit(const QString &unitText, bool upright, bool isBreak) const
{
    ParagraphSpec spec = upright ? _uprightSpec : _rotatedSpec;
    spec.text = unitText;
    RotatableChar unit;
    // The unbounded width keeps a unit on one line; breaking is left to the columns.
    unit.paragraph = std::make_shared<ElTextParagraph>(spec, ElTextPainter::kUnboundedWidth);
    unit.text = unitText;
    unit.isRotatable = upright;
    unit.isBreak = isBreak;
    return unit;
}

void ElVTextParagraph::calculateLines()
{
    lines.clear();
    const QString laid = text.isEmpty() ? QStringLiteral(" ") : text;
    std::vector<RotatableChar> units;
    std::optional<RotatableChar> pending;
    const QStringList clusters = graphemes(laid);
    for (qsizetype i = 0; i < clusters.size(); ++i) {
        const QString &g = clusters[i];
        const bool isBreak = g == QStringLiteral("\n") || g == QStringLiteral("\r\n");
        if (VTextUtil::isRotatable(g) || isBreak) {
            if (pending) {
                units.push_back(*pending);
                pending.reset();
            }
            units.push_back(makeUnit(isBreak ? QStringLiteral("\n") : g, !isBreak && VTextUtil::isRotatable(g), isBreak));
            continue;
        }
        if (!pending) {
            pending = makeUnit(g, false, false);
            continue;
        }
        RotatableChar candidate = makeUnit(pending->text + g, false, false);
        // The run is laid out afresh with each added character and ends at a full column length. A
        // single character that is too long passes untested through the branch above, so stepping
        // i back cannot repeat forever.
        if (candidate.getWidth() > maxWidth) {
            units.push_back(*pending);
            pending.reset();
            --i; // this character starts the next run
            continue;
        }
        pending = std::move(candidate);
    }
    if (pending)
        units.push_back(*pending);

    auto newColumn = [this] {
        VTextLine column;
        column.maxWidth = maxWidth;
        column.charGap = _charGap;
        column.columnGap = _columnGap;
        return column;
    };
    std::optional<VTextLine> open;
    for (const RotatableChar &unit : units) {
        if (!open)
            open = newColumn();
        if (!unit.isBreak) {
            // A run that does not fit the rest of a column moves whole to the next: with 60 of 100
            // used and a gap of 2, a run of 50 opens a new column.
            if (!open->addChar(unit)) {
                lines.push_back(std::move(*open));
                open = newColumn();
                open->addChar(unit);
            }
            continue;
        }
        // A column left empty by a break gets a space, which counts as one character in length(),
        // while the newline itself is not counted. A text of just two newlines gives three such
        // columns.
        if (open->chars.empty())
            open->addChar(makeUnit(QStringLiteral(" "), false, false));
        open->isFull = true;
        lines.push_back(std::move(*open));
        open = newColumn();
    }
    if (!open)
        open = newColumn();
    if (open->chars.empty())
        open->addChar(makeUnit(QStringLiteral(" "), false, false));
    open->isFull = true;
    lines.push_back(std::move(*open));
}

double ElVTextParagraph::measureWidth()
{
    if (lines.empty())
        calculateLines();
    if (lines.empty())
        return 2 * _padding;
    double sum = 0;
    for (const VTextLine &column : lines)
        sum += column.height;
    // Gaps stand only between columns: three of 20 with a gap of 5 and a padding of 2 need 60 + 10
    // + 4 = 74.
    return sum + lines.front().columnGap * double(lines.size() - 1) + 2 * _padding;
}

QList<int> ElVTextParagraph::lineCounts()
{
    if (lines.empty())
        calculateLines();
    QList<int> counts;
    for (const VTextLine &column : lines)
        counts << column.length();
    return counts;
}

// The first column that differs decides: 1 when it holds more than was stored, -1 when it holds
// less. Stored 4, 4 against laid out 5, 3 gives 1. Columns beyond the shorter list are not
// compared.
int ElVTextParagraph::compareLines(const QList<int> &stored)
{
    if (stored.isEmpty() || lines.empty()) {
        kLog(QStringLiteral("ElVTextParagraph 分行有空值无法比较,lineTextList empty=%1，lines empty=%2")
                 .arg(stored.isEmpty())
                 .arg(lines.empty()));
        return 0;
    }
    const qsizetype n = std::min(stored.size(), qsizetype(lines.size()));
    for (qsizetype i = 0; i < n; ++i) {
        const int count = lines[size_t(i)].length();
        if (count > stored[i])
            return 1;
        if (count < stored[i])
            return -1;
    }
    return 0;
}

double ElVTextParagraph::computeMatchedLineWidth(const QList<int> &stored)
{
    if (lines.empty())
        calculateLines();
    const double step = lines.empty() ? 0 : lines.front().height / 3;
    // maxWidth is set before each recalculation because both the run limit and newColumn read it.
    maxWidth = ElTextPainter::fitByThirds(maxWidth, step, compareLines(stored), [&](double tried) {
        maxWidth = tried;
        calculateLines();
        return compareLines(stored);
    });
    return maxWidth + 2 * _padding;
}

void ElVTextParagraph::paint(QPainter &painter, const QSizeF &size, const QPointF &offset, const UnitDrawer &drawUnit)
{
    if (lines.empty())
        calculateLines();
    painter.save();
    if (_verticalLayoutDirection != 0)
        painter.translate(size.width() - offset.x(), offset.y());
    else
        painter.translate(offset.x(), offset.y());
    // From here x runs down the column and y towards the label's left.
    painter.rotate(90);
    const double length = size.height() - 2 * _padding;
    for (const VTextLine &column : lines) {
        if (_verticalLayoutDirection != 0) {
            drawColumn(painter, column, length, drawUnit);
            painter.translate(0, column.height + column.columnGap);
        } else {
            // A column fills leftwards from its origin, so left-to-right order first steps right
            // by the column's height. With an offset of 4 and a column of 20 the origin moves to
            // 24 and the column covers 4 to 24.
            painter.translate(0, -column.height);
            drawColumn(painter, column, length, drawUnit);
            painter.translate(0, -column.columnGap);
        }
    }
    painter.restore();
}

void ElVTextParagraph::drawColumn(QPainter &painter, const VTextLine &column, double length,
                                  const UnitDrawer &drawUnit) const
{
    painter.save();
    if (_textAlign == 1)
        painter.translate((length - column.width) / 2, 0);
    else if (_textAlign == 2)
        painter.translate(length - column.width, 0);
    painter.translate(0, -column.maxCharRect.top());
    for (const RotatableChar &unit : column.chars) {
        drawChar(painter, unit, column, drawUnit);
        painter.translate(unit.getWidth() + column.charGap, 0);
    }
    painter.restore();
}

void ElVTextParagraph::drawChar(QPainter &painter, const RotatableChar &unit, const VTextLine &column,
                                const UnitDrawer &drawUnit) const
{
    if (!unit.paragraph)
        return;
    painter.save();
    if (unit.isRotatable) {
        const QRectF r = unit.rect();
        // Undoes the turn made in paint and puts the middle of the glyph box on the middle of
        // maxCharRect. If the largest box is 20 wide and 26 high, t0 is 0 and the shift -23, so it
        // covers 0 to 26 down the column and 3 to 23 across, around 13.
        const double t0 = column.maxCharRect.top() + (column.maxCharRect.height() - r.height()) / 2;
        painter.rotate(-90);
        painter.translate(-(t0 + (r.width() + r.height()) / 2), -t0);
    }
    if (drawUnit)
        drawUnit(painter, *unit.paragraph, QPointF(0, 0));
    else
        unit.paragraph->paint(painter, QPointF(0, 0));
    painter.restore();
}

void ElVTextPainter::paint(QPainter &painter, const QSizeF &size)
{
    ElVTextParagraph *layout = style ? style->cachedVerticalLayout.get() : nullptr;
    // The columns must have been computed before, by measureWidth for instance; a layout without
    // them is logged and not drawn.
    if (!layout || layout->lines.empty()) {
        kLog(QStringLiteral("ElVTextPainter=> style.vParagraph为空，无法绘制纵向文本！"));
        return;
    }
    styleJsonStr = layoutSignature(*style);
    painter.save();
    if (style->isAntiWhite)
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    layout->paint(painter, size, QPointF(layout->padding(), layout->padding()));
    painter.restore();
}
