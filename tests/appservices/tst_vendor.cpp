#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "appservices/VendorModel.h"
#include "appservices/VendorPConfig.h"

#include "../cloud/ServiceStandIn.h"

#include "cloud/DioManager.h"
#include "model/FileUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

Json parse(const char *text) { return Json::parse(text); }

// Holds the five fields a banner cannot do without and leaves out lang, so it serves both for the
// default language and, with one field erased, for the unreadable rows.
const char *kBanner = R"({"image":"http://pics.test/a/b1.png","type":1,"index":0,"isEnabled":true,"vendorId":"V1"})";

} // namespace

class TestVendor : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInConfiguration();
    void readingDefaults();
    void unreadable_data();
    void unreadable();
    void writingOrderAndEmptyLists();
    void hideCodes_data();
    void hideCodes();
    void bannersAndTutorialsByLanguage();
    void pictureNames_data();
    void pictureNames();
    void getConfigReplacesStoresAndFires();
    void getConfigFailureChangesNothing();
    void vendorRecordRead();
    void vendorRecordWrite();
    void valuePairEquality();

private:
    QTemporaryDir _home;
    ServiceStandIn _service;
};

void TestVendor::initTestCase()
{
    QVERIFY(SpUtils::init(_home.filePath("prefs")).ok());
    ApplicationServices::install();
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    ApplicationServices::installServiceEnvironment();
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    // Answers true whatever the machine's own network is like, so the requests to the local
    // service are not held back.
    env.networkReachable = [] { return true; };
    // Comes after installServiceEnvironment, so that the fixed answers above are the ones in force
    // during the tests.
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});
}

// showChangeVendor starts as true so that the false expected after a download is a real change.
// The stored configuration is removed because loadStartConfig would prefer it to the built-in one.
void TestVendor::init()
{
    _service.received.clear();
    Application::configuration = {};
    Application::configLoaded = false;
    Application::showChangeVendor = true;
    SpUtils::Prefs::remove(SpKeys::mineConfig);
}

void TestVendor::builtInConfiguration()
{
    const Result<VendorPConfig> config = VendorPConfig::builtIn();
    QVERIFY2(config.ok(), qPrintable(config.error()));
    QCOMPARE(config->vendorId, std::optional<QString>(Application::kDefaultVendorId));
    QVERIFY(!config->disableLogin);
    QCOMPARE(config->themeColor, std::optional<QString>(QStringLiteral("ff397ce8")));
    const Result<VendorModel> record = VendorModel::builtIn();
    QVERIFY2(record.ok(), qPrintable(record.error()));
    QCOMPARE(record->vendorId, std::optional<QString>(Application::kDefaultVendorId));

    // Without a stored configuration start-up takes the asset; a stored one wins.
    QCOMPARE(Application::loadStartConfig()->vendorId, config->vendorId);
    SpUtils::saveMineConfig(QStringLiteral(R"({"vendorId":"STORED01","hideMenus":["0-7"]})"));
    QCOMPARE(Application::loadStartConfig()->vendorId, std::optional<QString>("STORED01"));
    // A vendorId that is a number makes the stored text unreadable as a configuration; start-up
    // then takes the built-in one and does not fail.
    SpUtils::saveMineConfig(QStringLiteral(R"({"vendorId":5})"));
    QCOMPARE(Application::loadStartConfig()->vendorId, config->vendorId);
}

