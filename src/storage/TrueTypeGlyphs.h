#pragma once

#include <QByteArray>

#include <vector>

// Whether a TrueType file's glyphs can be drawn, read from its glyph data alone: every
// glyph's outline must read whole (its contours, points and flags inside its own bytes, a
// composite's parts among the font's glyphs), and its character map must lead to glyphs
// the font has. A glyph without data is blank on purpose (icon fonts keep their first
// characters so). The text engine is asked to draw the samples, which lie across the whole
// map, private use included.
struct TrueTypeGlyphs {
    enum class Kind {
        outlines,      // glyphs with outlines, all of them whole
        damaged,       // a glyph, the glyph index or the character map does not read whole
        bitmapsOnly,   // only bitmaps of the characters at fixed sizes (a .otb face)
        colourBitmaps, // only colour pictures of the characters (an emoji face)
        notTrueType,   // its outlines are not TrueType ones (CFF)
    };
    Kind kind = Kind::damaged;
    // Characters whose glyphs have outlines, spread over the map's ranges; each must draw.
    std::vector<char32_t> samples;
    int glyphsRead = 0; // glyphs of the font whose outlines were read

    static TrueTypeGlyphs check(const QByteArray &bytes);
};
