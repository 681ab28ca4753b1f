#pragma once

#include "model/Json.h"
#include "model/ValuePair.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The built-in string tables, one JSON map per supported locale ("en", "zh_CN", …).
// A value may itself be a map: "home.latestUse" names "latestUse" of the group "home".
class CodegenLoader {
public:
    // The map of the locale, or none when no table exists for it. The path is ignored.
    static std::optional<Json> load(const QString &path, const QLocale &locale);
    // The table's name of a locale: the language code, with "_" and the country when set.
    static QString localeName(const QLocale &locale);
    // Looks a dotted key up in one map.
    static std::optional<QString> lookup(const Json &map, const QString &key);
};

// Emits languageChanged after every switch; screens that keep texts listen to it.
class LanguageNotifier : public QObject {
    Q_OBJECT
signals:
    void languageChanged(const QString &langCode);
};

// The language in effect: the stored choice "Language", or for "system" a supported
// language derived from the system locale; the code and region sent to the service.
class LangUtil {
public:
    struct LocaleEntry {
        QString code;
        QLocale locale;
    };
    static const std::vector<LocaleEntry> &localeTable();
    static const std::vector<TextPair> &languageOptions();

    static inline QString systemLocaleString = QStringLiteral("en");
    static inline std::optional<QString> region;
    static inline QString systemLangCode = QStringLiteral("en");
    static inline QString currentLang = QStringLiteral("system");
    static inline QLocale initLocale{QLocale::English};
    static inline QString langCode;

    // Reads the stored choice and the system locale (the platform's unless given), loads
    // the string table of the start locale and installs the translator.
    static void init(const std::optional<QString> &systemLocale = std::nullopt);
    static QString getSystemLanguageCode();
    static QLocale getLocale(const QString &value);
    static QString getCurrentLanguageCode();
    static bool isChinese();
    static bool isMainland();
    static QString currentLanguage();
    // Switches the interface: stores the choice, loads the table and makes every widget
    // translate its texts again (a LanguageChange event), then emits languageChanged.
    static void setLanguage(const QString &value);

    // The locale whose table is in use.
    static QLocale activeLocale() { return _activeLocale; }
    static LanguageNotifier &notifier();

    // The text of a key: the current table, else the "en" table, else the key itself.
    static QString translate(const QString &key);

private:
    static void activate(const QLocale &locale);
    static inline QLocale _activeLocale{QLocale::English};
    static inline std::optional<Json> _current;
    static inline std::optional<Json> _fallback;
};
