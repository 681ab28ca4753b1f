#include "TestPaths.h"
#include "CloudTestKit.h"

#include "cloud/TemplateTransfer.h"
#include "cloud/UploadUtil.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Encodes one plain 8 by 8 picture in memory. Different colours give different bytes, so a test
// can tell which picture ended up where, and the same colour can be made again to compare with.
QByteArray pngBytes(Qt::GlobalColor color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the path so that a call can stand where a path is needed, or an empty string when the
// file cannot be opened. The folder has to exist already, because QFile does not create it.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    return path;
}

// The name an uploaded picture is expected to get in the store: 32 hex digits of its MD5 and
// ".png". It depends on the content alone, so the same picture always maps to the same object.
QString md5Key(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

} // namespace

class TestCloudTransfer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { _f.setUp(); }
    void init()
    {
        _f.service.received.clear();
        _f.service.clearReplies();
        // Comes after clearReplies(), so that the token reply it sets up is not cleared away
        // again.
        _f.tokenRoute();
        // A token cached by an earlier test would change the number of token requests and hide the
        // effect of a different token reply.
        UploadUtil::resetToken();
    }
    void downloadKeepsOnlyWebPictures();
    void failedPictureFailsTheDownload();
    void cannedRecordsNameTheStandInItself();
    void restoreStopsAtTheFirstFailure();
    void uploadRewritesLocalPictures();
    void fingerprintIgnoresOpenAndPrint();
    void tokenIsSealedAndReused();
    void futuresOfTheUploads();

private:
    // Gives an empty optional both when the download fails and when no answer comes within ten
    // seconds.
    std::optional<TemplateSet> download(const QByteArray &setJson, qint64 id);
    CloudFixture _f;
};

std::optional<TemplateSet> TestCloudTransfer::download(const QByteArray &setJson, qint64 id)
{
    // Every call overwrites the same object, so one download has to end before the next begins.
    _f.cloud->objects.insert(QStringLiteral("set.ktemplate"), setJson);
    // The outer optional says that the callback ran, the inner one whether there is a set. A
    // failed download gives a filled outer and an empty inner value.
    std::optional<std::optional<TemplateSet>> got;
    // The typed optional in the choice matters: assigning it fills the outer value even when it is
    // empty itself, whereas a bare nullopt would clear the outer one and the wait would run to its
    // end.
    TemplateUtils::downloadNetTemplate(_f.cloud->resourceBase() + QStringLiteral("set.ktemplate"), id,
                                       [&](const Result<TemplateSet> &s) { got = s ? std::optional<TemplateSet>(*s) : std::nullopt; });
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 10000))
        return std::nullopt;
    return *got;
}

