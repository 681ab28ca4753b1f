/*
 * Walks a TrueType face's raw bytes to decide what it can draw and which characters to try
 * drawing. The check first classes the face by the tables it has, then reads each glyph between
 * neighbouring loca offsets, and stops at the first broken one. Only then does it load the
 * character map and keep the inked characters whose glyphs have outlines. Samples are picked from
 * that list, which must be sorted by character for its ranges to be found. The readers work on
 * absolute positions in one byte array and compare them with the end of the glyph or table.
 */
#include "TrueTypeGlyphs.h"

#include "TrueTypeTables.h"

#include <QChar>

#include <algorithm>
#include <optional>
#include <set>

using TrueTypeTables::s16;
using TrueTypeTables::Table;
using TrueTypeTables::u16;
using TrueTypeTables::u32;
using TrueTypeTables::within;

namespace {

// How many characters the text engine is asked to draw: spread over the map, and the first
// of each of its ranges up to a share of them.
constexpr size_t kSpreadSamples = 48;
constexpr size_t kRangeSamples = 16;
// Characters of the map looked at, at most: every plane that holds scripts, and more.
constexpr size_t kMappedLimit = 0x40000;
// A glyph needs this many points for an outline that has ink; fewer is a mark's anchor.
constexpr int kInkedPoints = 3;

// blank is a valid glyph with nothing to draw, such as a space; broken makes the check give up on
// the whole face.
enum class Glyph { blank, outline, broken };

// One glyph's data, read as the engine reads it: a simple glyph's contour ends, flags and
// coordinates, or a composite's parts, each inside the glyph's own bytes.
Glyph readGlyph(const QByteArray &b, qint64 at, qint64 length, int glyphCount)
{
    // Two equal loca offsets give a length of zero, the normal form of a glyph without an outline,
    // so it must not count as broken.
    if (length == 0)
        return Glyph::blank;
    // The header takes 10 bytes: the contour count and four bounding box values.
    if (length < 10)
        return Glyph::broken;
    const qint64 end = at + length;
    const int contours = s16(b, at);
    qint64 p = at + 10;
    if (contours >= 0) {
        // The extra 2 bytes are the instruction length, read below without another test.
        if (p + 2 * qint64(contours) + 2 > end)
            return Glyph::broken;
        // Contour ends must strictly rise. Starting at -1 lets the first be point 0, and leaves a
        // glyph of no contours with 0 points.
        int last = -1;
        for (int c = 0; c < contours; ++c) {
            const int point = u16(b, p + 2 * c);
            if (point <= last)
                return Glyph::broken;
            last = point;
        }
        p += 2 * qint64(contours);
        const int points = last + 1;
        // This may step past the end; the flag loop or the final coordinate test catches it.
        p += 2 + u16(b, p); // the instructions
        qint64 coordinates = 0;
        for (int read = 0; read < points;) {
            if (p >= end)
                return Glyph::broken;
            const quint8 flag = quint8(b[p++]);
            int repeat = 1;
            // A repeat byte counts further points with the same flag: flag 0x08 followed by 3
            // covers 4 points, each with two 2-byte coordinates, so 16 coordinate bytes.
            if (flag & 0x08) {
                if (p >= end)
                    return Glyph::broken;
                repeat += quint8(b[p++]);
            }
            if (read + repeat > points)
                return Glyph::broken;
            // A short coordinate takes 1 byte, one equal to the previous takes none, any other
            // takes 2.
            const int x = (flag & 0x02) ? 1 : (flag & 0x10) ? 0 : 2;
            const int y = (flag & 0x04) ? 1 : (flag & 0x20) ? 0 : 2;
            coordinates += qint64(repeat) * (x + y);
            read += repeat;
        }
        if (p + coordinates > end)
            return Glyph::broken;
        return contours > 0 && points >= kInkedPoints ? Glyph::outline : Glyph::blank;
    }
    quint16 flags = 0;
    do {
        if (p + 4 > end)
            return Glyph::broken;
        flags = u16(b, p);
        // Parts are checked by index only and never followed, so parts that refer to each other
        // cannot cause a loop here.
        if (u16(b, p + 2) >= glyphCount)
            return Glyph::broken;
        // Flags and glyph index take 4 bytes, then come the two arguments as words or bytes, then
        // a scale of 2, 4 or 8 bytes if there is one. Flags 0x0021 mean 8 bytes and another part
        // after them.
        p += 4 + ((flags & 0x0001) ? 4 : 2);
        p += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
        if (p > end)
            return Glyph::broken;
    } while (flags & 0x0020);
    // Instructions follow the last part, so it is that part's flags that are tested.
    if (flags & 0x0100) {
        if (p + 2 > end || p + 2 + u16(b, p) > end)
            return Glyph::broken;
    }
    return Glyph::outline;
}

// A character of the map and its glyph.
struct Mapped {
    char32_t character;
    // Never 0, but not compared with the face's glyph count: test it before using it as an index.
    quint32 glyph;
};

// The subtable the engine picks: full Unicode, else the Basic Plane, else symbols, else
// Macintosh Roman. Nothing when the map names no subtable it can read.
std::optional<std::vector<Mapped>> readMap(const QByteArray &b, const Table &cmap)
{
    if (cmap.length < 4)
        return std::nullopt;
    const qint64 base = cmap.offset, end = qint64(cmap.offset) + cmap.length;
    const int count = u16(b, base + 2);
    if (base + 4 + qint64(count) * 8 > end)
        return std::nullopt;
    qint64 best = -1;
    int bestRank = -1;
    for (int i = 0; i < count; ++i) {
        const qint64 rec = base + 4 + qint64(i) * 8;
        const quint16 platform = u16(b, rec), encoding = u16(b, rec + 2);
        const qint64 at = base + u32(b, rec + 4);
        if (at + 2 > end)
            continue;
        const quint16 format = u16(b, at);
        int rank = -1;
        if (format == 12 && (platform == 0 || (platform == 3 && encoding == 10)))
            rank = 5;
        else if (format == 4 && (platform == 0 || (platform == 3 && encoding == 1)))
            rank = 4;
        else if (format == 4 && platform == 3 && encoding == 0)
            rank = 3;
        else if ((format == 6 || format == 0) && platform == 1)
            rank = 2;
        // Strictly greater, so the first of equally ranked subtables wins and an unranked one (-1)
        // is never taken.
        if (rank > bestRank) {
            bestRank = rank;
            best = at;
        }
    }
    if (best < 0)
        return std::nullopt;
    std::vector<Mapped> mapped;
    const auto add = [&mapped](char32_t c, quint32 glyph) {
        // Glyph 0 is the missing glyph, so a character mapped to it counts as unmapped.
        if (glyph != 0 && c <= 0x10FFFF && mapped.size() < kMappedLimit)
            mapped.push_back({c, glyph});
    };
    const quint16 format = u16(b, best);
    if (format == 4) {
        if (best + 14 > end)
            return std::nullopt;
        const int segments = u16(b, best + 6) / 2;
        // A 2-byte pad follows the segment ends. With 2 segments the four arrays start at 14, 20,
        // 24 and 28 bytes into the subtable.
        const qint64 ends = best + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                     rangeOffsets = deltas + 2 * segments;
        if (rangeOffsets + 2 * segments > end)
            return std::nullopt;
        for (int s = 0; s < segments; ++s) {
            const quint16 first = u16(b, starts + 2 * s), last = u16(b, ends + 2 * s);
            const quint16 delta = u16(b, deltas + 2 * s), rangeOffset = u16(b, rangeOffsets + 2 * s);
            // The counter is wider than 16 bits, so a segment ending at 0xFFFF cannot wrap it
            // round; 0xFFFF itself only closes the table.
            for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
                if (rangeOffset == 0) {
                    // The delta works modulo 65536: character 0x41 with delta 0xFFE4 gives glyph
                    // 0x25.
                    add(c, (c + delta) & 0xFFFF);
                    continue;
                }
                // The offset counts from its own entry in the array, not from the start of the
                // subtable.
                const qint64 at = rangeOffsets + 2 * s + rangeOffset + 2 * qint64(c - first);
                // An index past the table reaches no glyph, as the engine reads it.
                if (at + 2 <= end && u16(b, at) != 0)
                    add(c, (u16(b, at) + delta) & 0xFFFF);
            }
        }
    } else if (format == 12) {
        if (best + 16 > end)
            return std::nullopt;
        const quint32 groups = u32(b, best + 12);
        if (best + 16 + qint64(groups) * 12 > end)
            return std::nullopt;
        for (quint32 g = 0; g < groups && mapped.size() < kMappedLimit; ++g) {
            const qint64 at = best + 16 + qint64(g) * 12;
            const quint32 first = u32(b, at), last = u32(b, at + 4), glyph = u32(b, at + 8);
            // The Unicode bound also keeps the counter from wrapping when a group claims to end at
            // 0xFFFFFFFF.
            for (quint32 c = first; c <= last && c <= 0x10FFFF && mapped.size() < kMappedLimit; ++c)
                add(c, glyph + (c - first));
        }
    } else if (format == 6) {
        if (best + 10 > end)
            return std::nullopt;
        const quint16 first = u16(b, best + 6), entries = u16(b, best + 8);
        if (best + 10 + 2 * qint64(entries) > end)
            return std::nullopt;
        for (int i = 0; i < entries; ++i)
            add(char32_t(first + i), u16(b, best + 10 + 2 * i));
    } else {
        if (best + 6 + 256 > end)
            return std::nullopt;
        for (int c = 0; c < 256; ++c)
            add(char32_t(c), quint8(b[best + 6 + c]));
    }
    // Segments and groups are taken in file order, while the caller finds ranges by comparing
    // neighbours.
    std::sort(mapped.begin(), mapped.end(), [](const Mapped &a, const Mapped &c) { return a.character < c.character; });
    return mapped;
}

