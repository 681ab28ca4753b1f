/*
 * Runs the single and the batch upload from stored sets to what the cloud holds afterwards. An
 * upload writes a template file, puts it into the object store after the pictures it uses, and
 * then registers its address with the service or asks for a share code. The tests hold, cut or
 * refuse one of these steps and then check requests, stored objects, toasts and the loading
 * overlay. The local cloud lives through the whole run and is not emptied between tests, so sets
 * carry names of their own and ids taken from the clock. The record of finished uploads is global
 * as well, and init clears it.
 */
#include "CloudPagesKit.h"

#include "../cloud/CloudStandIn.h"

#include "cloud/CloudPublicScreens.h"
#include "cloud/MultipleTemplatePage.h"
#include "cloud/NetTemplateListV1Page.h"
#include "cloud/PublicTemplatePage.h"
#include "cloud/PublicTemplateTypeDialog.h"
#include "cloud/ShareRequest.h"
#include "cloud/TemplateRequest.h"
#include "cloud/TemplateUploadUtils.h"
#include "model/I18n.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "library/LocalTemplateV1Page.h"
#include "storage/TemplateDbHelper.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>

// The single upload flow and the batch upload page, received by the stand-in.
class TestUploads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void batchOfThreeArrivesWithTheirKeys();
    void batchOpensWholeFromThePublicPage();
    void theUserStopsABatch();
    void editedSetUploadsItsNewContent();
    void batchSelection();
    void batchButtonSitsInTheCornerAfterASignIn();
    void groupWithoutSubTypesUploadsUnderTypeZero();
    void categoryChooserFitsTheAlert();
    void publicUploadOnceAfterSuccess();
    void privateRegistrationWithALostReplyIsLookedFor_data();
    void privateRegistrationWithALostReplyIsLookedFor();
    void theUserStopsAnUpload_data();
    void theUserStopsAnUpload();
    void aTemplateTooLargeToComeBackStaysHome();
    void publicRegistrationWithALostReplyIsLookedFor_data();
    void publicRegistrationWithALostReplyIsLookedFor();
    void secondUploadWhileTheFirstRunsIsRefused();
    void stalledTemplatePutIsToldInTheLanguage();
    void boundSheetLeavesWithItsFileNameOnly_data();
    void boundSheetLeavesWithItsFileNameOnly();
    void shareTwiceShowsTheFirstCode();
    void plainUserGoesStraightToTheFolders();
    void anotherUserStartsWithNothingSent();

private:
    // A stored set with a text, and with a picture element when picture is set.
    TemplateSet storeSet(qint64 id, const QString &name, bool picture = false);
    // Gives the keys in the order the puts arrived since init, which lets a test check that
    // pictures go before the file that uses them. A put without a key shows up as an empty string
    // instead of vanishing from the count.
    QStringList putKeys() const
    {
        QStringList keys;
        for (const auto &r : _f.service.receivedAt(QStringLiteral("/objectstore/upload")))
            keys << r.param(QStringLiteral("key")).value_or(QString());
        return keys;
    }

    // Opens the batch page as the library's "uploadList" does, over the library page's own
    // rows, and picks the sets with these ids.
    MultipleTemplatePage *batchFromLibrary(const QList<qint64> &ids);
    // Picks a category and waits until the batch page has closed.
    void uploadBatch(MultipleTemplatePage *page);
    // The set stored in the object store at a registered template address.
    std::optional<TemplateSet> storedSet(const QString &url) const;
    // Set folders under the templates folder that hold nothing.
    QStringList emptySetFolders() const;
    // The names in the signed-in user's private cloud root, as the service answers them.
    QStringList privateRootNames();

    CloudPagesFixture _f;
    // Built over the fixture's service, so it is declared after the fixture: members are destroyed
    // in reverse order and this one has to go first.
    std::unique_ptr<CloudStandIn> _cloud;
    // Kept as a member because the batch page opened from it is used after batchFromLibrary has
    // returned.
    std::unique_ptr<LocalTemplateV1Page> _library;
};

void TestUploads::initTestCase()
{
    _f.setUpCloud();
    // A store that keeps what is put and refuses a key it already holds, as the real one.
    _cloud = std::make_unique<CloudStandIn>(_f.service);
    UploadUtil::setUploadAddress(_cloud->uploadAddress());
    UploadUtil::setResourceBase(_cloud->resourceBase());
    CloudPublicScreens::install();
    // The database opens in the background, and storeSet writes to it in nearly all tests. A
    // finished future may still carry an error, so the result is checked on its own.
    QVERIFY(QTest::qWaitFor([] { return TemplateDbHelper::getInstance().opened().isFinished(); }, 10000));
    QVERIFY(TemplateDbHelper::getInstance().opened().result().ok());
}

void TestUploads::init()
{
    _f.resetRoutes();
    _f.service.received.clear();
    clearToasts(_f.window.get());
    CloudCaches::publicGroupList().reset();
    // The utilities remember which sets were sent. Without this a test could be told that its
    // template has already been uploaded, and no request would come.
    TemplateUploadUtils::forgetUploads();
    // The super administrator may upload to the public library; a test about a plain user signs in
    // again over this.
    _f.signIn(QStringLiteral("super"));
}

void TestUploads::cleanup()
{
    // The batch page sits in a dialog opened from the library, so the dialogs are closed while the
    // library still exists.
    _f.closeDialogs();
    _library.reset();
}

// Returns null when the library does not finish loading or no batch page appears, so callers check
// the result before using it. A new library is built at each call, so a set changed in the
// database shows up with its new content.
MultipleTemplatePage *TestUploads::batchFromLibrary(const QList<qint64> &ids)
{
    _library = std::make_unique<LocalTemplateV1Page>(false, std::nullopt, nullptr, _f.window.get());
    _library->resize(1000, 700);
    _library->show();
    // The batch page works on the library's own rows, so the loads have to be finished and the
    // page past its loading state before the batch page is opened.
    if (!QTest::qWaitFor([&] { return _library->pendingLoads() == 0 && _library->loadState() != PageLoadState::loading; }, 5000))
        return nullptr;
    _library->showMultipleTemplatePage();
    MultipleTemplatePage *page = _f.dialogs().isEmpty() ? nullptr : _f.dialogs().last()->findChild<MultipleTemplatePage *>();
    if (!page)
        return nullptr;
    // The ids form the outer loop, so the sets are picked in the order given and not in the order
    // of the tiles, and selectedIds keeps that order. An id without a tile is passed over, which a
    // caller notices by comparing selectedIds.
    for (qint64 id : ids)
        for (int i = 0; i < page->templates().size(); ++i)
            if (page->templates()[i].id == id)
                page->toggleTemplate(i);
    return page;
}

