// Addresses and texts the service hands over, through every road that shows or stores them:
// none of them may read a local file (or a built-in resource) onto the screen or into the
// data folders, none may carry the service's own headers to another host, and the web
// addresses still work.
#include "../cloud/ServiceStandIn.h"
#include "TestPictures.h"

#include "account/ApplicationServices.h"
#include "account/NoticeUtil.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "cloud/DioManager.h"
#include "cloud/NetTemplateListV1Page.h"
#include "model/FileUtils.h"
#include "storage/NetTemplate.h"
#include "storage/SpUtils.h"
#include "ui/CommonWidgets.h"
#include "ui/KitText.h"
#include "ui/LinkLabel.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Alpha is 0xFF in both colours because pixelsOf() compares whole QRgb values, and an RGB32 image
// reports its pixels as opaque; a translucent colour here could not match.
constexpr QRgb kLocalColour = 0xFF13579B;  // the user's own picture
constexpr QRgb kRemoteColour = 0xFF9B5713; // the picture the web host serves

QByteArray pngOf(QRgb colour) { return TestPictures::solidPng(colour); }

// Counts exact matches only, so blended edge pixels are left out. A solid picture keeps its colour
// when it is scaled, which is why one flat colour is enough to recognise it on a grabbed screen.
int pixelsOf(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            n += rgb.pixel(x, y) == colour;
    return n;
}

// The files below the folder that hold the bytes given.
QStringList filesHolding(const QString &folder, const QByteArray &bytes)
{
    QStringList found;
    // Hidden files are walked as well, so a copy under a dot name is still found. A folder that
    // does not exist yields an empty list, which the checks on a splash folder removed by init()
    // count on.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // The bytes may sit anywhere in the file, so a picture wrapped in a larger cache entry is
        // found too. A file that cannot be opened is passed over without a word.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes))
            found << f.fileName();
    }
    return found;
}

} // namespace

class TestOutsideAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nothingLocalIsFetched_data();
    void nothingLocalIsFetched();
    void serviceTextsShowAsTheyCame_data();
    void serviceTextsShowAsTheyCame();
    void namesInLinksShowAsTheyCame();

private:
    QString address(const QString &kind) const;
    // Searched anew on each call and null when no notice is up, so callers ask again after waiting
    // and do not rely on an earlier pointer.
    QWidget *noticeLayer() const { return _window.findChild<QWidget *>(QStringLiteral("noticeLayer")); }
    QWidget *showNotice(int contentType, const QString &title, const QString &content);

    QTemporaryDir _home;
    QTemporaryDir _local;
    ServiceStandIn _service;
    ServiceStandIn _pictures; // a picture host that is not the service
    QString _localPicture;
    QWidget _window;
};

// Runs once. The home and cache variables are changed before FileUtils::init() and
// SpUtils::init(), so that folders Qt derives from them lie in the temporary home.
void TestOutsideAddresses::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (_home.path() + QStringLiteral("/cache")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FileUtils::init().ok());
    QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
    LangUtil::init(QStringLiteral("en_US"));
    ApplicationServices::install();
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    ApplicationServices::installServiceEnvironment();
    // Fixed answers for the ids and the network, so these values do not depend on the machine. The
    // environment is set after installServiceEnvironment(), which makes it the last one given to
    // the manager.
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    env.deviceId = [] { return std::optional<QString>(QStringLiteral("machine-id-77")); };
    env.networkReachable = [] { return true; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});

    _localPicture = _local.filePath(QStringLiteral("local.png"));
    QFile f(_localPicture);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(pngOf(kLocalColour)) > 0);
    f.close();
    // A relative address would name the file in the working folder.
    QVERIFY(QDir::setCurrent(_local.path()));
    // The path must stay the one address() builds for the web kind, or the http rows would get no
    // picture.
    _pictures.setReply(QStringLiteral("/pics/remote.png"), {200, "OK", "image/png", pngOf(kRemoteColour), false});
    _window.resize(1000, 700);
    _window.show();
    NoticeUtil::fetched = true;
}

// Runs before each data row. Requests, vendor configuration and stored pictures of the row before
// would otherwise be counted again.
void TestOutsideAddresses::init()
{
    _service.received.clear();
    _pictures.received.clear();
    Application::configuration = {};
    Application::configLoaded = false;
    // The http rows for logo and banner each expect exactly one stored copy, so the copy made by
    // an earlier row has to go first.
    QDir(FileUtils::root() + QLatin1Char('/') + FileUtils::kSplashFolder).removeRecursively();
    // Deleting null is harmless, so this needs no check for a notice being up.
    delete noticeLayer();
}

