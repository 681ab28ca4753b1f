/*
 * Checks how the application identifies itself, how it asks the host for fonts, and how templates
 * lose fonts this computer cannot use. Much of the state involved is static: the preferences,
 * Application, the event reporter and the channel host. The preferences are opened once in a
 * temporary folder before the services are installed, and init clears what tests share before each
 * test and data row. Tests then plug in a device source or a host function, call the code and read
 * the result from the return value, the preferences or the reporter's queue. The tests of
 * installed fonts use the real font setup and need certain families on the machine.
 */
#include "account/ApplicationServices.h"
#include "appservices/AppMethodChannel.h"
#include "appservices/Application.h"
#include "appservices/SystemFontList.h"
#include "appservices/TemplateFontUtils.h"

#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "storage/FontManager.h"
#include "storage/SpUtils.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestIdentityChannel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes first so that the preferences live in the temporary folder by the time the
        // services are installed and tests write to them.
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        ApplicationServices::install();
    }
    void init()
    {
        // A stored id wins over the one the device source reports, so an id left by an earlier row
        // would decide the next one.
        SpUtils::Prefs::remove(SpKeys::deviceId);
        SpUtils::Prefs::remove(SpKeys::labelClientOS);
        ClientEventReporter::instance().reset();
        // An empty function removes the test's host, and the channel falls back to the layer built
        // into the application.
        channel_utils::setHost({});
    }

    void deviceId_data();
    void deviceId();
    void appIdAndClientFields();
    void checkUserLogin();
    void systemFonts_data();
    void systemFonts();
    void resultCodes();
    void installedFontsAsFontconfigListsThem();
    void systemFontsReachTheFontManager();
    void printerPropertiesAndUpgradeOnLinux();
    void canvasFonts_data();
    void canvasFonts();
    void storedSetOnlyRewritesUnusable();
    void fileNames_data();
    void fileNames();

private:
    QTemporaryDir _prefs;
};

void TestIdentityChannel::deviceId_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("serviceWorks");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("expected"); // "*" : a new "linux#" UUID
    QTest::addColumn<QString>("description");
    QTest::newRow("first start takes the machine id") << std::optional<QString>() << true << "abc123" << "abc123" << "Debian 12";
    QTest::newRow("stored id wins over the service") << std::optional<QString>("kept") << true << "other" << "kept" << "Debian 12";
    QTest::newRow("trailing line break removed") << std::optional<QString>() << true << "abc\r\n" << "abc" << "Debian 12";
    // A failed service does not fall back on the stored "kept"; a new id is made and takes its
    // place.
    QTest::newRow("service failure replaces the stored id") << std::optional<QString>("kept") << false << "" << "*" << "#windows unknown";
}

void TestIdentityChannel::deviceId()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, serviceWorks);
    QFETCH(QString, reported);
    QFETCH(QString, expected);
    QFETCH(QString, description);
    // Has to happen before start-up tracking, which reads the stored id. Without a value the key
    // stays absent, as on a first start.
    if (stored)
        SpUtils::Prefs::setString(SpKeys::deviceId, *stored);
    // Copies the row's values into the function, so it stays valid however long Application keeps
    // it.
    Application::setDeviceInfoSource([=]() -> Result<Application::DeviceInfo> {
        if (!serviceWorks)
            return Error{"service down"};
        return Application::DeviceInfo{reported, QStringLiteral("Debian 12")};
    });
    Application::trackAppStartUp();
    const QString id = *Application::deviceId;
    if (expected == QLatin1String("*")) {
        QVERIFY(id.startsWith(QStringLiteral("linux#")));
        // "linux#" is 6 characters and a UUID without braces is 36, so the id has 42.
        QCOMPARE(id.size(), 6 + 36);
    } else {
        QCOMPARE(id, expected);
    }
    // The id in memory, in the preferences and in the client's event fields must be the same one,
    // or the next start would report a different device.
    QCOMPARE(SpUtils::Prefs::getString(SpKeys::deviceId), std::optional<QString>(id));
    // The description comes from the service even when the id does not: the row with the stored
    // "kept" still expects "Debian 12".
    QCOMPARE(SpUtils::Prefs::getString(SpKeys::labelClientOS), std::optional<QString>(description));
    QCOMPARE(Application::labelClient().deviceId, std::optional<QString>(id));
    QCOMPARE(Application::labelClient().platform, std::optional<QString>("linux"));
    // Takes the row's source away again, since it would otherwise answer in the tests that follow.
    Application::setDeviceInfoSource({});
}