// A check that fails in here returns from this helper alone and the caller goes on, so callers
// also test what the upload should have left behind.
void TestUploads::uploadBatch(MultipleTemplatePage *page)
{
    QPointer<MultipleTemplatePage> watch(page);
    page->uploadButton()->click();
    QTRY_VERIFY(!_f.dialogs().isEmpty() && _f.dialogs().last()->kind() == DialogLayer::Kind::alert);
    auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
    QVERIFY(chooser);
    chooser->tapGroup(1); // Logistics / Shipping
    QVERIFY(_f.pressAlert(true));
    // The page is deleted when the batch has succeeded, which turns the pointer null. The longer
    // timeout covers several uploads in a row.
    QTRY_VERIFY_WITH_TIMEOUT(!watch, 20000);
}

// The object's key is what remains of the address after the resource base. An address outside the
// store, a key it does not hold, broken JSON and JSON that is no template set all give
// std::nullopt.
std::optional<TemplateSet> TestUploads::storedSet(const QString &url) const
{
    if (!url.startsWith(_cloud->resourceBase()))
        return std::nullopt;
    const QString key = url.mid(_cloud->resourceBase().size());
    if (!_cloud->objects.contains(key))
        return std::nullopt;
    const Result<Json> json = parseJson(_cloud->objects.value(key));
    if (!json)
        return std::nullopt;
    Result<TemplateSet> set = TemplateSet::fromNet(1, *json);
    return set ? std::optional<TemplateSet>(*set) : std::nullopt;
}

QStringList TestUploads::emptySetFolders() const
{
    QStringList empty;
    // The id 1 serves only to build a path; its parent is the folder that holds the folders of all
    // sets, so no set 1 has to exist.
    const QString root = *FileUtils::getFile(QFileInfo(FileUtils::getTemplateSetDirPath(1)).path());
    // Without the Subdirectories flag the iterator stays on the first level, so a folder inside a
    // set's folder is not reported.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (QDir(dir).isEmpty())
            empty << QFileInfo(dir).fileName();
    }
    return empty;
}

// Turns the request with callbacks into a plain call by running the event loop until one of them
// has set names. A failure and a missing answer give marked texts, so neither can pass for an
// empty library.
QStringList TestUploads::privateRootNames()
{
    std::optional<QStringList> names;
    TemplateRequest::getPrivateTemplateListByPath(
        QStringLiteral("0"),
        [&](const QList<PrivateCloudTemplate> &list) {
            // Set to an empty list before filling, so an empty folder counts as an answer too and
            // ends the wait.
            names = QStringList();
            for (const auto &t : list)
                names->append(t.name);
        },
        [&](int, const QString &) { names = QStringList{QStringLiteral("(failed)")}; });
    if (!QTest::qWaitFor([&] { return names.has_value(); }, 5000))
        return {QStringLiteral("(no answer)")};
    return *names;
}

// The label measures 400 by 240 dots. The elements take id + 1 and id + 2, so ids of sets stored
// together have to lie further apart than that; the tests use steps of 10.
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
        // The picture file is written before the set is saved. Its path is kept relative in the
        // element, and FileUtils::getFile turns it into a real one wherever the bytes are needed.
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
    // QVERIFY leaves its function with a bare return, which does not compile in a function that
    // returns a value, so it sits in a lambda of its own. A timeout marks the test as failed, but
    // storeSet still returns the set.
    [&] { QVERIFY(QTest::qWaitFor([&] { return saved.isFinished(); }, 5000)); }();
    return set;
}

// Follows three sets from the library to the store: the progress shown, the order and names of the
// puts, the registrations, and the stored files compared element by element with the database.
void TestUploads::batchOfThreeArrivesWithTheirKeys()
{
    const qint64 base = TimeUtils::currentTimeMillis();
    QList<TemplateSet> sets{storeSet(base, QStringLiteral("Set A"), true), storeSet(base + 10, QStringLiteral("Set B")),
                            storeSet(base + 20, QStringLiteral("Set C"))};
    // Folders left empty by earlier tests are noted first, so that the comparison at the end tells
    // about this batch alone.
    const QStringList emptyBefore = emptySetFolders();
    MultipleTemplatePage *page = batchFromLibrary({base, base + 10, base + 20});
    QVERIFY(page);
    QCOMPARE(page->selectedIds(), (QList<qint64>{base, base + 10, base + 20}));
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
    QPointer<MultipleTemplatePage> pageWatch(page);
    // The count is read at each poll of the wait, so a step that passes quickly may be missed.
    // That is why only the first and last texts and at least two different ones are asked for, not
    // 2/3 itself.
    QVERIFY(QTest::qWaitFor([&] {
        if (watch && !counts.contains(watch->countText()))
            counts << watch->countText();
        return !pageWatch;
    }, 20000));
    QVERIFY(!watch);
    QCOMPARE(counts.first(), QStringLiteral("1/3"));
    QVERIFY(counts.size() >= 2 && counts.last() == QStringLiteral("3/3"));

    // Each template file under "<id>_<name>.ktemplate", after the pictures of its set.
    const QStringList keys = putKeys();
    QFile pictureFile(*FileUtils::getFile(sets[0].templates[0].elements[1].contents[0].content.value_or(QString())));
    QVERIFY(pictureFile.open(QIODevice::ReadOnly));
    // A picture is stored under the MD5 of its bytes in hex with its ending, so its key can be
    // worked out here from the local file.
    const QString picture =
        QString::fromLatin1(QCryptographicHash::hash(pictureFile.readAll(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    // Only the first set has a picture, so there are 1 + 3 puts: the picture at index 0 and the
    // file of set i at index i + 1.
    QCOMPARE(keys.size(), 4);
    QCOMPARE(keys[0], picture);
    // The number in front of the name is made during the upload and not known here, so the pattern
    // accepts any digits. The name is escaped so that no character of it acts as part of the
    // pattern.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+_") + QRegularExpression::escape(sets[i].name) +
                                    QStringLiteral("\\.ktemplate$"))
                     .match(keys[i + 1])
                     .hasMatch(),
                 qPrintable(keys[i + 1]));

    const auto registered = _f.service.receivedAt(QStringLiteral("/label/template/industry/v1/uploadByManager"));
    QCOMPARE(registered.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = QJsonDocument::fromJson(registered[i].body).object();
        // The tap on index 1 chose the second group, id 2, with its first sub type, 21.
        QCOMPARE(body.value(QStringLiteral("group")).toInt(), 2);
        QCOMPARE(body.value(QStringLiteral("type")).toInt(), 21);
        const QJsonObject t = body.value(QStringLiteral("template")).toObject();
        QCOMPARE(t.value(QStringLiteral("templateUrl")).toString(), UploadUtil::getRemoteFileUrl(keys[i + 1]));
        QCOMPARE(t.value(QStringLiteral("name")).toString(), sets[i].name);
        QCOMPARE(t.value(QStringLiteral("width")).toInt(), 400);
        // The registration of a batch leaves the column count out, while the stored file still
        // carries it, as the comparison with 2 below shows.
        QVERIFY(!t.contains(QStringLiteral("colNum")));
        // No thumbnail file of its own: the store's placeholder, never a path on this machine.
        const QString thumb = t.value(QStringLiteral("thumbnail")).toString();
        QVERIFY2(thumb.isEmpty() || thumb.startsWith(QLatin1String("http")), qPrintable(thumb));

        // The stored file holds the library's whole set: every template and element, the
        // picture pointing at its copy in the store.
        const std::optional<TemplateSet> stored = storedSet(t.value(QStringLiteral("templateUrl")).toString());
        QVERIFY(stored);
        // The comparison is made with the set as read back from the database, not with the one
        // built by storeSet, since the database copy is what the library page offered.
        auto read = TemplateDbHelper::getInstance().getTemplateSetById(sets[i].id);
        QVERIFY(QTest::qWaitFor([&] { return read.isFinished(); }, 5000));
        const TemplateSet library = **read.result();
        QCOMPARE(stored->name, library.name);
        QCOMPARE(stored->templates.size(), library.templates.size());
        QCOMPARE(stored->templates[0].colNum, 2);
        const auto &sent = stored->templates[0].elements;
        const auto &kept = library.templates[0].elements;
        QCOMPARE(sent.size(), kept.size());
        QVERIFY(!sent.empty());
        for (size_t e = 0; e < sent.size(); ++e) {
            QCOMPARE(sent[e].id, kept[e].id);
            QCOMPARE(sent[e].type, kept[e].type);
            QCOMPARE(sent[e].width, kept[e].width);
            const QString content = sent[e].contents.front().content.value_or(QString());
            // A picture's content is the one value that has to differ: the local path has become
            // the store's address. Other contents are sent as they are.
            if (sent[e].type == int(ElementType::image))
                QCOMPARE(content, UploadUtil::getRemoteFileUrl(picture));
            else
                QCOMPARE(content, kept[e].contents.front().content.value_or(QString()));
        }
    }
    // The local template files are gone again, and their folders with them.
    QCOMPARE(emptySetFolders(), emptyBefore);
}

// Escape on the batch's progress stops it: the registration under way ends, no later set is
// sent, and the page stays open for another try.
void TestUploads::theUserStopsABatch()
{
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    const qint64 base = TimeUtils::currentTimeMillis();
    storeSet(base, QStringLiteral("Stop A"));
    storeSet(base + 10, QStringLiteral("Stop B"));
    MultipleTemplatePage *page = batchFromLibrary({base, base + 10});
    QVERIFY(page);
    QPointer<MultipleTemplatePage> pageWatch(page);
    // The first registration is left without an answer, so the batch stands still at a known
    // point: the file is stored and the first set not yet finished.
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.path == path; });
    // The held request and the rule for holding live in the shared service and would block later
    // tests. The rule also refers to the local path, and the guard, being declared later, runs
    // before that string is destroyed.
    const auto release = qScopeGuard([this] {
        _f.service.setHold({});
        _f.service.releaseHeld();
    });
    page->uploadButton()->click();
    QTRY_VERIFY(!_f.dialogs().isEmpty() && _f.dialogs().last()->kind() == DialogLayer::Kind::alert);
    auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
    QVERIFY(chooser);
    chooser->tapGroup(1);
    QVERIFY(_f.pressAlert(true));
    QTRY_COMPARE(_f.service.heldCount(), 1);
    QPointer<CountNumberProgressDialog> progress = _f.window->findChild<CountNumberProgressDialog *>();
    QVERIFY(progress && progress->isVisible());
    QTest::keyClick(progress, Qt::Key_Escape);
    QTRY_VERIFY(!progress);
    // Gives the second set time to be sent by mistake. A held request is counted as received, so
    // the one below is that of the first set.
    QTest::qWait(200);
    QCOMPARE(_f.service.receivedAt(path).size(), 1);
    // After a success the page would be gone, as in uploadBatch; after a stop it has to be still
    // there.
    QVERIFY(pageWatch);
    // The user chose to stop, so no toast may report a failure.
    QCOMPARE(toastsShown(_f.window.get()), QStringList());
}

