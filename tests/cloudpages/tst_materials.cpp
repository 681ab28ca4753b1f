/*
 * Exercises browsing, picking, editing, deleting and uploading of materials through real page
 * dialogs, and checks the requests sent, the toasts shown and the caches left behind. The pages
 * share static state: the category list, one material list per category type and the index of the
 * category shown last. That state lets one page follow another, so init clears it, signs out and
 * deletes the downloaded files before each test. A test that needs a role signs in before it opens
 * a page. Actions finish on the event loop, so results are polled for, except where a test demands
 * that something happen at once.
 */
#include "CloudPagesKit.h"

#include "cloud/EditMaterialV1ListPage.h"
#include "cloud/MaterialPageKit.h"
#include "cloud/MaterialRequest.h"
#include "cloud/MaterialV1ListPage.h"
#include "cloud/UploadMaterialV1ListPage.h"

#include <QComboBox>
#include <QFileInfo>

// The materials browser, the editing page and the upload page against the stand-in.
class TestMaterials : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void browserListsCategoriesAndCachesThem();
    void pickDownloadsOnceAndClosesWithThePath();
    void pickRefusals_data();
    void pickRefusals();
    void editingPageShowsWhatTheRoleManages_data();
    void editingPageShowsWhatTheRoleManages();
    void deleteAsksThenEmptiesEveryCache();
    void refusedDeleteStillAnswers();
    void acceptedPictures_data();
    void acceptedPictures();
    void uploadPutsEachPictureThenSavesTheBatch_data();
    void uploadPutsEachPictureThenSavesTheBatch();
    void failedPutRegistersNothing();

private:
    template <typename Page>
    Page *openPage(const QString &titleKey)
    {
        auto *page = new Page;
        showPageDialog(_f.window.get(), titleKey, page);
        return page;
    }
    // A fresh run of the material pages: no categories or lists known.
    void forgetCaches()
    {
        CloudCaches::materialGroupList().reset();
        MaterialPages::itemGroupListMap().clear();
        MaterialPages::lastGroupIndex() = 0;
    }

    CloudPagesFixture _f;
};

void TestMaterials::initTestCase() { _f.setUpCloud(); }

// Undoes what a test may leave behind: replaced replies, a signed-in role and downloaded files. A
// file left in the materials folder would let a pick finish without the download that
// pickDownloadsOnceAndClosesWithThePath counts.
void TestMaterials::init()
{
    _f.resetRoutes();
    _f.service.received.clear();
    clearToasts(_f.window.get());
    forgetCaches();
    _f.signOut();
    (void)FileUtils::delDir(FileUtils::kMaterialsFolder);
}

void TestMaterials::cleanup() { _f.closeDialogs(); }

void TestMaterials::browserListsCategoriesAndCachesThem()
{
    const QString types = QStringLiteral("/label/material/v1/types");
    const QString list = QStringLiteral("/label/material/v1/listByType");
    auto *page = openPage<MaterialV1ListPage>(QStringLiteral("icon"));
    QVERIFY(QTest::qWaitFor([&] { return page->loadState() == PageLoadState::content; }, 5000));
    QCOMPARE(page->tabRow()->count(), 3);
    QCOMPARE(page->materials().size(), 3);
    // Categories are known to the service by type, not by tab position: the first tab is type 101
    // and the second is 102.
    QCOMPARE(_f.paramsAt(list).last().value(QStringLiteral("type")), QStringLiteral("101"));
    // Signed out: the requests carry no vendor id.
    QVERIFY(!_f.paramsAt(types).last().contains(QStringLiteral("vendorId")));

    // The forward arrow moves to the next category; the third one is empty.
    QTest::mouseClick(page->tabRow()->forwardArrow(), Qt::LeftButton);
    // The index is checked along with the state, because the content state of the category just
    // left could satisfy the wait on its own.
    QVERIFY(QTest::qWaitFor([&] { return page->currentIndex() == 1 && page->loadState() == PageLoadState::content; }, 5000));
    page->tabRow()->setCurrentIndex(2);
    QVERIFY(QTest::qWaitFor([&] { return page->loadState() == PageLoadState::empty; }, 5000));
    // One request for each category, including the one that turned out empty.
    QCOMPARE(_f.service.receivedAt(list).size(), 3);
    _f.closeDialogs();

    // Again in the same run: it starts on the category shown last, from the caches.
    page = openPage<MaterialV1ListPage>(QStringLiteral("icon"));
    // An empty list is cached like any other. The third category shows as empty again, and the
    // request count below stays at 3.
    QTRY_COMPARE(page->loadState(), PageLoadState::empty);
    QCOMPARE(page->currentIndex(), 2);
    QCOMPARE(_f.service.receivedAt(types).size(), 1);
    QCOMPARE(_f.service.receivedAt(list).size(), 3);
    page->tabRow()->setCurrentIndex(0);
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    QCOMPARE(_f.service.receivedAt(list).size(), 3);
    // Only administrators see the way to the editing page.
    QVERIFY(!page->editButton()->isVisibleTo(page));
}