void TestIdentityChannel::appIdAndClientFields()
{
    const Result<QString> id = Application::getAppId();
    QVERIFY(id.ok());
    QCOMPARE(id->size(), 8);
    // Fills the client's event fields, so it has to run before they are read; the app id there is
    // the plain id with a suffix.
    Application::getDevUserInfo();
    QCOMPARE(Application::labelClient().appId, std::optional<QString>(*id + QStringLiteral("#Website")));
    QVERIFY(!Application::labelClient().appVersion->isEmpty());
}

void TestIdentityChannel::checkUserLogin()
{
    Application::configuration = {};
    QVERIFY(!Application::checkUserLogin());
    // With the default configuration nobody counts as logged in; this switch alone is enough to
    // make the check pass.
    Application::configuration.disableLogin = true;
    QVERIFY(Application::checkUserLogin());
    Application::configuration = {};
}

void TestIdentityChannel::systemFonts_data()
{
    QTest::addColumn<QVariant>("reply");
    QTest::addColumn<QStringList>("pairs");
    QTest::addColumn<int>("reports");
    QTest::newRow("empty list, no report") << QVariant(QVariantList()) << QStringList() << 0;
    // A missing family becomes the text "null" and the entry is kept. That is not treated as an
    // error, so no report is made.
    QTest::newRow("item without fontFamily") << QVariant(QVariantList{QVariantMap{{"displayName", "Arial"}}})
                                              << QStringList{"Arial=null"} << 0;
    // The number 3 is not a map. Reading ends there with one report, and the entry before it is
    // still returned.
    QTest::newRow("bad item keeps what was read")
        << QVariant(QVariantList{QVariantMap{{"displayName", "A"}, {"fontFamily", "a"}}, QVariant(3)})
        << QStringList{"A=a"} << 1;
    QTest::newRow("not a list") << QVariant(QStringLiteral("x")) << QStringList() << 1;
}

void TestIdentityChannel::systemFonts()
{
    QFETCH(QVariant, reply);
    QFETCH(QStringList, pairs);
    QFETCH(int, reports);
    // Answers the font request alone; other methods get an invalid QVariant, the null result of
    // the channel.
    channel_utils::setHost([reply](const QString &method, const QVariantMap &, ChannelError *) {
        return method == QLatin1String("getSystemFonts") ? reply : QVariant();
    });
    QStringList got;
    for (const TextPair &p : AppMethodChannel::getSystemFonts())
        got << p.key + QLatin1Char('=') + p.value;
    QCOMPARE(got, pairs);
    // Counts the reports still waiting in the queue. init emptied it, so they all come from this
    // row.
    QCOMPARE(int(ClientEventReporter::instance().pending().size()), reports);
}

