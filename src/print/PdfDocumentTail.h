#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class PdfCharacterMap;

// The end of a vector document as Qt's writer writes it when the painter ends: the last
// page, the fonts with their character maps, then the cross-reference table and the
// trailer. It passes through here: each font's character map gets the characters its
// glyphs were drawn for (and its stream's length), and the table's offsets and its own
// position move by what the maps grew. The last page and the fonts are held until the table
// starts; the table passes line by line. What does not read as the writer writes it passes
// as it came.
class PdfDocumentTail {
public:
    // `at`: where the tail starts in the document.
    PdfDocumentTail(qint64 at, const PdfCharacterMap &characters);

    // Takes what the writer writes next; answers what goes on to the target now.
    QByteArray take(QByteArrayView chunk);
    // What is left once the writer is done.
    QByteArray finish();

private:
    struct Edit {
        qint64 at; // in the document, as the writer counted
        qint64 grownBy;
    };
    QByteArray rewriteHeld();
    QByteArray passTable(QByteArrayView chunk);
    QByteArray tableLine(const QByteArray &line);
    qint64 moved(qint64 offset) const;

    qint64 _at;
    const PdfCharacterMap &_characters;
    bool _inTable = false;
    bool _positionNext = false; // the line after "startxref"
    QByteArray _held;
    QByteArray _line; // the table's line begun and not yet ended
    std::vector<Edit> _edits;
};