// The hand-over to the next user: the batch appears in the public page's category, and a
// double click on each card opens the whole set, its picture downloaded into the new set.
void TestUploads::batchOpensWholeFromThePublicPage()
{
    const qint64 base = TimeUtils::currentTimeMillis();
    const QList<TemplateSet> sets{storeSet(base, QStringLiteral("Whole A"), true),
                                  storeSet(base + 10, QStringLiteral("Whole B")),
                                  storeSet(base + 20, QStringLiteral("Whole C"), true)};
    MultipleTemplatePage *batch = batchFromLibrary({base, base + 10, base + 20});
    QVERIFY(batch);
    uploadBatch(batch);

    QList<SharedTemplateSet> opened;
    auto subscription = EventBusExt::getDefault().listen<TemplateEditEvent>(
        _f.window.get(), [&](const TemplateEditEvent &e) { opened << e.set; });
    // The page is created after the batch has been registered, so its first lists already hold the
    // new templates. The unique_ptr removes it when the test ends, ahead of its parent window.
    auto page = std::make_unique<PublicTemplatePage>(_f.window.get());
    page->resize(1100, 700);
    page->show();
    // chooseGroup takes an index, so the categories have to be loaded before index 1 can be
    // chosen.
    QTRY_VERIFY(page->groupList().size() >= 2);
    page->chooseGroup(1); // Logistics / Shipping
    // At least three, because templates registered by earlier tests stay in this category. The
    // cards are therefore looked up by name below.
    QTRY_VERIFY(page->grid() && page->grid()->cards().size() >= 3);
    for (const TemplateSet &set : sets) {
        NetTemplateItemV1 *card = nullptr;
        for (NetTemplateItemV1 *c : page->grid()->cards())
            if (c->netTemplate().name == set.name)
                card = c;
        QVERIFY2(card, qPrintable(set.name));
        // Each double click has to add just one opened set, so the count is taken before it and
        // the newest entry is read afterwards.
        const qsizetype before = opened.size();
        QTest::mouseDClick(card, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), before + 1, 10000);
        const TemplateSet &got = *opened.last();
        QCOMPARE(got.name, set.name);
        // A downloaded template becomes a new set in the library, so it must not take the id of
        // the original and overwrite it.
        QVERIFY(got.id != set.id);
        QCOMPARE(got.templates.size(), set.templates.size());
        const auto &want = set.templates[0].elements;
        const auto &have = got.templates[0].elements;
        QCOMPARE(have.size(), want.size());
        for (size_t e = 0; e < want.size(); ++e) {
            QCOMPARE(have[e].type, want[e].type);
            QCOMPARE(have[e].width, want[e].width);
            const QString wanted = want[e].contents.front().content.value_or(QString());
            const QString had = have[e].contents.front().content.value_or(QString());
            if (want[e].type != int(ElementType::image)) {
                QCOMPARE(had, wanted);
                continue;
            }
            // The picture is a file of the new set, with the bytes of the original.
            QVERIFY2(had.startsWith(FileUtils::getTemplateSetDirPath(got.id) + QLatin1Char('/')), qPrintable(had));
            // Both paths are relative to the same storage root. The copy has its own path, so
            // equal bytes show that the picture went to the store and came back whole.
            QFile original(*FileUtils::getFile(wanted));
            QFile copy(*FileUtils::getFile(had));
            QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), original.readAll());
        }
    }

    // A public template shared by its cloud id hands its file on to whoever has the code.
    const NetTemplate first = page->grid()->cards().last()->netTemplate();
    // The optional stays empty until one of the callbacks answers. A failure is written into it as
    // text, so the wait ends at once and the check below can print the reason.
    std::optional<QString> code;
    ShareRequest::createShareCode(first.id, ShareRequest::kPublicTemplate,
                                  [&](const Json &data) { code = data.is_string() ? fromStd(data.get<std::string>()) : QString(); },
                                  [&](int, const QString &message) { code = QStringLiteral("failed: ") + message; });
    QTRY_VERIFY(code.has_value());
    QVERIFY2(!code->isEmpty() && !code->startsWith(QLatin1String("failed")), qPrintable(*code));
    std::optional<NetTemplate> received;
    // The failure callback does nothing here, so a failure shows as received never being set.
    ShareRequest::getTemplateByShareCode(*code, [&](const NetTemplate &t) { received = t; }, [](int, const QString &) {});
    QTRY_VERIFY(received.has_value());
    QCOMPARE(received->url, first.url);
    QCOMPARE(received->name, first.name);
}

