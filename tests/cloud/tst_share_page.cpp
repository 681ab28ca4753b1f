/*
 * Drives a ShareTemplatePage much as a user would: text goes into the code field, getTemplates()
 * runs, and the tests look at toasts, lists, received requests, the database and the set folders
 * on disk. Each test opens its own page with openPage(), while the window, the fixture and the
 * database last for the whole run, so a set stored by one test can still be listed in a later one.
 * The failure tests therefore compare with counts and folders noted beforehand. cleanup() removes
 * the page, dialogs and toasts after each test, and init() forgets the requests received so far.
 */
#include "CloudTestKit.h"

#include "appservices/Application.h"
#include "cloud/ShareCodeManager.h"
#include "cloud/ShareTemplatePage.h"
#include "library/RecentTemplateListPage.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Runs the statement with the sqlite3 command line tool, in a process beside the application's own
// use of the database. After a timeout, a failed start or a nonzero exit code the result is a text
// with the tool's error output, so a failing comparison shows the cause. Trimming removes the
// final line break, turning "ok\n" into "ok".
QString sqlite3(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), TemplateDbHelper::getInstance().databaseFile(), sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The set folders below the templates folder.
QStringList setFolders()
{
    // The id 1 only serves to build a path; the parent of that path is the folder that holds all
    // sets. Sorting by name makes two listings equal whenever the same folders exist.
    const QString root = *FileUtils::getFile(QFileInfo(FileUtils::getTemplateSetDirPath(1)).path());
    return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSharePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup()
    {
        // The page is deleted through its owner. A destroyed QObject leaves its parent's list of
        // children, so the window will not delete it a second time.
        _page.reset();
        qDeleteAll(_window->findChildren<DialogLayer *>());
        qDeleteAll(_window->findChildren<ToastBox *>());
    }
    void fetchesByCodeIntoTheList();
    void failedStoreSaysSoAndKeepsTheCode();
    void failedDownloadIsTold_data();
    void failedDownloadIsTold();
    void refusalsSendNothing_data();
    void refusalsSendNothing();
    void previewLinkAsksTheService();
    void tabsFollowLoginAndConfiguration();
    void sharedCardsOfferEditAndDelete();

private:
    ShareTemplatePage *openPage();
    CloudFixture _f;
    std::unique_ptr<QWidget> _window;
    // Declared after _window so that it is destroyed first. In the other order the window would
    // delete the page as its child and this pointer would delete it again.
    std::unique_ptr<ShareTemplatePage> _page;
};

void TestSharePage::initTestCase()
{
    _f.setUp();
    _window = std::make_unique<QWidget>();
    _window->resize(1300, 860);
    _window->show();
    setToastContext(_window.get());
}

// Tests read the first request at a path or require that there is none, so requests from earlier
// tests must be gone.
void TestSharePage::init() { _f.service.received.clear(); }

// The returned pointer does not own the page; it is valid until cleanup() or the next openPage().
ShareTemplatePage *TestSharePage::openPage()
{
    _page = std::make_unique<ShareTemplatePage>(_window.get());
    _page->setGeometry(0, 0, 1200, 800);
    _page->show();
    return _page.get();
}

