#pragma once

// Fonts the tests make from a font of the machine: its glyphs under names the test writes
// into a name table of its own, or its glyph data broken from some glyph on. What a font
// engine then reads from them is asked of fontconfig (fc-scan), not of our reader.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace MadeFonts {

inline const QString kLiberation = QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
inline const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
inline const QString kFontAwesome = QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");
inline const QString kMaterialIcons =
    QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
inline const QString kTerminus = QStringLiteral("/usr/share/fonts/opentype/terminus/terminus-normal.otb");
inline const QString kColourEmoji = QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline quint16 get16(const QByteArray &b, qsizetype at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }
inline quint32 get32(const QByteArray &b, qsizetype at) { return (quint32(get16(b, at)) << 16) | get16(b, at + 2); }
inline void put16(QByteArray &b, qsizetype at, quint32 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
inline void put32(QByteArray &b, qsizetype at, quint32 v)
{
    put16(b, at, v >> 16);
    put16(b, at + 2, v & 0xFFFF);
}

// Where a table lies: its directory record's offset and length; {0, 0} when it is missing.
inline std::pair<quint32, quint32> table(const QByteArray &font, const char *tag)
{
    for (int i = 0; i < get16(font, 4); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (font.mid(record, 4) == tag)
            return {get32(font, record + 8), get32(font, record + 12)};
    }
    return {0, 0};
}

// One name record: platform 1 (Macintosh) texts are written as bytes, others in UTF-16.
struct NameRecord {
    quint16 platform, encoding, language, id;
    QString text;
};

// The family, style, full and PostScript names of a font called `family`, Windows English.
inline QList<NameRecord> namesOf(const QString &family)
{
    return {{3, 1, 0x409, 1, family},
            {3, 1, 0x409, 2, QStringLiteral("Regular")},
            {3, 1, 0x409, 4, family},
            {3, 1, 0x409, 6, QStringLiteral("MadeFont")}};
}

// The font with a name table of the records in its place: written after its tables, the
// directory pointing at it.
inline QByteArray withNames(QByteArray font, const QList<NameRecord> &records)
{
    QByteArray names(6, 0), strings;
    put16(names, 2, quint32(records.size()));
    put16(names, 4, quint32(6 + 12 * records.size()));
    for (const NameRecord &r : records) {
        QByteArray text;
        for (const QChar c : r.text) {
            if (r.platform != 1)
                text += char(c.unicode() >> 8);
            text += char(c.unicode());
        }
        QByteArray record(12, 0);
        put16(record, 0, r.platform);
        put16(record, 2, r.encoding);
        put16(record, 4, r.language);
        put16(record, 6, r.id);
        put16(record, 8, quint32(text.size()));
        put16(record, 10, quint32(strings.size()));
        names += record;
        strings += text;
    }
    names += strings;
    while (font.size() % 4 != 0)
        font += '\0';
    const quint32 at = quint32(font.size());
    font += names;
    for (int i = 0; i < get16(font, 4); ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (font.mid(record, 4) == "name") {
            put32(font, record + 8, at);
            put32(font, record + 12, quint32(names.size()));
        }
    }
    return font;
}

// The glyph data of the glyphs given overwritten with noise, the glyph offsets as they were.
inline QByteArray withGlyphDataBroken(QByteArray font, const QSet<quint32> &glyphs)
{
    const auto [head, headLength] = table(font, "head");
    const auto [loca, locaLength] = table(font, "loca");
    const auto [glyf, glyfLength] = table(font, "glyf");
    const bool longOffsets = get16(font, head + 50) != 0;
    const auto offset = [&](quint32 g) {
        return longOffsets ? get32(font, loca + 4 * g) : 2 * quint32(get16(font, loca + 2 * g));
    };
    quint32 seed = 0x2545F491;
    const quint32 count = (longOffsets ? locaLength / 4 : locaLength / 2) - 1;
    for (const quint32 g : glyphs) {
        if (g >= count)
            continue;
        for (quint32 at = glyf + offset(g); at < glyf + offset(g + 1) && at < glyf + glyfLength; ++at) {
            seed = seed * 1664525u + 1013904223u;
            font[at] = char(seed >> 24);
        }
    }
    return font;
}

// The characters of the font's map in order, as the text engine maps them, with their
// glyphs; only characters that have ink in some face, and at most `limit` of them.
inline QList<std::pair<char32_t, quint32>> mappedCharacters(const QByteArray &font, int limit = 1 << 20)
{
    const QRawFont raw(font, 32);
    QList<std::pair<char32_t, quint32>> mapped;
    for (char32_t c = 0x21; c < 0x30000 && mapped.size() < limit; ++c) {
        if (QChar::isSpace(c) || !(QChar::isPrint(c) || QChar::category(c) == QChar::Other_PrivateUse)
            || !raw.supportsCharacter(uint(c)))
            continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
        if (glyphs.size() == 1 && glyphs.front() != 0)
            mapped << std::pair<char32_t, quint32>{c, glyphs.front()};
    }
    return mapped;
}

// What fontconfig reads from a font file: "%{family}" or "%{fullname}", values joined by commas.
inline QString fontconfigReads(const QString &file, const QString &property)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("fc-scan")), {QStringLiteral("--format"), QStringLiteral("%{%1}").arg(property), file});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace MadeFonts
