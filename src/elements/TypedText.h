#pragma once

#include "model/CustomData.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// Serial-number and quotation parts of a composed content show inside the editable text as
// chips: the part's text between two copies of one marker character.
enum class TypedTextType { quote, sn };

namespace TypedText {
// The markers are Unicode noncharacters, so that no typed, pasted or stored text holds
// them: thin spaces, joiners and direction marks stay the text they are. U+FDD0 and
// U+FDD1 are left out, Qt's text document uses them itself.
constexpr char16_t kFirstSerialMarker = 0xFDD2; // 0xFDD2 … 0xFDD9
constexpr char16_t kFirstQuoteMarker = 0xFDDA;  // 0xFDDA … 0xFDE1
constexpr int kMarkersPerKind = 8;

bool isMarker(QChar c);
// The text without any marker character: what the editor puts on the clipboard and what it
// takes from a paste or a stored typed part.
QString withoutMarkers(QString text);
// The raw text of a text document, or of a selection in it, as it was typed: its paragraph
// and line separators (Enter, Shift+Enter) become "\n", every other character stays, the
// no-break spaces too.
QString plainText(QString raw);
TypedTextType typeOf(QChar marker);
// The chip's background: light red for quotations, light blue for serial numbers.
QColor chipColour(TypedTextType type);
// The part each marker in use stands for; the content editor keeps it up to date.
QHash<QChar, CustomData> &customMap();
// The part a chip's text stands for, by its first character; none when it is not a marker
// or names no part.
std::optional<CustomData> partOf(const QString &chipText);
// CustomEditEvent and CustomDeleteEvent carry a part without an id for "no part" (a tap
// on the plain text, or a chip whose marker names no part).
CustomData noPart();
inline bool isNoPart(const CustomData &part) { return !part.id; }
} // namespace TypedText

// One piece of an editor text: plain text, or a chip with its marker (the text of a chip
// keeps both markers, so its offsets are those of the editor's text).
struct TypedTextSpan {
    int start = 0;
    QString text;
    std::optional<QChar> flag; // set for chips

    bool isChip() const { return flag.has_value(); }
    // What the chip shows: its text without the markers.
    QString shownText() const;
};

namespace TypedTextSpanBuilder {
// Walks the text one code unit at a time: a marker opens a chip, the next copy of the same
// marker closes it; a chip left open at the end is plain text.
std::vector<TypedTextSpan> build(const QString &text);
} // namespace TypedTextSpanBuilder
