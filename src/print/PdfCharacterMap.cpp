#include "PdfCharacterMap.h"

#include "storage/TrueTypeTables.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using MissingGlyphs::fontKey;
using MissingGlyphs::GlyphKey;
using MissingGlyphs::hasFont;
using MissingGlyphs::ShapedLine;
using TrueTypeTables::u16;

namespace {

thread_local PdfCharacterMap *current = nullptr;

// The writer names glyphs by characters below U+10000 only.
constexpr char32_t kNamedLimit = 0x10000;
// Entries of one section of a character map, as readers expect at most.
constexpr int kEntriesPerSection = 100;

// The writer's names of a face's glyphs: the lowest character below U+10000 the face's map
// gives each (0: none), and the glyphs it gives more than one, with that lowest one. A
// property of the face, found once.
struct FaceNames {
    std::vector<char16_t> first;
    QHash<quint32, char16_t> shared;
    char16_t name(quint32 glyph) const { return glyph < first.size() ? first[glyph] : 0; }
};

// A blank or a control reads back as a blank, whichever of them names the glyph.
bool readsAsBlank(char16_t c) { return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control; }

std::shared_ptr<const FaceNames> faceNames(const QRawFont &raw)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const FaceNames>> faces;
    // A label's texts mostly share one face: the last one is at hand without the lock, and
    // without making its key (family and style, as fontKey joins them).
    thread_local QString lastFamily;
    thread_local QString lastStyle;
    thread_local std::shared_ptr<const FaceNames> last;
    const QString family = raw.familyName();
    const QString style = raw.styleName();
    if (last && family == lastFamily && style == lastStyle)
        return last;
    const QString key = fontKey(raw);
    const auto remember = [&](std::shared_ptr<const FaceNames> names) {
        lastFamily = family;
        lastStyle = style;
        last = std::move(names);
        return last;
    };
    {
        const std::lock_guard<std::mutex> locked(lock);
        if (const auto found = faces.constFind(key); found != faces.constEnd())
            return remember(*found);
    }
    QString all;
    all.reserve(int(kNamedLimit));
    for (char32_t cp = 1; cp < kNamedLimit; ++cp)
        if (!QChar::isSurrogate(cp))
            all += QChar(char16_t(cp));
    const QList<quint32> glyphs = raw.glyphIndexesForString(all);
    auto names = std::make_shared<FaceNames>();
    if (glyphs.size() == all.size()) {
        names->first.assign(size_t(*std::max_element(glyphs.cbegin(), glyphs.cend())) + 1, 0);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i] == 0)
                continue;
            char16_t &named = names->first[glyphs[i]];
            if (named == 0)
                named = all[i].unicode();
            // A blank named by a tab or another blank reads back as a blank all the same.
            else if (!readsAsBlank(named))
                names->shared.insert(glyphs[i], named);
        }
    }
    const std::lock_guard<std::mutex> locked(lock);
    faces.insert(key, names);
    return remember(names);
}

// The PostScript name the writer gives a face: its name record 6, blanks as underscores.
QByteArray postscriptName(const QRawFont &raw)
{
    const QByteArray name = raw.fontTable("name");
    if (name.size() < 6)
        return {};
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    for (int i = 0; i < count && 6 + (i + 1) * 12 <= name.size(); ++i) {
        const qsizetype rec = 6 + qsizetype(i) * 12;
        const quint16 platform = u16(name, rec), id = u16(name, rec + 6);
        const qsizetype length = u16(name, rec + 8), offset = strings + u16(name, rec + 10);
        if (id != 6 || offset + length > name.size())
            continue;
        QByteArray text;
        if (platform == 1) {
            text = name.mid(offset, length);
        } else if (platform == 3 || platform == 0) {
            for (qsizetype at = offset; at + 1 < offset + length; at += 2)
                text += char(u16(name, at) & 0x7F);
        } else {
            continue;
        }
        return text.replace(' ', '_');
    }
    return {};
}

// The glyph the face's own map gives the character (a code point as text).
quint32 ownGlyph(const QRawFont &raw, const QString &character)
{
    const QList<quint32> glyphs = raw.glyphIndexesForString(character);
    return glyphs.size() == 1 ? glyphs.front() : 0;
}

