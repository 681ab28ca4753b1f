/*
 * Checks language choice, text lookup and the translation tables. The first tests set a stored
 * choice and a system locale, call LangUtil::init or setLanguage, and read back LangUtil's static
 * state and the texts I18n::tr gives. The table tests compare three sources: the keys TrKeyScanner
 * finds under /src, the hand-kept list in indirect_keys.txt, and the keys flattened out of each
 * language table. LangUtil's state is shared and outlives a test, so a test that depends on the
 * active language sets it first; the stored choice is cleared before each one.
 */
#include "TestPaths.h"
#include "TrKeyScanner.h"
#include "appservices/LangUtil.h"

#include "model/I18n.h"
#include "storage/SpUtils.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A label that takes its text from a key, again at every LanguageChange.
class KeyLabel : public QLabel {
public:
    // The text is read through _key because the parameter has already been moved from when the
    // body runs.
    explicit KeyLabel(QString key) : _key(std::move(key)) { setText(I18n::tr(_key)); }

protected:
    void changeEvent(QEvent *e) override
    {
        // The text is replaced before the base class sees the event, and the event is still passed
        // on, so QLabel's own handling is kept.
        if (e->type() == QEvent::LanguageChange)
            setText(I18n::tr(_key));
        QLabel::changeEvent(e);
    }

private:
    QString _key;
};

// "en" has to stay first: everyTableHoldsEveryKey fills its English key set on that pass and
// compares the later tables with it. With "de" in front, the German keys would be compared with an
// empty set and fail.
const QStringList kCodes{"en", "zh_CN", "zh_TW", "th", "de", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru"};

// Flattens a nested table into dotted paths by recursion. {"home":{"latestUse":"Recent"}} adds
// "home.latestUse" but not "home", since an object only lends its name to the prefix. An empty
// object adds nothing, and a value of another kind counts as a leaf. The top call passes an empty
// prefix, so first-level keys get no leading dot.
void collectKeys(const Json &map, const QString &prefix, QSet<QString> &out)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = prefix + fromStd(it.key());
        if (it->is_object())
            collectKeys(*it, key + QLatin1Char('.'), out);
        else
            out.insert(key);
    }
}

// The roads to I18n::tr that the source scan cannot follow, with the keys they carry, and
// the texts it takes for keys that are none (data/indirect_keys.txt).
struct HandKept {
    // sites are call places, compared with TrKeyScanner::unresolved; keys are added to the scanned
    // keys and notKeys are taken away from them.
    QSet<QString> sites, keys, notKeys;
};

