/*
 * Measures text elements along the path that textDirection selects: 3 is an arc, 2 is vertical,
 * other values are horizontal. The layouts are kept in the style; arc and vertical ones are reused
 * while they still accept the text and style, while a horizontal one is rebuilt at each height
 * call. Horizontal and vertical measuring also overwrites the style's line list. Minimum sizes
 * come instead from a one-character sample, kept in a process-wide table behind a lock.
 */
#include "ElText.h"

#include "ElArcTextParagraph.h"
#include "ElTextPainter.h"
#include "ElVTextParagraph.h"

#include "model/Content.h"

#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QDebug>
#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

QString ElText::minSizeSample(const QString &text)
{
    // Code unit by code unit: a surrogate half is never upright, so an emoji is never taken.
    for (const QChar c : text)
        if (VTextUtil::isRotatable(QString(c)))
            return QString(c);
    return QStringLiteral("0");
}

namespace {

const QString kEmptyPlaceholder = QString::fromUtf8(Content::kPlaceholderZh);

// The reference points into the style's cache and holds until that layout is replaced. An empty
// text is measured as the placeholder.
ElArcTextParagraph &arcLayout(const QString &text, ElTextStyle &style)
{
    const QString shown = text.isEmpty() ? kEmptyPlaceholder : text;
    if (!style.cachedArcLayout || !style.cachedArcLayout->isAvailable(shown, style)) {
        style.cachedArcLayout.reset();
        style.cachedArcLayout = std::make_shared<ElArcTextParagraph>(shown, style);
    }
    return *style.cachedArcLayout;
}

} // namespace

double ElText::calculateParagraphHeight(double width, const QString &text, ElTextStyle &style, bool isTextEntry)
{
    // A text entry takes the horizontal path whatever the direction says.
    if (!isTextEntry) {
        if (style.textDirection == 3)
            return arcLayout(text, style).measureHeight();
        if (style.textDirection == 2)
            return 0;
    }
    style.cachedHorizontalLayout.reset();
    style.cachedHorizontalLayout = ElTextPainter::createParagraph(width, text, style);
    const double height = style.cachedHorizontalLayout->height();
    // These counts become the breaks that createParagraphWidth later tries to match, so a call at
    // another width replaces the stored breaks.
    style.lineTextList = ElTextPainter::lineCounts(*style.cachedHorizontalLayout, text);
    return height;
}

double ElText::calculateParagraphWidth(double length, const QString &text, ElTextStyle &style)
{
    if (style.textDirection == 3)
        return arcLayout(text, style).measureWidth();
    if (style.textDirection != 2)
        return 0;
    if (!style.cachedVerticalLayout || !style.cachedVerticalLayout->isAvailable(text, length, style)) {
        style.cachedVerticalLayout.reset();
        style.cachedVerticalLayout = std::make_shared<ElVTextParagraph>(text, length, style);
    }
    ElVTextParagraph &layout = *style.cachedVerticalLayout;
    const double width = layout.measureWidth();
    style.lineTextList = layout.lineCounts();
    return width;
}

namespace {

// The one-character sample of a style, measured once: every label of a print run sizes its
// texts again, and the sample's layout cost as much as the text's own.
std::pair<double, double> sampleSize(const QString &sampleText, const ElTextStyle &style)
{
    // The font as the style names it (its family maps from these alone).
    using Key = std::tuple<QString, int, QString, double, double, double, int, double>;
    static std::mutex guard;
    static std::map<Key, std::pair<double, double>> measured;
    constexpr size_t kKept = 256;
    // One bit per attribute: bold is 1, italic 2, underline 4 and line-through 8, so bold and
    // underlined gives 5.
    const int flags = int(style.bold) | int(style.italic) << 1 | int(style.underline) << 2 |
                      int(style.isLineThrough) << 3;
    // Size and letter spacing are cut to whole numbers as in createParagraph, so 12.2 and 12.9
    // share an entry. The ratio belongs in the key because the sizes are in display units.
    Key key{sampleText, style.fontId.value_or(0), style.fontFamily.value_or(QString()), std::trunc(style.fontSize),
            std::trunc(style.letterSpacing), style.lineSpacing, flags, ScreenUtils::widgetRatio()};
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (const auto it = measured.find(key); it != measured.end())
            return it->second;
    }
    // Laid out without the lock held: two threads may measure the same sample, and emplace then
    // keeps the first of two equal results.
    const auto sample = ElTextPainter::createParagraph(ElTextPainter::kUnboundedWidth, sampleText, style);
    const std::pair<double, double> size{sample->minIntrinsicWidth(), sample->height()};
    const std::lock_guard<std::mutex> lock(guard);
    if (measured.size() >= kKept)
        measured.clear();
    measured.emplace(std::move(key), size);
    return size;
}

} // namespace

QSizeF ElText::getMinTextSize(const QString &text, const ElTextStyle &style)
{
    const QString sampleText = minSizeSample(text);
    const auto [w, h] = sampleSize(sampleText, style);
    if (style.textDirection == 2) {
        const double pad = style.cachedVerticalLayout ? style.cachedVerticalLayout->padding()
                                                      : ElTextPainter::dotsToDisplay(4);
        // Only the fallback "0" can come here. It is taken as lying on its side, so width and
        // height swap: 10 by 20 with a pad of 4 gives 28 by 18.
        if (!VTextUtil::isRotatable(sampleText))
            return {h + 2 * pad, w + 2 * pad};
        return {w + 4 * pad, h + 4 * pad};
    }
    const double pad = ElTextPainter::dotsToDisplay(8);
    return {w + pad, h + pad};
}

namespace {
double oneLineWidth(const QString &text, double fontSize)
{
    QFont font;
    font.setPointSizeF(fontSize > 0 ? fontSize : 1);
    font.setHintingPreference(QFont::PreferNoHinting);
    ParagraphSpec spec;
    spec.text = text;
    spec.family = font.family();
    spec.fontSize = fontSize;
    spec.outputScale = 1.0;
    ElTextParagraph paragraph(spec, ElTextPainter::kUnboundedWidth);
    return std::ceil(paragraph.longestLine());
}
} // namespace

double TemplateUtils::getTextWidth(const QString &text, double fontSize)
{
    const double w = oneLineWidth(text, fontSize);
    // Zero becomes 1, so the caller gets a positive width; calculateTextWidth lets the 0 of an
    // empty text through.
    return w > 0 ? w : 1;
}

double TemplateUtils::calculateTextWidth(const QString &text, double fontSize)
{
    return oneLineWidth(text, fontSize);
}