// Characters that take no room in a reading: joiners, direction marks, variation selectors.
bool readsAsNothing(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

QByteArray hex4(uint value) { return QByteArray::number(value, 16).toUpper().rightJustified(4, '0'); }

// A glyph of a laid-out line and the face it was drawn in.
struct DrawnGlyph {
    QRawFont raw;
    quint32 glyph;
    QPointF position;
    bool operator==(const DrawnGlyph &o) const { return glyph == o.glyph && position == o.position && raw == o.raw; }
};

// The glyphs the line draws for the characters from `at` on, `length` of them, as drawn.
std::vector<DrawnGlyph> drawnGlyphs(const QTextLine &line, int at, int length, const QHash<GlyphKey, quint32> &replace)
{
    std::vector<DrawnGlyph> drawn;
    for (const QGlyphRun &run : line.glyphRuns(at, length)) {
        const QRawFont raw = run.rawFont();
        if (!hasFont(raw))
            continue;
        const QString key = replace.isEmpty() ? QString() : fontKey(raw);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            drawn.push_back({raw, replace.isEmpty() ? glyphs[i] : replace.value(GlyphKey(key, glyphs[i]), glyphs[i]),
                             i < positions.size() ? positions[i] : QPointF()});
    }
    return drawn;
}

// A shaping cluster: characters of the text and the glyphs drawn for them together.
struct Cluster {
    QStringList characters; // code points, in the order of the text
    std::vector<DrawnGlyph> glyphs;
};

// The line's clusters. Asked for one character, the engine answers a cluster's first glyph
// for each of its characters but the last, and the whole cluster for the last: so a
// cluster runs on while the next character starts with the same glyph at the same place.
std::vector<Cluster> clusters(const QString &text, const QTextLine &line, const QHash<GlyphKey, quint32> &replace)
{
    std::vector<Cluster> found;
    std::optional<DrawnGlyph> opening;
    const int end = line.textStart() + line.textLength();
    for (int i = line.textStart(); i < end;) {
        const int length = i + 1 < end && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        const std::vector<DrawnGlyph> drawn = drawnGlyphs(line, i, length, replace);
        i += length;
        if (drawn.empty()) {
            // Drawn with nothing (a joiner, a mark the engine hides): part of its cluster.
            if (!found.empty())
                found.back().characters << character;
            continue;
        }
        if (!opening || !(*opening == drawn.front()))
            found.push_back({});
        opening = drawn.front();
        found.back().characters << character;
        found.back().glyphs = drawn;
    }
    return found;
}

} // namespace

PdfCharacterMap::Scope::Scope(PdfCharacterMap &map) : _outer(current) { current = &map; }

PdfCharacterMap::Scope::~Scope() { current = _outer; }

bool PdfCharacterMap::noting() { return current != nullptr; }

PdfCharacterMap::Face &PdfCharacterMap::face(const QRawFont &raw)
{
    const QString key = fontKey(raw);
    auto found = _faces.find(key);
    if (found == _faces.end()) {
        found = _faces.insert(key, Face{});
        found->raw = raw;
        found->postscriptName = postscriptName(raw);
    }
    return *found;
}

void PdfCharacterMap::note(Face &face, quint32 glyph, const QString &characters)
{
    const auto known = face.drawnFor.constFind(glyph);
    if (known == face.drawnFor.constEnd())
        face.drawnFor.insert(glyph, characters);
    else if (*known != characters)
        face.mixed.insert(glyph);
}

void PdfCharacterMap::noteLines(const QString &text, const std::vector<ShapedLine> &lines,
                                const QHash<GlyphKey, quint32> &replace)
{
    if (PdfCharacterMap *map = current)
        for (const ShapedLine &line : lines)
            map->noteLine(text, line, replace);
}