// Reads one entry per line. "site: " and "not: " pick the set and a line with neither prefix is a
// key; blank lines and lines starting with # are skipped. If the file cannot be opened, the three
// sets stay empty, so places the scan could not resolve are then reported as unlisted.
HandKept handKept()
{
    HandKept kept;
    QFile file(testDataPath(QStringLiteral("/indirect_keys.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return kept;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Trimming also removes the carriage return of a file with Windows line ends, which would
        // otherwise become part of the key.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The number given to mid is the length of the prefix with its space: 6 for "site: " and 5
        // for "not: ". Change both together.
        if (line.startsWith(QLatin1String("site: ")))
            kept.sites.insert(line.mid(6));
        else if (line.startsWith(QLatin1String("not: ")))
            kept.notKeys.insert(line.mid(5));
        else
            kept.keys.insert(line);
    }
    return kept;
}

// Every key the sources hand to I18n::tr, directly or through the roads TrKeyScanner
// follows, and the keys of the roads kept by hand.
QSet<QString> keysUsedInCode()
{
    const TrKeyScanner scanner(testSourcePath(QStringLiteral("/src")));
    const HandKept kept = handKept();
    // The subtraction comes first, so a key listed by hand stays in the result even if the same
    // text is also listed under "not: ".
    return (scanner.keys - kept.notKeys) | kept.keys;
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    // The preferences live in a temporary directory, which keeps the stored language of the person
    // running the tests out of the results.
    void initTestCase() { QVERIFY(SpUtils::init(_prefs.path()).ok()); }
    // Qt Test runs this before each test function and each data row. Without it a choice stored by
    // one row would be found by the next, and the first-start test would not be a first start.
    void init() { SpUtils::Prefs::remove(SpKeys::language); }

    void systemLanguageCode_data();
    void systemLanguageCode();
    void storedChoice_data();
    void storedChoice();
    void firstStartOnSimplifiedChinese();
    void currentLanguageLabel();
    void switchingRetranslatesVisibleTexts();
    void systemChoiceOnKoreanSystem();
    void lookupFallsBackToEnglishThenKey();
    void everyTableHoldsEveryKey();
    void everyRoadToTheTablesIsFollowed();
    void placeholdersMatchEnglish();

private:
    QTemporaryDir _prefs;
};

// For Chinese the script or region decides the table: Hant, HK and MO give zh_TW, while Hans, SG
// and a bare zh give zh_CN. Other locales are cut to the language, so pt_BR gives pt. Norwegian
// comes back as nb although no table exists for it; the fallback to English happens later, when
// the table is chosen.
void TestLanguage::systemLanguageCode_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("code");
    QTest::newRow("simplified script") << "zh_Hans_CN" << "zh_CN";
    QTest::newRow("traditional script") << "zh_Hant_TW" << "zh_TW";
    QTest::newRow("Hong Kong") << "zh_HK" << "zh_TW";
    QTest::newRow("Macao") << "zh_MO" << "zh_TW";
    QTest::newRow("Singapore") << "zh_SG" << "zh_CN";
    QTest::newRow("bare zh") << "zh" << "zh_CN";
    QTest::newRow("US English") << "en_US" << "en";
    QTest::newRow("Brazilian Portuguese") << "pt_BR" << "pt";
    QTest::newRow("unsupported Norwegian") << "nb_NO" << "nb";
}

void TestLanguage::systemLanguageCode()
{
    QFETCH(QString, system);
    QFETCH(QString, code);
    LangUtil::systemLocaleString = system;
    QCOMPARE(LangUtil::getSystemLanguageCode(), code);
}

// table and langCode are separate columns because they can differ: on nb_NO the texts come from
// the English table while langCode stays "nb", and a stored "xx" is likewise kept as it is. The
// stored rows run on en_US, so a table other than English can only come from the stored choice.
void TestLanguage::storedChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("langCode");
    QTest::newRow("system on en_US") << "system" << "en_US" << "en" << "en";
    QTest::newRow("system on unsupported nb_NO") << "system" << "nb_NO" << "en" << "nb";
    QTest::newRow("system on zh_HK") << "system" << "zh_HK" << "zh_TW" << "zh_TW";
    for (const QString &code : kCodes)
        QTest::newRow(qPrintable(QStringLiteral("stored ") + code)) << code << "en_US" << code << code;
    QTest::newRow("stored value not among the 13") << "xx" << "en_US" << "en" << "xx";
}

void TestLanguage::storedChoice()
{
    QFETCH(QString, choice);
    QFETCH(QString, system);
    QFETCH(QString, table);
    QFETCH(QString, langCode);
    // The choice has to be stored before init, which picks it up and makes it currentLang.
    SpUtils::Prefs::setString(SpKeys::language, choice);
    LangUtil::init(system);
    QCOMPARE(CodegenLoader::localeName(LangUtil::activeLocale()), table);
    QCOMPARE(LangUtil::langCode, langCode);
    QCOMPARE(LangUtil::currentLang, choice);
    // Each table answers in its own language: the English text differs from the others.
    const QString english = CodegenLoader::lookup(*CodegenLoader::load({}, QLocale(QLocale::English)),
                                                  QStringLiteral("cancel")).value_or(QString());
    // A missing key would leave english empty, and the inequality below would then hold for a
    // table with any text at all.
    QCOMPARE(english, QStringLiteral("Cancel"));
    if (table != QLatin1String("en"))
        QVERIFY2(I18n::tr(QStringLiteral("cancel")) != english, qPrintable(table));
    // An unknown code is shown to the user as English, in line with the table in use, although
    // langCode still says "xx".
    if (choice == QLatin1String("xx"))
        QCOMPARE(LangUtil::currentLanguage(), QStringLiteral("English"));
}

