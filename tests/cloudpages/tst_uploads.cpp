#include "CloudPagesKit.h"

#include "cloud/MultipleTemplatePage.h"
#include "cloud/PublicTemplateTypeDialog.h"
#include "cloud/TemplateUploadUtils.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QScrollArea>

// The single upload flow and the batch upload page, received by the stand-in.
class TestUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchOfThreeArrivesWithTheirKeys();
    void batchSelection();
    void groupWithoutSubTypesUploadsUnderTypeZero();
    void categoryChooserFitsTheAlert();
    void publicUploadOnceAfterSuccess();
    void refusedPrivateRegistrationMayBeTriedAgain();
    void shareTwiceShowsTheFirstCode();
    void plainUserGoesStraightToTheFolders();

private:
    // A stored set with a text, and with a picture element when picture is set.
    TemplateSet storeSet(qint64 id, const QString &name, bool picture = false);
    QStringList putKeys() const
    {
        QStringList keys;
        for (const auto &r : _f.service.receivedAt(QStringLiteral("/objectstore/upload")))
            keys << r.param(QStringLiteral("key")).value_or(QString());
        return keys;
    }

    CloudPagesFixture _f;
};

void TestUploads::initTestCase()
{
    _f.setUpCloud();
    QVERIFY(QTest::qWaitFor([] { return TemplateDbHelper::getInstance().opened().isFinished(); }, 10000));
    QVERIFY(TemplateDbHelper::getInstance().opened().result().ok());
}

void TestUploads::init()
{
    _f.resetRoutes();
    _f.service.received.clear();
    clearToasts(_f.window.get());
    CloudCaches::publicGroupList().reset();
    TemplateUploadUtils::forgetUploads();
    _f.signIn(QStringLiteral("super"));
}

void TestUploads::cleanup() { _f.closeDialogs(); }

TemplateSet TestUploads::storeSet(qint64 id, const QString &name, bool picture)
{
    TemplateSet set = TemplateSet::create(id, name, 400, 240, id, id);
    Template &t = set.templates.front();
    t.colNum = 2;
    TElement text;
    text.type = int(ElementType::text);
    text.id = id + 1;
    text.width = 200;
    text.height = 40;
    text.contents = {Content::fromText(name)};
    t.elements.push_back(text);
    if (picture) {
        const QString folder = *FileUtils::createTemplateSetDir(id);
        const QString relative = folder + QStringLiteral("/image1.png");
        writeFile(*FileUtils::getFile(relative), pngOfSize(20, 20, 600));
        TElement image;
        image.type = int(ElementType::image);
        image.id = id + 2;
        image.width = 80;
        image.height = 80;
        image.contents = {Content::fromText(relative)};
        t.elements.push_back(image);
    }
    auto saved = TemplateDbHelper::getInstance().save(set);
    [&] { QVERIFY(QTest::qWaitFor([&] { return saved.isFinished(); }, 5000)); }();
    return set;
}