// An edited set sent again is stored anew: its registration points at the edited file,
// not at the one of the first upload.
void TestUploads::editedSetUploadsItsNewContent()
{
    const qint64 id = TimeUtils::currentTimeMillis();
    TemplateSet set = storeSet(id, QStringLiteral("Edited"));
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    MultipleTemplatePage *page = batchFromLibrary({id});
    QVERIFY(page);
    uploadBatch(page);
    QTRY_COMPARE(_f.service.receivedAt(path).size(), 1);

    TElement added;
    added.type = int(ElementType::text);
    // storeSet used only id + 1 here, so id + 5 is still free.
    added.id = id + 5;
    added.width = 120;
    added.height = 30;
    added.contents = {Content::fromText(QStringLiteral("added later"))};
    set.templates.front().elements.push_back(added);
    auto saved = TemplateDbHelper::getInstance().updateTemplates(set);
    QVERIFY(QTest::qWaitFor([&] { return saved.isFinished(); }, 5000));
    QVERIFY(saved.result().ok());
    // The library is built again and reads the changed set from the database; the rows of the
    // first page would still hold the old content.
    page = batchFromLibrary({id});
    QVERIFY(page);
    uploadBatch(page);
    QTRY_COMPARE(_f.service.receivedAt(path).size(), 2);

    const auto registered = _f.service.receivedAt(path);
    // The registrations are kept in the order they came, so index 0 is the first upload and index
    // 1 the one after the edit.
    const auto urlOf = [&](int i) {
        return QJsonDocument::fromJson(registered[i].body).object().value(QStringLiteral("template")).toObject()
            .value(QStringLiteral("templateUrl")).toString();
    };
    QVERIFY(urlOf(0) != urlOf(1));
    const std::optional<TemplateSet> first = storedSet(urlOf(0));
    const std::optional<TemplateSet> second = storedSet(urlOf(1));
    QVERIFY(first && second);
    // The first file still has its one element, so the second upload made a new object beside it
    // and did not replace it.
    QCOMPARE(first->templates[0].elements.size(), size_t(1));
    QCOMPARE(second->templates[0].elements.size(), size_t(2));
    QCOMPARE(second->templates[0].elements[1].contents.front().content, std::optional<QString>(QStringLiteral("added later")));
}

// The library's batch button takes its place at the right even when the sign-in that
// brings it came while the library was out of sight.
void TestUploads::batchButtonSitsInTheCornerAfterASignIn()
{
    // init has signed in already. The library has to be built without a user, so that the button
    // is brought by the sign-in below.
    _f.signOut();
    _library = std::make_unique<LocalTemplateV1Page>(false, std::nullopt, nullptr, _f.window.get());
    _library->resize(1000, 700);
    // The library is not shown yet, so its loads and the arrival of the button both happen while
    // it is hidden.
    QVERIFY(QTest::qWaitFor([&] { return _library->pendingLoads() == 0; }, 5000));
    _f.signIn(QStringLiteral("super"));
    QVERIFY(QTest::qWaitFor([&] { return _library->pendingLoads() == 0; }, 5000));
    _library->show();
    // One turn of the event loop lets a pending layout run after the page has been shown.
    QTest::qWait(1);
    QWidget *batch = _library->batchButton();
    QVERIFY(batch && batch->isVisible());
    // The library was made 1000 wide, so the right edge of the button has to lie beyond 940. A
    // button that was never placed would sit near the left edge and fail.
    QVERIFY2(batch->geometry().right() > _library->width() - 60, qPrintable(QString::number(batch->x())));
}

// Works on a page built straight from the sets, without the library. The button text follows
// whether all tiles are picked, and the upload is offered as soon as at least one is.
void TestUploads::batchSelection()
{
    const qint64 base = TimeUtils::currentTimeMillis();
    QList<TemplateSet> sets{storeSet(base, QStringLiteral("One")), storeSet(base + 10, QStringLiteral("Two"))};
    auto *page = new MultipleTemplatePage(sets);
    showPageDialog(_f.window.get(), QStringLiteral("uploadList"), page);
    // isVisibleTo asks whether the button is hidden within the page itself, whatever the state of
    // the dialog around it.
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
    // A tile picked again goes to the end: after base is dropped and chosen anew the order is base
    // + 10, base. Whoever relies on the order gets the order of picking, not that of the tiles.
    QCOMPARE(page->selectedIds(), (QList<qint64>{base + 10, base}));
    // With all tiles picked the same call clears the selection instead of filling it.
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
    // The choice of destinations gives no direct access to its tiles, so the one wanted is found
    // by its accessible name.
    for (QWidget *w : _f.dialogs().last()->findChildren<QWidget *>())
        if (w->accessibleName() == QLatin1String("Public"))
            publicTile = w;
    QVERIFY(publicTile);
    QTest::mouseClick(publicTile, Qt::LeftButton);
    // The chooser may open only after the categories have been fetched, hence the wait.
    QTRY_VERIFY(!_f.dialogs().isEmpty() && _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>());
    auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
    // Index 2 is the group with id 3, which has no sub types. The list beside it has to be empty,
    // and confirming must work without a sub type chosen.
    QTest::mouseClick(chooser->groupRows().at(2), Qt::LeftButton);
    QVERIFY(chooser->typeRows().isEmpty());
    QVERIFY(_f.pressAlert(true));
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    QVERIFY(_f.waitFor(path));
    const QJsonObject body = QJsonDocument::fromJson(_f.service.receivedAt(path).first().body).object();
    QCOMPARE(body.value(QStringLiteral("group")).toInt(), 3);
    QCOMPARE(body.value(QStringLiteral("type")).toInt(), 0);
    const QJsonObject t = body.value(QStringLiteral("template")).toObject();
    // The single upload does send the column count that storeSet set to 2, unlike the registration
    // of a batch.
    QCOMPARE(t.value(QStringLiteral("colNum")).toInt(), 2);
    // The set has no thumbnail file, so the registration names the placeholder picture in the
    // store.
    QCOMPARE(t.value(QStringLiteral("thumbnail")).toString(), UploadUtil::getRemoteFileUrl(QStringLiteral("ic_error.png")));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
}