namespace {
// Asks fontconfig directly, as an independent source to compare with. It is limited to outline
// fonts and returns one entry per line. A missing program, a timeout of 30 seconds or a failing
// exit code all give an empty list.
QStringList fcList(const QString &format)
{
    QProcess p;
    p.start(QStringLiteral("fc-list"), {QStringLiteral(":outline=True"), QStringLiteral("--format"), format});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// The host of this build lists what fontconfig has installed, each family once, named in
// the interface's language where the font has a name in it.
void TestIdentityChannel::installedFontsAsFontconfigListsThem()
{
    QSet<QString> families, names;
    QHash<QString, QString> english;
    for (const auto &[name, family] : SystemFontList::installed(QLocale(QLocale::English))) {
        // A family seen twice fails here, before the set would hide the repetition.
        QVERIFY2(!families.contains(family), qPrintable(family));
        families.insert(family);
        english.insert(family, name);
    }
    // The plain family format prints all names of a font separated by commas, so each line is
    // split to collect every name fontconfig knows.
    for (const QString &line : fcList(QStringLiteral("%{family}\n")))
        for (const QString &name : line.split(QLatin1Char(',')))
            names.insert(name);
    const QStringList firsts = fcList(QStringLiteral("%{family[0]}\n"));
    // Also catches a failed fc-list, whose empty list would let the loop below pass without
    // checking anything.
    QVERIFY(firsts.size() > 20);
    // The two loops check both directions: no family of fontconfig is missing from the list, and
    // the list holds none that fontconfig does not know.
    for (const QString &first : firsts)
        QVERIFY2(families.contains(first), qPrintable(first));
    for (const QString &family : std::as_const(families))
        QVERIFY2(names.contains(family), qPrintable(family));
    QCOMPARE(english.value(QStringLiteral("Smiley Sans")), QStringLiteral("Smiley Sans"));
    QHash<QString, QString> chinese;
    for (const auto &[name, family] : SystemFontList::installed(QLocale(QLocale::Chinese, QLocale::China)))
        chinese.insert(family, name);
    // The name follows the locale while the family, used as the key, stays the same. Open Sans,
    // below, keeps its own name in a Chinese interface.
    QCOMPARE(chinese.value(QStringLiteral("Smiley Sans")), QStringLiteral("得意黑"));
    QCOMPARE(chinese.value(QStringLiteral("Open Sans")), QStringLiteral("Open Sans"));
}

// Started by the font manager's init, the host's answer fills the system fonts after it
// returned; picture mode offers them, PDF mode does not.
void TestIdentityChannel::systemFontsReachTheFontManager()
{
    FontManager &fonts = FontManager::instance();
    fonts.reset();
    // Has to be set before init(), which is what starts the loader.
    fonts.setSystemFontLoader(SystemFontList::load);
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    fonts.init();
    // Shows that init() does not wait for the fonts; they arrive once QTRY_VERIFY runs the event
    // loop.
    QVERIFY(fonts.systemFonts().isEmpty());
    QTRY_VERIFY(!fonts.systemFonts().isEmpty());
    const auto has = [](const QList<Font> &list, const QString &family) {
        return std::any_of(list.begin(), list.end(), [&family](const Font &f) { return f.fontFamily == family; });
    };
    QVERIFY(has(fonts.systemFonts(), QStringLiteral("Dancing Script")));
    QVERIFY(has(fonts.usableFonts(), QStringLiteral("Dancing Script")));
    fonts.handlePrintModeChanged(PrintMode::PDF);
    QVERIFY(!has(fonts.usableFonts(), QStringLiteral("Dancing Script")));
    // The font manager is shared, so the loader and the loaded fonts are removed for the tests
    // that follow.
    fonts.setSystemFontLoader({});
    fonts.reset();
}

void TestIdentityChannel::resultCodes()
{
    QCOMPARE(*channel_utils::readResultCode(QVariantMap{{"code", 0}}), 0);
    // A code other than 0 is still a successful read and is passed on unchanged; only the absent
    // result, checked next, is an error.
    QCOMPARE(*channel_utils::readResultCode(QVariantMap{{"code", 1}}), 1);
    QVERIFY(channel_utils::readResultCode(QVariant()).error().contains(QStringLiteral("native result is null!")));
    // The layer of this build lists the installed fonts.
    channel_utils::setHost({});
    QVERIFY(!AppMethodChannel::getSystemFonts().empty());
}

void TestIdentityChannel::printerPropertiesAndUpgradeOnLinux()
{
    int calls = 0;
    // The host would report success for anything, so the false results below cannot come from its
    // answer, and the counter shows it was never asked.
    channel_utils::setHost([&calls](const QString &, const QVariantMap &, ChannelError *) {
        ++calls;
        return QVariant(QVariantMap{{"code", 0}});
    });
    QVERIFY(!AppMethodChannel::showPrinterProperties(QStringLiteral("Office")));
    QVERIFY(!AppMethodChannel::upgrade(true));
    QVERIFY(!AppMethodChannel::upgrade(false));
    QCOMPARE(calls, 0);
    QVERIFY(!Application::upgradeFromAppStore());
}

void TestIdentityChannel::canvasFonts_data()
{
    QTest::addColumn<std::optional<int>>("fontId");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("no family, id 0 is siyuan, unusable") << std::optional<int>(0) << "" << true;
    QTest::newRow("empty family, id 7 is Font#7, usable") << std::optional<int>(7) << "" << false;
    // The family takes precedence over the id: "Font#3" is not in the usable set, yet the element
    // is left alone because "DejaVu Sans" is.
    QTest::newRow("usable system family") << std::optional<int>(3) << "DejaVu Sans" << false;
    QTest::newRow("family of another computer") << std::optional<int>(3) << "Gone Sans" << true;
}

void TestIdentityChannel::canvasFonts()
{
    QFETCH(std::optional<int>, fontId);
    QFETCH(QString, family);
    QFETCH(bool, replaced);
    // Font#25 is the replacement and is itself in the set, so a replaced element counts as usable
    // afterwards.
    const QSet<QString> usable{"Font#7", "DejaVu Sans", "Font#25"};
    auto text = std::make_shared<ElData>(1, ElementType::text);
    text->style = std::make_unique<ElTextStyle>();
    text->styleAs<ElTextStyle>()->fontId = fontId;
    // An empty column becomes an unset family, which makes the font id decide.
    text->styleAs<ElTextStyle>()->fontFamily = family.isEmpty() ? std::nullopt : std::optional<QString>(family);
    auto line = std::make_shared<ElData>(2, ElementType::line);
    line->style = ElData::getStyle(ElementType::line);
    // The line has a style without a font and stands first, so the search must pass over it and
    // still reach the text. Elements are shared pointers, which lets the change be read from text
    // afterwards.
    QCOMPARE(TemplateUtils::findElDataUnsupportedFontAndReplace2Default({line, text}, usable), replaced);
    if (replaced) {
        QCOMPARE(text->styleAs<ElTextStyle>()->fontId, std::optional<int>(25));
        QCOMPARE(text->styleAs<ElTextStyle>()->fontFamily, std::optional<QString>("Font#25"));
    }
}

void TestIdentityChannel::storedSetOnlyRewritesUnusable()
{
    const QSet<QString> usable{"Font#25", "Good"};
    ElTableCellStyle good;
    good.fontFamily = QStringLiteral("Good");
    ElTableCellStyle bad;
    bad.fontFamily = QStringLiteral("Gone");
    TElement table;
    table.type = int(ElementType::table);
    // Not a real style string: any attempt to parse the table's own style and write it back would
    // change it.
    table.style = QStringLiteral("tableStyleUntouched");
    TElement c1, m1, m2;
    c1.type = m1.type = m2.type = int(ElementType::tableCell);
    c1.style = good.toStyle();
    m1.style = good.toStyle();
    m2.style = bad.toStyle();
    table.cells = {c1};
    // Ordinary and merged cells are separate lists and both have to be searched. Only m2, in the
    // second list, has an unusable font.
    table.combineCells = {m1, m2};
    ElDateStyle date;
    date.fontFamily = QStringLiteral("Good");
    TElement d;
    d.type = int(ElementType::date);
    d.style = date.toStyle();
    TemplateSet set;
    set.templates.resize(1);
    // The elements are copied into the set, so c1, m1, m2 and d keep their original styles for the
    // comparisons below.
    set.templates[0].elements = {table, d};
    QVERIFY(TemplateUtils::findElementUnsupportedFontAndReplace2Default(set, usable));
    const TElement &t = set.templates[0].elements[0];
    QCOMPARE(t.style, std::optional<QString>("tableStyleUntouched"));
    // Usable styles must stay the same to the character, not merely equal in meaning after being
    // parsed and written again.
    QCOMPARE(t.cells[0].style, c1.style);
    QCOMPARE(t.combineCells[0].style, m1.style);
    QVERIFY(t.combineCells[1].style != m2.style);
    ElTableCellStyle reread;
    // Parsed back instead of compared as text, so the check rests on the font and not on how the
    // style is written.
    reread.parseStyle(t.combineCells[1].style);
    QCOMPARE(reread.fontFamily, std::optional<QString>("Font#25"));
    QCOMPARE(set.templates[0].elements[1].style, d.style);
    // A second pass finds nothing to do because the replacement is in the usable set, so the
    // result tells a caller whether anything changed.
    QVERIFY(!TemplateUtils::findElementUnsupportedFontAndReplace2Default(set, usable));
}

void TestIdentityChannel::fileNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("name");
    // The separator is an argument and not that of the running system, so Windows paths can be cut
    // on Linux too.
    QTest::newRow("Windows path") << "C:\\labels\\shelf.xlsx" << QChar('\\') << "shelf.xlsx";
    QTest::newRow("no separator") << "shelf.xlsx" << QChar('\\') << "shelf.xlsx";
    QTest::newRow("Unix path") << "/home/u/shelf.csv" << QChar('/') << "shelf.csv";
}

void TestIdentityChannel::fileNames()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, name);
    QCOMPARE(TemplateUtils::getFileName(path, separator), name);
    // The folder's name contains the file's name, so cutting at the first match of "shelf.xlsx"
    // would give "/data/"; the cut has to be at the last separator.
    QCOMPARE(TemplateUtils::fileDirOf(QStringLiteral("/data/shelf.xlsx-files/shelf.xlsx")),
             QStringLiteral("/data/shelf.xlsx-files"));
}

QTEST_MAIN(TestIdentityChannel)
#include "tst_identity_channel.moc"
