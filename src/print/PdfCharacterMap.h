#pragma once

#include "elements/MissingGlyphs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QSet>
#include <QString>

#include <vector>

// What a reader of a vector page gets back for each glyph. Qt's PDF writer names a glyph in
// the font's character map (its ToUnicode map) by the lowest code point the face's own map
// gives it, and leaves out every glyph that map does not reach. Shaping draws many of
// those: the ellipsis the CJK default face puts after a Latin letter, Devanagari conjuncts,
// Thai tone marks lowered over a short consonant (which the face's map reaches only from
// private use). And a face may give one glyph to several characters: Noto Sans CJK draws
// 日 and the Kangxi radical ⽇ (U+2F47) alike, and the writer names it by the radical.
// While a document's pages are drawn, the text drawers note each drawn glyph, in the order
// the writer meets them, with the characters of the shaping cluster it came from; as the
// writer writes a font, the document gives each glyph those characters.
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
    // Notes the glyphs of laid-out lines of the text, as drawn with the glyphs of the map in
    // place of those shaped; nothing when no map is current on this thread.
    static void noteLines(const QString &text, const std::vector<MissingGlyphs::ShapedLine> &lines,
                          const QHash<MissingGlyphs::GlyphKey, quint32> &replace = {});

    // The character map for one font the writer embedded: its own map, the PostScript name
    // it gave the font and the number of glyphs of its width list (-1 when the list does
    // not tell). Each glyph gets the characters it was drawn for; the writer's map comes
    // back as it was when no face noted here matches the font.
    QByteArray characterMap(const QByteArray &writerMap, const QByteArray &baseFont, int glyphCount) const;

private:
    // A face as the writer keeps it: its glyphs numbered in the order they were first
    // drawn after the writer's glyph 0, and the characters noted for some of them.
    struct Face {
        QRawFont raw;
        QByteArray postscriptName;
        QList<quint32> glyphs{0};
        QHash<quint32, qsizetype> number{{0, 0}};
        QHash<quint32, QString> drawnFor;
        QSet<quint32> mixed; // drawn for different characters: the writer's name stays
    };
    Face &face(const QRawFont &raw);
    void noteLine(const QString &text, const MissingGlyphs::ShapedLine &line,
                  const QHash<MissingGlyphs::GlyphKey, quint32> &replace);
    static void note(Face &face, quint32 glyph, const QString &characters);

    QHash<QString, Face> _faces; // by MissingGlyphs::fontKey
};