void TestCloudTransfer::downloadKeepsOnlyWebPictures()
{
    const QByteArray red = pngBytes(Qt::red);
    const QByteArray blue = pngBytes(Qt::blue);
    _f.cloud->objects.insert(QStringLiteral("a.png"), red);
    _f.cloud->objects.insert(QStringLiteral("b.png"), blue);
    const QString base = _f.cloud->resourceBase();
    // A local file the service's template must never make the client read.
    const QString secret = writeFile(_f.home.filePath(QStringLiteral("secret.png")), pngBytes(Qt::green));
    // Element 2 is text that merely looks like a picture address. Element 3 has its scheme in
    // capitals: mid(4) cuts "http" off the base and "HTTP" goes in front. Elements 4 and 5 are
    // pictures that point to the local disk, once as a plain path and once as a file: address.
    TemplateSet source = setWith(11, QStringLiteral("../../escape"),
                                 {pictureElement(1, ElementType::image, base + QStringLiteral("a.png")),
                                  textElement(2, base + QStringLiteral("not-a-picture.png")),
                                  pictureElement(3, ElementType::logo, QStringLiteral("HTTP") + base.mid(4) + QStringLiteral("b.png")),
                                  pictureElement(4, ElementType::background, secret),
                                  pictureElement(5, ElementType::image, QStringLiteral("file:///etc/hostname"))});
    Json json = source.toJson();
    json["thumbnail"] = toStd(base + QStringLiteral("thumb.png"));
    const qint64 id = 1700000000555;
    const std::optional<TemplateSet> set = download(dumpJson(json), id);
    QVERIFY(set);
    // The caller's id replaces the 11 from the file, and the folder of the set follows from it.
    QCOMPARE(set->id, id);
    // An empty optional never equals a filled one, so the two comparisons also prove that tmUpdate
    // and tmOpen are set.
    QVERIFY(set->tmCreate && *set->tmCreate > 1700000000000 && set->tmCreate == set->tmUpdate && set->tmOpen == set->tmCreate);
    QCOMPARE(set->thumbnail, std::optional<QString>(base + QStringLiteral("thumb.png")));
    const auto &elements = set->templates.front().elements;
    QCOMPARE(elements.size(), size_t(5));
    // Picture contents are paths relative to FileUtils::root(), which is why the root is put in
    // front wherever a file is opened.
    const QString folder = FileUtils::getTemplateSetDirPath(id) + QLatin1Char('/');
    const QString image = *elements[0].contents.front().content;
    const QString logo = *elements[2].contents.front().content;
    QVERIFY2(image.startsWith(folder) && image.endsWith(QLatin1String(".png")), qPrintable(image));
    QVERIFY(logo.startsWith(folder) && logo != image);
    QCOMPARE(QFile(FileUtils::root() + QLatin1Char('/') + image).open(QIODevice::ReadOnly), true);
    {
        QFile f(FileUtils::root() + QLatin1Char('/') + logo);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The blue bytes show that b.png was fetched in spite of its upper-case scheme, and that
        // it was not mixed up with a.png.
        QCOMPARE(f.readAll(), blue);
    }
    // Text elements keep their text; local and file: paths of pictures are dropped.
    QCOMPARE(*elements[1].contents.front().content, base + QStringLiteral("not-a-picture.png"));
    // Only the content is emptied. The element itself stays, so the count of five above still
    // holds.
    QCOMPARE(*elements[3].contents.front().content, QString());
    QCOMPARE(*elements[4].contents.front().content, QString());
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/files/a.png")).size(), 1);
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/files/b.png")).size(), 1);
    // The service's name stays the set's name, but never leads out of the set folder.
    QCOMPARE(set->name, QStringLiteral("../../escape"));
    QVERIFY(!FileUtils::createTemplateFileName(id, set->name, true).contains(QLatin1Char('/')));

    // A thumbnail that is no web address is not kept either.
    json["thumbnail"] = toStd(secret);
    // The next id gives this download a folder of its own, apart from the one the first download
    // filled.
    const std::optional<TemplateSet> again = download(dumpJson(json), id + 1);
    QVERIFY(again);
    QVERIFY(!again->thumbnail);
}

void TestCloudTransfer::failedPictureFailsTheDownload()
{
    const QString base = _f.cloud->resourceBase();
    _f.cloud->objects.insert(QStringLiteral("ok.png"), pngBytes(Qt::red));
    // Only ok.png is put into the store. The first picture can therefore arrive before the second
    // one fails, which leaves something to clean up.
    TemplateSet source = setWith(12, QStringLiteral("Box"),
                                 {pictureElement(1, ElementType::image, base + QStringLiteral("ok.png")),
                                  pictureElement(2, ElementType::image, base + QStringLiteral("gone.png"))});
    // Tells whether the folder of a set exists, not where it is.
    const auto folderOf = [](qint64 id) { return QFileInfo::exists(*FileUtils::getFile(FileUtils::getTemplateSetDirPath(id))); };
    QVERIFY(!download(dumpJson(source.toJson()), 1700000000600));
    // Not a set file at all, a set without templates, and a file that is not there.
    QVERIFY(!download("<html>no</html>", 1700000000601));
    Json empty = source.toJson();
    // Still valid JSON with a proper id and name, so it is the empty list of templates that must
    // be refused.
    empty["templates"] = Json::array();
    QVERIFY(!download(dumpJson(empty), 1700000000602));
    std::optional<Result<TemplateSet>> missing;
    // Called directly because download() drops the error text, which is checked here.
    TemplateUtils::downloadNetTemplate(base + QStringLiteral("missing.ktemplate"), 1700000000603,
                                       [&](const Result<TemplateSet> &s) { missing = s; });
    QTRY_VERIFY(missing.has_value());
    QVERIFY(!*missing);
    QVERIFY(!missing->error().isEmpty());
    // A failed download takes its folder back, the picture that did arrive with it.
    for (qint64 id = 1700000000600; id <= 1700000000603; ++id)
        QVERIFY2(!folderOf(id), qPrintable(QString::number(id)));
    // A folder that was there before the download is not the download's to remove.
    QVERIFY(FileUtils::createTemplateSetDir(1700000000604));
    QVERIFY(!download("<html>no</html>", 1700000000604));
    QVERIFY(folderOf(1700000000604));
}

