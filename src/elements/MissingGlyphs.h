#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextLine>

#include <vector>

class QPainter;
class QRawFont;
class QTextLayout;

// Characters that no font draws, drawn as boxes with both diagonals wherever text is drawn:
// the canvas, the bitmap print and the PDF page. The text engine either gives such a
// character the glyph 0 of a real font, or, for a script that no installed face covers,
// shapes the run with a stand-in that has no font behind it; both come out as the same box.
namespace MissingGlyphs {

// A laid-out line with its glyph runs, fetched once: every fetch shapes the runs anew.
struct ShapedLine {
    QTextLine line;
    QList<QGlyphRun> runs;
};
std::vector<ShapedLine> shapedLines(const QTextLayout &layout);

// Whether a run's font is a real face; the stand-in of an uncovered script is not (it has
// no family and no size, and asking it for its family crashes).
bool hasFont(const QRawFont &raw);
bool isMissing(const QRawFont &raw, quint32 glyph);
bool anyMissing(const std::vector<ShapedLine> &lines);

// A face and a glyph of it; the face as family and style, empty for the stand-in.
using GlyphKey = QPair<QString, quint32>;
QString fontKey(const QRawFont &raw);

// The height of a missing character's box: from the baseline up to the font's size.
double boxHeight(const QRawFont &font);

// Draws the lines in the painter's pen colour, with the glyphs of the map put in place of
// those shaped, missing characters as boxes, and the lines under and through each run
// over every glyph of it, its boxes included.
void drawLines(QPainter &painter, const std::vector<ShapedLine> &lines, const QHash<GlyphKey, quint32> &replace = {});

} // namespace MissingGlyphs
