#include "FontRegistry.h"

#include "model/FontUtil.h"
#include "model/Log.h"
#include "storage/FontManager.h"
#include "storage/PdfFontTable.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <mutex>

namespace {

// An entry of the packaged list and the installed faces that draw it, best first. A
// stand-in draws an entry whose own face no free package holds: a face of the same kind.
struct Alias {
    const char *family;
    QStringList candidates;
    bool standIn;
};

const QString kCjkSans = QStringLiteral("Noto Sans CJK SC");
const QString kCjkSerif = QStringLiteral("Noto Serif CJK SC");
const QString kMing = QStringLiteral("AR PL UMing CN");
const QString kKai = QStringLiteral("AR PL UKai CN");
// Emoji and pictographs, in outlines: screen and page draw them alike, where a colour
// bitmap face prints nothing.
const QString kEmoji = QStringLiteral("Symbola");

QList<Alias> aliases()
{
    const QStringList sans{kCjkSans, QStringLiteral("DejaVu Sans")};
    const QStringList kai{kKai, kCjkSerif, kCjkSans};
    return {
        {"Font#25", sans, true},
        {"siyuan", sans, false},
        {"Font#8", {kMing, kCjkSerif, kCjkSans}, false},
        {"Font#9", kai, false},
        {"Font#10", kai, true},
        {"Font#11", sans, true},
        {"Font#12", {QStringLiteral("Smiley Sans"), kCjkSans}, true},
        {"Font#13", kai, true},
        {"Font#23", sans, true},
        {"Font#14", {QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans"), kCjkSans}, false},
        {"Font#15", {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"), kCjkSans}, true},
        {"Font#17", {QStringLiteral("Dancing Script"), QStringLiteral("Z003"), QStringLiteral("DejaVu Serif")}, true},
        {"Font#18", {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), kCjkSans}, true},
        {"Font#19", {QStringLiteral("Comfortaa"), QStringLiteral("DejaVu Sans"), kCjkSans}, true},
        {"Font#20", {QStringLiteral("Quicksand"), QStringLiteral("DejaVu Sans"), kCjkSans}, true},
    };
}

// Guards the tables below; held only to read or change them, never across a call into
// the text engine.
std::mutex &tablesLock()
{
    static std::mutex lock;
    return lock;
}

QHash<QString, QString> &resolved()
{
    static QHash<QString, QString> map;
    return map;
}

// The entries drawn by a stand-in, and the face that draws each.
QHash<QString, QString> &standIns()
{
    static QHash<QString, QString> map;
    return map;
}

QSet<QString> &registeredFamilies()
{
    static QSet<QString> families;
    return families;
}

// What draws the characters a family lacks, in order: the fallback font once its bytes
// are registered, then the emoji face when it is installed.
QStringList &fallbackFamilies()
{
    static QStringList families;
    return families;
}

// Characters an element's font lacks are drawn in the fallback font, the same on the
// canvas, in bitmaps and on PDF pages: it follows every family in the substitution lists.
void registerFallback()
{
    QStringList chain;
    if (PdfFontTable::loadFallback()) {
        const int id =
            QFontDatabase::addApplicationFontFromData(PdfFontTable::fontDataMap().value(PdfFontTable::kFallbackKey));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty())
            kLog(QStringLiteral("loadFont error: the text engine refused the fallback font"));
        else
            chain << families.first();
    }
    if (QFontDatabase::hasFamily(kEmoji))
        chain << kEmoji;
    else
        kLog(QStringLiteral("no installed font for emoji: ") + kEmoji);
    if (chain.isEmpty())
        return;
    QFont::insertSubstitutions(PdfFontTable::kFallbackKey, chain);
    const std::lock_guard<std::mutex> locked(tablesLock());
    fallbackFamilies() = chain;
    registeredFamilies().insert(PdfFontTable::kFallbackKey);
}

QStringList fallback()
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    return fallbackFamilies();
}

bool isRegistered(const QString &family)
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    return registeredFamilies().contains(family);
}

void registerAlias(const QString &name, const QString &target, bool standIn)
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    resolved().insert(name, target);
    if (standIn)
        standIns().insert(name, target);
    registeredFamilies().insert(name);
}

void registerAliases()
{
    registerFallback();
    const QStringList fallbackNames = fallback();
    // The engine lists a family installed by two foundries as "Z003 [urw]" and "Z003
    // [UKWN]"; asking for the family by its plain name finds either.
    const bool cjkSans = QFontDatabase::hasFamily(kCjkSans);
    for (const Alias &alias : aliases()) {
        const QString name = QString::fromLatin1(alias.family);
        QString target;
        for (const QString &candidate : alias.candidates) {
            if (QFontDatabase::hasFamily(candidate)) {
                target = candidate;
                break;
            }
        }
        if (target.isEmpty()) {
            kLog(QStringLiteral("no installed font for ") + name);
            continue;
        }
        // The CJK fonts cover Latin as well; the Latin ones fall back to the CJK sans
        // for Chinese characters.
        QStringList substitutes{target};
        if (target != kCjkSans && cjkSans)
            substitutes << kCjkSans;
        QFont::insertSubstitutions(name, substitutes + fallbackNames);
        const bool standIn = alias.standIn || target != alias.candidates.first();
        if (standIn)
            kLog(QStringLiteral("%1 is drawn in %2").arg(name, target));
        registerAlias(name, target, standIn);
    }
}