void TestMaterials::pickDownloadsOnceAndClosesWithThePath()
{
    const QString star = _f.fileUrl(QStringLiteral("material/star.svg"));
    _f.service.setEnvelope(QStringLiteral("/label/material/v1/listByType"),
                           QStringLiteral(R"([{"name":"star","url":"%1","id":"m1","type":101}])").arg(star).toUtf8());
    // The downloads of the service client, not the tiles' pictures: those carry no app id.
    const auto downloads = [&] {
        int n = 0;
        for (const auto &r : _f.service.receivedAt(QStringLiteral("/files/material/star.svg")))
            n += r.hasHeader("appId") ? 1 : 0;
        return n;
    };
    _f.service.setReply(QStringLiteral("/files/material/star.svg"),
                        {200, "OK", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>", false});
    auto *page = new MaterialV1ListPage;
    // The completion is kept because it carries the pick's result, the relative path of the
    // downloaded file.
    DialogCompletion done = showPageDialog(_f.window.get(), QStringLiteral("icon"), page);
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    // A double tap selects the tile and picks it.
    QWidget *tile = page->grid()->tiles().first();
    QTest::mouseDClick(tile, Qt::LeftButton);
    QTRY_VERIFY(done.isFinished());
    const QString relative = done.result().toString();
    // The local path is worked out from the address alone, which is how a later pick can find the
    // copy that is already there.
    QCOMPARE(relative, MaterialV1ListPage::localPathOf(star));
    QVERIFY(relative.startsWith(FileUtils::kMaterialsFolder + QLatin1Char('/')));
    QVERIFY(!relative.contains(QLatin1String("://")));
    // The result is relative, so it has to go through getFile before it can be opened.
    QFile copy(*FileUtils::getFile(relative));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>"));
    QCOMPARE(downloads(), 1);

    // The copy is there now: the next pick closes at once, without a download.
    page = new MaterialV1ListPage;
    done = showPageDialog(_f.window.get(), QStringLiteral("icon"), page);
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    page->selectMaterial(0);
    page->importButton()->click();
    // A plain check without polling: with the file already there, the dialog must be finished by
    // the time click returns.
    QVERIFY(done.isFinished());
    QCOMPARE(done.result().toString(), relative);
    QCOMPARE(downloads(), 1);
}

void TestMaterials::pickRefusals_data()
{
    QTest::addColumn<QString>("url");      // the listed address; "-" picks nothing
    QTest::addColumn<int>("status");       // the picture route's status
    QTest::addColumn<QString>("expected"); // the error toast
    QTest::newRow("nothing selected") << "-" << 200 << "Please add the material to upload first@-1";
    QTest::newRow("not a web address") << "ftp://x/y.png" << 200 << "Url Invalid,ftp://x/y.png@-1";
    // The address has no host because the service's root is known only at run time; the test puts
    // it in front.
    QTest::newRow("download fails") << "files/material/gone.svg" << 404
                                    << "Material file download failed (404 Not Found), please retry!@-1";
}

void TestMaterials::pickRefusals()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, expected);
    const QString address = url.startsWith(QLatin1String("files/")) ? _f.service.rootAddress() + url : url;
    _f.service.setEnvelope(QStringLiteral("/label/material/v1/listByType"),
                           QStringLiteral(R"([{"url":"%1","id":"m9","type":101}])").arg(address).toUtf8());
    // Set for every row, but only the download row requests this file. The status and its reason
    // text reappear in that row's toast as "404 Not Found".
    _f.service.setReply(QStringLiteral("/files/material/gone.svg"), {status, "Not Found", "text/plain", "no", false});
    auto *page = new MaterialV1ListPage;
    DialogCompletion done = showPageDialog(_f.window.get(), QStringLiteral("icon"), page);
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    if (url != QLatin1String("-"))
        page->selectMaterial(0);
    page->importButton()->click();
    QVERIFY(QTest::qWaitFor([&] { return !toastsShown(_f.window.get()).isEmpty(); }, 5000));
    // The whole list is compared, so a second toast for the same refusal would fail as well.
    QCOMPARE(toastsShown(_f.window.get()), QStringList{expected});
    // A refused pick leaves the browser open for another choice, with no loading layer left to
    // block it.
    QVERIFY(!done.isFinished());
    QVERIFY(!currentLoadingLayer());
    // Another category drops the selection: Import then asks for a pick again.
    if (url != QLatin1String("-")) {
        clearToasts(_f.window.get());
        page->tabRow()->setCurrentIndex(1);
        QTRY_COMPARE(page->currentIndex(), 1);
        QVERIFY(!page->selectedUrl());
    }
}