// The chooser takes the width the alert's padding leaves: both lists whole inside the
// panel, side by side and equally wide.
void TestUploads::categoryChooserFitsTheAlert()
{
    bool loaded = false;
    // The categories are loaded first so that the chooser is up when chooseUploadCategory returns;
    // the next lines read it without waiting.
    PublicTemplateTypeDialog::loadGroups(_f.window.get(), [&](const QList<ListGroupEntity> &) { loaded = true; });
    QTRY_VERIFY(loaded);
    PublicTemplateTypeDialog::chooseUploadCategory(_f.window.get(), [](int, int) {});
    DialogLayer *alert = _f.dialogs().last();
    auto *chooser = alert->findChild<PublicTemplateTypeDialog *>();
    QVERIFY(chooser);
    // Lets the layout settle, since the sizes are compared below.
    QTest::qWait(20);
    QWidget *panel = alert->panel();
    // Puts the chooser's rectangle into the panel's coordinates, so that containment and margins
    // can be read off directly.
    const QRect inPanel(chooser->mapTo(panel, QPoint()), chooser->size());
    QVERIFY2(panel->rect().contains(inPanel), qPrintable(QStringLiteral("%1 wide at %2 in a panel %3 wide")
                                                             .arg(inPanel.width()).arg(inPanel.left()).arg(panel->width())));
    // QRect::right() is left + width - 1, hence the extra 1. In a panel 400 wide a chooser 360
    // wide at 20 ends at 379, and 400 - 1 - 379 = 20 equals the left margin.
    QCOMPARE(inPanel.left(), panel->width() - 1 - inPanel.right());
    // Direct children only, so a scroll area nested deeper in the chooser would not disturb the
    // count of two.
    const auto lists = chooser->findChildren<QScrollArea *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0]->width(), lists[1]->width());
    // The two widths have to fill the chooser without a gap or an overlap.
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
    // The category differs, 12 instead of 11, and the set is refused all the same: a repeat is
    // recognised by the content and not by where it goes.
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 12);
    // The refusal comes before the call returns, so it can be compared without waiting.
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(path).size(), 2);
    // Edited, it is another template.
    TemplateSet edited = set;
    // Changing the name changes the content that is compared, so the upload goes ahead and makes
    // the third request.
    edited.name = QStringLiteral("Once more");
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), edited, 1, 11);
    QVERIFY(_f.waitFor(path, 3));
}

namespace {
// How the registration request ends: with an error answer from the service, with a reply broken
// off in its body, or with the connection closed and no reply at all. In the last two the client
// cannot tell whether the service took the template.
enum class Registration { refused, replyCut, replyLost };
} // namespace
// QtTest stores column values in QVariant, which needs both enums declared as meta types. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Registration)
Q_DECLARE_METATYPE(TemplateUploadLocation)

void TestUploads::privateRegistrationWithALostReplyIsLookedFor_data()
{
    QTest::addColumn<Registration>("registration");
    QTest::addColumn<bool>("taken");     // the service registered it before the reply was lost
    QTest::addColumn<int>("registered"); // registrations sent in all
    QTest::addColumn<int>("listed");     // templates of that name the cloud holds afterwards
    // The second try is refused as already uploaded without a request, so one registration is sent
    // and the library holds nothing.
    QTest::newRow("refused by the service") << Registration::refused << false << 1 << 0;
    // The second try finds the template in its folder and counts it as uploaded, so a second
    // registration is not sent.
    QTest::newRow("reply cut after the service took it") << Registration::replyCut << true << 1 << 1;
    QTest::newRow("connection closed after the service took it") << Registration::replyLost << true << 1 << 1;
    // The second try looks in the folder, finds nothing and registers again: two requests, one
    // template.
    QTest::newRow("reply lost and the service did not keep it") << Registration::replyLost << false << 2 << 1;
}

// A registration refused by the service counts as sent for the run. One whose reply was lost
// says so; the try again looks for the template in its folder first and registers only when
// it is not there, so the private library holds it once.
void TestUploads::privateRegistrationWithALostReplyIsLookedFor()
{
    QFETCH(Registration, registration);
    QFETCH(bool, taken);
    QFETCH(int, registered);
    QFETCH(int, listed);
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    const QString name = QStringLiteral("Mine ") + QString::fromLatin1(QTest::currentDataTag());
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), name);
    if (registration == Registration::refused)
        _f.service.setEnvelope(path, "null", 7, "quota full");
    else
        _f.service.setFault(path, registration == Registration::replyCut ? FaultyService::Fault::cutBody
                                                                         : FaultyService::Fault::closedUnanswered);
    // The location alone is given here, and the registration then goes to the root folder, whose
    // id is 0.
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QVERIFY(_f.waitFor(path));
    QCOMPARE(_f.paramsAt(path).first().value(QStringLiteral("PARENT")), QStringLiteral("0"));
    const QString told = registration == Registration::refused
                             ? QStringLiteral("Failed, please upload again，quota full@-1")
                             : I18n::tr(QStringLiteral("uploadResultUnknown")) + QStringLiteral("@0");
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(told));
    // The first upload has to be over before the second call, or that one would be refused as
    // still running.
    QTRY_VERIFY(!currentLoadingMessage());
    // In the row where the reply is lost but the template not kept, the local service has taken it
    // all the same, so its entry is removed by hand. The loop runs backwards because removeAt
    // moves the later entries down.
    if (!taken)
        for (qsizetype i = _cloud->privateEntries.size() - 1; i >= 0; --i)
            if (_cloud->privateEntries[i].toObject().value(QStringLiteral("name")).toString() == name)
                _cloud->privateEntries.removeAt(i);

    // Takes away the refusal or the fault, so the second try meets a service that answers
    // normally.
    _f.resetRoutes();
    clearToasts(_f.window.get());
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    if (registration == Registration::refused) {
        QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
    } else {
        QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
        // Found or registered, it now counts as uploaded.
        clearToasts(_f.window.get());
        TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
        QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
    }
    // Gives a surplus registration time to arrive before the requests are counted.
    QTest::qWait(100);
    QCOMPARE(_f.service.receivedAt(path).size(), registered);
    QCOMPARE(privateRootNames().count(name), listed);
}

// The wait behind "Uploading File..." is the user's to end: Escape stops the upload at
// once, with no message of a failure they chose, and the set may be sent again; a try again
// finds what the stopped registration may have left, so the library holds it once.
void TestUploads::theUserStopsAnUpload_data()
{
    QTest::addColumn<bool>("byClose"); // the window's close button, else Escape
    QTest::newRow("Escape") << false;
    QTest::newRow("the window's close button") << true;
}

