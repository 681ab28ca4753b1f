#include "PdfCharacterMap.h"

#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

using MissingGlyphs::fontKey;
using MissingGlyphs::GlyphKey;
using MissingGlyphs::hasFont;

namespace {

thread_local PdfCharacterMap *current = nullptr;

// The writer names glyphs by characters below U+10000 only.
constexpr char32_t kNamedLimit = 0x10000;

using SharedGlyphs = QHash<quint32, char16_t>;

// The glyphs of a face that its map gives to more than one character, each with the lowest
// of them, which is the name the writer gives it. A property of the face, found once.
std::shared_ptr<const SharedGlyphs> sharedGlyphs(const QRawFont &raw)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const SharedGlyphs>> faces;
    // A label's texts mostly share one face: the last one is at hand without the lock, and
    // without making its key (family and style, as fontKey joins them).
    thread_local QString lastFamily;
    thread_local QString lastStyle;
    thread_local std::shared_ptr<const SharedGlyphs> last;
    const QString family = raw.familyName();
    const QString style = raw.styleName();
    if (last && family == lastFamily && style == lastStyle)
        return last;
    const QString key = fontKey(raw);
    const auto remember = [&](std::shared_ptr<const SharedGlyphs> glyphs) {
        lastFamily = family;
        lastStyle = style;
        last = std::move(glyphs);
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
    auto shared = std::make_shared<SharedGlyphs>();
    if (glyphs.size() == all.size()) {
        // The first character of each glyph, by glyph index (0: none yet; no character is 0).
        std::vector<char16_t> first(size_t(*std::max_element(glyphs.cbegin(), glyphs.cend())) + 1, 0);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i] == 0)
                continue;
            char16_t &named = first[glyphs[i]];
            if (named == 0)
                named = all[i].unicode();
            // A blank named by a tab or another blank reads back as a blank all the same.
            else if (!QChar::isSpace(named) && QChar::category(named) != QChar::Other_Control)
                shared->insert(glyphs[i], named);
        }
    }
    const std::lock_guard<std::mutex> locked(lock);
    faces.insert(key, shared);
    return remember(shared);
}

QByteArray hex4(char16_t value) { return QByteArray::number(uint(value), 16).toUpper().rightJustified(4, '0'); }

} // namespace

PdfCharacterMap::Scope::Scope(PdfCharacterMap &map) : _outer(current) { current = &map; }

PdfCharacterMap::Scope::~Scope() { current = _outer; }

bool PdfCharacterMap::noting() { return current != nullptr; }

void PdfCharacterMap::note(char16_t named, char16_t drawn) { _drawnFor[named].insert(drawn); }

void PdfCharacterMap::noteLines(const QString &text, const std::vector<MissingGlyphs::ShapedLine> &lines,
                                const QHash<GlyphKey, quint32> &replace)
{
    PdfCharacterMap *map = current;
    if (!map)
        return;
    for (const MissingGlyphs::ShapedLine &line : lines) {
        // The characters the writer can name, each its own glyph in a face's map; made only
        // for a line that drew a shared glyph, which most lines of most labels never do.
        QString named;
        bool namedMade = false;
        for (const QGlyphRun &run : line.runs) {
            const QRawFont raw = run.rawFont();
            if (!hasFont(raw))
                continue;
            const std::shared_ptr<const SharedGlyphs> shared = sharedGlyphs(raw);
            if (shared->isEmpty())
                continue;
            const QString key = replace.isEmpty() ? QString() : fontKey(raw);
            QSet<quint32> drawn;
            for (const quint32 shaped : run.glyphIndexes()) {
                const quint32 glyph = replace.isEmpty() ? shaped : replace.value(GlyphKey(key, shaped), shaped);
                if (shared->contains(glyph))
                    drawn.insert(glyph);
            }
            if (drawn.isEmpty())
                continue;
            if (!namedMade) {
                namedMade = true;
                for (const QChar ch : QStringView(text).mid(line.line.textStart(), line.line.textLength()))
                    if (!ch.isSurrogate())
                        named += ch;
            }
            if (named.isEmpty())
                break;
            const QList<quint32> own = raw.glyphIndexesForString(named);
            for (qsizetype i = 0; i < own.size() && i < named.size(); ++i)
                if (drawn.contains(own[i]))
                    map->note(shared->value(own[i]), named[i].unicode());
        }
    }
}

QHash<char16_t, char16_t> PdfCharacterMap::replacements() const
{
    QHash<char16_t, char16_t> table;
    for (auto it = _drawnFor.constBegin(); it != _drawnFor.constEnd(); ++it)
        if (it->size() == 1 && *it->constBegin() != it.key())
            table.insert(it.key(), *it->constBegin());
    return table;
}

QByteArray PdfCharacterMap::rewrite(const QByteArray &cmap) const
{
    const QHash<char16_t, char16_t> table = replacements();
    if (table.isEmpty())
        return cmap;
    QByteArray out = cmap;
    static const QRegularExpression code(QStringLiteral("<([0-9A-Fa-f]+)>"));
    // In a range a glyph's name is one of a list, or the one name of a one-glyph range; a
    // longer range counts its names up from the first and can't change one of them here.
    // A list of pairs names one glyph a pair.
    const struct {
        const char *begin;
        const char *end;
        bool ranges;
    } sections[] = {{"beginbfrange", "endbfrange", true}, {"beginbfchar", "endbfchar", false}};
    for (const auto &section : sections) {
        for (qsizetype at = out.indexOf(section.begin); at >= 0; at = out.indexOf(section.begin, at)) {
            at += qsizetype(qstrlen(section.begin));
            const qsizetype end = out.indexOf(section.end, at);
            if (end < 0)
                break;
            for (qsizetype lineStart = at; lineStart < end;) {
                qsizetype lineEnd = out.indexOf('\n', lineStart);
                if (lineEnd < 0 || lineEnd > end)
                    lineEnd = end;
                const QString line = QString::fromLatin1(out.mid(lineStart, lineEnd - lineStart));
                QList<QRegularExpressionMatch> codes;
                for (auto it = code.globalMatch(line); it.hasNext();)
                    codes << it.next();
                qsizetype first = section.ranges ? 2 : 1;
                if (section.ranges && !line.contains(QLatin1Char('['))
                    && (codes.size() < 3 || codes[0].captured(1) != codes[1].captured(1)))
                    first = codes.size();
                for (qsizetype i = first; i < codes.size(); ++i) {
                    if (codes[i].capturedLength(1) != 4)
                        continue;
                    const char16_t named = char16_t(codes[i].captured(1).toUInt(nullptr, 16));
                    const auto drawn = table.constFind(named);
                    if (drawn != table.constEnd())
                        out.replace(lineStart + codes[i].capturedStart(1), 4, hex4(*drawn));
                }
                lineStart = lineEnd + 1;
            }
            at = end;
        }
    }
    return out;
}