void TestMaterials::editingPageShowsWhatTheRoleManages_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<int>("vendorMarks");
    // Category 101 holds m1 (vendor KSTVLDSK), m2 (no vendor) and m3 (vendor OTHERVND).
    QTest::newRow("super administrator: all, marks on vendor materials")
        << "super" << QStringList{"m1", "m2", "m3"} << QStringList() << 2;
    // The vendor role belongs to KSTVLDSK, so m2 and m3 are hidden and the toast says so. m1 has a
    // vendor but gets no mark here, while the super administrator's row counts two marks, for m1
    // and m3.
    QTest::newRow("vendor administrator: own vendor only, told so")
        << "vendor" << QStringList{"m1"} << QStringList{"Automatically hidden non-editable material@0"} << 0;
}

void TestMaterials::editingPageShowsWhatTheRoleManages()
{
    QFETCH(QString, role);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, toasts);
    QFETCH(int, vendorMarks);
    // Signing in comes before the browser opens, since the role decides whether the edit button is
    // offered.
    _f.signIn(role);
    auto *browser = openPage<MaterialV1ListPage>(QStringLiteral("icon"));
    QTRY_COMPARE(browser->loadState(), PageLoadState::content);
    // isVisibleTo asks whether the button would show if the browser did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(browser->editButton()->isVisibleTo(browser));
    // Leaves only the toasts raised by the editing page for the exact comparison below.
    clearToasts(_f.window.get());
    browser->editButton()->click();
    auto *edit = qobject_cast<EditMaterialV1ListPage *>(_f.dialogs().last()->page());
    QVERIFY(edit);
    QTRY_COMPARE(edit->loadState(), PageLoadState::content);
    QStringList shown;
    for (const MaterialEntity &m : edit->materials())
        shown << m.id.value_or(QString());
    QCOMPARE(shown, ids);
    QCOMPARE(toastsShown(_f.window.get()), toasts);
    int marks = 0;
    // The cast is unchecked, so it relies on the editing grid holding nothing but MaterialTile
    // widgets.
    for (QWidget *tile : edit->grid()->tiles())
        marks += static_cast<MaterialTile *>(tile)->hasVendorMark() ? 1 : 0;
    QCOMPARE(marks, vendorMarks);
    // The editing page moves to another category; the browser follows it on return.
    edit->tabRow()->setCurrentIndex(1);
    // The shared index is the link between the two pages: the editing page writes it, and the
    // browser is expected to take it up once that page closes.
    QTRY_COMPARE(MaterialPages::lastGroupIndex(), 1);
    _f.dialogs().last()->close();
    QTRY_COMPARE(browser->currentIndex(), 1);
    // The second category holds a single material, so the count shows that the list changed along
    // with the tab.
    QTRY_COMPARE(browser->materials().size(), 1);
}

