#include "CloudPagesKit.h"

#include "../cloud/CloudStandIn.h"

#include "cloud/CloudPages.h"
#include "cloud/CloudPublicScreens.h"
#include "cloud/NetTemplateListV1Page.h"
#include "cloud/PrivateTemplateListPage.h"
#include "cloud/PrivateTemplateMovePage.h"
#include "cloud/PublicTemplatePage.h"
#include "cloud/ShareCodeManager.h"
#include "cloud/TemplateUploadUtils.h"
#include "library/LibraryActions.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "model/TimeUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/ClipboardUtil.h"

#include <QLabel>

// The private and share roads of the library's "upload" and "share" with the cloud
// screens installed as the application installs them, against the stand-in's private
// library, share codes and object store.
class TestCloudRoads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { _f.closeDialogs(); }

    void everyRoadIsOffered();
    void uploadIntoAChosenPrivateFolder();
    void shareShowsTheCodeAndKeepsLocalPictures();
    void publicGridSharesByCloudId();
    void aDownloadWaitStops_data();
    void aDownloadWaitStops();

private:
    TemplateSet storeSet(const QString &name);
    PrivateTemplateMovePage *openChooser() const;

    CloudPagesFixture _f;
    // Declared after _f, so it is destroyed before the fixture whose service it was built on.
    std::unique_ptr<CloudStandIn> _cloud;
};

void TestCloudRoads::initTestCase()
{
    _f.setUpCloud();
    _cloud = std::make_unique<CloudStandIn>(_f.service);
    UploadUtil::setUploadAddress(_cloud->uploadAddress());
    UploadUtil::setResourceBase(_cloud->resourceBase());
    // In the application's order: the private screens first, then the public ones.
    CloudPages::install();
    CloudPublicScreens::install();
    // The database opens asynchronously and storeSet saves into it. A failure here makes Qt Test
    // skip the test functions instead of letting each one time out.
    QVERIFY(QTest::qWaitFor([] { return TemplateDbHelper::getInstance().opened().isFinished(); }, 10000));
    QVERIFY(TemplateDbHelper::getInstance().opened().result().ok());
}

void TestCloudRoads::init()
{
    // Tests read the first request recorded for a path. Both share tests call createShareCode, so
    // without this the later one would read the parameters sent by the earlier one.
    _f.service.received.clear();
    clearToasts(_f.window.get());
    TemplateUploadUtils::forgetUploads();
    // The upload test expects the chooser to list exactly one folder and looks up its entry by
    // name, so nothing may remain from another test.
    _cloud->privateEntries = QJsonArray();
}

void TestCloudRoads::aDownloadWaitStops_data()
{
    QTest::addColumn<bool>("publicLibrary"); // the public grid's download, else the private one
    QTest::newRow("a public template") << true;
    QTest::newRow("a private template") << false;
}

// "Downloading..." waits on the service, and Escape ends the wait: no template opens and no
// failure is told; the next try opens it.
void TestCloudRoads::aDownloadWaitStops()
{
    QFETCH(bool, publicLibrary);
    const QString key = publicLibrary ? QStringLiteral("stop-public.ktemplate") : QStringLiteral("stop-private.ktemplate");
    TemplateSet set = TemplateSet::create(1700000000777, QStringLiteral("Wait"), 400, 240, 1, 1);
    // The object really exists in the store, so the second try can succeed and the first can fail
    // to open only because it was stopped.
    _cloud->objects.insert(key, dumpJson(set.toJson()));
    const QString url = _cloud->resourceBase() + key;
    int opened = 0;
    // TemplateEditEvent is the sign that a template opened, so the counter stays 0 after a stopped
    // download and becomes exactly 1 after the retry.
    auto subscription = EventBusExt::getDefault().listen<TemplateEditEvent>(_f.window.get(),
                                                                            [&opened](const TemplateEditEvent &) { ++opened; });
    NetTemplate record;
    record.id = QStringLiteral("w1");
    record.name = QStringLiteral("Wait");
    record.url = url;
    NetTemplateListV1Page grid({record}, {}, {}, {});
    // Starts one download on the road the data row names. The test calls it twice, so the stopped
    // try and the retry take the same path through the code.
    const auto download = [&] {
        if (publicLibrary)
            grid.handleDownload(record);
        else
            PrivateTemplateListPage::handleDownload(
                *PrivateCloudTemplate::fromJson(Json{{"id", "w1"}, {"name", "Wait"}, {"createTime", 1}, {"url", toStd(url)}}));
    };
    const QString path = QStringLiteral("/files/") + key;
    // The hold has to be set before the download starts, or the reply could arrive before Escape
    // is pressed.
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.path == path; });
    download();
    // One held request proves that the service was reached and that the loading layer is waiting
    // on its reply.
    QTRY_COMPARE(_f.service.heldCount(), 1);
    QCOMPARE(currentLoadingMessage(), std::optional<QString>(QStringLiteral("Downloading...")));
    QTest::keyClick(currentLoadingLayer(), Qt::Key_Escape);
    QTRY_VERIFY(!currentLoadingMessage());
    // The hold is lifted before the waiting reply is released, so the retry below is not caught by
    // it.
    _f.service.setHold({});
    _f.service.releaseHeld();
    // Gives the late reply time to arrive after the cancel. It must neither open the template nor
    // raise a toast.
    QTest::qWait(200);
    QCOMPARE(opened, 0);
    QCOMPARE(toastsShown(_f.window.get()), QStringList());

    download();
    QTRY_COMPARE(opened, 1);
    QVERIFY(!currentLoadingMessage());
}