void TestSharePage::fetchesByCodeIntoTheList()
{
    const QByteArray setJson = dumpJson(setWith(41, QStringLiteral("Gift"), {textElement(1, QStringLiteral("for you"))}).toJson());
    _f.cloud->objects.insert(QStringLiteral("gift.ktemplate"), setJson);
    const QString id = _f.cloud->addPrivateTemplate(QStringLiteral("Gift"), _f.cloud->resourceBase() + QStringLiteral("gift.ktemplate"));
    // Somebody else made the code: the service knows it, this installation does not.
    QJsonObject record = _f.cloud->privateEntries.last().toObject();
    // This code is never passed to _setSherCode(), otherwise the page would refuse it as the
    // user's own and send no request.
    const QString code = QStringLiteral("abcdefabcdefabcdefabcdefabcdef12");
    _f.cloud->shares.insert(code, record);
    Q_UNUSED(id);

    ShareTemplatePage *page = openPage();
    page->codeField()->setPlainText(ShareCodeManager::shareText(QStringLiteral("Gift"), code, QDate::currentDate()));
    page->findChild<QPushButton *>(QStringLiteral("getTemplates"))->click();
    // Exactly one set is expected because this test runs first, before another one has stored
    // anything in the list.
    QTRY_COMPARE(page->sharedToMe().size(), 1);
    QCOMPARE(page->sharedToMe().front().name, QStringLiteral("Gift"));
    // Templates that arrive by share code are marked with isNew 2.
    QCOMPARE(page->sharedToMe().front().templates.front().isNew, std::optional<int>(2));
    // The field is emptied only after success; the failing cases below and in the next tests
    // expect the text to stay.
    QVERIFY(page->codeField()->toPlainText().isEmpty());
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/shareCode/getTemplateByShareCode")).front().param(QStringLiteral("shareCode")),
             std::optional<QString>(code));
    // Stored in the share table, not among the user's own templates.
    const auto own = TemplateDbHelper::getInstance().getAllSetsByOffset(TemplateSource::create);
    QTRY_VERIFY(own.isFinished());
    // The named copy keeps the list alive during the loop; the loop would otherwise walk through a
    // list inside a temporary.
    const Result<QList<TemplateSet>> ownSets = own.result();
    QVERIFY(ownSets.ok());
    for (const TemplateSet &s : *ownSets)
        QVERIFY(s.name != QLatin1String("Gift"));

    // An unknown code: the service's message after a blank; the field keeps its text.
    const QString unknown = ShareCodeManager::shareText(QStringLiteral("X"), QStringLiteral("00000000000000000000000000000000"),
                                                        QDate::currentDate());
    page->codeField()->setPlainText(unknown);
    page->getTemplates();
    QTRY_VERIFY(toastTexts(_window.get()).contains(QStringLiteral(" The share code does not exist or has expired")));
    QCOMPARE(page->codeField()->toPlainText(), unknown);
}

// The library refuses the received set: the user is told, the pasted code stays for
// another try, and nothing of the download is left behind.
void TestSharePage::failedStoreSaysSoAndKeepsTheCode()
{
    _f.cloud->objects.insert(QStringLiteral("lost.ktemplate"),
                             dumpJson(setWith(42, QStringLiteral("Lost"), {textElement(1, QStringLiteral("gone"))}).toJson()));
    _f.cloud->addPrivateTemplate(QStringLiteral("Lost"), _f.cloud->resourceBase() + QStringLiteral("lost.ktemplate"));
    const QString code = QStringLiteral("abcdefabcdefabcdefabcdefabcdef34");
    _f.cloud->shares.insert(code, _f.cloud->privateEntries.last().toObject());
    ShareTemplatePage *page = openPage();
    // The list has to be loaded before it is counted. A count taken too early would miss sets
    // stored by earlier tests, and the comparison at the end would fail.
    QTRY_VERIFY(page->toMeState() != PageLoadState::loading);
    const qsizetype listed = page->sharedToMe().size();
    const QStringList folders = setFolders();
    // The trigger aborts every insert into the share table, so the download succeeds and only the
    // storing fails. The closing select prints "ok" only when the trigger has been created, which
    // proves that the fault is in place.
    QCOMPARE(sqlite3(QStringLiteral("create trigger refuse_share before insert on table_templateSet_share "
                                    "begin select raise(abort, 'disk full'); end; select 'ok';")),
             QStringLiteral("ok"));
    // Runs on every way out of the function, failed checks included. A trigger left behind would
    // make later saves to the share table fail, such as the one in
    // sharedCardsOfferEditAndDelete().
    const auto lifted = qScopeGuard([] { sqlite3(QStringLiteral("drop trigger if exists refuse_share;")); });
    const QString text = ShareCodeManager::shareText(QStringLiteral("Lost"), code, QDate::currentDate());
    page->codeField()->setPlainText(text);
    page->getTemplates();
    QTRY_VERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("templateSaveFail"))));
    QCOMPARE(page->codeField()->toPlainText(), text);
    QCOMPARE(page->sharedToMe().size(), listed);
    // The folder listing must match the earlier one, so a folder made for the received set has to
    // be removed again when the store fails.
    QCOMPARE(setFolders(), folders);
}