void PdfCharacterMap::noteLine(const QString &text, const ShapedLine &line, const QHash<GlyphKey, quint32> &replace)
{
    // The writer numbers a face's glyphs as the page first draws them. A glyph of one of the
    // line's characters, which no lower character shares, is one it names right; most lines
    // of most labels hold no other.
    QString named; // the line's characters the writer can name, each its own glyph in a face
    for (const QChar ch : QStringView(text).mid(line.line.textStart(), line.line.textLength()))
        if (!ch.isSurrogate())
            named += ch;
    bool shaped = false;
    std::vector<std::pair<Face *, QList<quint32>>> sharedDrawn;
    for (const QGlyphRun &run : line.runs) {
        const QRawFont raw = run.rawFont();
        if (!hasFont(raw))
            continue;
        Face &f = face(raw);
        const QString key = replace.isEmpty() ? QString() : fontKey(raw);
        const std::shared_ptr<const FaceNames> names = faceNames(raw);
        QList<quint32> own; // the face's glyphs of the line's characters, once a shared glyph needs them
        bool drewShared = false;
        for (const quint32 drawn : run.glyphIndexes()) {
            const quint32 glyph = replace.isEmpty() ? drawn : replace.value(GlyphKey(key, drawn), drawn);
            if (!f.number.contains(glyph)) {
                f.number.insert(glyph, f.glyphs.size());
                f.glyphs << glyph;
            }
            const char16_t name = names->name(glyph);
            if (name == 0) {
                shaped = true;
            } else if (readsAsBlank(name)) {
                // A blank reads back as a blank, whichever blank names it (the tab, often).
            } else if (!names->shared.contains(glyph)) {
                shaped = shaped || !named.contains(QChar(name));
            } else {
                if (own.isEmpty())
                    own = raw.glyphIndexesForString(named);
                if (!own.contains(glyph))
                    shaped = true;
                drewShared = true;
            }
        }
        if (drewShared)
            sharedDrawn.emplace_back(&f, own);
    }
    if (!shaped) {
        // Only glyphs that several characters share: each stands for the line's characters
        // the face's map gives it.
        for (const auto &[f, own] : sharedDrawn) {
            const std::shared_ptr<const FaceNames> names = faceNames(f->raw);
            for (qsizetype i = 0; i < own.size() && i < named.size(); ++i)
                if (own[i] != 0 && f->number.contains(own[i]) && names->shared.contains(own[i]))
                    note(*f, own[i], named.at(i));
        }
        return;
    }
    for (const Cluster &cluster : clusters(text, line.line, replace)) {
        // Each glyph that the face's own map gives one of the cluster's characters stands
        // for that character; what is left goes to the first glyph that stands for none.
        std::vector<bool> taken(size_t(cluster.characters.size()), false);
        std::vector<QString> standsFor(cluster.glyphs.size());
        for (size_t g = 0; g < cluster.glyphs.size(); ++g) {
            for (qsizetype c = 0; c < cluster.characters.size(); ++c) {
                if (!taken[size_t(c)] && ownGlyph(cluster.glyphs[g].raw, cluster.characters[c]) == cluster.glyphs[g].glyph) {
                    taken[size_t(c)] = true;
                    standsFor[g] = cluster.characters[c];
                    break;
                }
            }
        }
        // A character that shaping split into the glyphs of its parts (Thai SARA AM into
        // NIKHAHIT and SARA AA) reads back as those parts: the second part's glyph draws that
        // character alone elsewhere.
        for (qsizetype c = 0; c < cluster.characters.size(); ++c) {
            const QString parts = cluster.characters[c].normalized(QString::NormalizationForm_KD);
            if (taken[size_t(c)] || parts.size() < 2 || parts == cluster.characters[c])
                continue;
            std::vector<size_t> partGlyphs;
            for (const QChar part : parts) {
                for (size_t g = 0; g < cluster.glyphs.size(); ++g) {
                    if (standsFor[g].isEmpty() && std::find(partGlyphs.begin(), partGlyphs.end(), g) == partGlyphs.end()
                        && ownGlyph(cluster.glyphs[g].raw, QString(part)) == cluster.glyphs[g].glyph) {
                        partGlyphs.push_back(g);
                        break;
                    }
                }
            }
            if (partGlyphs.size() != size_t(parts.size()))
                continue;
            taken[size_t(c)] = true;
            for (size_t p = 0; p < partGlyphs.size(); ++p)
                standsFor[partGlyphs[p]] = parts.at(qsizetype(p));
        }
        QString rest;
        for (qsizetype c = 0; c < cluster.characters.size(); ++c)
            if (!taken[size_t(c)] && !readsAsNothing(cluster.characters[c].toUcs4().value(0)))
                rest += cluster.characters[c];
        for (size_t g = 0; g < cluster.glyphs.size() && !rest.isEmpty(); ++g) {
            if (standsFor[g].isEmpty()) {
                standsFor[g] = rest;
                rest.clear();
            }
        }
        for (size_t g = 0; g < cluster.glyphs.size(); ++g)
            if (!standsFor[g].isEmpty())
                note(face(cluster.glyphs[g].raw), cluster.glyphs[g].glyph, standsFor[g]);
    }
}