// A font is usable when it draws. Its table directory can be whole while its glyph data is
// not, and the engine takes such bytes and then draws nothing: so a few of the characters
// its own map names must give outlines before it is registered.
constexpr int kDrawSamples = 16;
constexpr char32_t kLastSampled = 0x2FFFF;

// A face of bitmaps only has no outlines; its glyphs draw as pictures. In every form the
// engine gives them (coverage, indexes of coverage, colour) a zero is no ink.
bool inks(const QImage &glyph)
{
    const qsizetype lineBytes = (qsizetype(glyph.width()) * glyph.depth() + 7) / 8;
    for (int y = 0; y < glyph.height(); ++y) {
        const uchar *line = glyph.constScanLine(y);
        if (std::any_of(line, line + lineBytes, [](uchar b) { return b != 0; }))
            return true;
    }
    return false;
}

bool drawsOwnCharacters(const QByteArray &bytes)
{
    const QRawFont raw(bytes, 64);
    if (!raw.isValid())
        return false;
    int sampled = 0, drawn = 0;
    for (char32_t cp = 0x21; cp <= kLastSampled && sampled < kDrawSamples; ++cp) {
        // Only characters that have ink in any face: no spaces, marks or controls. Icon
        // fonts keep their pictures in the private use area.
        const QChar::Category category = QChar::category(cp);
        const bool inked = category == QChar::Other_PrivateUse
            || (QChar::isPrint(cp) && !QChar::isSpace(cp) && category != QChar::Mark_NonSpacing
                && category != QChar::Mark_Enclosing);
        if (!inked || !raw.supportsCharacter(uint(cp)))
            continue;
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        if (glyphs.size() != 1 || glyphs.front() == 0)
            continue;
        ++sampled;
        if (!raw.pathForGlyph(glyphs.front()).isEmpty() || inks(raw.alphaMapForGlyph(glyphs.front())))
            ++drawn;
    }
    // A sound font draws every such character; a few empty ones are tolerated.
    return sampled > 0 && drawn * 2 > sampled;
}

} // namespace

void FontRegistry::ensureRegistered()
{
    static std::once_flag once;
    std::call_once(once, registerAliases);
}

QString FontRegistry::resolvedFamily(const QString &alias)
{
    ensureRegistered();
    const std::lock_guard<std::mutex> locked(tablesLock());
    return resolved().value(alias);
}

QString FontRegistry::standIn(const QString &alias)
{
    ensureRegistered();
    const std::lock_guard<std::mutex> locked(tablesLock());
    return standIns().value(alias);
}

void FontRegistry::initFontManager()
{
    ensureRegistered();
    FontManager &manager = FontManager::instance();
    manager.setFontLoader([](const Font &font) { return FontUtil::loadFont(font); });
    manager.setStandInLookup(FontRegistry::standIn);
    manager.init();
}

bool FontUtil::isFontLoaded(const QString &family)
{
    return isRegistered(getFontFamily(std::nullopt, family));
}

bool FontUtil::loadFont(const Font &font)
{
    const Result<std::optional<QByteArray>> data = font.fontData();
    if (!data || !data->has_value() || (*data)->isEmpty()) {
        kLog(QStringLiteral("loadFont failed, font file is not exists, file path = ") + font.url);
        return false;
    }
    const QString family = getFontFamily(font.id, font.fontFamily);
    if (isRegistered(family)) {
        kLog(QStringLiteral("family %1 has been loaded").arg(family));
        return true;
    }
    if (!drawsOwnCharacters(**data)) {
        kLog(QStringLiteral("loadFont error: the font does not draw its own characters"));
        return false;
    }
    const int id = QFontDatabase::addApplicationFontFromData(**data);
    if (id < 0) {
        kLog(QStringLiteral("loadFont error: the text engine refused the font bytes"));
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // The engine knows the font by the family in its name table; an element names it by
    // the family of its record, which may differ.
    if (!families.isEmpty() && !families.contains(family))
        QFont::insertSubstitution(family, families.first());
    QFont::insertSubstitutions(family, fallback());
    {
        const std::lock_guard<std::mutex> locked(tablesLock());
        registeredFamilies().insert(family);
    }
    kLog(QStringLiteral("family %1 is loaded").arg(family));
    return true;
}
