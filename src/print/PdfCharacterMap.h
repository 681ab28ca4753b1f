#pragma once

#include "elements/MissingGlyphs.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

// What a reader of a vector page gets back for each glyph. Qt's PDF writer names every glyph
// in the page's character map by the lowest code point the font's own map gives it, and a
// font may give one glyph to several characters: Noto Sans CJK draws 日 and the Kangxi
// radical ⽇ (U+2F47) alike, and the page then reads back the radical. While a document's
// pages are drawn, the text drawers note which character each such glyph stood for; as the
// writer writes its character maps, the document puts those characters in.
class PdfCharacterMap {
public:
    // Makes the map the one the drawers on this thread note into, for the scope's life.
    class Scope {
    public:
        explicit Scope(PdfCharacterMap &map);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        PdfCharacterMap *_outer;
    };

    // Whether a map is current on this thread.
    static bool noting();
    // Notes the characters of laid-out lines of the text, as drawn with the glyphs of the
    // map in place of those shaped; nothing when no map is current on this thread.
    static void noteLines(const QString &text, const std::vector<MissingGlyphs::ShapedLine> &lines,
                          const QHash<MissingGlyphs::GlyphKey, quint32> &replace = {});

    // The writer's character map (a ToUnicode CMap) with each glyph named by the character
    // drawn with it, at the same length: the writer has counted the document's offsets.
    QByteArray rewrite(const QByteArray &cmap) const;
    // Which code point the writer names a glyph by, and what is written instead; a glyph
    // the document drew for two different characters keeps the writer's name.
    QHash<char16_t, char16_t> replacements() const;

private:
    void note(char16_t named, char16_t drawn);

    QHash<char16_t, QSet<char16_t>> _drawnFor; // the writer's name, the characters drawn
};