// The stand-in's canned public records name files on the port it listens on, under the
// same resource base as the files put into its store, so they download wherever it runs.
void TestCloudTransfer::cannedRecordsNameTheStandInItself()
{
    QCOMPARE(_f.service.loadRoutes(testSourcePath(QStringLiteral("/tests/standin/routes"))), QString());
    std::optional<Json> records;
    // Asks for the list as the client would, so the address used below comes from the answer and
    // not from the test.
    DioManager::getInstance().get(QStringLiteral("template/industry/v1/listTemplateByType"),
                                  Json{{"group", 1}, {"type", 11}, {"count", 0}},
                                  [&](const Json &data) { records = data; }, [](int, const QString &) {});
    QTRY_VERIFY(records.has_value());
    // Must hold before the first record is read by index.
    QVERIFY(records->is_array() && !records->empty());
    const QString url = fromStd((*records)[0]["url"].get<std::string>());
    const QString thumbnail = fromStd((*records)[0]["thumbnail"].get<std::string>());
    QVERIFY2(url.startsWith(_f.cloud->resourceBase()), qPrintable(url));
    QVERIFY2(thumbnail.startsWith(_f.cloud->resourceBase()), qPrintable(thumbnail));
    std::optional<Result<TemplateSet>> got;
    TemplateUtils::downloadNetTemplate(url, 1700000000650, [&](const Result<TemplateSet> &set) { got = set; });
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
    // The canned file has to be a complete set, with at least one element in its first template,
    // not merely an address that answers.
    QVERIFY(got->ok());
    QVERIFY(!(*got)->templates.front().elements.empty());
}

void TestCloudTransfer::restoreStopsAtTheFirstFailure()
{
    const QString base = _f.cloud->resourceBase();
    _f.cloud->objects.insert(QStringLiteral("r1.png"), pngBytes(Qt::red));
    _f.cloud->objects.insert(QStringLiteral("r3.png"), pngBytes(Qt::blue));
    // r2.png is left out of the store while r3.png is there. If r3 keeps its web address, the work
    // stopped at r2; a missing r3 could not show that.
    TemplateSet set = setWith(1700000000700, QStringLiteral("Shared"),
                              {pictureElement(1, ElementType::image, base + QStringLiteral("r1.png")),
                               pictureElement(2, ElementType::logo, base + QStringLiteral("r2.png")),
                               pictureElement(3, ElementType::image, base + QStringLiteral("r3.png"))});
    std::optional<std::optional<TemplateSet>> got;
    TemplateUtils::downloadTemplateImage(set, [&](const std::optional<TemplateSet> &s) { got = s; });
    QTRY_VERIFY(got.has_value());
    // Unlike downloadNetTemplate(), a restore with a failed picture still hands back a set: r1 is
    // local by then, and r2 and r3 keep their addresses.
    QVERIFY(got->has_value());
    const auto &elements = (*got)->templates.front().elements;
    QCOMPARE(elements.size(), size_t(3));
    QVERIFY(!TemplateUtils::isWebAddress(*elements[0].contents.front().content));
    QCOMPARE(*elements[1].contents.front().content, base + QStringLiteral("r2.png"));
    QCOMPARE(*elements[2].contents.front().content, base + QStringLiteral("r3.png"));
}

