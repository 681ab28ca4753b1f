#include "FontRegistry.h"

#include "model/FontUtil.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "storage/FontManager.h"
#include "storage/PdfFontTable.h"
#include "storage/TrueTypeGlyphs.h"
#include "storage/TrueTypeInfo.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fontconfig/fontconfig.h>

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
// not, and the engine takes such bytes and then draws nothing: so its glyph data must read
// whole (TrueTypeGlyphs), and the engine must draw the characters sampled across its map.
// A sound font leaves a few empty now and then; most must draw.
constexpr int kDrawnShare = 8; // at most one sample in this many may come out empty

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

bool drawsItsCharacters(const QByteArray &bytes, const std::vector<char32_t> &samples)
{
    const QRawFont raw(bytes, 64);
    if (!raw.isValid() || samples.empty())
        return false;
    size_t drawn = 0;
    for (const char32_t cp : samples) {
        const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&cp, 1));
        if (glyphs.size() == 1 && glyphs.front() != 0
            && (!raw.pathForGlyph(glyphs.front()).isEmpty() || inks(raw.alphaMapForGlyph(glyphs.front()))))
            ++drawn;
    }
    return (samples.size() - drawn) * kDrawnShare <= samples.size();
}

// The engine's id of each user font registered, by family, to take it back.
QHash<QString, int> &userFontIds()
{
    static QHash<QString, int> ids;
    return ids;
}

// Names fontconfig resolves to installed faces: a font of such a family would answer for
// every text that asks for one.
const QStringList &genericFamilies()
{
    static const QStringList names{
        QStringLiteral("sans-serif"), QStringLiteral("sans"),  QStringLiteral("sans serif"), QStringLiteral("serif"),
        QStringLiteral("monospace"),  QStringLiteral("mono"),  QStringLiteral("cursive"),    QStringLiteral("fantasy"),
        QStringLiteral("system-ui"),  QStringLiteral("emoji"), QStringLiteral("math"),       QStringLiteral("fangsong"),
    };
    return names;
}

// The families fontconfig tries for a name, in its order, installed or not: for
// "sans-serif" its preferred faces ("Noto Sans", "DejaVu Sans", …). An imported font of
// one of them would be drawn where the interface asks for the name.
QStringList fontconfigFamilies(const QString &family)
{
    QStringList families;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern)
        return families;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcChar8 *value = nullptr;
    for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i)
        families << QString::fromUtf8(reinterpret_cast<const char *>(value));
    return families;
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

bool FontRegistry::isFamilyTaken(const QString &family)
{
    ensureRegistered();
    const QString key = FontUtil::familyKey(family);
    QStringList taken;
    for (const QString &generic : genericFamilies())
        taken << fontconfigFamilies(generic);
    taken << kEmoji << fallback();
    for (const Alias &alias : aliases())
        taken << QString::fromLatin1(alias.family) << alias.candidates;
    // The interface face: as asked for, every face fontconfig would try for it, as drawn.
    taken << fontconfigFamilies(QGuiApplication::font().family()) << QFontInfo(QGuiApplication::font()).family();
    // The engine lists a family of two foundries as "Z003 [urw]" and "Z003 [UKWN]".
    static const QRegularExpression foundry(QStringLiteral("\\s*\\[[^\\]]*\\]$"));
    for (const QString &installed : QFontDatabase::families())
        taken << QString(installed).remove(foundry);
    if (std::any_of(taken.cbegin(), taken.cend(), [&key](const QString &t) { return FontUtil::familyKey(t) == key; }))
        return true;
    // A name fontconfig resolves to an installed face ("Sans", a metric alias).
    return QFontDatabase::hasFamily(family);
}

void FontRegistry::initFontManager()
{
    ensureRegistered();
    FontManager &manager = FontManager::instance();
    manager.setFontLoader([](const Font &font) { return FontUtil::loadFont(font); });
    manager.setFontUnloader([](const Font &font) { FontUtil::unloadFont(font); });
    manager.setFamilyTaken(FontRegistry::isFamilyTaken);
    manager.setStandInLookup(FontRegistry::standIn);
    manager.init();
}

