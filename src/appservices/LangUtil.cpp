/*
 * Chooses the interface language and supplies the translated texts. init reads the stored choice
 * and the system's locale, setLanguage changes the choice later, and both end in activate, which
 * loads the JSON string table and installs translate as the translator behind I18n::tr. The choice
 * "system" is stored as such and resolved through systemLangCode, so init has to run before the
 * other state is used. The tables, codes and current choice are static and shared by the whole
 * program.
 */
#include "LangUtil.h"

#include "Application.h"
#include "AppAssets.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "storage/SpUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace {

const QString kSystem = QStringLiteral("system");
const QString kFallbackCode = QStringLiteral("en");

} // namespace

const std::vector<LangUtil::LocaleEntry> &LangUtil::localeTable()
{
    // English must stay first, because getLocale returns the front entry for a code it does not
    // find. The codes also name the JSON files under i18n.
    static const std::vector<LocaleEntry> table{
        {QStringLiteral("en"), QLocale(QLocale::English)},
        {QStringLiteral("zh_CN"), QLocale(QLocale::Chinese, QLocale::China)},
        {QStringLiteral("zh_TW"), QLocale(QLocale::Chinese, QLocale::Taiwan)},
        {QStringLiteral("th"), QLocale(QLocale::Thai)},
        {QStringLiteral("de"), QLocale(QLocale::German)},
        {QStringLiteral("es"), QLocale(QLocale::Spanish)},
        {QStringLiteral("fr"), QLocale(QLocale::French)},
        {QStringLiteral("it"), QLocale(QLocale::Italian)},
        {QStringLiteral("ja"), QLocale(QLocale::Japanese)},
        {QStringLiteral("ko"), QLocale(QLocale::Korean)},
        {QStringLiteral("pl"), QLocale(QLocale::Polish)},
        {QStringLiteral("pt"), QLocale(QLocale::Portuguese)},
        {QStringLiteral("ru"), QLocale(QLocale::Russian)},
    };
    return table;
}

const std::vector<TextPair> &LangUtil::languageOptions()
{
    // Each pair holds the name shown and the value stored. A value other than "system" needs an
    // entry in localeTable, or getLocale answers English for it.
    static const std::vector<TextPair> options{
        {kSystem, kSystem},
        {QStringLiteral("简体中文"), QStringLiteral("zh_CN")},
        {QStringLiteral("繁體中文"), QStringLiteral("zh_TW")},
        {QStringLiteral("English"), QStringLiteral("en")},
        {QStringLiteral("ภาษาไทย"), QStringLiteral("th")},
        {QStringLiteral("日本語"), QStringLiteral("ja")},
        {QStringLiteral("한국어"), QStringLiteral("ko")},
        {QStringLiteral("Deutsch"), QStringLiteral("de")},
        {QStringLiteral("Italiano"), QStringLiteral("it")},
        {QStringLiteral("Français"), QStringLiteral("fr")},
        {QStringLiteral("Español"), QStringLiteral("es")},
        {QStringLiteral("Português"), QStringLiteral("pt")},
        {QStringLiteral("Polski"), QStringLiteral("pl")},
        {QStringLiteral("Русский"), QStringLiteral("ru")},
    };
    return options;
}

QString CodegenLoader::localeName(const QLocale &locale)
{
    for (const auto &entry : LangUtil::localeTable())
        if (entry.locale == locale)
            return entry.code;
    // A locale that equals no entry gives its bare language code: British English differs from the
    // table's English, yet still ends at "en".
    return QLocale::languageToCode(locale.language());
}

std::optional<Json> CodegenLoader::load(const QString &path, const QLocale &locale)
{
    Q_UNUSED(path);
    const QString name = localeName(locale);
    const auto bytes = AppAssets::read(QStringLiteral("i18n/") + name + QStringLiteral(".json"));
    if (!bytes)
        return std::nullopt;
    // With exceptions switched off, a syntax error gives a discarded value, which is tested next.
    Json map = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (map.is_discarded() || !map.is_object()) {
        kLog(QStringLiteral("string table ") + name + QStringLiteral(" is not a JSON map"));
        return std::nullopt;
    }
    return map;
}

std::optional<QString> CodegenLoader::lookup(const Json &map, const QString &key)
{
    // Goes down one level for each dotted part: "home.latestUse" reads "home" and then "latestUse"
    // inside it, while "printLog" is read at the top level. A path that ends on something other
    // than a string counts as not found.
    const Json *node = &map;
    for (const QString &part : key.split(QLatin1Char('.'))) {
        if (!node->is_object())
            return std::nullopt;
        auto it = node->find(toStd(part));
        if (it == node->end())
            return std::nullopt;
        node = &*it;
    }
    if (!node->is_string())
        return std::nullopt;
    return fromStd(node->get<std::string>());
}

LanguageNotifier &LangUtil::notifier()
{
    static LanguageNotifier n;
    return n;
}