void TestMaterials::deleteAsksThenEmptiesEveryCache()
{
    _f.signIn(QStringLiteral("super"));
    const QString list = QStringLiteral("/label/material/v1/listByType");
    const QString del = QStringLiteral("/label/material/v1/deleteById");
    auto *edit = openPage<EditMaterialV1ListPage>(QStringLiteral("editIcon"));
    QTRY_COMPARE(edit->loadState(), PageLoadState::content);
    // An empty list for a category that is not on screen acts as a marker: it disappears only if
    // the deletion clears more than the current category, 101.
    MaterialPages::itemGroupListMap().insert(102, {});
    // A copy, because the page's own list is replaced after the deletion. For the super
    // administrator position 1 is m2.
    const MaterialEntity second = edit->materials().at(1);

    // Cancelled: no request, no overlay.
    edit->delImage(second);
    QVERIFY(_f.pressAlert(false));
    // Leaves time for a request to go out by mistake before the zero is checked.
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(del).size(), 0);
    QVERIFY(!currentLoadingLayer());

    // Opening the page has already fetched the list, so the fetch after the deletion is recognised
    // by one request more than this count.
    const int listsBefore = int(_f.service.receivedAt(list).size());
    edit->delImage(second);
    QVERIFY(_f.pressAlert(true));
    QVERIFY(_f.waitFor(del));
    const auto sent = _f.paramsAt(del).first();
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("101"));
    QCOMPARE(sent.value(QStringLiteral("id")), QStringLiteral("m2"));
    // m2 has no vendor of its own, so this id cannot have come from the material.
    QCOMPARE(sent.value(QStringLiteral("vendorId")), QStringLiteral("KSTVLDSK"));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Deletion successful@1")));
    QVERIFY(!currentLoadingLayer());
    // Every category's list is gone; the current one is fetched again.
    QVERIFY(_f.waitFor(list, listsBefore + 1));
    // Category 102 is checked and not 101, whose list may already be back from the new fetch.
    QVERIFY(!MaterialPages::itemGroupListMap().contains(102));
}

// A user who is no administrator is refused before anything is sent, and the caller
// still hears of it: a page waiting behind its loading overlay must not wait forever.
void TestMaterials::refusedDeleteStillAnswers()
{
    _f.signIn(QStringLiteral("user"));
    int failures = 0;
    bool succeeded = false;
    MaterialRequest::materialDeleteById_V1(
        101, QStringLiteral("m1"), [&](const Json &) { succeeded = true; },
        [&](int code, const QString &message) {
            // Counted before the checks, so the wait outside ends even if one of them fails; a
            // failing QCOMPARE leaves only this lambda.
            ++failures;
            QCOMPARE(code, DioManager::kClientFailureCode);
            QVERIFY(!message.isEmpty());
        });
    QTRY_COMPARE(failures, 1);
    // The extra wait would catch a second call, as the caller must be told exactly once.
    QTest::qWait(50);
    QCOMPARE(failures, 1);
    QVERIFY(!succeeded);
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/material/v1/deleteById")).size(), 0);
}

void TestMaterials::acceptedPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // Both limits are included: 30720 bytes, which is 30 x 1024, and 160 pixels a side still pass,
    // while one byte more or one pixel less does not.
    QTest::newRow("30720 bytes, 160 x 160") << pngOfSize(160, 160, 30720) << true;
    QTest::newRow("30721 bytes") << pngOfSize(160, 160, 30721) << false;
    // At 2000 bytes this picture and the next are far below the size limit, so only the short side
    // can be the reason for refusing them.
    QTest::newRow("159 wide") << pngOfSize(159, 160, 2000) << false;
    QTest::newRow("159 high") << pngOfSize(160, 159, 2000) << false;
    // The size is within the limit and the test saves the bytes as pick.png, so the refusal has to
    // come from the content and not from the name.
    QTest::newRow("named png, not a PNG") << QByteArray(3000, 'p') << false;
}

