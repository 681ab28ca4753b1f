/*
 * Bytes arrive in two phases. take() collects everything in _held until the cross-reference table
 * begins; rewriteHeld() then swaps in the new character maps and records one edit for each map it
 * replaced. From there the table passes line by line, and tableLine() uses those edits to shift
 * the offsets, so the edits must be complete before the first table line is looked at. finish()
 * comes last and hands over whatever is still waiting.
 */
#include "PdfDocumentTail.h"

#include "PdfCharacterMap.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <optional>
#include <vector>

namespace {

// The font the writer wrote just before a character map: its PostScript name, and how many
// glyphs its width list gives widths for (-1 when it gives one width for all).
struct CidFont {
    QByteArray baseFont;
    int glyphs = -1;
};

// Searches backwards from the map's /Length for the nearest font dictionary and accepts it when
// its object is closed before that point. Answers nothing when there is none or when the width
// list breaks off inside an entry; the caller then leaves that map alone.
std::optional<CidFont> cidFontBefore(const QByteArray &tail, qsizetype before)
{
    const qsizetype at = tail.lastIndexOf("/Subtype /CIDFontType2", before);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = tail.indexOf("endobj", at);
    if (end < 0 || end > before)
        return std::nullopt;
    const QByteArray object = tail.mid(at, end - at);
    CidFont font;
    static const QRegularExpression base(QStringLiteral("/BaseFont /(\\S+)"));
    const QRegularExpressionMatch named = base.match(QString::fromLatin1(object));
    if (named.hasMatch())
        font.baseFont = named.captured(1).toLatin1();
    const qsizetype widths = object.indexOf("/W [");
    if (widths < 0)
        return font;
    // Entries "first [w w …]" and "first last w"; the last glyph they reach is the last one.
    static const QRegularExpression token(QStringLiteral("\\[|\\]|-?[0-9.]+"));
    std::vector<QString> tokens;
    for (auto it = token.globalMatch(QString::fromLatin1(object.mid(widths + 4))); it.hasNext();)
        tokens.push_back(it.next().captured(0));
    // Starting at -1 makes an empty list count 0 glyphs. For "0 [500 600] 5 9 700]" the bracketed
    // entry reaches glyph 0 + 2 - 1 = 1, the range entry reaches 9, and the result is 10 glyphs.
    int last = -1;
    for (size_t i = 0; i < tokens.size();) {
        if (tokens[i] == QLatin1String("]"))
            break;
        const int first = tokens[i].toInt();
        if (i + 1 < tokens.size() && tokens[i + 1] == QLatin1String("[")) {
            size_t j = i + 2;
            int count = 0;
            while (j < tokens.size() && tokens[j] != QLatin1String("]")) {
                ++count;
                ++j;
            }
            last = std::max(last, first + count - 1);
            i = j + 1;
        } else if (i + 2 < tokens.size()) {
            last = std::max(last, tokens[i + 1].toInt());
            i += 3;
        } else {
            return std::nullopt;
        }
    }
    font.glyphs = last + 1;
    return font;
}

} // namespace

PdfDocumentTail::PdfDocumentTail(qint64 at, const PdfCharacterMap &characters) : _at(at), _characters(characters) {}

QByteArray PdfDocumentTail::take(QByteArrayView chunk)
{
    if (_inTable)
        return passTable(chunk);
    // The writer starts the table with a write of its own, right after an object's end.
    if (chunk.startsWith("xref\n") && _held.endsWith("endobj\n")) {
        QByteArray out = rewriteHeld();
        _inTable = true;
        out += passTable(chunk);
        return out;
    }
    _held += chunk;
    return {};
}

QByteArray PdfDocumentTail::finish()
{
    if (!_inTable)
        return std::exchange(_held, {});
    return tableLine(std::exchange(_line, {}));
}

qint64 PdfDocumentTail::moved(qint64 offset) const
{
    // Offsets are compared as the writer counted them, so pass one that has not been shifted yet.
    // With edits at 1000 (+50) and 5000 (-10), 3000 becomes 3050 and 9000 becomes 9040.
    qint64 by = 0;
    for (const Edit &e : _edits)
        if (e.at < offset)
            by += e.grownBy;
    return offset + by;
}

QByteArray PdfDocumentTail::rewriteHeld()
{
    const QByteArray held = std::exchange(_held, {});
    static const QRegularExpression header(QStringLiteral("^/Length (\\d+) >>\\nstream\\n$"));
    static const QByteArray kStream = "stream\n";
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype found = held.indexOf("begincmap"); found >= 0; found = held.indexOf("begincmap", found)) {
        const qsizetype stream = held.lastIndexOf(kStream, found);
        const qsizetype length = stream < from ? -1 : held.lastIndexOf("/Length ", stream);
        if (length < from)
            break;
        const qsizetype start = stream + kStream.size();
        const QRegularExpressionMatch m = header.match(QString::fromLatin1(held.mid(length, start - length)));
        const qsizetype size = m.hasMatch() ? m.captured(1).toLongLong() : -1;
        // The stated length must land exactly on the stream's end. If it does not, the loop stops,
        // and this map and the ones after it are copied as they are.
        if (size < 0 || held.mid(start + size, 10) != "\nendstream")
            break;
        // Moved on before the checks below, so that a map left as it is does not get found again.
        found = start + size;
        const std::optional<CidFont> font = cidFontBefore(held, length);
        if (!font)
            continue;
        const QByteArray writers = held.mid(start, size);
        const QByteArray map = _characters.characterMap(writers, font->baseFont, font->glyphs);
        if (map == writers)
            continue;
        // The length entry is replaced together with the data, because its digits can grow too: a
        // map going from 998 to 1003 bytes moves what follows by 6.
        const QByteArray with = "/Length " + QByteArray::number(map.size()) + " >>\nstream\n" + map;
        out += QByteArrayView(held).sliced(from, length - from);
        out += with;
        _edits.push_back({_at + length, with.size() - (start + size - length)});
        from = start + size;
    }
    out += QByteArrayView(held).sliced(from);
    return out;
}

QByteArray PdfDocumentTail::passTable(QByteArrayView chunk)
{
    QByteArray out;
    _line += chunk;
    for (qsizetype end = _line.indexOf('\n'); end >= 0; end = _line.indexOf('\n')) {
        out += tableLine(_line.left(end + 1));
        _line.remove(0, end + 1);
    }
    return out;
}

QByteArray PdfDocumentTail::tableLine(const QByteArray &line)
{
    if (_edits.empty())
        return line;
    const auto digits = [&line](qsizetype n) {
        qsizetype i = 0;
        while (i < n && i < line.size() && line.at(i) >= '0' && line.at(i) <= '9')
            ++i;
        return i;
    };
    if (_positionNext) {
        _positionNext = false;
        const qsizetype n = digits(line.size());
        return n > 0 ? QByteArray::number(moved(line.left(n).toLongLong())) + line.mid(n) : line;
    }
    if (line.startsWith("startxref")) {
        _positionNext = true;
        return line;
    }
    // An object in use: "0000012345 00000 n \n", the offset in ten digits.
    constexpr qsizetype kEntry = 20;
    if (line.size() != kEntry || digits(10) != 10 || line.at(10) != ' ' || line.at(17) != 'n')
        return line;
    const QByteArray offset = QByteArray::number(moved(line.left(10).toLongLong())).rightJustified(10, '0');
    // Entries have a fixed width, so a shifted offset that needs more than ten digits leaves the
    // line as it came.
    return offset.size() == 10 ? offset + line.mid(10) : line;
}