namespace {

// The writer's map: glyph number to text, from its ranges (a run of numbers counting up
// from one code point, or a list of them) and its single entries.
QHash<int, QString> readMap(const QByteArray &cmap)
{
    QHash<int, QString> map;
    static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]*)>"));
    const auto text = [](const QString &hex) {
        QString out;
        for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
            out += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
        return out;
    };
    const struct {
        const char *begin;
        const char *end;
        bool ranges;
    } sections[] = {{"beginbfrange", "endbfrange", true}, {"beginbfchar", "endbfchar", false}};
    for (const auto &section : sections) {
        for (qsizetype at = cmap.indexOf(section.begin); at >= 0; at = cmap.indexOf(section.begin, at)) {
            at += qsizetype(qstrlen(section.begin));
            const qsizetype end = cmap.indexOf(section.end, at);
            if (end < 0)
                break;
            for (const QByteArray &raw : cmap.mid(at, end - at).split('\n')) {
                const QString line = QString::fromLatin1(raw);
                QStringList codes;
                for (auto it = code.globalMatch(line); it.hasNext();)
                    codes << it.next().captured(1);
                if (!section.ranges) {
                    if (codes.size() == 2)
                        map.insert(int(codes[0].toUInt(nullptr, 16)), text(codes[1]));
                    continue;
                }
                if (codes.size() < 3)
                    continue;
                const int first = int(codes[0].toUInt(nullptr, 16)), last = int(codes[1].toUInt(nullptr, 16));
                if (line.contains(QLatin1Char('['))) {
                    for (int n = first; n <= last && 2 + (n - first) < codes.size(); ++n)
                        map.insert(n, text(codes[2 + (n - first)]));
                } else {
                    const uint from = codes[2].toUInt(nullptr, 16);
                    for (int n = first; n <= last; ++n)
                        map.insert(n, QString(QChar(char16_t(from + uint(n - first)))));
                }
            }
            at = end;
        }
    }
    return map;
}

QByteArray utf16Hex(const QString &text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += hex4(c.unicode());
    return hex;
}

} // namespace

QByteArray PdfCharacterMap::characterMap(const QByteArray &writerMap, const QByteArray &baseFont, int glyphCount) const
{
    const QHash<int, QString> named = readMap(writerMap);
    // The face this font was made of: it drew as many glyphs, in an order in which the
    // writer's names are the face's own.
    const auto matches = [&](const Face &f) {
        if (glyphCount >= 0 && f.glyphs.size() != glyphCount)
            return false;
        for (auto it = named.constBegin(); it != named.constEnd(); ++it) {
            if (it.key() == 0)
                continue;
            if (it.key() >= f.glyphs.size() || ownGlyph(f.raw, it.value()) != f.glyphs[it.key()])
                return false;
        }
        return true;
    };
    std::vector<const Face *> candidates;
    for (const Face &f : _faces)
        if (matches(f))
            candidates.push_back(&f);
    if (candidates.size() > 1)
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&baseFont](const Face *f) { return f->postscriptName != baseFont; }),
                         candidates.end());
    if (candidates.size() != 1)
        return writerMap;
    const Face &f = *candidates.front();
    if (f.drawnFor.isEmpty())
        return writerMap;

    QList<QByteArray> entries;
    for (qsizetype n = 1; n < f.glyphs.size(); ++n) {
        const quint32 glyph = f.glyphs[n];
        const auto drawn = f.drawnFor.constFind(glyph);
        const bool own = drawn != f.drawnFor.constEnd() && !(f.mixed.contains(glyph) && named.contains(int(n)));
        const QString text = own ? *drawn : named.value(int(n));
        if (!text.isEmpty())
            entries << '<' + hex4(uint(n)) + "> <" + utf16Hex(text) + '>';
    }
    QByteArray out = "/CIDInit /ProcSet findresource begin\n"
                     "12 dict begin\n"
                     "begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n"
                     "/CMapType 2 def\n"
                     "1 begincodespacerange\n"
                     "<0000> <FFFF>\n"
                     "endcodespacerange\n"
                     "1 beginbfchar\n"
                     "<0000> <0000>\n"
                     "endbfchar\n";
    for (qsizetype at = 0; at < entries.size(); at += kEntriesPerSection) {
        const QList<QByteArray> section = entries.mid(at, kEntriesPerSection);
        out += QByteArray::number(section.size()) + " beginbfchar\n";
        for (const QByteArray &entry : section)
            out += entry + '\n';
        out += "endbfchar\n";
    }
    out += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return out;
}