void TestVendor::readingDefaults()
{
    // From homeLogo and vendorId together fromJson makes a localLogo: the picture is the logo
    // address, type and index are 0, it is enabled and its language is "en". The missing
    // disableLogin reads as false and the missing tutorials as an empty list.
    Result<VendorPConfig> c = VendorPConfig::fromJson(parse(R"({"homeLogo":"http://x/logo.png","vendorId":"V1"})"));
    QVERIFY(c.ok());
    QVERIFY(!c->disableLogin);
    QVERIFY(c->tutorials && c->tutorials->empty());
    QVERIFY(c->localLogo);
    QCOMPARE(c->localLogo->image, QStringLiteral("http://x/logo.png"));
    QCOMPARE(c->localLogo->type, 0);
    QCOMPARE(c->localLogo->index, 0);
    QVERIFY(c->localLogo->isEnabled);
    QCOMPARE(c->localLogo->lang, QStringLiteral("en"));
    const Json logoOnly = parse(R"({"homeLogo":"http://x/logo.png"})");
    // A logo address without a vendorId makes no localLogo.
    QVERIFY(!VendorPConfig::fromJson(logoOnly)->localLogo);
    Result<VendorPConfig> b = VendorPConfig::fromJson(Json{{"banner", Json::array({parse(kBanner)})}, {"langList", Json::array()}});
    QVERIFY(b.ok());
    QCOMPARE(b->banner->front().lang, QStringLiteral("en"));
}

// Reading is all or nothing: one banner without a required field, or one value of the wrong kind,
// fails the whole configuration. Wrong kinds are not converted, so 3 does not become "3" and "yes"
// does not become true.
void TestVendor::unreadable_data()
{
    QTest::addColumn<QByteArray>("json");
    for (const char *key : {"image", "type", "index", "isEnabled", "vendorId"}) {
        Json banner = parse(kBanner);
        banner.erase(key);
        // QByteArray copies the dumped text, which is needed because the temporary string ends
        // with this statement.
        QTest::newRow(qPrintable(QStringLiteral("banner without ") + key))
            << QByteArray(Json{{"banner", Json::array({banner})}}.dump().c_str());
    }
    QTest::newRow("number for a text") << QByteArray(R"({"mall":3})");
    QTest::newRow("banner not an object") << QByteArray(R"({"banner":["x"]})");
    QTest::newRow("hide code not a text") << QByteArray(R"({"hideMenus":[1]})");
    QTest::newRow("disableLogin not a bool") << QByteArray(R"({"disableLogin":"yes"})");
}

void TestVendor::unreadable()
{
    QFETCH(QByteArray, json);
    QVERIFY(!VendorPConfig::fromJson(Json::parse(json.toStdString())).ok());
}

void TestVendor::writingOrderAndEmptyLists()
{
    VendorPConfig c;
    // Tutorials are unset here while banner is an empty list, and both must be written as []. An
    // unset hideMenus is written as null.
    c.tutorials.reset();
    const Json j = c.toJson();
    // The keys are gathered in the order the JSON object yields them, because that order is part
    // of what is checked.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    QCOMPARE(keys, (std::vector<std::string>{"mall", "vendorId", "homeLogo", "banner", "hideMenus", "driverUrl",
                                             "homeWebsite", "themeColor", "appLink", "disableLogin", "tutorials"}));
    QCOMPARE(j["banner"], Json::array());
    QCOMPARE(j["tutorials"], Json::array());
    QVERIFY(j["hideMenus"].is_null());
    QVERIFY(c.banner && c.banner->empty());
    // A round trip keeps everything that was read.
    const Json full = parse(R"({"mall":"https://shop.test","vendorId":"V1","homeLogo":null,"banner":[{"image":"i","link":null,"id":4,"type":1,"index":2,"isEnabled":false,"vendorId":"V1","lang":"de"}],"hideMenus":["0-1"],"driverUrl":null,"homeWebsite":null,"themeColor":"ff112233","appLink":null,"disableLogin":true,"tutorials":[{"key":"en","value":"https://t.test"}]})");
    // The fields that are null in the text must come back as null and not be left out, or the two
    // objects would differ.
    QCOMPARE(VendorPConfig::fromJson(full)->toJson(), full);
}

void TestVendor::hideCodes_data()
{
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<QStringList>("hidden");
    const QStringList all{"0-1", "0-2", "0-3", "0-4", "0-5", "0-6", "0-7", "1-1", "1-2", "1-3", "1-4", "1-5", "2-1"};
    QTest::newRow("nothing hidden") << QStringList() << QStringList();
    QTest::newRow("update check only") << QStringList{"1-5"} << QStringList{"1-5"};
    QTest::newRow("every code") << all << all;
    // Codes match as whole texts: " 0-1" with its space, "0-10" and "01" do not hide "0-1", and an
    // unknown "9-9" is ignored.
    QTest::newRow("exact text only") << QStringList{" 0-1", "0-10", "01", "9-9"} << QStringList();
    QTest::newRow("home entries") << QStringList{"0-1", "0-7"} << QStringList{"0-1", "0-7"};
}

void TestVendor::hideCodes()
{
    QFETCH(QStringList, hide);
    QFETCH(QStringList, hidden);
    Json j = Json::object();
    // The list is created even when there are no codes, so the first row tests an empty list and
    // not a missing one.
    j["hideMenus"] = Json::array();
    for (const QString &code : hide)
        j["hideMenus"].push_back(toStd(code));
    const VendorPConfig c = VendorPConfig::fromJson(j).value();
    const QStringList codes{HideCode::shareTemplates, HideCode::tutorial, HideCode::contactUs, HideCode::website,
                            HideCode::appLink, HideCode::feedback, HideCode::printLog, HideCode::about,
                            HideCode::language, HideCode::shortcutMap, HideCode::clearCache, HideCode::updateCheck,
                            HideCode::driver};
    // Each row asks for all 13 codes, so a code hidden by mistake fails just like one that is not
    // hidden.
    for (const QString &code : codes)
        QCOMPARE(c.isHidden(code), hidden.contains(code));
}

void TestVendor::bannersAndTutorialsByLanguage()
{
    // German has only a disabled banner, Japanese an enabled one and zh_CN none, so the three
    // lookups take different ways. French stands before English among the tutorials, so the
    // fallback for "ko" cannot simply be the first entry.
    const VendorPConfig c = VendorPConfig::fromJson(parse(R"({
      "banner":[{"image":"a","type":0,"index":0,"isEnabled":true,"vendorId":"V","lang":"en"},
                {"image":"b","type":0,"index":1,"isEnabled":false,"vendorId":"V","lang":"de"},
                {"image":"c","type":0,"index":2,"isEnabled":true,"vendorId":"V","lang":"ja"}],
      "tutorials":[{"key":"fr","value":"https://fr.test"},{"key":"en","value":"https://en.test"}]})")).value();
    QCOMPARE(c.bannersFor("ja").size(), std::size_t(1));
    QCOMPARE(c.bannersFor("de").front().image, QStringLiteral("a")); // disabled German: English ones
    // No English banner is put in for simplified Chinese: the list stays empty, unlike the one for
    // German.
    QVERIFY(c.bannersFor("zh_CN").empty());
    QCOMPARE(c.tutorialLink("fr"), std::optional<QString>("https://fr.test"));
    QCOMPARE(c.tutorialLink("ko"), std::optional<QString>("https://en.test"));
    QVERIFY(isWebLink(QStringLiteral("https://shop.test/x")));
    QVERIFY(!isWebLink(QStringLiteral("label://app/mall")));
    QVERIFY(!isWebLink(std::nullopt));
}

void TestVendor::pictureNames_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("file");
    // The name is the part after the last slash with ".png" added, whatever extension it has:
    // "b.png" becomes "b.png.png".
    QTest::newRow("last part keeps its extension") << "http://pics.test/x/b.png" << "b.png.png";
    QTest::newRow("no slash") << "plain" << "plain.png";
    // The backslashes in the last part become underscores, which leaves "..\..\evil" as a single
    // file name and not a path that climbs out of the folder on Windows.
    QTest::newRow("backslash stays in the folder") << "http://pics.test/..\\..\\evil" << ".._.._evil.png";
}