void TestUploads::theUserStopsAnUpload()
{
    QFETCH(bool, byClose);
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    const QString name = QStringLiteral("Stopped ") + QString::fromLatin1(QTest::currentDataTag());
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), name);
    // A small button in the corner of the window plays the part of its close button. It is marked
    // as one that stops work, so a click on it has to get through the layer that covers the window
    // during an upload.
    auto *close = new QPushButton(QStringLiteral("x"), _f.window.get());
    close->setGeometry(0, 0, 30, 30);
    close->show();
    markStopsWork(close);
    int closes = 0;
    connect(close, &QPushButton::clicked, close, [&closes] { ++closes; });
    // The button is a child of the shared window and its click handler counts in a local variable,
    // so it has to be gone when the test ends, on failure too.
    const auto removeClose = qScopeGuard([close] { delete close; });
    // Holding the registration keeps the overlay up for as long as the test needs it; without this
    // the upload might finish before the user can stop it.
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.path == path; });
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QTRY_COMPARE(_f.service.heldCount(), 1);
    QWidget *layer = currentLoadingLayer();
    QVERIFY(layer && layer->isVisible());
    QCOMPARE(currentLoadingMessage(), std::optional<QString>(QStringLiteral("Uploading File...")));
    // The layer lies over the button, so the click is sent to the layer at the button's place,
    // converted from window coordinates.
    if (byClose)
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(_f.window.get(), close->geometry().center()));
    else
        QTest::keyClick(layer, Qt::Key_Escape);
    QTRY_VERIFY(!currentLoadingMessage());
    // The click has to stop the upload and still reach the button once. Escape stops the upload
    // without touching the button.
    QTRY_COMPARE(closes, byClose ? 1 : 0);
    QTest::qWait(100);
    QCOMPARE(toastsShown(_f.window.get()), QStringList());
    // The hold is lifted first, so that requests of the second try are not held as well.
    _f.service.setHold({});
    _f.service.releaseHeld();

    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    QTRY_VERIFY(!currentLoadingMessage());
    // Still the one request of the stopped upload: the second try found its template in the folder
    // and did not register it again.
    QCOMPARE(_f.service.receivedAt(path).size(), 1);
    QCOMPARE(privateRootNames().count(name), 1);
}

// A template file larger than a template file may be when it is downloaded never leaves:
// nobody could open it again. The user is told why, and nothing reaches the store.
void TestUploads::aTemplateTooLargeToComeBackStaysHome()
{
    DioManager &dio = DioManager::getInstance();
    // A bound of 1 MB keeps the test small. The same bound limits the download of a template file,
    // so the upload is measured by what could be fetched again.
    dio.setReplyBound(ReplyKind::templateFile, {1024 * 1024, 60000});
    const auto restore = qScopeGuard([&dio] {
        dio.setReplyBound(ReplyKind::templateFile, DioManager::defaultReplyBound(ReplyKind::templateFile));
    });
    const QString name = QStringLiteral("Huge");
    TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), name);
    // 1.5 MB of text is past the bound of 1 MB. It is changed only in the set handed to the
    // upload, not in the database, so the upload works from the set it is given.
    set.templates.front().elements.front().contents = {Content::fromText(QString(1536 * 1024, QLatin1Char('x')))};
    const qsizetype puts = _f.service.receivedAt(QStringLiteral("/objectstore/upload")).size();
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    // The message names the size and the limit in whole megabytes: a little over 1.5 MB is told as
    // 2, against 1.
    const QString told = I18n::tr(QStringLiteral("warnUpFail")) + QStringLiteral("，error=")
                       + I18n::tr(QStringLiteral("templateTooLargeForCloud"), {QStringLiteral("2"), QStringLiteral("1")});
    QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{told + QStringLiteral("@-1")});
    // Makes sure that the expected text is the translated sentence with its numbers filled in; a
    // bare key on both sides would compare equal as well.
    QVERIFY(told.contains(QLatin1String("more than the 1 MB")));
    QVERIFY(!currentLoadingMessage());
    // The size is checked before the put, so neither the store nor the registration sees a
    // request.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/objectstore/upload")).size(), puts);
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/personal/uploadTemplate")).size(), 0);
}

void TestUploads::publicRegistrationWithALostReplyIsLookedFor_data()
{
    QTest::addColumn<Registration>("registration");
    QTest::addColumn<bool>("taken");    // the service registered it before the reply was lost
    QTest::addColumn<int>("registered"); // registrations sent in all
    // Here the second try does register again, since a refused public upload may be repeated; in
    // the private library the same case sends one.
    QTest::newRow("refused by the service") << Registration::refused << false << 2;
    QTest::newRow("reply cut after the service took it") << Registration::replyCut << true << 1;
    QTest::newRow("connection closed after the service took it") << Registration::replyLost << true << 1;
    QTest::newRow("reply lost and the service did not keep it") << Registration::replyLost << false << 2;
}

// A registration whose reply was lost says so, never "upload again"; the try again looks for
// the template in its category first and registers only when it is not there, so the public
// library holds it once.
void TestUploads::publicRegistrationWithALostReplyIsLookedFor()
{
    QFETCH(Registration, registration);
    QFETCH(bool, taken);
    QFETCH(int, registered);
    const QString path = QStringLiteral("/label/template/industry/v1/uploadByManager");
    const QString name = QStringLiteral("Public ") + QString::fromLatin1(QTest::currentDataTag());
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), name);
    // Counts the entries of this name across all categories of the local cloud. The comparison
    // gives 0 or 1, which is added up.
    const auto listed = [&] {
        int n = 0;
        for (const QJsonValue &v : _cloud->publicEntries)
            n += v.toObject().value(QStringLiteral("name")).toString() == name;
        return n;
    };
    if (registration == Registration::refused)
        _f.service.setEnvelope(path, "null", 500, "busy");
    else
        _f.service.setFault(path, registration == Registration::replyCut ? FaultyService::Fault::cutBody
                                                                         : FaultyService::Fault::closedUnanswered);
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    QVERIFY(_f.waitFor(path));
    const QString first = registration == Registration::refused
                              ? QStringLiteral("Failed, please upload again，busy@-1")
                              : I18n::tr(QStringLiteral("uploadResultUnknown")) + QStringLiteral("@0");
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(first));
    QTRY_VERIFY(!currentLoadingMessage());
    // Sending again at once could make a double, so after a lost reply no toast may invite to it.
    // A plain refusal may.
    for (const QString &t : toastsShown(_f.window.get()))
        QVERIFY2(registration == Registration::refused || !t.contains(QStringLiteral("upload again")), qPrintable(t));
    // Makes the lost registration one that the service did not keep; the reverse order keeps the
    // indexes valid while entries are removed.
    if (!taken)
        for (qsizetype i = _cloud->publicEntries.size() - 1; i >= 0; --i)
            if (_cloud->publicEntries[i].toObject().value(QStringLiteral("name")).toString() == name)
                _cloud->publicEntries.removeAt(i);
    QCOMPARE(listed(), taken ? 1 : 0);

    _f.resetRoutes();
    clearToasts(_f.window.get());
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    QTest::qWait(100);
    // Two where the template had to be registered again, one where the second try found it in its
    // category.
    QCOMPARE(_f.service.receivedAt(path).size(), registered);
    QCOMPARE(listed(), 1);
    // Found or registered, it now counts as uploaded.
    clearToasts(_f.window.get());
    TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("This template has already been uploaded@0")});
}