namespace {
// The numeric values 0 to 4 go into the file names and the share code of each row, so they must
// stay distinct.
enum class Broken { templateError, templateGarbage, templateStalled, pictureError, pictureCut };
} // namespace
// Lets the enum be used as a test data column. The macro has to stand outside any namespace, which
// is why the unnamed one is closed before it.
Q_DECLARE_METATYPE(Broken)

void TestSharePage::failedDownloadIsTold_data()
{
    QTest::addColumn<Broken>("broken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("template file answers 500") << Broken::templateError << "500 Internal Server Error";
    QTest::newRow("template file is garbage") << Broken::templateGarbage << I18n::tr(QStringLiteral("netError.badReply"));
    QTest::newRow("template file stalls") << Broken::templateStalled << I18n::tr(QStringLiteral("netError.receiveTimeout"));
    QTest::newRow("picture answers 500") << Broken::pictureError << "500 Internal Server Error";
    QTest::newRow("picture is cut short") << Broken::pictureCut << I18n::tr(QStringLiteral("netError.badReply"));
}

// A code whose template or picture cannot be fetched says so, with the reason; nothing is
// stored and the code stays in the field for another try.
void TestSharePage::failedDownloadIsTold()
{
    QFETCH(Broken, broken);
    QFETCH(QString, reason);
    DioManager &dio = DioManager::getInstance();
    // Shortens only the receive timeout, to 400 ms, so the stalled row ends well within the 5000
    // ms allowed for the toast below.
    dio.setTimeouts(DioManager::kConnectTimeoutMs, 400);
    // Timeouts and prepared replies belong to objects shared by all tests, so they are put back
    // however this function ends.
    const auto restore = qScopeGuard([this, &dio] {
        dio.setTimeouts(DioManager::kConnectTimeoutMs, DioManager::kReceiveTimeoutMs);
        _f.service.clearReplies();
    });
    const QString tag = QString::number(int(broken));
    const QString fileKey = QStringLiteral("broken%1.ktemplate").arg(tag);
    const QString pictureKey = QStringLiteral("broken%1.png").arg(tag);
    const QString base = _f.cloud->resourceBase();
    _f.cloud->objects.insert(pictureKey, QByteArray(4000, 'p'));
    // The template refers to the picture by its address, so fetching the set takes two downloads:
    // first the template file, then the picture. The rows break one or the other.
    _f.cloud->objects.insert(fileKey, dumpJson(setWith(43, QStringLiteral("Broken"),
                                                       {pictureElement(1, ElementType::image, base + pictureKey)})
                                                   .toJson()));
    const QString files = QStringLiteral("/files/");
    switch (broken) {
    case Broken::templateError:
        _f.service.setReply(files + fileKey, {500, "Internal Server Error", "text/plain", "boom", false});
        break;
    case Broken::templateGarbage:
        _f.service.setReply(files + fileKey, {200, "OK", "text/html", "<html>not a template</html>", false});
        break;
    case Broken::templateStalled:
        // Status and type look normal, but no body follows, so what ends the wait is the receive
        // timeout.
        _f.service.setReply(files + fileKey, {200, "OK", "application/json", {}, true});
        break;
    case Broken::pictureError:
        _f.service.setReply(files + pictureKey, {500, "Internal Server Error", "text/plain", "boom", false});
        break;
    case Broken::pictureCut:
        // Here the normal picture is served but its body is cut, which must be reported as a bad
        // reply and not taken for a finished download.
        _f.service.setFault(files + pictureKey, FaultyService::Fault::cutBody);
        break;
    }
    _f.cloud->addPrivateTemplate(QStringLiteral("Broken"), base + fileKey);
    // 29 fixed characters plus a number padded to three digits give the 32 a code needs: the first
    // row ends in 056, the last in 060.
    const QString code = QStringLiteral("abcdefabcdefabcdefabcdefabcde%1").arg(56 + int(broken), 3, 10, QLatin1Char('0'));
    _f.cloud->shares.insert(code, _f.cloud->privateEntries.last().toObject());

    ShareTemplatePage *page = openPage();
    QTRY_VERIFY(page->toMeState() != PageLoadState::loading);
    const qsizetype listed = page->sharedToMe().size();
    const QStringList folders = setFolders();
    const QString text = ShareCodeManager::shareText(QStringLiteral("Broken"), code, QDate::currentDate());
    page->codeField()->setPlainText(text);
    page->getTemplates();
    // Checked without waiting: the loading message has to be up by the time getTemplates()
    // returns.
    QCOMPARE(currentLoadingMessage().has_value(), true);
    const QString told = I18n::withReason(I18n::tr(QStringLiteral("downloadFailed")), reason);
    QTRY_COMPARE_WITH_TIMEOUT(toastTexts(_window.get()), QStringList{told}, 5000);
    // Also without waiting, so the loading message must be gone as soon as the toast can be seen.
    QVERIFY(!currentLoadingMessage());
    QCOMPARE(page->codeField()->toPlainText(), text);
    // Gives work still in the event loop a chance to run, so that a set or folder added late would
    // be caught by the two checks below.
    QTest::qWait(50);
    QCOMPARE(page->sharedToMe().size(), listed);
    QCOMPARE(setFolders(), folders);
}

void TestSharePage::refusalsSendNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toastKey");
    QTest::newRow("empty field") << "" << "inputCodeTip";
    QTest::newRow("no code in it") << "hello" << "inputCodeTip";
    // Well formed and of full length, so it is refused only because the test registers the same
    // code as the user's own.
    QTest::newRow("own code") << ShareCodeManager::shareText(QStringLiteral("Mine"), QStringLiteral("11111111111111111111111111111111"),
                                                             QDate::currentDate())
                              << "shareFromMeToast";
    QTest::newRow("preview id of seven") << "label://preview?previewId=AAAAAAA&action=1" << "inputCodeTip";
}