// A stored set with a text and a local picture.
TemplateSet TestCloudRoads::storeSet(const QString &name)
{
    // The current time in milliseconds is the set's id, and the two elements take the next two
    // numbers, so ids differ within the set.
    const qint64 id = TimeUtils::currentTimeMillis();
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    const QString folder = *FileUtils::createTemplateSetDir(id);
    const QString relative = folder + QStringLiteral("/image1.png");
    // The element stores only the relative path, while the file is written at the place getFile
    // resolves it to. Upload and share need that file to be there.
    writeFile(*FileUtils::getFile(relative), pngOf(24, 24));
    TElement text;
    text.type = int(ElementType::text);
    text.id = id + 1;
    text.width = 200;
    text.height = 40;
    text.contents = {Content::fromText(name)};
    TElement image;
    image.type = int(ElementType::image);
    image.id = id + 2;
    image.width = 80;
    image.height = 80;
    image.contents = {Content::fromText(relative)};
    // The order matters: the tests read elements.at(1) as the picture.
    set.templates.front().elements = {text, image};
    auto saved = TemplateDbHelper::getInstance().save(set);
    // QVERIFY returns without a value on failure, which does not compile in a function returning a
    // TemplateSet, so it sits in a lambda of its own. A failure is recorded, but storeSet still
    // carries on and returns the set.
    [&] { QVERIFY(QTest::qWaitFor([&] { return saved.isFinished(); }, 5000)); }();
    return set;
}

// Gives the last chooser found under the window, or null when there is none. Callers poll it both
// for the chooser to appear and for it to be gone.
PrivateTemplateMovePage *TestCloudRoads::openChooser() const
{
    const auto open = _f.window->findChildren<PrivateTemplateMovePage *>();
    return open.isEmpty() ? nullptr : open.last();
}

void TestCloudRoads::everyRoadIsOffered()
{
    // These hooks are only checked for being set. A missing one would show here directly, not as a
    // timeout in a test that calls it.
    QVERIFY(TemplateUploadUtils::choosePrivateFolder);
    QVERIFY(TemplateUploadUtils::showShareCode);
    QVERIFY(TemplateUploadUtils::restoreTemplateImages);
    QVERIFY(PublicTemplatePage::netTemplateShare);
    QVERIFY(LibraryEnvironment::shareTemplate); // the library's "share" entry
    // An administrator's destination choice holds the private tile beside the public one.
    _f.signIn(QStringLiteral("super"));
    LibraryEnvironment::uploadTemplate(_f.window.get(), storeSet(QStringLiteral("Choice")));
    QTRY_COMPARE(_f.dialogs().size(), 1);
    QStringList tiles;
    // Tiles are found by accessible name, whatever their widget class, so other named widgets in
    // the dialog are collected too and the checks ask only for contains.
    for (QWidget *w : _f.dialogs().last()->findChildren<QWidget *>())
        if (!w->accessibleName().isEmpty())
            tiles << w->accessibleName();
    QVERIFY2(tiles.contains(I18n::tr(QStringLiteral("personalTemplate"))), qPrintable(tiles.join(u',')));
    QVERIFY(tiles.contains(I18n::tr(QStringLiteral("fragmentTemplatePub"))));
}