void TestMaterials::acceptedPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    // An empty picture would be refused for the wrong reason and let a rejecting row pass.
    QVERIFY(!bytes.isEmpty());
    const QString path = writeFile(_f.home.filePath(QStringLiteral("pick.png")), bytes);
    // A picture that meets the limits is added in the same batch, to show that a refusal removes
    // only the bad one.
    const QString good = writeFile(_f.home.filePath(QStringLiteral("good.png")), pngOfSize(200, 200, 4000));
    auto *page = openPage<UploadMaterialV1ListPage>(QStringLiteral("uploadIcon"));
    page->addPicked(*SystemFileUtils::getFilePickerResult({good, path}));
    const QStringList expected = accepted ? QStringList{good, path} : QStringList{good};
    QCOMPARE(page->pickedPaths(), expected);
    // One information toast for any number of rejected pictures, none otherwise.
    QCOMPARE(toastsShown(_f.window.get()),
             accepted ? QStringList()
                      : QStringList{QStringLiteral("Removed materials not meeting requirements, please modify and re-add@0")});
    QCOMPARE(page->grid()->tiles().size(), expected.size());
}

void TestMaterials::uploadPutsEachPictureThenSavesTheBatch_data()
{
    // Position 0 means no limit, so the saved entries must leave the "lang" key out altogether
    // instead of sending it empty.
    QTest::addColumn<int>("language"); // position in the drop-down
    QTest::addColumn<QString>("lang"); // "" for no "lang" key
    QTest::newRow("no language limit") << 0 << "";
    QTest::newRow("English only") << 3 << "en";
}