bool FontUtil::isFontLoaded(const QString &family)
{
    return isRegistered(getFontFamily(std::nullopt, family));
}

Status FontUtil::loadFont(const Font &font)
{
    const auto refused = [](const char *key) { return Status(Error{I18n::tr(QString::fromLatin1(key))}); };
    const Result<std::optional<QByteArray>> data = font.fontData();
    if (!data || !data->has_value() || (*data)->isEmpty()) {
        kLog(QStringLiteral("loadFont failed, font file is not exists, file path = ") + font.url);
        return refused("fontM.msgLoadFontFail");
    }
    const QByteArray &bytes = **data;
    const QString family = getFontFamily(font.id, font.fontFamily);
    if (isRegistered(family)) {
        kLog(QStringLiteral("family %1 has been loaded").arg(family));
        return {};
    }
    const TrueTypeGlyphs glyphs = TrueTypeGlyphs::check(bytes);
    switch (glyphs.kind) {
    case TrueTypeGlyphs::Kind::outlines:
        break;
    case TrueTypeGlyphs::Kind::bitmapsOnly:
        kLog(QStringLiteral("loadFont error: the font holds bitmaps only"));
        return refused("fontM.msgBitmapFont");
    case TrueTypeGlyphs::Kind::colourBitmaps:
        kLog(QStringLiteral("loadFont error: the font holds colour bitmaps only"));
        return refused("fontM.msgColourBitmapFont");
    case TrueTypeGlyphs::Kind::notTrueType:
        kLog(QStringLiteral("loadFont error: the outlines are not TrueType outlines"));
        return refused("fontM.ttfFontOnly");
    case TrueTypeGlyphs::Kind::damaged:
        kLog(QStringLiteral("loadFont error: the glyph data does not read whole"));
        return refused("fontM.msgFontDamaged");
    }
    if (!drawsItsCharacters(bytes, glyphs.samples)) {
        kLog(QStringLiteral("loadFont error: the font does not draw its own characters"));
        return refused("fontM.msgFontDamaged");
    }
    // The engine gets the font under its family alone: no other name in the file (another
    // language's, the Macintosh one, the typographic one) can make it answer for a family
    // the application or the interface draws with.
    const std::optional<TrueTypeInfo> info = TrueTypeInfo::read(bytes);
    const std::optional<QByteArray> renamed =
        TrueTypeInfo::withOnlyFamily(bytes, family, info ? info->styleName : QString());
    const int id = renamed ? QFontDatabase::addApplicationFontFromData(*renamed) : -1;
    if (id < 0) {
        kLog(QStringLiteral("loadFont error: the text engine refused the font bytes"));
        return refused("fontM.msgLoadFontFail");
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families != QStringList{family}) {
        QFontDatabase::removeApplicationFont(id);
        kLog(QStringLiteral("loadFont error: the text engine knows the font as ") + families.join(QStringLiteral(", ")));
        return refused("fontM.msgLoadFontFail");
    }
    QFont::insertSubstitutions(family, fallback());
    {
        const std::lock_guard<std::mutex> locked(tablesLock());
        registeredFamilies().insert(family);
        userFontIds().insert(family, id);
    }
    kLog(QStringLiteral("family %1 is loaded").arg(family));
    return {};
}

void FontUtil::unloadFont(const Font &font)
{
    const QString family = getFontFamily(font.id, font.fontFamily);
    int id = -1;
    {
        const std::lock_guard<std::mutex> locked(tablesLock());
        const auto found = userFontIds().constFind(family);
        if (found == userFontIds().constEnd())
            return;
        id = *found;
        userFontIds().erase(found);
        registeredFamilies().remove(family);
    }
    QFontDatabase::removeApplicationFont(id);
    QFont::removeSubstitutions(family);
    kLog(QStringLiteral("family %1 is unloaded").arg(family));
}