// The same set started again while its upload runs is refused with a clear message; the
// overlay shows from the start to the end of the one upload.
void TestUploads::secondUploadWhileTheFirstRunsIsRefused()
{
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Twice at once"), true);
    // Counts the refresh events for the template list. The comparison yields 0 or 1, so events for
    // other routes add nothing.
    int refreshes = 0;
    auto subscription = EventBusExt::getDefault().listen<HomePageRefreshEvent>(
        _f.window.get(), [&](const HomePageRefreshEvent &e) { refreshes += e.route == QLatin1String("/template/list"); });
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.path == path; });
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    // The overlay is up as soon as the call returns, before any request has been answered.
    QCOMPARE(currentLoadingMessage(), std::optional<QString>(QStringLiteral("Uploading File...")));
    // Comes while the first upload is still preparing its files, and the call at the registration
    // below comes later in the same upload; both have to be turned away.
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QCOMPARE(toastsShown(_f.window.get()),
             QStringList{QStringLiteral("This template is still being uploaded, please wait@0")});
    QTRY_COMPARE(_f.service.heldCount(), 1);
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    // A refused call must not take down the overlay, which belongs to the upload still running.
    QCOMPARE(currentLoadingMessage(), std::optional<QString>(QStringLiteral("Uploading File...")));
    // New requests may pass before the held one is let go, and the toasts of the refusals are
    // cleared so that the success stands out.
    _f.service.setHold({});
    clearToasts(_f.window.get());
    QCOMPARE(_f.service.releaseHeld(), 1);
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    // One finished upload means one refresh of the list; the two refused calls must not cause
    // another.
    QTRY_COMPARE(refreshes, 1);
    QVERIFY(!currentLoadingMessage());
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QVERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("This template has already been uploaded@0")));
    QTest::qWait(100);
    QCOMPARE(_f.service.receivedAt(path).size(), 1);
    QCOMPARE(privateRootNames().count(QStringLiteral("Twice at once")), 1);
}

// A put of the template file that stalls: the overlay shows while it waits, and the failure
// is told in the interface's language, then the set may be tried again.
void TestUploads::stalledTemplatePutIsToldInTheLanguage()
{
    // Language and transfer timeout are global, so the guard is set up before they are changed and
    // puts them back even when a check fails.
    const auto restore = qScopeGuard([] {
        LangUtil::init(QStringLiteral("en_US"));
        UploadUtil::setTransferTimeout(UploadUtil::kTransferTimeoutMs);
    });
    LangUtil::init(QStringLiteral("de_DE"));
    // The put is given up after 400 ms, well within the five seconds allowed for the toast.
    UploadUtil::setTransferTimeout(400);
    const QString path = QStringLiteral("/label/personal/uploadTemplate");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Stalled"));
    _f.service.setFault(QStringLiteral("/objectstore/upload"), FaultyService::Fault::stallAfterHeaders);
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QCOMPARE(currentLoadingMessage(), std::optional<QString>(I18n::tr(QStringLiteral("uploadFile"))));
    const QString told = I18n::tr(QStringLiteral("warnUpFail")) + QStringLiteral("，error=") +
                         I18n::tr(QStringLiteral("uploadPutFailed")) + QStringLiteral("@-1");
    QTRY_COMPARE_WITH_TIMEOUT(toastsShown(_f.window.get()), QStringList{told}, 5000);
    // Proves that the expected text itself is not the Chinese wording, which the comparison above
    // could not show.
    QVERIFY(!told.contains(QStringLiteral("上传失败")));
    QVERIFY(!currentLoadingMessage());
    // The file was never stored, so there is no address to register and that step is left out.
    QCOMPARE(_f.service.receivedAt(path).size(), 0);
    // A failed put is not remembered as an upload, so the same set gets through to its
    // registration this time.
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QVERIFY(_f.waitFor(path));
}

void TestUploads::boundSheetLeavesWithItsFileNameOnly_data()
{
    QTest::addColumn<TemplateUploadLocation>("location");
    QTest::newRow("private library") << TemplateUploadLocation::privateCloud;
    QTest::newRow("public library") << TemplateUploadLocation::publicLibrary;
    QTest::newRow("share code") << TemplateUploadLocation::share;
}

// The uploaded file names the bound sheet by its file name alone, so nobody who gets it
// reads the uploader's folders; the local library keeps the whole path for a refresh.
void TestUploads::boundSheetLeavesWithItsFileNameOnly()
{
    QFETCH(TemplateUploadLocation, location);
    int codes = 0;
    // The hook replaces the window with the share code by a counter. It refers to a local
    // variable, so the guard has to clear it before the function ends.
    TemplateUploadUtils::showShareCode = [&codes](QWidget *, const QString &, const QString &) { ++codes; };
    const auto restore = qScopeGuard([] { TemplateUploadUtils::showShareCode = nullptr; });
    const QString sheet = QStringLiteral("/home/uploader/Documents/orders/rows500.xlsx");
    const qint64 id = TimeUtils::currentTimeMillis();
    // Built by hand because storeSet binds no sheet. The path is set on the template and on its
    // element, as both are written to the file and both have to be shortened.
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Bound ") + QString::fromLatin1(QTest::currentDataTag()), 400, 240, id, id);
    Template &t = set.templates.front();
    t.excelPath = sheet;
    TElement bound;
    bound.type = int(ElementType::text);
    bound.id = id + 1;
    bound.width = 200;
    bound.height = 40;
    bound.excelPath = sheet;
    bound.contents = {Content::fromText(QStringLiteral("A1"))};
    t.elements.push_back(bound);
    auto saved = TemplateDbHelper::getInstance().save(set);
    QVERIFY(QTest::qWaitFor([&] { return saved.isFinished(); }, 5000));

    // The name made for id 0 is 0_ followed by the set's name; without its first character it
    // serves as an ending that fits whatever number the upload puts in front.
    const QString key = FileUtils::createTemplateFileName(0, set.name, false).mid(1); // "_<name>.ktemplate"
    // Returns the first stored object whose key has this ending, or empty bytes while none has
    // arrived. The name holds the row's tag, so files of other rows do not match.
    const auto uploaded = [&]() -> QByteArray {
        for (auto it = _cloud->objects.constBegin(); it != _cloud->objects.constEnd(); ++it)
            if (it.key().endsWith(key))
                return it.value();
        return {};
    };
    if (location == TemplateUploadLocation::publicLibrary)
        TemplateUploadUtils::uploadToPublicCategory(_f.window.get(), set, 1, 11);
    else
        TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, location);
    QTRY_VERIFY(!uploaded().isEmpty());
    const QByteArray file = uploaded();
    // Searches the raw bytes, so a path left in some other field of the file would be found as
    // well.
    QVERIFY2(!file.contains("/home/") && !file.contains("orders"), file.constData());
    const Result<Json> json = parseJson(file);
    QVERIFY(json.ok());
    // dump gives the value as JSON text, quotes included, so a null or an empty string would fail
    // this comparison too.
    QCOMPARE(QString::fromStdString((*json)["templates"][0]["excelPath"].dump()), QStringLiteral("\"rows500.xlsx\""));
    QCOMPARE(QString::fromStdString((*json)["templates"][0]["elements"][0]["excelPath"].dump()),
             QStringLiteral("\"rows500.xlsx\""));
    // A share ends with the code being shown, the other two destinations with a toast.
    if (location == TemplateUploadLocation::share)
        QTRY_COMPARE(codes, 1);
    else
        QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    QVERIFY(!currentLoadingMessage());

    // The path may be shortened only in the copy that is sent. If the stored set were changed, the
    // local label could no longer find its sheet.
    auto local = TemplateDbHelper::getInstance().getTemplateSetById(id);
    QVERIFY(QTest::qWaitFor([&] { return local.isFinished(); }, 5000));
    const auto kept = local.result();
    QVERIFY(kept.ok() && kept->has_value());
    QCOMPARE((*kept)->templates.front().excelPath, std::optional<QString>(sheet));
    QCOMPARE((*kept)->templates.front().elements.front().excelPath, std::optional<QString>(sheet));
}

