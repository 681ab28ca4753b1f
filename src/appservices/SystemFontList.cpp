#include "SystemFontList.h"

#include "AppMethodChannel.h"
#include "LangUtil.h"

#include "model/Log.h"
#include "storage/FontManager.h"

#include <QElapsedTimer>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>

namespace {

// The i-th value of a string property, or none.
std::optional<QString> stringAt(FcPattern *pattern, const char *property, int i)
{
    FcChar8 *value = nullptr;
    if (FcPatternGetString(pattern, property, i, &value) != FcResultMatch || !value)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

// How well a font's language tag ("zh-cn", "en") fits the interface's: 2 the language
// and region, 1 the language, 0 not at all.
int fit(const QString &tag, const QString &wanted)
{
    if (tag == wanted)
        return 2;
    return tag.section(QLatin1Char('-'), 0, 0) == wanted.section(QLatin1Char('-'), 0, 0) ? 1 : 0;
}

} // namespace

QList<std::pair<QString, QString>> SystemFontList::installed(const QLocale &language)
{
    const QString wanted = language.bcp47Name().toLower();
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> properties(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_OUTLINE, nullptr), FcObjectSetDestroy);
    // The system's set of the current configuration: the text engine puts the fonts the
    // program registers into the application's set.
    FcConfig *config = FcConfigGetCurrent();
    FcFontSet *system = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        system ? FcFontSetList(config, &system, 1, pattern.get(), properties.get()) : nullptr, FcFontSetDestroy);
    QList<std::pair<QString, QString>> families;
    QHash<QString, qsizetype> at;
    QHash<QString, int> fits;
    const auto add = [&](const QString &family, const QString &name, int score) {
        const auto known = at.constFind(family);
        if (known == at.constEnd()) {
            at.insert(family, families.size());
            fits.insert(family, score);
            families.push_back({name, family});
        } else if (score > fits.value(family)) {
            fits.insert(family, score);
            families[*known].first = name;
        }
    };
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern *font = fonts->fonts[i];
        FcBool outline = FcFalse;
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline)
            continue;
        const std::optional<QString> family = stringAt(font, FC_FAMILY, 0);
        if (!family || family->isEmpty())
            continue;
        const QString lang = stringAt(font, FC_FAMILYLANG, 0).value_or(QString());
        const QString style = stringAt(font, FC_STYLE, 0).value_or(QString());
        add(*family, *family, fit(lang, wanted));
        // Further names: in another language they name the same family; in the same
        // language with a style of their own, a family of their own ("Open Sans Light"),
        // as the text engine takes them.
        for (int k = 1;; ++k) {
            const std::optional<QString> other = stringAt(font, FC_FAMILY, k);
            if (!other)
                break;
            const QString otherLang = stringAt(font, FC_FAMILYLANG, k).value_or(lang);
            const QString otherStyle = stringAt(font, FC_STYLE, k).value_or(style);
            if (otherLang == lang && otherStyle != style)
                add(*other, *other, fit(otherLang, wanted));
            else if (const int score = fit(otherLang, wanted); score > 0)
                add(*family, *other, score);
        }
    }
    return families;
}

void SystemFontList::load()
{
    QElapsedTimer took;
    took.start();
    const std::vector<TextPair> pairs = AppMethodChannel::getSystemFonts();
    kLog(QStringLiteral("获取字库用时=%1ms").arg(took.elapsed()));
    QList<std::pair<QString, QString>> fonts;
    for (const TextPair &pair : pairs)
        fonts.push_back({pair.key, pair.value});
    FontManager::instance().setHostSystemFonts(fonts, LangUtil::isChinese());
}