void TestMaterials::uploadPutsEachPictureThenSavesTheBatch()
{
    QFETCH(int, language);
    QFETCH(QString, lang);
    _f.signIn(QStringLiteral("vendor"));
    // The upload page opens on the category shown last, so index 1 is preselected and the entries
    // are saved with type 102.
    MaterialPages::lastGroupIndex() = 1;
    // Puts something in the cache, so that finding it empty at the end proves the upload cleared
    // it.
    MaterialPages::itemGroupListMap().insert(101, {});
    const QString a = writeFile(_f.home.filePath(QStringLiteral("a.png")), pngOfSize(160, 160, 3000));
    const QString b = writeFile(_f.home.filePath(QStringLiteral("b.png")), pngOfSize(170, 170, 3000));
    const QString c = writeFile(_f.home.filePath(QStringLiteral("c.png")), pngOfSize(180, 180, 3000));
    auto *page = new UploadMaterialV1ListPage;
    DialogCompletion done = showPageDialog(_f.window.get(), QStringLiteral("uploadIcon"), page);
    QTRY_COMPARE(page->tabRow()->count(), 3);
    QCOMPARE(page->currentIndex(), 1);

    // Nothing picked: asked to add some first, no dialog.
    page->uploadButton()->click();
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("Please add the material to upload first@-1")});
    // The last dialog is still the upload page itself, so no confirmation was opened over it.
    QCOMPARE(_f.dialogs().last()->kind(), DialogLayer::Kind::page);

    page->addPicked(*SystemFileUtils::getFilePickerResult({a, b, c}));
    // Starting from a, b, c, moving position 2 to the front gives c, a, b; removing position 2
    // then takes b and leaves c, a.
    page->movePicked(2, 0); // dragged to the front
    page->removePicked(2);  // b's delete mark
    QCOMPARE(page->pickedPaths(), (QStringList{c, a}));
    page->setSelectedLineType(language);

    page->uploadButton()->click();
    QVERIFY(_f.pressAlert(false)); // a cancelled confirmation changes nothing
    QTest::qWait(30);
    // Checked before the second press, so that the two uploads counted later belong to the
    // confirmed one.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/objectstore/upload")).size(), 0);
    page->uploadButton()->click();
    QVERIFY(_f.pressAlert(true));
    QVERIFY(_f.waitFor(QStringLiteral("/label/material/v1/batchSave")));
    QTRY_VERIFY(done.isFinished());

    // Each picture went to the store under "M_", a time and its position.
    const auto puts = _f.service.receivedAt(QStringLiteral("/objectstore/upload"));
    QCOMPARE(puts.size(), 2);
    QStringList keys;
    for (const auto &put : puts)
        keys << *put.param(QStringLiteral("key"));
    // The store may receive the pictures in either order, so nothing below depends on which came
    // first.
    keys.sort();
    // A key is "M_", 13 digits of time in milliseconds and one digit of position, which is 0 or 1
    // for two pictures.
    const QRegularExpression pattern(QStringLiteral("^M_\\d{13}[01]$"));
    for (const QString &key : keys)
        QVERIFY2(pattern.match(key).hasMatch(), qPrintable(key));
    // Compared as a set: the time comes before the position in the key, so sorting need not put
    // position 0 first.
    QSet<QString> lastDigits{keys[0].right(1), keys[1].right(1)};
    QCOMPARE(lastDigits, (QSet<QString>{QStringLiteral("0"), QStringLiteral("1")}));

    const QJsonObject body = QJsonDocument::fromJson(
                                 _f.service.receivedAt(QStringLiteral("/label/material/v1/batchSave")).first().body)
                                 .object();
    QCOMPARE(body.value(QStringLiteral("vendorId")).toString(), QStringLiteral("KSTVLDSK"));
    const QJsonArray created = body.value(QStringLiteral("create")).toArray();
    QCOMPARE(created.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject m = created[i].toObject();
        const QString key = m.value(QStringLiteral("name")).toString();
        // The batch keeps the order on the page: entry 0 has the key ending in 0, entry 1 the key
        // ending in 1.
        QVERIFY(key.endsWith(QString::number(i)));
        QCOMPARE(m.value(QStringLiteral("url")).toString(), UploadUtil::getRemoteFileUrl(key));
        // The default of -1 tells a missing "group" from one that was sent as 0.
        QCOMPARE(m.value(QStringLiteral("group")).toInt(-1), 0);
        QCOMPARE(m.value(QStringLiteral("type")).toInt(), 102);
        QCOMPARE(m.contains(QStringLiteral("lang")), !lang.isEmpty());
        if (!lang.isEmpty())
            QCOMPARE(m.value(QStringLiteral("lang")).toString(), lang);
        QVERIFY(!m.contains(QStringLiteral("id")));
    }
    QVERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Upload successfully@1")));
    QVERIFY(MaterialPages::itemGroupListMap().isEmpty());
    QVERIFY(!currentLoadingLayer());
}

// A picture the store did not take would be registered pointing at nothing: the batch
// is not saved, and the pictures stay for another try.
void TestMaterials::failedPutRegistersNothing()
{
    _f.signIn(QStringLiteral("super"));
    const QString a = writeFile(_f.home.filePath(QStringLiteral("a.png")), pngOfSize(160, 160, 3000));
    // Every upload is answered with a server error, while the other routes keep their normal
    // replies.
    _f.service.setCases(QStringLiteral("/objectstore/upload"),
                        {{{}, {500, "Internal Server Error", "text/plain", "down", false}}});
    auto *page = openPage<UploadMaterialV1ListPage>(QStringLiteral("uploadIcon"));
    QTRY_COMPARE(page->tabRow()->count(), 3);
    page->addPicked(*SystemFileUtils::getFilePickerResult({a}));
    page->uploadButton()->click();
    QVERIFY(_f.pressAlert(true));
    // The failure toast marks the end of the attempt, so a batch sent in spite of the error would
    // already be in the log checked next.
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Failed, please upload again@-1")));
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/material/v1/batchSave")).size(), 0);
    QCOMPARE(page->pickedPaths(), QStringList{a});
    QVERIFY(!currentLoadingLayer());
}

QTEST_MAIN(TestMaterials)
#include "tst_materials.moc"