void TestUploads::shareTwiceShowsTheFirstCode()
{
    QStringList shown;
    TemplateUploadUtils::showShareCode = [&](QWidget *, const QString &name, const QString &code) {
        shown << name + QLatin1Char(':') + code;
    };
    const QString path = QStringLiteral("/label/shareCode/createShareCode");
    const QString code = QStringLiteral("0123456789abcdef0123456789abcdef");
    // The data of the envelope is a JSON value, so the code needs quotes of its own.
    _f.service.setEnvelope(path, "\"" + code.toUtf8() + "\"");
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Shared"));
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QVERIFY(_f.waitFor(path));
    const auto sent = _f.paramsAt(path).first();
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("0"));
    QCOMPARE(sent.value(QStringLiteral("name")), QStringLiteral("Shared"));
    // The file goes to the store first, and the code is then asked for with its address there.
    QVERIFY(sent.value(QStringLiteral("templateUrl")).startsWith(UploadUtil::resourceBase()));
    QTRY_COMPARE(shown, QStringList{QStringLiteral("Shared:") + code});
    // The same set again: the first code, without any upload or request.
    const int puts = int(putKeys().size());
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    // The second code is shown before the call returns, since it is remembered from the first
    // share.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.last(), QStringLiteral("Shared:") + code);
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(path).size(), 1);
    QCOMPARE(putKeys().size(), puts);
    TemplateUploadUtils::showShareCode = nullptr;
}

void TestUploads::plainUserGoesStraightToTheFolders()
{
    // Replaces the super administrator signed in by init, who would be asked for a destination.
    _f.signIn(QStringLiteral("user"));
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Plain"));
    const QStringList emptyBefore = emptySetFolders();
    QStringList asked;
    // The hook replaces the folder dialog: it notes the set it was asked about and answers at once
    // with a folder, which has to arrive as PARENT below.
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
    // The upload's copy wrote its file into a folder of its own; both are gone again.
    QCOMPARE(emptySetFolders(), emptyBefore);
    TemplateUploadUtils::choosePrivateFolder = nullptr;
}

// Sign-out and a change of user forget what the last user sent: the next user uploads and
// shares the same set without a "notAgain" and gets a share code of their own.
void TestUploads::anotherUserStartsWithNothingSent()
{
    // Each code shown is added here, so the size of the list tells how many shares have been
    // completed.
    QStringList shown;
    TemplateUploadUtils::showShareCode = [&](QWidget *, const QString &, const QString &code) { shown << code; };
    const QString share = QStringLiteral("/label/shareCode/createShareCode");
    const QString upload = QStringLiteral("/label/personal/uploadTemplate");
    _f.signIn(QStringLiteral("user"));
    const TemplateSet set = storeSet(TimeUtils::currentTimeMillis(), QStringLiteral("Handed over"));
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QTRY_COMPARE(shown.size(), 1);
    // The same set was shared a moment ago and is not refused here: shares and private uploads are
    // remembered apart from each other.
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QVERIFY(_f.waitFor(upload));
    // The entry is made when the answer has been handled, which may be after the request arrived,
    // hence the wait.
    QTRY_COMPARE(TemplateUploadUtils::uploadedPrivateMd5List().size(), 1);

    _f.signOut();
    // A user with a name and a token of its own, logged in directly, so that it is surely another
    // one than those signed in by role.
    UserModel other;
    other.username = QStringLiteral("other@vellomar.test");
    other.token = QStringLiteral("other-token");
    _f.login->login(other);
    clearToasts(_f.window.get());
    QCOMPARE(privateRootNames(), QStringList()); // the last user's library is theirs alone
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QVERIFY(_f.waitFor(share, 2));
    QTRY_COMPARE(shown.size(), 2);
    // A code remembered from the last user would be equal, so a different one shows that it was
    // asked for anew.
    QVERIFY(shown[1] != shown[0]);
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::privateCloud);
    QVERIFY(_f.waitFor(upload, 2));
    QVERIFY(!toastsShown(_f.window.get()).contains(QStringLiteral("This template has already been uploaded@0")));
    // A change of user without a sign-out between forgets as well.
    _f.signIn(QStringLiteral("user"));
    // The third share request proves the forgetting: with the code still remembered, the count
    // would stay at two.
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), set, TemplateUploadLocation::share);
    QVERIFY(_f.waitFor(share, 3));
    QTRY_COMPARE(shown.size(), 3);

    // An answer to the last user's upload that comes after the change is not recorded as
    // the new user's.
    _f.service.setHold([&](const ServiceStandIn::Received &r) { return r.path == upload; });
    // The 50 ms added keep its id and those of its elements away from the set stored earlier in
    // this test.
    const TemplateSet late = storeSet(TimeUtils::currentTimeMillis() + 50, QStringLiteral("Late"));
    TemplateUploadUtils::handleUploadTemplate(_f.window.get(), late, TemplateUploadLocation::privateCloud);
    QTRY_COMPARE(_f.service.heldCount(), 1);
    // The user changes while the answer is held, so it comes back to a session that did not send
    // the upload.
    _f.signIn(QStringLiteral("vendor"));
    _f.service.setHold({});
    clearToasts(_f.window.get());
    QCOMPARE(_f.service.releaseHeld(), 1);
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    // The success is still told, but nothing may be recorded: the new user would otherwise be
    // refused a set they never sent.
    QVERIFY(TemplateUploadUtils::uploadedPrivateMd5List().isEmpty());
    TemplateUploadUtils::showShareCode = nullptr;
}

QTEST_MAIN(TestUploads)
#include "tst_uploads.moc"