void TestLanguage::firstStartOnSimplifiedChinese()
{
    // Nothing is stored at this point, so init itself has to write "system" as the choice.
    LangUtil::init(QStringLiteral("zh_Hans_CN"));
    QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(QStringLiteral("system")));
    QCOMPARE(LangUtil::systemLangCode, QStringLiteral("zh_CN"));
    QCOMPARE(LangUtil::langCode, QStringLiteral("zh_CN"));
    QCOMPARE(LangUtil::region, std::optional<QString>(QStringLiteral("CN")));
    QVERIFY(LangUtil::isChinese());
    QVERIFY(LangUtil::isMainland());
    QCOMPARE(I18n::tr(QStringLiteral("cancel")), QStringLiteral("取消"));

    LangUtil::init(QStringLiteral("zh_HK"));
    QVERIFY(!LangUtil::isMainland());
    LangUtil::init(QStringLiteral("en"));
    // A locale without a region part clears the region; the one from the init call before must not
    // linger.
    QCOMPARE(LangUtil::region, std::nullopt);
    // With German chosen on an en_US system the region is US, so it follows the system locale and
    // not the chosen language.
    SpUtils::Prefs::setString(SpKeys::language, QStringLiteral("de"));
    LangUtil::init(QStringLiteral("en_US"));
    QCOMPARE(LangUtil::region, std::optional<QString>(QStringLiteral("US")));
    QVERIFY(!LangUtil::isChinese());
}

void TestLanguage::currentLanguageLabel()
{
    SpUtils::Prefs::setString(SpKeys::language, QStringLiteral("ja"));
    LangUtil::init(QStringLiteral("en_US"));
    QCOMPARE(LangUtil::currentLanguage(), QStringLiteral("日本語"));
    // The switch needs no second init: "system" resolves against the en_US given above, so the
    // label changes from Japanese to the English "System".
    LangUtil::setLanguage(QStringLiteral("system"));
    QCOMPARE(LangUtil::currentLanguage(), I18n::tr(QStringLiteral("languageSwitchSystem")));
    QCOMPARE(LangUtil::currentLanguage(), QStringLiteral("System"));
}

void TestLanguage::switchingRetranslatesVisibleTexts()
{
    LangUtil::init(QStringLiteral("en_US"));
    QWidget window;
    auto *label = new KeyLabel(QStringLiteral("cancel"));
    // The window owns the label from here on and deletes it when the test ends.
    label->setParent(&window);
    window.show();
    QCOMPARE(label->text(), QStringLiteral("Cancel"));
    // The spy is made after init, so its count covers the one setLanguage call and nothing from
    // start-up.
    QSignalSpy changed(&LangUtil::notifier(), &LanguageNotifier::languageChanged);
    LangUtil::setLanguage(QStringLiteral("de"));
    // The comparison is retried while the event loop runs, because the label changes only once the
    // LanguageChange event has reached it.
    QTRY_COMPARE(label->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("de"));
    QCOMPARE(SpUtils::Prefs::getString(SpKeys::language), std::optional<QString>(QStringLiteral("de")));
}

void TestLanguage::systemChoiceOnKoreanSystem()
{
    // Starts on a stored "en" so that the later switch to "system" has to go back to the Korean
    // locale handed to init, which was not in use until then.
    SpUtils::Prefs::setString(SpKeys::language, QStringLiteral("en"));
    LangUtil::init(QStringLiteral("ko_KR"));
    LangUtil::setLanguage(QStringLiteral("system"));
    QCOMPARE(LangUtil::langCode, QStringLiteral("ko"));
    QCOMPARE(I18n::tr(QStringLiteral("cancel")), QStringLiteral("취소"));
}