// Builds the address for a row's kind. A kind not named here falls through to the web picture, so
// a new local kind needs its own branch or it would be tested as http.
QString TestOutsideAddresses::address(const QString &kind) const
{
    if (kind == QLatin1String("file"))
        return QUrl::fromLocalFile(_localPicture).toString();
    if (kind == QLatin1String("qrc"))
        return QStringLiteral("qrc:/images/ic_backup.png");
    if (kind == QLatin1String("data")) {
        QFile f(_localPicture);
        // Carries the local picture inside the address itself, so showing it needs no file and no
        // request.
        return f.open(QIODevice::ReadOnly) ? QStringLiteral("data:image/png;base64,") + QString::fromLatin1(f.readAll().toBase64())
                                           : QString();
    }
    // Resolves to the local picture only because initTestCase() made _local the working folder.
    if (kind == QLatin1String("relative"))
        return QStringLiteral("local.png");
    if (kind == QLatin1String("no host"))
        return QStringLiteral("http://") + _localPicture;
    return _pictures.rootAddress() + QStringLiteral("pics/remote.png");
}

// Stores a notice and shows it at once. The result is null when no layer exists on return; a
// picture notice is therefore followed up through noticeLayer() and a wait, while the text test
// uses the pointer directly.
QWidget *TestOutsideAddresses::showNotice(int contentType, const QString &title, const QString &content)
{
    NoticeEntity n;
    // The id comes from the texts, so different notices get different ids, barring a hash
    // collision, and the same notice keeps its id during the run.
    n.id = QStringLiteral("n-") + QString::number(qHash(title + content));
    n.type = 1;
    n.contentType = contentType;
    n.notices = Json::array({Json{{"lang", "en"}, {"title", toStd(title)}, {"content", toStd(content)}}});
    NoticeUtil::saveNoticeToLocal(n, true);
    // Cleared each time, as an earlier row has already shown a notice in this process.
    NoticeUtil::shown = false;
    NoticeUtil::showNotice(&_window);
    return noticeLayer();
}

void TestOutsideAddresses::nothingLocalIsFetched_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("kind");
    // Four roads times six kinds give 24 rows, named like "banner, qrc address". QTest turns the
    // const char pointers into the QString values the columns declare.
    for (const char *road : {"vendor logo", "banner", "public-list thumbnail", "notice picture"})
        for (const char *kind : {"file", "qrc", "data", "relative", "no host", "http"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2 address").arg(road, kind))) << road << kind;
}

// Logo and banner are judged by the files they leave, thumbnail and notice by the pixels they
// draw. The http kind is the counter-check: it must arrive, which shows that the probes can see a
// picture at all.
void TestOutsideAddresses::nothingLocalIsFetched()
{
    QFETCH(QString, road);
    QFETCH(QString, kind);
    const QString picture = address(kind);
    const bool web = kind == QLatin1String("http");
    // The raw PNG bytes are searched for, so a data address counts as stored once it has been
    // decoded to a file; its base64 text does not match.
    const QByteArray localBytes = pngOf(kLocalColour);
    const QString splash = FileUtils::root() + QLatin1Char('/') + FileUtils::kSplashFolder;

    if (road == QLatin1String("vendor logo") || road == QLatin1String("banner")) {
        Json config{{"vendorId", "V1"}};
        if (road == QLatin1String("vendor logo"))
            config["homeLogo"] = toStd(picture);
        else
            config["banner"] = Json::array({Json{{"image", toStd(picture)}, {"type", 1}, {"index", 0},
                                                 {"isEnabled", true}, {"vendorId", "V1"}}});
        _service.setJson(QStringLiteral("/label/vendor/getPConfig"),
                         QByteArray(Json{{"code", 0}, {"data", config}}.dump().c_str()));
        Application::getConfig();
        // getConfig() is answered later, so the flag cleared by init() marks the moment the
        // configuration has come in.
        QTRY_VERIFY(Application::configLoaded);
        if (web) {
            QTRY_COMPARE(filesHolding(splash, pngOf(kRemoteColour)).size(), 1);
        } else {
            // Something that must not happen gives no signal to wait for, so a wrongly started
            // copy gets 300 ms to appear.
            QTest::qWait(300);
            QCOMPARE(filesHolding(splash, localBytes), QStringList());
        }
        // Widens the search from the splash folder to the whole data root, for the web rows too.
        QCOMPARE(filesHolding(FileUtils::root(), localBytes), QStringList());
    } else {
        QWidget *shown = nullptr;
        if (road == QLatin1String("public-list thumbnail")) {
            const Result<NetTemplate> templ = NetTemplate::fromJson(
                Json{{"id", "t1"}, {"name", "Shelf label"}, {"thumbnail", toStd(picture)}, {"width", 400}, {"height", 240}});
            QVERIFY(templ.ok());
            auto *card = new NetTemplateItemV1(*templ, 1, &_window);
            card->setGeometry(0, 0, 240, 400);
            card->show();
            auto *image = card->findChild<CacheWebImage *>();
            QVERIFY(image);
            // Waits for a final state first; comparing while the image still loads would fail for
            // either outcome.
            QTRY_VERIFY(image->status() != CacheWebImage::Status::loading);
            QCOMPARE(image->status(), web ? CacheWebImage::Status::loaded : CacheWebImage::Status::failed);
            shown = card;
        } else {
            showNotice(1, QStringLiteral("Picture"), picture);
            if (web) {
                QTRY_VERIFY(noticeLayer() && noticeLayer()->isVisible());
                shown = noticeLayer();
            } else {
                // A picture notice whose picture never arrives shows nothing.
                QTRY_VERIFY(!noticeLayer());
                shown = &_window;
            }
        }
        const QImage screen = shown->grab().toImage();
        QCOMPARE(pixelsOf(screen, kLocalColour), 0);
        // Compares presence, not a number of pixels, as the drawn size depends on the layout.
        QCOMPARE(pixelsOf(screen, kRemoteColour) > 0, web);
        // The card and the layer were created for this row and leave the window with it. _window
        // is a member of the test object and must not be deleted.
        if (shown != &_window)
            delete shown;
    }
    // The picture host hears nothing of the service's own headers.
    QCOMPARE(_pictures.received.isEmpty(), !web);
    // The list is empty unless the kind is http, so these header checks have work to do only in
    // the web rows.
    for (const ServiceStandIn::Received &got : _pictures.received)
        for (const char *header : {"token", "deviceId", "vendorId", "appId", "region", "client-version"})
            QVERIFY2(!got.hasHeader(header), header);
}

void TestOutsideAddresses::serviceTextsShowAsTheyCame_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    const QString img = QStringLiteral("<img src=\"%1\" width=\"48\" height=\"48\">");
    // arg() returns a new string, so the %1 in img stays free for the next row's address.
    const QString file = img.arg(QUrl::fromLocalFile(_local.filePath(QStringLiteral("local.png"))).toString());
    QTest::newRow("bold title with a local picture") << QStringLiteral("<b>Sale</b>") + file << QStringLiteral("Tonight");
    QTest::newRow("relative picture in the content") << QStringLiteral("Sale") << QStringLiteral("<p>") + img.arg("local.png");
    QTest::newRow("link in the content") << QStringLiteral("Sale")
                                         << QStringLiteral("<a href=\"file:///etc/passwd\">open</a>") + file;
    // The bare < and & guard the other direction: text escaped before it reaches the label would
    // read &lt; or &amp; and fail the comparison.
    QTest::newRow("plain texts") << QStringLiteral("Maintenance 3 < 4") << QStringLiteral("Tonight & tomorrow");
}

