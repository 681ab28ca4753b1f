#include "FontRegistry.h"

#include "model/FontUtil.h"
#include "model/Log.h"
#include "storage/FontManager.h"
#include "storage/PdfFontTable.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace {

struct Alias {
    const char *family;
    QStringList candidates;
};

const QString kCjkSans = QStringLiteral("Noto Sans CJK SC");
const QString kCjkSerif = QStringLiteral("Noto Serif CJK SC");

QList<Alias> aliases()
{
    const QStringList sans{kCjkSans, QStringLiteral("DejaVu Sans")};
    const QStringList serif{kCjkSerif, kCjkSans, QStringLiteral("DejaVu Serif")};
    return {
        {"Font#25", sans},
        {"siyuan", sans},
        {"Font#8", serif},
        {"Font#9", serif},
        {"Font#10", serif},
        {"Font#11", sans},
        {"Font#12", sans},
        {"Font#13", sans},
        {"Font#23", sans},
        {"Font#14", {QStringLiteral("DejaVu Sans"), kCjkSans}},
        {"Font#15", {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"), kCjkSans}},
        {"Font#17", {QStringLiteral("Z003"), QStringLiteral("DejaVu Serif"), kCjkSerif}},
        {"Font#18", {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), kCjkSans}},
        {"Font#19", {QStringLiteral("DejaVu Sans"), kCjkSans}},
        {"Font#20", {QStringLiteral("URW Gothic"), QStringLiteral("DejaVu Sans"), kCjkSans}},
    };
}

// Guards the three tables below; held only to read or change them, never across a call
// into the text engine.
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

QSet<QString> &registeredFamilies()
{
    static QSet<QString> families;
    return families;
}

// The family the engine knows the fallback font by, once its bytes are registered.
QString &fallbackFamily()
{
    static QString family;
    return family;
}

// Characters an element's font lacks are drawn in the fallback font, the same on the
// canvas, in bitmaps and on PDF pages: it follows every family in the substitution lists.
void registerFallback()
{
    if (!PdfFontTable::loadFallback())
        return;
    const int id = QFontDatabase::addApplicationFontFromData(PdfFontTable::fontDataMap().value(PdfFontTable::kFallbackKey));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        kLog(QStringLiteral("loadFont error: the text engine refused the fallback font"));
        return;
    }
    QFont::insertSubstitution(PdfFontTable::kFallbackKey, families.first());
    const std::lock_guard<std::mutex> locked(tablesLock());
    fallbackFamily() = families.first();
    registeredFamilies().insert(PdfFontTable::kFallbackKey);
}

QString fallback()
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    return fallbackFamily();
}

bool isRegistered(const QString &family)
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    return registeredFamilies().contains(family);
}

void registerAlias(const QString &name, const QString &target)
{
    const std::lock_guard<std::mutex> locked(tablesLock());
    resolved().insert(name, target);
    registeredFamilies().insert(name);
}

void registerAliases()
{
    registerFallback();
    const QString fallbackName = fallback();
    const QStringList installed = QFontDatabase::families();
    for (const Alias &alias : aliases()) {
        const QString name = QString::fromLatin1(alias.family);
        QString target;
        for (const QString &candidate : alias.candidates) {
            if (installed.contains(candidate)) {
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
        if (target != kCjkSans && installed.contains(kCjkSans))
            substitutes << kCjkSans;
        QFont::insertSubstitutions(name, substitutes);
        if (!fallbackName.isEmpty())
            QFont::insertSubstitution(name, fallbackName);
        registerAlias(name, target);
    }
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

void FontRegistry::initFontManager()
{
    ensureRegistered();
    FontManager &manager = FontManager::instance();
    manager.setFontLoader([](const Font &font) { return FontUtil::loadFont(font); });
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
    if (const QString fallbackName = fallback(); !fallbackName.isEmpty())
        QFont::insertSubstitution(family, fallbackName);
    {
        const std::lock_guard<std::mutex> locked(tablesLock());
        registeredFamilies().insert(family);
    }
    kLog(QStringLiteral("family %1 is loaded").arg(family));
    return true;
}
