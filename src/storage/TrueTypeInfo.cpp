#include "TrueTypeInfo.h"

#include "TrueTypeTables.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <tuple>
#include <vector>

using TrueTypeTables::Table;
using TrueTypeTables::u16;
using TrueTypeTables::u32;
using TrueTypeTables::within;

namespace {

// Name ids: the family, the style, the full name, the PostScript name, the typographic
// family and style, the Macintosh full name, the WWS family and style, and the prefix of
// the PostScript names of variations.
constexpr quint16 kFamily = 1, kStyle = 2, kFullName = 4, kPostScript = 6, kTypographicFamily = 16,
                  kTypographicStyle = 17, kMacFullName = 18, kWwsFamily = 21, kWwsStyle = 22, kVariationsPrefix = 25;
constexpr quint16 kWindows = 3, kUnicodeBmp = 1, kEnglishUs = 0x0409;

// Macintosh Roman above ASCII.
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// A name record's text. Unicode and Windows records are 16-bit units (the legacy East Asian
// encodings keep ASCII there too), ISO ones ASCII or 16-bit, Macintosh ones bytes: Roman,
// which also keeps ASCII where another script is meant.
QString decodeName(const QByteArray &raw, quint16 platform, quint16 encoding)
{
    QString text;
    const bool wide = platform == 0 || platform == kWindows || (platform == 2 && encoding == 1);
    if (wide) {
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
            text += QChar(char16_t((quint8(raw[i]) << 8) | quint8(raw[i + 1])));
        return text;
    }
    for (const char c : raw) {
        const quint8 byte = quint8(c);
        text += byte < 0x80 || platform != 1 ? QChar(char16_t(byte)) : QChar(kMacRoman[byte - 0x80]);
    }
    return text;
}

QByteArray utf16(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

struct NameRecord {
    quint16 platform, encoding, language, id;
    QByteArray text;
};

// The name table's records whose text lies within it.
std::vector<NameRecord> nameRecords(const QByteArray &b, const Table &name)
{
    std::vector<NameRecord> records;
    if (name.length < 6)
        return records;
    const qint64 base = name.offset, end = qint64(name.offset) + name.length;
    const quint16 count = u16(b, base + 2);
    const qint64 strings = base + u16(b, base + 4);
    for (int i = 0; i < count; ++i) {
        const qint64 rec = base + 6 + qint64(i) * 12;
        if (rec + 12 > end)
            break;
        const quint16 length = u16(b, rec + 8), offset = u16(b, rec + 10);
        if (strings + offset + length > end)
            continue;
        records.push_back({u16(b, rec), u16(b, rec + 2), u16(b, rec + 4), u16(b, rec + 6), b.mid(strings + offset, length)});
    }
    return records;
}

// What an engine makes of a name: control characters (a NUL that ends it early, say) out.
QString cleaned(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out.trimmed();
}

quint32 checksum(const QByteArray &bytes)
{
    quint32 sum = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (at + k < bytes.size() ? quint8(bytes[at + k]) : 0);
        sum += word;
    }
    return sum;
}

void put16(QByteArray &b, qint64 at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

void put32(QByteArray &b, qint64 at, quint32 v)
{
    put16(b, at, quint16(v >> 16));
    put16(b, at + 2, quint16(v & 0xFFFF));
}

// A PostScript name is printable ASCII without blanks and delimiters, at most 63 long.
QByteArray postScriptName(const QString &family, const QString &style)
{
    QByteArray name;
    for (const QChar c : family + QLatin1Char('-') + style)
        if (c.unicode() < 0x7F && (c.isLetterOrNumber() || c == QLatin1Char('-')))
            name += char(c.unicode());
    while (name.startsWith('-'))
        name.remove(0, 1);
    if (name.isEmpty() || name == "-")
        name = "UserFont";
    return name.left(63);
}

} // namespace

std::optional<TrueTypeInfo> TrueTypeInfo::read(const QByteArray &b)
{
    const auto tables = TrueTypeTables::read(b);
    if (!tables)
        return std::nullopt;
    for (const char *tag : {"head", "name", "hmtx", "hhea", "cmap", "maxp"})
        if (!tables->contains(QByteArray(tag)))
            return std::nullopt;
    // Prefer Windows English names, then any other record of the id.
    TrueTypeInfo info;
    QString full;
    int familyRank = -1, fullRank = -1, styleRank = -1;
    for (const NameRecord &r : nameRecords(b, tables->value("name"))) {
        const QString text = cleaned(decodeName(r.text, r.platform, r.encoding));
        if (text.isEmpty())
            continue;
        if ((r.id == kFamily || r.id == kFullName || r.id == kTypographicFamily || r.id == kWwsFamily)
            && !info.engineNames.contains(text))
            info.engineNames << text;
        const int rank = r.platform == kWindows ? (r.language == kEnglishUs ? 3 : 2) : r.platform == 0 ? 1 : 0;
        if (r.id == kFamily && rank > familyRank) {
            info.familyName = text;
            familyRank = rank;
        } else if (r.id == kFullName && rank > fullRank) {
            full = text;
            fullRank = rank;
        } else if (r.id == kStyle && rank > styleRank) {
            info.styleName = text;
            styleRank = rank;
        }
    }
    info.fontName = full.isEmpty() ? info.familyName : full;
    return info;
}

std::optional<QByteArray> TrueTypeInfo::withOnlyFamily(const QByteArray &bytes, const QString &family, const QString &style)
{
    const auto tables = TrueTypeTables::read(bytes);
    if (!tables || !tables->contains("name"))
        return std::nullopt;
    static const QSet<quint16> replaced{kFamily,     kStyle,           kFullName, kPostScript, kTypographicFamily,
                                        kTypographicStyle, kMacFullName, kWwsFamily, kWwsStyle,  kVariationsPrefix};
    std::vector<NameRecord> records;
    for (NameRecord &r : nameRecords(bytes, tables->value("name")))
        if (!replaced.contains(r.id))
            records.push_back(std::move(r));
    const QString shownStyle = style.isEmpty() ? QStringLiteral("Regular") : style;
    const QString fullName = shownStyle.compare(QLatin1String("Regular"), Qt::CaseInsensitive) == 0
        ? family
        : family + QLatin1Char(' ') + shownStyle;
    for (const auto &[id, text] : std::vector<std::pair<quint16, QByteArray>>{
             {kFamily, utf16(family)},
             {kStyle, utf16(shownStyle)},
             {kFullName, utf16(fullName)},
             {kPostScript, utf16(QString::fromLatin1(postScriptName(family, shownStyle)))}})
        records.push_back({kWindows, kUnicodeBmp, kEnglishUs, id, text.left(0xFFFE)});
    std::sort(records.begin(), records.end(), [](const NameRecord &a, const NameRecord &c) {
        return std::tie(a.platform, a.encoding, a.language, a.id) < std::tie(c.platform, c.encoding, c.language, c.id);
    });

    // A name table's strings are reached by 16-bit offsets: what does not fit is left out.
    QByteArray head(6, 0), strings;
    int count = 0;
    for (const NameRecord &r : records) {
        if (strings.size() + r.text.size() > 0xFFFF)
            continue;
        QByteArray rec(12, 0);
        put16(rec, 0, r.platform);
        put16(rec, 2, r.encoding);
        put16(rec, 4, r.language);
        put16(rec, 6, r.id);
        put16(rec, 8, quint16(r.text.size()));
        put16(rec, 10, quint16(strings.size()));
        head += rec;
        strings += r.text;
        ++count;
    }
    put16(head, 2, quint16(count));
    put16(head, 4, quint16(6 + count * 12)); // where the strings begin
    const QByteArray name = head + strings;

    // The new table goes after everything else; the directory points at it.
    QByteArray out = bytes;
    while (out.size() % 4 != 0)
        out += '\0';
    const quint32 at = quint32(out.size());
    out += name;
    while (out.size() % 4 != 0)
        out += '\0';
    const quint16 numTables = u16(out, 4);
    qint64 headTable = -1;
    for (int i = 0; i < numTables; ++i) {
        const qint64 rec = 12 + qint64(i) * 16;
        if (out.mid(rec, 4) == "name") {
            put32(out, rec + 4, checksum(name));
            put32(out, rec + 8, at);
            put32(out, rec + 12, quint32(name.size()));
        } else if (out.mid(rec, 4) == "head") {
            headTable = u32(out, rec + 8);
        }
    }
    // The whole file sums to the head table's magic once its adjustment is in.
    if (headTable >= 0 && within(out, headTable + 8, 4)) {
        put32(out, headTable + 8, 0);
        put32(out, headTable + 8, 0xB1B0AFBAu - checksum(out));
    }
    return out;
}