void TestVendor::pictureNames()
{
    QFETCH(QString, address);
    QFETCH(QString, file);
    NavImageEntity e;
    e.image = address;
    // Only the file name is compared, as the folders in front of it depend on the machine; the
    // check below covers the end of the folder path.
    QCOMPARE(QFileInfo(e.localPath()).fileName(), file);
    QVERIFY(e.localPath().contains(QStringLiteral("Kestrova/image/splash/")));
}

void TestVendor::getConfigReplacesStoresAndFires()
{
    _service.setJson(QStringLiteral("/label/vendor/getPConfig"),
                     R"({"code":0,"data":{"vendorId":"V2","hideMenus":["0-2"],"themeColor":"ff00ff00"}})");
    int changes = 0, vendors = 0;
    auto a = EventBusExt::getDefault().listen<ConfigChangeEvent>(this, [&](const ConfigChangeEvent &) { ++changes; });
    auto b = EventBusExt::getDefault().listen<NewVendorConfigEvent>(this, [&](const NewVendorConfigEvent &) { ++vendors; });
    Application::getConfig();
    // The first answer has to be in place before the second call, because the second request is
    // expected to carry the vendor it brought.
    QTRY_VERIFY(Application::configLoaded);
    Application::getConfig();
    // Both answers are the same, yet each event is counted twice: a download fires them even when
    // the configuration has not changed.
    QTRY_COMPARE(vendors, 2);
    QCOMPARE(changes, 2);
    QCOMPARE(_service.received.size(), 2);
    // The first request told the service the default vendor by header.
    QCOMPARE(_service.received[0].header("vendorId"), Application::kDefaultVendorId.toUtf8());
    // V2 came with the first answer, so the header follows the current configuration and is not
    // fixed at start-up.
    QCOMPARE(_service.received[1].header("vendorId"), QByteArray("V2"));
    QCOMPARE(Application::configuration.vendorId, std::optional<QString>("V2"));
    QVERIFY(Application::configuration.isHidden(HideCode::tutorial));
    QVERIFY(!Application::showChangeVendor);
    // The flag is changed in memory and in the preferences, so both are checked.
    QCOMPARE(SpUtils::getShowChangeVendor(), false);
    const Json stored = Json::parse(SpUtils::getMineConfig().value().toStdString());
    QCOMPARE(stored["vendorId"], "V2");
    // The answer had no banner but the stored text has an empty list, so what is stored is the
    // configuration written out again and not the text received.
    QCOMPARE(stored["banner"], Json::array());
}