void TestLanguage::lookupFallsBackToEnglishThenKey()
{
    // lookup walks the dotted path and answers only with a text: stopping at the object "home"
    // gives nothing, and neither does stepping past the text "Recent" with ".deeper".
    const Json map = Json::parse(R"({"home":{"latestUse":"Recent"},"printed":"Printed{}"})");
    QCOMPARE(CodegenLoader::lookup(map, QStringLiteral("home.latestUse")), std::optional<QString>("Recent"));
    QCOMPARE(CodegenLoader::lookup(map, QStringLiteral("home")), std::nullopt);
    QCOMPARE(CodegenLoader::lookup(map, QStringLiteral("home.latestUse.deeper")), std::nullopt);
    LangUtil::init(QStringLiteral("en_US"));
    QCOMPARE(I18n::tr(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
    QCOMPARE(I18n::tr(QStringLiteral("home.latestUse")).isEmpty(), false);
    // I18n::tr returns an unknown key unchanged, so a text that is not empty proves little; it
    // must also differ from the key.
    QVERIFY(I18n::tr(QStringLiteral("home.latestUse")) != QStringLiteral("home.latestUse"));
}

void TestLanguage::everyTableHoldsEveryKey()
{
    const QSet<QString> used = keysUsedInCode();
    // Guards against a scan that finds little or nothing, for instance because of a wrong source
    // path; with no used keys the check for missing ones would pass for every table.
    QVERIFY(used.size() > 500);
    QSet<QString> english;
    for (const QString &code : kCodes) {
        const std::optional<Json> map = CodegenLoader::load({}, LangUtil::getLocale(code));
        QVERIFY2(map, qPrintable(code));
        QSet<QString> keys;
        collectKeys(*map, {}, keys);
        if (code == QLatin1String("en"))
            english = keys;
        QStringList missing;
        for (const QString &key : used)
            if (!keys.contains(key))
                missing << key;
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(code + QStringLiteral(" lacks ") + missing.join(QStringLiteral(", "))));
        // Every table holds the same keys, so no language falls back to English.
        QVERIFY2((english - keys).isEmpty() && (keys - english).isEmpty(),
                 qPrintable(code + QStringLiteral(" differs from en in ") + QStringList((english - keys).values()).join(QStringLiteral(", "))
                            + QStringLiteral(" / ") + QStringList((keys - english).values()).join(QStringLiteral(", "))));
    }
}

// A key that reaches I18n::tr along a road the scan cannot follow is named by hand, so that
// a new road of that kind cannot hide a missing key.
void TestLanguage::everyRoadToTheTablesIsFollowed()
{
    const TrKeyScanner scanner(testSourcePath(QStringLiteral("/src")));
    QStringList unlisted((scanner.unresolved - handKept().sites).values());
    // A QSet has no fixed order, so sorting keeps the message the same from run to run.
    unlisted.sort();
    // The message is laid out as "site: " lines in the form handKept reads, ready to be pasted
    // into the list.
    QVERIFY2(unlisted.isEmpty(), qPrintable(QStringLiteral("add these to tests/appservices/data/indirect_keys.txt with the keys they carry:\nsite: ")
                                            + unlisted.join(QStringLiteral("\nsite: "))));
    // The scan still follows the roads it is there for: a parameter of a lambda (the page
    // navigator's tooltips), a widget property (the toolbar's captions), a table's field.
    for (const char *key : {"firstPage", "lastPage", "buttonTemplateNew", "alignLeft", "k-c-n", "layerFront"})
        QVERIFY2(scanner.keys.contains(QLatin1String(key)), key);
}

void TestLanguage::placeholdersMatchEnglish()
{
    // A translation that drops or adds a "{}" loses or misplaces an argument.
    const Json english = *CodegenLoader::load({}, QLocale(QLocale::English));
    // The English keys lead the comparison. A key absent from a translation reads as an empty text
    // through value_or and fails below if the English text has a "{}" or is not empty.
    QSet<QString> keys;
    collectKeys(english, {}, keys);
    for (const QString &code : kCodes) {
        const Json map = *CodegenLoader::load({}, LangUtil::getLocale(code));
        for (const QString &key : keys) {
            const QString en = CodegenLoader::lookup(english, key).value_or(QString());
            const QString text = CodegenLoader::lookup(map, key).value_or(QString());
            QVERIFY2(en.count(QStringLiteral("{}")) == text.count(QStringLiteral("{}")), qPrintable(code + QLatin1Char(' ') + key));
            // An empty translation is accepted where the English text is empty too, and for the
            // two keys named here.
            QVERIFY2(!text.isEmpty() || en.isEmpty() || key == QLatin1String("colE") || key == QLatin1String("colF"),
                     qPrintable(code + QStringLiteral(" has an empty text for ") + key));
        }
    }
    // The argument takes the place of the "{}" with nothing added around it, so "3" gives
    // "Printed3" without a space.
    LangUtil::init(QStringLiteral("en_US"));
    QCOMPARE(I18n::tr(QStringLiteral("printHaveTo"), {QStringLiteral("3")}), QStringLiteral("Printed3"));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