void TestSharePage::refusalsSendNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, toastKey);
    // Registered for every row, though only "own code" depends on it, and before the text is read,
    // since the check happens during reading.
    ShareCodeManager::_setSherCode(QStringLiteral("11111111111111111111111111111111"));
    ShareTemplatePage *page = openPage();
    page->codeField()->setPlainText(text);
    page->getTemplates();
    // The absence of a request can only be shown by giving one time to arrive.
    QTest::qWait(100);
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/shareCode/getTemplateByShareCode")).isEmpty());
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/vendor/doConfigPreview")).isEmpty());
    // The whole list is compared, so a text that is neither a code nor a preview link gets one
    // toast and not one for each reading.
    QCOMPARE(toastTexts(_window.get()), QStringList{I18n::tr(toastKey)});
}

void TestSharePage::previewLinkAsksTheService()
{
    // The reply carries no data, and the dialog is still expected to open.
    _f.service.setEnvelope(QStringLiteral("/label/vendor/doConfigPreview"), "null");
    ShareTemplatePage *page = openPage();
    page->codeField()->setPlainText(QStringLiteral("label://preview?previewId=Pv12Ab34&action=1"));
    page->getTemplates();
    QVERIFY(_f.waitFor(QStringLiteral("/label/vendor/doConfigPreview")));
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/vendor/doConfigPreview")).front().query.toString(),
             QStringLiteral("previewId=Pv12Ab34&action=1"));
    // The code reading has already said it found no code.
    QVERIFY(toastTexts(_window.get()).contains(I18n::tr(QStringLiteral("inputCodeTip"))));
    DialogLayer *layer = nullptr;
    QTRY_VERIFY((layer = _window->findChild<DialogLayer *>()) != nullptr);
    QVERIFY(!layer->findChildren<QLabel *>().isEmpty());
    bool titled = false;
    // The title is recognised by its text, so all labels of the dialog are searched.
    for (QLabel *l : layer->findChildren<QLabel *>())
        titled = titled || l->text() == I18n::tr(QStringLiteral("openVendorPreview"));
    QVERIFY(titled);
}

