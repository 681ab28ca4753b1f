#pragma once

#include <QSizeF>
#include <QString>

class ElTextStyle;

// Measuring of text elements in their three directions: horizontal paragraphs, vertical
// columns and arcs, each cached in the style.
namespace ElText {
// Rebuilds the style's cached paragraph at the width and rewrites its line list; the height.
double calculateParagraphHeight(double width, const QString &text, ElTextStyle &style, bool isTextEntry = false);
// The width of a vertical or arc text; 0 for horizontal text.
double calculateParagraphWidth(double length, const QString &text, ElTextStyle &style);
// The smallest frame a text element may have.
QSizeF getMinTextSize(const QString &text, const ElTextStyle &style);
// The first code unit that stands upright in vertical text, "0" when there is none.
QString minSizeSample(const QString &text);
} // namespace ElText

namespace TemplateUtils {
// One-line widths in the default family at a display font size, rounded up.
double getTextWidth(const QString &text, double fontSize);
double calculateTextWidth(const QString &text, double fontSize);
} // namespace TemplateUtils