// Characters that have ink in any face: no blanks, controls or formats, no unassigned code
// points. Icon fonts keep their pictures in the private use area.
bool inked(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    // Tested first because isPrint refuses private use characters.
    if (category == QChar::Other_PrivateUse)
        return true;
    return QChar::isPrint(c) && !QChar::isSpace(c) && category != QChar::Mark_Enclosing;
}

} // namespace

TrueTypeGlyphs TrueTypeGlyphs::check(const QByteArray &b)
{
    TrueTypeGlyphs result;
    const auto tables = TrueTypeTables::read(b);
    if (!tables)
        return result;
    const auto has = [&tables](const char *tag) { return tables->contains(QByteArray(tag)) && tables->value(tag).length > 0; };
    const bool colour = (has("CBDT") && has("CBLC")) || has("sbix");
    const bool bitmaps = (has("EBDT") && has("EBLC")) || (has("bdat") && has("bloc"));
    // Without outlines of its own a face is what its bitmaps are.
    const auto withoutOutlines = [&] {
        // Colour wins when a face has both kinds of bitmaps. This sets the shared result as well
        // as returning it, so a caller may ignore the returned copy.
        result.kind = colour ? Kind::colourBitmaps : bitmaps ? Kind::bitmapsOnly : Kind::damaged;
        return result;
    };
    if (!has("glyf")) {
        // CFF outlines decide the kind only when there are no bitmaps.
        if (!colour && !bitmaps && (has("CFF ") || has("CFF2")))
            result.kind = Kind::notTrueType;
        else
            withoutOutlines();
        return result;
    }
    const Table head = tables->value("head"), maxp = tables->value("maxp"), loca = tables->value("loca"),
                glyf = tables->value("glyf");
    if (head.length < 54 || maxp.length < 6)
        return result;
    const int glyphCount = u16(b, maxp.offset + 4);
    const bool longOffsets = s16(b, head.offset + 50) != 0;
    const qint64 entry = longOffsets ? 4 : 2;
    // loca holds one entry more than there are glyphs, as each glyph ends where the next starts:
    // 100 glyphs with short offsets need 202 bytes.
    if (glyphCount == 0 || qint64(loca.length) < (qint64(glyphCount) + 1) * entry)
        return withoutOutlines();
    std::vector<Glyph> glyphs(size_t(glyphCount), Glyph::blank);
    qint64 previous = 0;
    for (int g = 0; g <= glyphCount; ++g) {
        const qint64 at = loca.offset + g * entry;
        // Short offsets are stored halved: 291 means byte 582.
        const qint64 offset = longOffsets ? qint64(u32(b, at)) : 2 * qint64(u16(b, at));
        // Offsets may repeat but not fall, so no length passed to readGlyph is negative.
        if (offset < previous || offset > qint64(glyf.length))
            return result;
        if (g > 0) {
            glyphs[size_t(g - 1)] = readGlyph(b, glyf.offset + previous, offset - previous, glyphCount);
            if (glyphs[size_t(g - 1)] == Glyph::broken)
                return result;
        }
        previous = offset;
    }
    // Set only once every glyph has been read, and kept even if the map then proves unreadable.
    result.glyphsRead = glyphCount;

    const std::optional<std::vector<Mapped>> mapped = readMap(b, tables->value("cmap"));
    if (!mapped)
        return result;
    std::vector<Mapped> drawn;
    // The index test must come first, since it guards the lookup in glyphs.
    for (const Mapped &m : *mapped)
        if (m.glyph < quint32(glyphCount) && glyphs[m.glyph] == Glyph::outline && inked(m.character))
            drawn.push_back(m);
    if (drawn.empty())
        return bitmaps || colour ? withoutOutlines() : result;
    std::set<char32_t> samples;
    // Of 1000 characters this takes indexes 0, 20, 41 and so on to 979; with fewer than 48,
    // indexes repeat and the set drops the duplicates.
    for (size_t i = 0; i < kSpreadSamples; ++i)
        samples.insert(drawn[i * drawn.size() / kSpreadSamples].character);
    // The first character of each range of the map, the ranges taken evenly when there
    // are more of them.
    std::vector<char32_t> rangeStarts;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (i == 0 || drawn[i].character != drawn[i - 1].character + 1)
            rangeStarts.push_back(drawn[i].character);
    // With 40 ranges the step is 40/16, giving 0, 2, 5 up to 37; with 16 or fewer each range is
    // taken.
    for (size_t i = 0; i < kRangeSamples && i < rangeStarts.size(); ++i)
        samples.insert(rangeStarts[i * rangeStarts.size() / std::min(kRangeSamples, rangeStarts.size())]);
    const auto privateUse = std::find_if(drawn.begin(), drawn.end(), [](const Mapped &m) {
        return QChar::category(m.character) == QChar::Other_PrivateUse;
    });
    // Adds the first private use character, which the even spread could miss.
    if (privateUse != drawn.end())
        samples.insert(privateUse->character);
    result.samples.assign(samples.begin(), samples.end());
    result.kind = Kind::outlines;
    return result;
}
