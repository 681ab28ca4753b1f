#include "PdfDocumentTail.h"

#include "PdfCharacterMap.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A piece of the tail put in place of `length` bytes at `at`.
struct Edit {
    qsizetype at;
    qsizetype length;
    QByteArray with;
};

// The font the writer wrote just before a character map: its PostScript name, and how many
// glyphs its width list gives widths for (-1 when it gives one width for all).
struct CidFont {
    QByteArray baseFont;
    int glyphs = -1;
};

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

QByteArray PdfDocumentTail::withCharacterMaps(const QByteArray &tail, qint64 at, const PdfCharacterMap &characters)
{
    std::vector<Edit> edits;
    static const QRegularExpression header(QStringLiteral("^/Length (\\d+) >>\\nstream\\n$"));
    static const QByteArray kStream = "stream\n";
    for (qsizetype found = tail.indexOf("begincmap"); found >= 0; found = tail.indexOf("begincmap", found)) {
        const qsizetype stream = tail.lastIndexOf(kStream, found);
        const qsizetype length = stream < 0 ? -1 : tail.lastIndexOf("/Length ", stream);
        if (length < 0)
            return tail;
        const qsizetype start = stream + kStream.size();
        const QRegularExpressionMatch m = header.match(QString::fromLatin1(tail.mid(length, start - length)));
        if (!m.hasMatch())
            return tail;
        const qsizetype size = m.captured(1).toLongLong();
        if (tail.mid(start + size, 10) != "\nendstream")
            return tail;
        const std::optional<CidFont> font = cidFontBefore(tail, length);
        const QByteArray writers = tail.mid(start, size);
        found = start + size;
        if (!font)
            continue;
        const QByteArray map = characters.characterMap(writers, font->baseFont, font->glyphs);
        if (map != writers)
            edits.push_back({length, start + size - length, "/Length " + QByteArray::number(map.size()) + " >>\nstream\n" + map});
    }
    if (edits.empty())
        return tail;

    // Objects after an edit move by what the edits before them added.
    const auto moved = [&edits, at](qint64 offset) {
        qint64 by = 0;
        for (const Edit &e : edits)
            if (at + e.at < offset)
                by += e.with.size() - e.length;
        return offset + by;
    };
    QByteArray out = tail;
    const qsizetype xref = out.lastIndexOf("\nxref\n");
    if (xref < edits.back().at + edits.back().length)
        return tail;
    static const QRegularExpression subsection(QStringLiteral("^(\\d+) (\\d+)\\n"));
    const QRegularExpressionMatch counted = subsection.match(QString::fromLatin1(out.mid(xref + 6, 32)));
    if (!counted.hasMatch())
        return tail;
    const qsizetype entries = xref + 6 + counted.capturedLength(0);
    constexpr qsizetype kEntry = 20; // "0000012345 00000 n \n"
    for (qsizetype n = 0; n < counted.captured(2).toLongLong(); ++n) {
        const qsizetype entry = entries + n * kEntry;
        if (entry + kEntry > out.size() || out.at(entry + 10) != ' ')
            return tail;
        bool ok = false;
        const qint64 offset = out.mid(entry, 10).toLongLong(&ok);
        if (!ok)
            return tail;
        if (out.at(entry + 17) != 'n' || offset < at)
            continue;
        const QByteArray number = QByteArray::number(moved(offset)).rightJustified(10, '0');
        if (number.size() != 10)
            return tail;
        out.replace(entry, 10, number);
    }
    static const QRegularExpression start(QStringLiteral("startxref\\n(\\d+)"));
    const QRegularExpressionMatch position = start.match(QString::fromLatin1(out.mid(xref)));
    if (!position.hasMatch())
        return tail;
    const Edit table{xref + position.capturedStart(1), position.capturedLength(1),
                     QByteArray::number(moved(position.captured(1).toLongLong()))};

    QByteArray result;
    result.reserve(out.size() + 4096);
    qsizetype from = 0;
    edits.push_back(table);
    for (const Edit &e : edits) {
        result += QByteArrayView(out).sliced(from, e.at - from);
        result += e.with;
        from = e.at + e.length;
    }
    result += QByteArrayView(out).sliced(from);
    return result;
}