// A notice's title and content are shown character for character: no markup is read, so no
// local picture or link reaches the screen.
void TestOutsideAddresses::serviceTextsShowAsTheyCame()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QWidget *shown = showNotice(0, title, content);
    QVERIFY(shown);
    QTRY_VERIFY(shown->isVisible());
    QCOMPARE(pixelsOf(shown->grab().toImage(), kLocalColour), 0);
    // The format is checked along with the text, because a QLabel left to guess returns the same
    // text() even while it draws the string as markup.
    for (const auto &[name, text] : {std::pair{"noticeTitle", title}, std::pair{"noticeContent", content}}) {
        auto *label = shown->findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    delete shown;
}

// Folder and category names (from archives and the service) in the kit's links: markup in
// them shows as it is, and the picture it names never reaches the screen.
void TestOutsideAddresses::namesInLinksShowAsTheyCame()
{
    const QString name = QStringLiteral("<b>Shelf</b><img src=\"%1\" width=\"48\" height=\"48\">")
                             .arg(QUrl::fromLocalFile(_localPicture).toString());
    LinkLabel link(name, [] {}, nullptr);
    // Sized to its hint so that the grab covers the whole name, including any room a picture would
    // take.
    link.resize(link.sizeHint());
    QCOMPARE(link.text(), name);
    QCOMPARE(pixelsOf(link.grab().toImage(), kLocalColour), 0);
    // A tool tip guesses the format as a label does: the name shows whole, as wide as the
    // plain text, and a plain name is left alone.
    QLabel tip(plainToolTip(name));
    // This label keeps QLabel's default format guessing and so stands for the tool tip;
    // plainToolTip() alone has to keep the markup from being read.
    tip.resize(tip.sizeHint());
    QCOMPARE(pixelsOf(tip.grab().toImage(), kLocalColour), 0);
    QLabel plain(name);
    plain.setTextFormat(Qt::PlainText);
    plain.resize(plain.sizeHint());
    // Had the tags been read, the width would be that of the word and a 48 pixel picture, not that
    // of the full string.
    QCOMPARE(tip.sizeHint().width(), plain.sizeHint().width());
    QCOMPARE(plainToolTip(QStringLiteral("Shelf label")), QStringLiteral("Shelf label"));
}

QTEST_MAIN(TestOutsideAddresses)
#include "tst_outside_addresses.moc"
