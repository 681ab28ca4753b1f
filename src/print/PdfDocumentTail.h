#pragma once

#include <QByteArray>

class PdfCharacterMap;

// The end of a vector document as Qt's writer writes it when the painter ends: the last
// page, the fonts with their character maps, the cross-reference table and the trailer.
namespace PdfDocumentTail {
// The tail with each font's character map as the document's drawers noted it, the maps'
// stream lengths, the table's offsets and the table's own position moved to match. `at` is
// where the tail starts in the document. The tail as it was when anything in it does not
// read as the writer writes it.
QByteArray withCharacterMaps(const QByteArray &tail, qint64 at, const PdfCharacterMap &characters);
} // namespace PdfDocumentTail