// Tries the chosen language, then English, and at last returns the key itself, so a missing text
// shows up as its key.
QString LangUtil::translate(const QString &key)
{
    if (_current)
        if (auto text = CodegenLoader::lookup(*_current, key))
            return *text;
    if (_fallback)
        if (auto text = CodegenLoader::lookup(*_fallback, key))
            return *text;
    return key;
}

void LangUtil::activate(const QLocale &locale)
{
    // Loaded once and kept; if loading failed, the next activate tries again.
    if (!_fallback)
        _fallback = CodegenLoader::load({}, QLocale(QLocale::English));
    // A table that cannot be loaded leaves this empty, and translate then goes on to English.
    _current = CodegenLoader::load({}, locale);
    _activeLocale = locale;
    QLocale::setDefault(locale);
    I18n::setTranslator(&LangUtil::translate);
}

void LangUtil::init(const std::optional<QString> &systemLocale)
{
    std::optional<QString> stored = SpUtils::Prefs::getString(SpKeys::language);
    if (!stored) {
        SpUtils::Prefs::setString(SpKeys::language, kSystem);
        stored = kSystem;
    }
    // Has to be set first: systemLangCode is derived from it, and getLocale and
    // getCurrentLanguageCode need that code when the choice is "system".
    systemLocaleString = systemLocale.value_or(QLocale::system().name());
    const qsizetype at = systemLocaleString.lastIndexOf(QLatin1Char('_'));
    // "zh_Hans_CN" gives "CN" and "de_AT" gives "AT"; a plain "en" has no region.
    region = at >= 0 ? std::optional<QString>(systemLocaleString.mid(at + 1)) : std::nullopt;
    systemLangCode = getSystemLanguageCode();
    Application::labelClient().locale = systemLocaleString;
    initLocale = getLocale(*stored);
    currentLang = *stored;
    langCode = getCurrentLanguageCode();
    kLog(QStringLiteral("init Locale=> ") + CodegenLoader::localeName(initLocale));
    activate(initLocale);
}

QString LangUtil::getSystemLanguageCode()
{
    const QStringList parts = systemLocaleString.split(QLatin1Char('_'));
    if (parts.isEmpty())
        return systemLocaleString;
    if (!parts[0].contains(QLatin1String("zh")))
        return parts[0];
    // With three parts the script decides: "zh_Hans_CN" becomes "zh_CN" and "zh_Hant_HK" becomes
    // "zh_TW".
    if (parts.size() >= 3)
        return parts[1].contains(QLatin1String("Hans")) ? QStringLiteral("zh_CN") : QStringLiteral("zh_TW");
    if (parts.size() == 1)
        return QStringLiteral("zh_CN");
    const QString &second = parts[1];
    // With two parts the region decides: "zh_HK" becomes "zh_TW", while "zh_SG" goes on to
    // "zh_CN".
    if (second.contains(QLatin1String("TW")) || second.contains(QLatin1String("HK"))
        || second.contains(QLatin1String("MO")))
        return QStringLiteral("zh_TW");
    return QStringLiteral("zh_CN");
}

QLocale LangUtil::getLocale(const QString &value)
{
    const QString code = value == kSystem ? systemLangCode : value;
    for (const auto &entry : localeTable())
        if (entry.code == code)
            return entry.locale;
    // A Dutch system has the code "nl", which is not in the table, so the texts are English
    // although langCode stays "nl".
    return localeTable().front().locale;
}

QString LangUtil::getCurrentLanguageCode() { return currentLang == kSystem ? systemLangCode : currentLang; }

bool LangUtil::isChinese() { return langCode.startsWith(QLatin1String("zh")); }

// Looks at the system's locale, whereas isChinese looks at the language in use.
bool LangUtil::isMainland() { return systemLocaleString.endsWith(QLatin1String("CN")); }

QString LangUtil::currentLanguage()
{
    for (const auto &pair : languageOptions()) {
        if (pair.value != currentLang)
            continue;
        if (pair.value == kSystem)
            return I18n::tr(QStringLiteral("languageSwitchSystem"));
        return pair.key;
    }
    // Matches getLocale, which also answers English for a value that is not listed.
    return QStringLiteral("English");
}

void LangUtil::setLanguage(const QString &value)
{
    // Set before getCurrentLanguageCode is called, as that reads it.
    currentLang = value;
    SpUtils::Prefs::setString(SpKeys::language, value);
    const QLocale locale = getLocale(value);
    langCode = getCurrentLanguageCode();
    // Must come before the event and the signal: receivers such as RoutePage look their texts up
    // again and would otherwise get the old language.
    activate(locale);
    // Qt's own signal to retranslate: QApplication hands it to every top-level window,
    // and each widget passes it on to its children.
    if (QCoreApplication::instance()) {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
    emit notifier().languageChanged(langCode);
}