void TestUploads::batchOfThreeArrivesWithTheirKeys()
{
    const qint64 base = TimeUtils::currentTimeMillis();
    QList<TemplateSet> sets{storeSet(base, QStringLiteral("Set A"), true), storeSet(base + 10, QStringLiteral("Set B")),
                            storeSet(base + 20, QStringLiteral("Set C"))};
    // The library hands brief rows: the page reads each set whole before it uploads it.
    QList<TemplateSet> brief = sets;
    for (TemplateSet &s : brief)
        s.templates.clear();
    auto *page = new MultipleTemplatePage(brief);
    DialogCompletion closed = showPageDialog(_f.window.get(), QStringLiteral("uploadList"), page);
    page->toggleAll();
    QVERIFY(page->allSelected());
    page->uploadButton()->click();
    QTRY_VERIFY(!_f.dialogs().isEmpty() && _f.dialogs().last()->kind() == DialogLayer::Kind::alert);
    auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
    QVERIFY(chooser);
    chooser->tapGroup(1); // Logistics / Shipping
    QVERIFY(_f.pressAlert(true));
    QStringList counts;
    QTRY_VERIFY(_f.window->findChild<CountNumberProgressDialog *>());
    auto *progress = _f.window->findChild<CountNumberProgressDialog *>();
    counts << progress->countText();
    QPointer<CountNumberProgressDialog> watch(progress);
    QVERIFY(QTest::qWaitFor([&] {
        if (watch && !counts.contains(watch->countText()))
            counts << watch->countText();
        return closed.isFinished();
    }, 20000));
    QVERIFY(!watch);
    QCOMPARE(counts.first(), QStringLiteral("1/3"));
    QVERIFY(counts.size() >= 2 && counts.last() == QStringLiteral("3/3"));

    // Each template file under "<id>_<name>.ktemplate", after the pictures of its set.
    const QStringList keys = putKeys();
    QFile pictureFile(*FileUtils::getFile(sets[0].templates[0].elements[1].contents[0].content.value_or(QString())));
    QVERIFY(pictureFile.open(QIODevice::ReadOnly));
    const QString picture =
        QString::fromLatin1(QCryptographicHash::hash(pictureFile.readAll(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    QCOMPARE(keys, (QStringList{picture, QString::number(base) + QStringLiteral("_Set A.ktemplate"),
                                QString::number(base + 10) + QStringLiteral("_Set B.ktemplate"),
                                QString::number(base + 20) + QStringLiteral("_Set C.ktemplate")}));
    const auto puts = _f.service.receivedAt(QStringLiteral("/objectstore/upload"));
    // The uploaded file of set A points at the stored picture, not at the local file.
    QVERIFY(puts[1].body.contains(UploadUtil::getRemoteFileUrl(picture).toUtf8()));
    QVERIFY(puts[2].body.contains("\"Set B\""));

    const auto registered = _f.service.receivedAt(QStringLiteral("/label/template/industry/v1/uploadByManager"));
    QCOMPARE(registered.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = QJsonDocument::fromJson(registered[i].body).object();
        QCOMPARE(body.value(QStringLiteral("group")).toInt(), 2);
        QCOMPARE(body.value(QStringLiteral("type")).toInt(), 21);
        const QJsonObject t = body.value(QStringLiteral("template")).toObject();
        QCOMPARE(t.value(QStringLiteral("templateUrl")).toString(), UploadUtil::getRemoteFileUrl(keys[i + 1]));
        QCOMPARE(t.value(QStringLiteral("name")).toString(), sets[i].name);
        QCOMPARE(t.value(QStringLiteral("width")).toInt(), 400);
        QVERIFY(!t.contains(QStringLiteral("colNum")));
        // No thumbnail file of its own: the store's placeholder, never a path on this machine.
        const QString thumb = t.value(QStringLiteral("thumbnail")).toString();
        QVERIFY2(thumb.isEmpty() || thumb.startsWith(QLatin1String("http")), qPrintable(thumb));
    }
    // The local template files are gone again.
    QVERIFY(!QFileInfo::exists(*FileUtils::getFile(FileUtils::getTemplateSetDirPath(base) + QStringLiteral("/") +
                                                   QString::number(base) + QStringLiteral("_Set A.ktemplate"))));
}

void TestUploads::batchSelection()
{
    const qint64 base = TimeUtils::currentTimeMillis();
    QList<TemplateSet> sets{storeSet(base, QStringLiteral("One")), storeSet(base + 10, QStringLiteral("Two"))};
    auto *page = new MultipleTemplatePage(sets);
    showPageDialog(_f.window.get(), QStringLiteral("uploadList"), page);
    QVERIFY(!page->uploadButton()->isVisibleTo(page));
    QCOMPARE(page->toggleButton()->text(), QStringLiteral("Select all"));
    page->toggleAll();
    QCOMPARE(page->toggleButton()->text(), QStringLiteral("Deselect all"));
    // One tile dropped: not all any more, the upload stays offered.
    QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
    QCOMPARE(page->selectedIds(), QList<qint64>{base + 10});
    QCOMPARE(page->toggleButton()->text(), QStringLiteral("Select all"));
    QVERIFY(page->uploadButton()->isVisibleTo(page));
    QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
    QCOMPARE(page->selectedIds(), (QList<qint64>{base + 10, base}));
    page->toggleAll();
    QVERIFY(page->selectedIds().isEmpty());
    QVERIFY(!page->uploadButton()->isVisibleTo(page));
}

// The third public group has no sub types: its uploads go under the sub type 0, the type
// its templates are listed under, instead of failing on a sub type that is not there.
void TestUploads::groupWithoutSubTypesUploadsUnderTypeZero()
{
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Food label"));
    CloudCaches::publicGroupList().reset();
    TemplateUploadUtils::selectUploadTemplateType(_f.window.get(), set);
    QCOMPARE(_f.dialogs().last()->kind(), DialogLayer::Kind::secondaryPage);
    QWidget *publicTile = nullptr;
    for (QWidget *w : _f.dialogs().last()->findChildren<QWidget *>())
        if (w->accessibleName() == QLatin1String("Public"))
            publicTile = w;
    QVERIFY(publicTile);
    QTest::mouseClick(publicTile, Qt::LeftButton);
    QTRY_VERIFY(!_f.dialogs().isEmpty() && _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>());
    auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
    QTest::mouseClick(chooser->groupRows().at(2), Qt::LeftButton);
    QVERIFY(chooser->typeRows().isEmpty());
    QVERIFY(_f.pressAlert(true));
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    QVERIFY(_f.waitFor(path));
    const QJsonObject body = QJsonDocument::fromJson(_f.service.receivedAt(path).first().body).object();
    QCOMPARE(body.value(QStringLiteral("group")).toInt(), 3);
    QCOMPARE(body.value(QStringLiteral("type")).toInt(), 0);
    const QJsonObject t = body.value(QStringLiteral("template")).toObject();
    QCOMPARE(t.value(QStringLiteral("colNum")).toInt(), 2);
    QCOMPARE(t.value(QStringLiteral("thumbnail")).toString(), UploadUtil::getRemoteFileUrl(QStringLiteral("ic_error.png")));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
}

// The chooser takes the width the alert's padding leaves: both lists whole inside the
// panel, side by side and equally wide.
void TestUploads::categoryChooserFitsTheAlert()
{
    bool loaded = false;
    PublicTemplateTypeDialog::loadGroups(_f.window.get(), [&](const QList<ListGroupEntity> &) { loaded = true; });
    QTRY_VERIFY(loaded);
    PublicTemplateTypeDialog::chooseUploadCategory(_f.window.get(), [](int, int) {});
    DialogLayer *alert = _f.dialogs().last();
    auto *chooser = alert->findChild<PublicTemplateTypeDialog *>();
    QVERIFY(chooser);
    QTest::qWait(20);
    QWidget *panel = alert->panel();
    const QRect inPanel(chooser->mapTo(panel, QPoint()), chooser->size());
    QVERIFY2(panel->rect().contains(inPanel), qPrintable(QStringLiteral("%1 wide at %2 in a panel %3 wide")
                                                             .arg(inPanel.width()).arg(inPanel.left()).arg(panel->width())));
    QCOMPARE(inPanel.left(), panel->width() - 1 - inPanel.right());
    const auto lists = chooser->findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0]->width(), lists[1]->width());
    QCOMPARE(lists[0]->width() + lists[1]->width(), chooser->width());
}

void TestUploads::publicUploadOnceAfterSuccess()
{
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Once"));
    // Refused first: it may be tried again.
    _f.service.setEnvelope(path, "null", 500, "busy");
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Failed, please upload again，busy@-1")));
    _f.resetRoutes();
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    QVERIFY(_f.waitFor(path, 2));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    // Unchanged, it is refused as a repeat without a request.
    clearToasts(_f.window.get());
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 12);
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(path).size(), 2);
    // Edited, it is another template.
    TemplateSet edited = set;
    edited.name = QStringLiteral("Once more");
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), edited, 1, 11);
    QVERIFY(_f.waitFor(path, 3));
}