void TestCloudRoads::uploadIntoAChosenPrivateFolder()
{
    // The folder is added before the upload starts, so the chooser finds it when it loads its
    // list.
    const QString shelf = _cloud->addPrivateFolder(QStringLiteral("Shelf"));
    _f.signIn(QStringLiteral("user"));
    const TemplateSet set = storeSet(QStringLiteral("Jar label"));
    LibraryEnvironment::uploadTemplate(_f.window.get(), set);
    PrivateTemplateMovePage *chooser = nullptr;
    QTRY_VERIFY((chooser = openChooser()) != nullptr);
    QTRY_COMPARE(chooser->folders().size(), 1);
    // A path is the parent's path, a slash and the folder's id: a folder with id 17 under the root
    // 0 becomes "0/17". The entry saved below must carry the same string as its parent.
    chooser->openIntoPath(TextPair{QStringLiteral("Shelf"), QStringLiteral("0/") + shelf});
    QTRY_COMPARE(chooser->paths().size(), 2);
    chooser->choose();
    // The chooser closes at once; the template arrives in the chosen folder.
    QTRY_VERIFY(!openChooser());
    QVERIFY(_f.waitFor(QStringLiteral("/label/personal/uploadTemplate")));
    // Toasts are compared as text, "@" and a kind: 1 for success, 0 for information, -1 for an
    // error.
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(I18n::tr(QStringLiteral("warnUpSucceed")) + QStringLiteral("@1")));
    QJsonObject entry;
    for (const QJsonValue &v : _cloud->privateEntries)
        if (v.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Jar label"))
            entry = v.toObject();
    QCOMPARE(entry.value(QStringLiteral("parent")).toString(), QStringLiteral("0/") + shelf);
    // The stored template file points at the picture in the store, never at this machine.
    const QString url = entry.value(QStringLiteral("url")).toString();
    QVERIFY2(url.startsWith(_cloud->resourceBase()), qPrintable(url));
    // Cutting the base off the address leaves the object's key, which looks up the uploaded bytes
    // themselves.
    const QByteArray file = _cloud->objects.value(url.mid(_cloud->resourceBase().size()));
    const Result<Json> json = parseJson(file);
    QVERIFY(json.ok());
    const Result<TemplateSet> sent = TemplateSet::fromNet(1, *json);
    QVERIFY(sent.ok());
    const QString picture = *sent->templates.front().elements.at(1).contents.front().content;
    // The address must lie under the store and the object must exist there; the prefix alone would
    // also pass for a picture that was never uploaded.
    QVERIFY2(picture.startsWith(_cloud->resourceBase()) && _cloud->objects.contains(picture.mid(_cloud->resourceBase().size())),
             qPrintable(picture));
}

void TestCloudRoads::shareShowsTheCodeAndKeepsLocalPictures()
{
    _f.signIn(QStringLiteral("user"));
    const TemplateSet set = storeSet(QStringLiteral("Gift tag"));
    LibraryEnvironment::shareTemplate(_f.window.get(), set);
    QVERIFY(_f.waitFor(QStringLiteral("/label/shareCode/createShareCode")));
    QLabel *text = nullptr;
    QTRY_VERIFY((text = _f.window->findChild<QLabel *>(QStringLiteral("shareText"))) != nullptr);
    // init does not clear the shares, so the count of one relies on this test running before
    // publicGridSharesByCloudId. Qt Test runs slots in the order they are declared.
    QCOMPARE(_cloud->shares.size(), 1);
    const QString code = _cloud->shares.keys().front();
    QVERIFY(text->text().contains(code));
    QCOMPARE(ClipboardUtil::getDataString(), std::optional<QString>(ShareCodeManager::shareText(QStringLiteral("Gift tag"), code, QDate::currentDate())));
    // The shared-by-me record holds the set with its picture local again.
    std::optional<TemplateSet> mine;
    // The record may be written after the label appears, so each poll runs a new query and keeps
    // the matching set in mine for the checks below.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        auto listed = TemplateDbHelper::getInstance().getAllSetsByOffset(TemplateSource::shareFromMe);
        listed.waitForFinished();
        const Result<QList<TemplateSet>> sets = listed.result();
        if (sets)
            for (const TemplateSet &s : *sets)
                if (s.name == QLatin1String("Gift tag"))
                    mine = s;
        return mine.has_value();
    }()), 5000);
    const QString picture = *mine->templates.front().elements.at(1).contents.front().content;
    QVERIFY2(!picture.startsWith(QLatin1String("http")), qPrintable(picture));
    QVERIFY(QFileInfo(*FileUtils::getFile(picture)).isFile());
}

void TestCloudRoads::publicGridSharesByCloudId()
{
    _f.signIn(QStringLiteral("user"));
    NetTemplate templ;
    templ.id = QStringLiteral("p7");
    templ.name = QStringLiteral("Retail tag");
    // The test stores no object at this address, so the share has to work from the cloud id alone.
    templ.url = _cloud->resourceBase() + QStringLiteral("p7.ktemplate");
    PublicTemplatePage::netTemplateShare(_f.window.get(), templ);
    const QString path = QStringLiteral("/label/shareCode/createShareCode");
    QVERIFY(_f.waitFor(path));
    const auto sent = _f.paramsAt(path).first();
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("2"));
    QCOMPARE(sent.value(QStringLiteral("cloudTemplateId")), QStringLiteral("p7"));
}

QTEST_MAIN(TestCloudRoads)
#include "tst_cloud_roads.moc"
