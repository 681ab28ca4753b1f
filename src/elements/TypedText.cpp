/*
 * Splits editor text into plain runs and chips, and finds the part a chip stands for. build pairs
 * equal markers into spans whose offsets match the text; partOf then looks up a chip's first
 * character in customMap, the one table its callers share.
 */
#include "TypedText.h"

bool TypedText::isMarker(QChar c)
{
    // The serial and quote ranges adjoin, so one check from 0xFDD2 to 0xFDE1 covers both.
    return c.unicode() >= kFirstSerialMarker && c.unicode() < kFirstQuoteMarker + kMarkersPerKind;
}

QString TypedText::withoutMarkers(QString text)
{
    text.removeIf([](QChar c) { return isMarker(c); });
    return text;
}

QString TypedText::plainText(QString raw)
{
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return raw;
}

TypedTextType TypedText::typeOf(QChar marker)
{
    // Meaningful for markers only: any other character below 0xFDDA would also count as sn.
    return marker.unicode() >= kFirstQuoteMarker ? TypedTextType::quote : TypedTextType::sn;
}

QColor TypedText::chipColour(TypedTextType type)
{
    return type == TypedTextType::quote ? QColor(0xFF, 0xE4, 0xE4) : QColor(0xE6, 0xF0, 0xFF);
}

QHash<QChar, CustomData> &TypedText::customMap()
{
    static QHash<QChar, CustomData> map;
    return map;
}

std::optional<CustomData> TypedText::partOf(const QString &chipText)
{
    if (chipText.isEmpty() || !isMarker(chipText.front()))
        return std::nullopt;
    const auto found = customMap().constFind(chipText.front());
    if (found == customMap().constEnd())
        return std::nullopt;
    return *found;
}

CustomData TypedText::noPart()
{
    CustomData none;
    // isNoPart looks at the id alone, so it must be empty here.
    none.id.reset();
    return none;
}

QString TypedTextSpan::shownText() const
{
    QString shown = text;
    if (flag)
        shown.remove(*flag);
    return shown;
}

std::vector<TypedTextSpan> TypedTextSpanBuilder::build(const QString &text)
{
    std::vector<TypedTextSpan> spans;
    auto appendPlain = [&spans](int start, const QString &piece) {
        if (piece.isEmpty())
            return;
        if (!spans.empty() && !spans.back().isChip()) {
            spans.back().text += piece;
            return;
        }
        spans.push_back({start, piece, std::nullopt});
    };
    int plainStart = 0;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (!TypedText::isMarker(c)) {
            ++i;
            continue;
        }
        const int close = int(text.indexOf(c, i + 1));
        // plainStart still lies at or before this marker, so the last append takes the whole tail,
        // even a later closed pair.
        if (close < 0)
            break; // unclosed: the rest is plain text
        appendPlain(plainStart, text.mid(plainStart, i - plainStart));
        // Two letters, then a marker pair around "7": i is 2, close is 4, the chip has length 3
        // and the scan resumes at 5.
        spans.push_back({i, text.mid(i, close - i + 1), c});
        i = close + 1;
        plainStart = i;
    }
    appendPlain(plainStart, text.mid(plainStart));
    return spans;
}