// A registration the service refused is not counted as uploaded: the user can try again.
void TestUploads::refusedPrivateRegistrationMayBeTriedAgain()
{
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Mine"));
    _f.service.setEnvelope(path, "null", 7, "quota full");
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud,
                                              QStringLiteral("0/f1"));
    QVERIFY(_f.waitFor(path));
    QCOMPARE(_f.paramsAt(path).first().value(QStringLiteral("PARENT")), QStringLiteral("0/f1"));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Failed, please upload again，quota full@-1")));
    QVERIFY(TemplateUploadUtils::uploadedPrivateMd5List().isEmpty());
    _f.service.setEnvelope(path, "null");
    int refreshes = 0;
    auto subscription = EventBusExt::getDefault().listen<HomePageRefreshEvent>(
        _f.window.get(), [&](const HomePageRefreshEvent &e) { refreshes += e.route == QLatin1String("/template/list"); });
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud,
                                              QStringLiteral("0/f1"));
    QVERIFY(_f.waitFor(path, 2));
    QTRY_COMPARE(refreshes, 1);
    QCOMPARE(TemplateUploadUtils::uploadedPrivateMd5List().size(), 1);
    clearToasts(_f.window.get());
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud,
                                              QStringLiteral("0"));
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
}

void TestUploads::shareTwiceShowsTheFirstCode()
{
    QStringList shown;
    TemplateUploadUtils::showShareCode = [&](QWidget *, const QString &name, const QString &code) {
        shown << name + QLatin1Char(':') + code;
    };
    const QString path = QStringLiteral("/label/shareCode/createShareCode");
    const QString code = QStringLiteral("0123456789abcdef0123456789abcdef");
    _f.service.setEnvelope(path, "\"" + code.toUtf8() + "\"");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Shared"));
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QVERIFY(_f.waitFor(path));
    const auto sent = _f.paramsAt(path).first();
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("0"));
    QCOMPARE(sent.value(QStringLiteral("name")), QStringLiteral("Shared"));
    QVERIFY(sent.value(QStringLiteral("templateUrl")).startsWith(UploadUtil::resourceBase()));
    QTRY_COMPARE(shown, QStringList{QStringLiteral("Shared:") + code});
    // The same set again: the first code, without any upload or request.
    const int puts = int(putKeys().size());
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), QStringLiteral("Shared:") + code);
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(path).size(), 1);
    QCOMPARE(putKeys().size(), puts);
    TemplateUploadUtils::showShareCode = nullptr;
}

void TestUploads::plainUserGoesStraightToTheFolders()
{
    _f.signIn(QStringLiteral("user"));
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Plain"));
    QStringList asked;
    TemplateUploadUtils::choosePrivateFolder = [&](QWidget *, const TemplateSet &s, auto chosen) {
        asked << s.name;
        chosen(QStringLiteral("0/f2"));
    };
    TemplateUploadUtils::selectUploadTemplateType(_f.window.get(), set);
    QCOMPARE(asked, QStringList{QStringLiteral("Plain")});
    QVERIFY(_f.dialogs().isEmpty()); // no destination choice for a plain user
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    QVERIFY(_f.waitFor(path));
    QCOMPARE(_f.paramsAt(path).first().value(QStringLiteral("PARENT")), QStringLiteral("0/f2"));
    TemplateUploadUtils::choosePrivateFolder = nullptr;
}

QTEST_MAIN(TestUploads)
#include "tst_uploads.moc"
