#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;
struct TemplateSet;

// Fonts of the vector output. The page embeds whatever face the text engine resolved for
// a family, so the font registry decides which families a page can use.
namespace PdfFonts {
// The characters that always go to the element's own font.
bool isSeparator(char32_t codePoint);
// True when the family is one the PDF output can embed (a packaged or imported font).
bool isAvailable(const QString &family);
// The caption font of a 1D code: the family when available, else Times.
QFont captionFont(const QString &family);
// True when every character is a separator or has a glyph in the font.
bool canDraw(const QFont &font, const QString &text);
// The font families of the set's texts, dates, codes and table cells that the PDF output
// cannot embed (they print in the fallback font), sorted, each once.
QStringList familiesNotLoaded(const TemplateSet &set);
// The packaged fonts of the set that a stand-in face draws, as "name → face", sorted.
QStringList standIns(const TemplateSet &set);
// Draws one line in the painter's font and pen with its baseline at the point, such that
// a reader of the page gets its characters back (see PdfText.cpp).
void drawReadableText(QPainter &painter, const QPointF &baseline, const QString &text);
} // namespace PdfFonts