void TestSharePage::tabsFollowLoginAndConfiguration()
{
    bool in = false;
    // The answer is read from the local variable at each call, so the test can sign the user in
    // halfway by changing it.
    DioManager::getInstance().environment().userSignedIn = [&in] { return in; };
    ShareTemplatePage *page = openPage();
    QWidget *fromMe = page->findChild<QWidget *>(QStringLiteral("shareFromMe"));
    QVERIFY(fromMe);
    // The tap rebuilds the strip the tapped title stands in.
    QTest::mouseClick(fromMe, Qt::LeftButton);
    QCOMPARE(page->selectedTab(), 1);
    QWidget *login = page->findChild<QWidget *>(QStringLiteral("shareLoginView"));
    QTRY_VERIFY(login->isVisible());
    in = true;
    // The flag is changed before the event is fired, so a page that asks for the sign-in state
    // while handling the event gets the new answer.
    EventBusExt::getDefault().fire(LoginSucceedEvent{});
    QTRY_VERIFY(!login->isVisible());

    Application::configuration.disableLogin = true;
    page->selectTab(1);
    // With login disabled a request for tab 1 has to end on tab 0, and the title of the second tab
    // must no longer exist.
    QTRY_COMPARE(page->selectedTab(), 0);
    QVERIFY(!page->findChild<QWidget *>(QStringLiteral("shareFromMe")));
    Application::configuration.disableLogin = false;
    // Puts back an answer that does not depend on this function's local variable.
    DioManager::getInstance().environment().userSignedIn = [] { return true; };
}

void TestSharePage::sharedCardsOfferEditAndDelete()
{
    ShareTemplatePage *page = openPage();
    TemplateSet set = setWith(1700000001000, QStringLiteral("Kept"), {textElement(1, QStringLiteral("x"))});
    // The menu is built from the set passed in, so it can be checked before the set is stored.
    // List 0 holds sets shared to the user, list 1 those shared by the user.
    QCOMPARE(menuTexts(page->listOf(0)->menuFor(set)), QStringList({I18n::tr(QStringLiteral("edit")), I18n::tr(QStringLiteral("delete"))}));
    QCOMPARE(menuTexts(page->listOf(1)->menuFor(set)), QStringList({I18n::tr(QStringLiteral("edit")), I18n::tr(QStringLiteral("delete"))}));

    // Deleting a shared set removes its share row and its card.
    const auto saved = TemplateDbHelper::getInstance().save(set, TemplateSource::shareToMe);
    QTRY_VERIFY(saved.isFinished());
    // The set was saved past the page, straight into the database, so the page needs this event to
    // load its list again.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/share")));
    // begin() and end() come from two separate calls, so sharedToMe() has to return a reference to
    // one list; two copies would give iterators that do not belong together.
    QTRY_VERIFY(std::any_of(page->sharedToMe().begin(), page->sharedToMe().end(), [](const TemplateSet &s) { return s.name == QLatin1String("Kept"); }));
    for (const ContextMenuEntry &e : page->listOf(0)->menuFor(set))
        if (e.text == I18n::tr(QStringLiteral("delete")))
            e.onPressed();
    DialogLayer *layer = nullptr;
    // The menu entry only opens a question. Nothing is deleted until its primary button is
    // pressed.
    QTRY_VERIFY((layer = _window->findChild<DialogLayer *>()) != nullptr);
    for (auto *b : layer->findChildren<DialogTextButton *>())
        if (b->isPrimary())
            b->click();
    QTRY_VERIFY(std::none_of(page->sharedToMe().begin(), page->sharedToMe().end(), [](const TemplateSet &s) { return s.name == QLatin1String("Kept"); }));
    // The card being gone shows only that the page's list changed; reading the table again shows
    // that the row is gone too.
    const auto left = TemplateDbHelper::getInstance().getAllSetsByOffset(TemplateSource::shareToMe);
    QTRY_VERIFY(left.isFinished());
    const Result<QList<TemplateSet>> leftSets = left.result();
    QVERIFY(leftSets.ok());
    for (const TemplateSet &s : *leftSets)
        QVERIFY(s.id != set.id);
}

QTEST_MAIN(TestSharePage)
#include "tst_share_page.moc"