void TestVendor::getConfigFailureChangesNothing()
{
    Application::configuration.vendorId = QStringLiteral("OLD1");
    // The service reports success with code 0, but the banner has only an image, so the failure
    // comes from reading the data.
    _service.setJson(QStringLiteral("/label/vendor/getPConfig"),
                     Json{{"code", 0}, {"data", {{"banner", Json::array({Json{{"image", "x"}}})}}}}.dump().c_str());
    Application::getConfig();
    QTRY_COMPARE(_service.received.size(), 1);
    // A failed read leaves nothing to wait for, so the test gives the answer 100 ms to be handled
    // before it checks that nothing has changed.
    QTest::qWait(100);
    QCOMPARE(Application::configuration.vendorId, std::optional<QString>("OLD1"));
    QVERIFY(!Application::configLoaded);
    QVERIFY(!SpUtils::getMineConfig());
}

void TestVendor::vendorRecordRead()
{
    const Result<VendorModel> v = VendorModel::fromJson(
        parse(R"({"name":"N","logo":"L","region":"R","isActive":true,"isLock":false,"admin":"A","website":"   "})"));
    QVERIFY(v.ok());
    QVERIFY(v->featureLabels.empty());
    // Reading keeps a website made of spaces as it is; such a value is dropped only on writing, as
    // vendorRecordWrite shows.
    QCOMPARE(v->website, std::optional<QString>("   "));
    for (const char *key : {"name", "logo", "region", "admin", "isActive", "isLock"}) {
        // The record is parsed anew on each pass, so that exactly one required field is missing at
        // a time.
        Json j = parse(R"({"name":"N","logo":"L","region":"R","isActive":true,"isLock":false,"admin":"A"})");
        j.erase(key);
        QVERIFY2(!VendorModel::fromJson(j).ok(), key);
    }
    // status may be left out, as in the record above, but a text in its place makes the whole
    // record unreadable.
    const Json wrongKind = parse(R"({"name":"N","logo":"L","region":"R","isActive":true,"isLock":false,"admin":"A","status":"x"})");
    QVERIFY(!VendorModel::fromJson(wrongKind).ok());
}

void TestVendor::vendorRecordWrite()
{
    const VendorModel v = VendorModel::fromJson(
        parse(R"({"name":"N","logo":"L","region":"R","isActive":true,"isLock":false,"admin":"A","website":" "})")).value();
    const Json j = v.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    // The blank website is missing from the list, while unset fields such as hotline and status1
    // are still written, with null as their value.
    QCOMPARE(keys, (std::vector<std::string>{"name", "logo", "region", "featureLabels", "hotline", "isActive", "isLock",
                                             "admin", "expireDate", "productId", "productName", "expireDate1",
                                             "productId1", "productName1", "status", "status1"}));
    QVERIFY(j["hotline"].is_null());
    QCOMPARE(j["featureLabels"], Json::array());
    QVERIFY(j["status1"].is_null());
}

void TestVendor::valuePairEquality()
{
    // Equality looks at the second text alone: pairs with keys "a" and "b" are equal when both
    // hold "x", and the same key with "x" and "y" is not.
    QVERIFY((TextPair{"a", "x"} == TextPair{"b", "x"}));
    QVERIFY(!(TextPair{"a", "x"} == TextPair{"a", "y"}));
}

QTEST_MAIN(TestVendor)
#include "tst_vendor.moc"