void TestCloudTransfer::uploadRewritesLocalPictures()
{
    const qint64 id = 1700000000800;
    // The folder must exist before writeFile() can put the pictures into it.
    QVERIFY(FileUtils::createTemplateSetDir(id).ok());
    const QString folder = FileUtils::getTemplateSetDirPath(id);
    const QByteArray logoBytes = pngBytes(Qt::darkRed);
    const QByteArray thumbBytes = pngBytes(Qt::darkBlue);
    writeFile(FileUtils::root() + QLatin1Char('/') + folder + QStringLiteral("/logo.png"), logoBytes);
    writeFile(FileUtils::root() + QLatin1Char('/') + folder + QStringLiteral("/thumb.png"), thumbBytes);
    // The reserved .invalid domain never resolves, so this picture can only come through if its
    // address is left alone.
    const QString remote = QStringLiteral("http://elsewhere.invalid/p.png");
    auto set = std::make_shared<TemplateSet>(setWith(id, QStringLiteral("Up"),
                                                     {pictureElement(1, ElementType::logo, folder + QStringLiteral("/logo.png")),
                                                      pictureElement(2, ElementType::image, remote),
                                                      pictureElement(3, ElementType::image, folder + QStringLiteral("/missing.png"))}));
    set->thumbnail = folder + QStringLiteral("/thumb.png");
    std::optional<bool> ok;
    // The set is changed in place, so it has to stay alive until the callback has run; the results
    // are read from the same object afterwards.
    TemplateUtils::uploadTemplateResources(*set, [&](bool b) { ok = b; });
    QTRY_VERIFY(ok.has_value());
    // A picture whose file is missing does not fail the upload. Its path simply stays as it was,
    // as the third element shows.
    QVERIFY(*ok);
    const auto &elements = set->templates.front().elements;
    QCOMPARE(*elements[0].contents.front().content, _f.cloud->resourceBase() + md5Key(logoBytes));
    QCOMPARE(*elements[1].contents.front().content, remote);
    QCOMPARE(*elements[2].contents.front().content, folder + QStringLiteral("/missing.png"));
    QCOMPARE(set->thumbnail, std::optional<QString>(_f.cloud->resourceBase() + md5Key(thumbBytes)));
    QCOMPARE(_f.cloud->objects.value(md5Key(logoBytes)), logoBytes);
    QCOMPARE(_f.cloud->objects.value(md5Key(thumbBytes)), thumbBytes);
    // The upload token goes to the object store only, never to the service's own paths.
    const auto puts = _f.service.receivedAt(QStringLiteral("/objectstore/upload"));
    // Two uploads for four pictures: the logo and the thumbnail. The web address and the missing
    // file cause none.
    QCOMPARE(puts.size(), 2);
    QCOMPARE(puts.front().param(QStringLiteral("token")), std::optional<QString>(QStringLiteral("upload-token-7")));
    for (const auto &r : _f.service.received)
        if (!r.path.startsWith(QLatin1String("/objectstore/upload")))
            QVERIFY2(!r.body.contains("upload-token-7") && !r.query.toString().contains(QLatin1String("upload-token-7")) &&
                         !r.header("token").contains("upload-token-7"),
                     qPrintable(r.path));

    // The same pictures again: the store already has them, which counts as stored.
    auto second = std::make_shared<TemplateSet>(setWith(id, QStringLiteral("Up"),
                                                        {pictureElement(1, ElementType::logo, folder + QStringLiteral("/logo.png"))}));
    // Without the reset the wait would end at once on the answer of the first upload.
    ok.reset();
    TemplateUtils::uploadTemplateResources(*second, [&](bool b) { ok = b; });
    QTRY_VERIFY(ok.has_value());
    QVERIFY(*ok);
    QCOMPARE(*second->templates.front().elements[0].contents.front().content, _f.cloud->resourceBase() + md5Key(logoBytes));

    // No token: nothing is rewritten.
    UploadUtil::resetToken();
    // The cached token has to be dropped as well as the route broken, since a token still in the
    // cache would be used without asking the service.
    _f.service.setReply(QStringLiteral("/apptemp/gettoken.do"), ServiceStandIn::Reply{500, "Error", "text/plain", "down", false});
    auto third = std::make_shared<TemplateSet>(setWith(id, QStringLiteral("Up"),
                                                       {pictureElement(1, ElementType::logo, folder + QStringLiteral("/logo.png"))}));
    ok.reset();
    TemplateUtils::uploadTemplateResources(*third, [&](bool b) { ok = b; });
    QTRY_VERIFY(ok.has_value());
    QVERIFY(!*ok);
    // The local path is still there, so the set goes on pointing to its own picture after the
    // failure.
    QCOMPARE(*third->templates.front().elements[0].contents.front().content, folder + QStringLiteral("/logo.png"));
}

void TestCloudTransfer::fingerprintIgnoresOpenAndPrint()
{
    TemplateSet set = setWith(1700000000900, QStringLiteral("Same"), {textElement(1, QStringLiteral("x"))});
    const QString before = TemplateUtils::getTemplateMd5(set);
    // Opening and printing a set must not make it look changed, whereas a new name must, as the
    // second half checks.
    set.tmOpen = 99;
    set.tmCount = 7;
    QCOMPARE(TemplateUtils::getTemplateMd5(set), before);
    set.name = QStringLiteral("Other");
    QVERIFY(TemplateUtils::getTemplateMd5(set) != before);

    // result() blocks this thread without running its event loop, so saving must be able to finish
    // without it.
    const Result<QString> file = TemplateUtils::saveTemplate2File(set).result();
    QVERIFY2(file.ok(), qPrintable(file.error()));
    // The file name is made of id and name: 1700000000900, an underscore, "Other" and the
    // extension.
    QVERIFY(file->endsWith(QStringLiteral("/1700000000900_Other.ktemplate")));
    QFile f(*file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file holds the bytes of dumpJson() and nothing else, with no header or trailing newline.
    QCOMPARE(f.readAll(), dumpJson(set.toJson()));
}

void TestCloudTransfer::tokenIsSealedAndReused()
{
    const QString key = QStringLiteral("k1.png");
    const QString file = writeFile(_f.home.filePath(QStringLiteral("k1.png")), pngBytes(Qt::cyan));
    std::optional<int> code;
    // The first upload finds no token, fetches one and stores it. The second uses another key, so
    // it is a separate upload that shares only the token.
    UploadUtil::uploadFile(UploadFile{file, key}, [&](int c, const QString &, const std::optional<QString> &) { code = c; });
    QTRY_VERIFY(code.has_value());
    QCOMPARE(*code, 0);
    code.reset();
    UploadUtil::uploadFile(UploadFile{file, QStringLiteral("k2.png")}, [&](int c, const QString &, const std::optional<QString> &) { code = c; });
    QTRY_VERIFY(code.has_value());
    // A valid cached token is used again without asking for a new one.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/apptemp/gettoken.do")).size(), 1);
    // Readable through the preferences, but never in the clear in their file.
    const std::optional<QString> stored = SpUtils::getValue(SpKeys::qiNiuToken);
    QVERIFY(stored && stored->contains(QLatin1String("upload-token-7")));
    // Searches every file below the folder, so the check does not depend on how the preferences
    // name or split their files.
    QDirIterator it(_f.home.path() + QStringLiteral("/prefs"), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains("upload-token-7"), qPrintable(f.fileName()));
        ++files;
    }
    // Without this the loop would also pass if nothing had been written at all.
    QVERIFY(files > 0);
    // The request log is held to the same rule as the preferences file.
    for (const QString &line : _f.requestLog)
        QVERIFY2(!line.contains(QLatin1String("upload-token-7")), qPrintable(line));
}

void TestCloudTransfer::futuresOfTheUploads()
{
    const QString a = writeFile(_f.home.filePath(QStringLiteral("fa.png")), pngBytes(Qt::yellow));
    const QString b = writeFile(_f.home.filePath(QStringLiteral("fb.png")), pngBytes(Qt::magenta));
    // The file in the middle does not exist. Its place in the result is kept with an empty string,
    // so that result i always belongs to file i and the third upload still goes through.
    QFuture<QStringList> keys = UploadUtil::uploadListFiles(
        {UploadFile{a, QStringLiteral("fa.png")}, UploadFile{_f.home.filePath(QStringLiteral("none.png")), QStringLiteral("fn.png")},
         UploadFile{b, QStringLiteral("fb.png")}});
    QTRY_VERIFY(keys.isFinished());
    QCOMPARE(keys.result(), QStringList({QStringLiteral("fa.png"), QString(), QStringLiteral("fb.png")}));

    // A lifetime too short to use: the single upload gives "" and no report.
    UploadUtil::resetToken();
    // Both steps are needed: the uploads above left a usable token in the cache, and the short
    // lifetime only counts once a new one is fetched.
    _f.tokenRoute("5");
    int reports = 0;
    QFuture<QString> single = UploadUtil::uploadSingFile(UploadFile{a, QStringLiteral("fs.png")},
                                                         [&](int, const QString &, const std::optional<QString> &) { ++reports; });
    QTRY_VERIFY(single.isFinished());
    QCOMPARE(single.result(), QString());
    QCOMPARE(reports, 0);
    // Nothing may have reached the store either, so the empty result stands for an upload that was
    // not made.
    QVERIFY(!_f.cloud->objects.contains(QStringLiteral("fs.png")));
    // The callback form still uses the token it fetched.
    std::optional<int> code;
    // Same file and same short-lived token reply as the single upload above, but this form must
    // end with code 0.
    UploadUtil::uploadFile(UploadFile{a, QStringLiteral("fc.png")}, [&](int c, const QString &, const std::optional<QString> &) { code = c; });
    QTRY_VERIFY(code.has_value());
    QCOMPARE(*code, 0);
}

QTEST_MAIN(TestCloudTransfer)
#include "tst_cloud_transfer.moc"
