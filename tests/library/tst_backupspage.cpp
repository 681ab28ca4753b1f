/*
 * Drives the backups page end to end against a real template database in a temporary home: clicks
 * a card, lets the flow run, then compares the toast, the dialogs, the staging folder and the
 * table with what is expected. The file pickers and the update check are replaced by hooks that
 * read or change members of the test object, so a test steers a flow by setting _savePath or
 * _chosen before the click. initTestCase sets up the stores, window and hooks once, while init
 * empties the table, the digest list and the old archive before every test row. Restore tests
 * either make their archive with a real backup or build its bytes by hand.
 */
#include "BackupFixture.h"
#include "FileDialogEnter.h"
#include "LibraryStoreFixture.h"

#include "library/BackupsFile.h"
#include "library/BackupsPage.h"
#include "library/TemplateStore.h"

#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

using namespace StoreFixture;
using namespace BackupFixture;

namespace {

// The newest toast still alive, or null when none is; the list is taken to run from oldest to
// newest.
ToastBox *lastToast()
{
    const QList<ToastBox *> live = ToastBox::live();
    return live.isEmpty() ? nullptr : live.last();
}

// Empty when no toast is up, so comparing with an empty string also checks that nothing was
// announced.
QString lastToastText()
{
    ToastBox *t = lastToast();
    return t ? t->message() : QString();
}

// Searches the whole subtree, not only direct children, and returns the first widget of type W
// whose text matches exactly; null when none does. I18n keys serve as texts here, since the tests
// normally run without a translator.
template <typename W>
W *childWithText(QWidget *root, const QString &text)
{
    for (W *w : root->findChildren<W *>())
        if (w->text() == text)
            return w;
    return nullptr;
}

} // namespace

class TestBackupsPage : public QObject {
    Q_OBJECT

private:
    // Both folders live as long as the test object, so archives and the database stay readable
    // across all tests and vanish at the end.
    QTemporaryDir _home;
    QTemporaryDir _files;
    std::unique_ptr<QWidget> _window;
    // The save picker reads this at the moment of the call, so a test may change it after the hook
    // is installed. Empty means the save dialog was cancelled.
    QString _savePath;
    // Answer of the open picker, also read at call time. init() does not reset it, so every test
    // that restores has to set it first.
    std::optional<QString> _chosen;
    // Raised by the update hook; back to 0 before each test.
    int _upgrades = 0;

    TemplateDbHelper &db() { return TemplateDbHelper::getInstance(); }
    // Queries the database file directly, so the checks see what was really stored and not what
    // the helper object remembers.
    QString sql(const QString &statement) { return sqlite3(db().databaseFile(), statement); }

    // Stores one set with a single text element and no pictures, so a restore has no reason to
    // leave it out. The name takes the last two digits of the id: 1600000000001 becomes "Set1".
    void addPlainSet(qint64 id)
    {
        TemplateFile set = TemplateFile::createTemplateSet(id, QStringLiteral("Set%1").arg(id % 100),
                                                           QStringLiteral("0"), 160, 80, id, id);
        set.templates.front().elements.push_back(textElement(1, QStringLiteral("text")));
        QVERIFY(awaitLoop(db().saveTemplateFile(set)).ok());
    }

    // The page in a dialog over a stand-in settings dialog, as the settings page opens it.
    BackupsPage *openPage(QWidget **settingsView = nullptr)
    {
        // The settings dialog has to open first: the backups page is shown on top of it, and the
        // lookup below takes the last open dialog as the page's.
        auto *settings = new QWidget;
        (void)showPageDialog(_window.get(), QStringLiteral("settings"), settings);
        (void)BackupsPage::showDialog(settings);
        // Lets the dialogs finish opening before they are looked up.
        QCoreApplication::processEvents();
        const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window.get());
        auto *page = qobject_cast<BackupsPage *>(dialogs.last()->page());
        if (settingsView)
            *settingsView = settings;
        // Null when the topmost dialog holds some other page, because qobject_cast then fails.
        return page;
    }

    // Runs after every test through cleanup(), and inside makeArchive(), so that the next page
    // opens over a bare window. The short wait keeps the event loop turning for whatever closing
    // leaves to be done later.
    void closeDialogs()
    {
        for (DialogLayer *d : DialogLayer::openDialogs(_window.get()))
            d->close();
        ToastBox::dismissAll();
        QTest::qWait(50);
    }

    // Runs a flow to its end; the time it took in ms.
    qint64 runFlow(BackupsPage *page, BackupCard *card)
    {
        // The spy must exist before the click, because a flow that has nothing to do may end
        // inside it. In that case the signal is already recorded and waiting would sit out the 20
        // s for a second one.
        QSignalSpy finished(page, &BackupsPage::flowFinished);
        const qint64 start = TimeUtils::currentTimeMillis();
        QTest::mouseClick(card, Qt::LeftButton);
        // A flow that never ends aborts the whole run, since a check failing here would only leave
        // this helper and the test would go on with a half-finished page.
        if (finished.isEmpty() && !finished.wait(20000))
            qFatal("the flow did not end");
        return TimeUtils::currentTimeMillis() - start;
    }

    // Needs the question to be the topmost dialog already; callers wait for it before they press.
    // The kind is checked first so that a button of the same text on another page is not pressed
    // by mistake.
    void pressDialogButton(const QString &text)
    {
        DialogLayer *alert = DialogLayer::openDialogs(_window.get()).last();
        QCOMPARE(alert->kind(), DialogLayer::Kind::alert);
        auto *button = childWithText<QPushButton>(alert, text);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Makes a genuine archive of what the table holds now, by running the backup flow. Needs at
    // least one stored set, or the flow ends with no file. The archive stays at _savePath until
    // the next init() removes it, and the dialogs are closed again for the caller.
    QString makeArchive()
    {
        BackupsPage *page = openPage();
        runFlow(page, page->backupCard());
        closeDialogs();
        return _savePath;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid() && _files.isValid());
        // Comes before the init calls, so that the folders and settings they set up lie in the
        // temporary home and not in the user's.
        isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init().ok());
        TemplateUtils::installTemplateStore();
        BackupsFile::init();
        // The tests write to the table straight away, so the database must be open before the
        // first of them starts.
        QVERIFY(awaitLoop(db().opened()).ok());
        _window = std::make_unique<QWidget>();
        _window->resize(1166, 778);
        _window->show();
        // Toasts need a window to appear in; lastToast() finds them once this is set.
        setToastContext(_window.get());
        _savePath = _files.path() + QStringLiteral("/mine.vmbak");
        // Without this hook a click would open a file dialog and wait for a user. The proposed
        // name passed in is ignored.
        BackupsPage::setSavePathPicker([this](const QString &) -> std::optional<QString> { return _savePath; });
        BackupsPage::setOpenFilePicker([this] { return _chosen; });
        // Counts the calls in place of a real check for updates.
        BackupsPage::setUpgradeCheck([this] { ++_upgrades; });
    }

    // Tests share one database and one digest list, so leftovers would change row counts or make a
    // first restore look like a repeated one. _savePath is set anew because the cancel row of
    // backupEndsWithoutWork empties it.
    void init()
    {
        (void)sql(QStringLiteral("delete from table_templateSet"));
        Application::backupsMd5List.clear();
        _savePath = _files.path() + QStringLiteral("/mine.vmbak");
        QFile::remove(_savePath);
        _upgrades = 0;
    }

    void cleanup() { closeDialogs(); }

    // The rows fit max(3000 - took, 0) + 100. With 200 ms of work that is 2800 + 100 = 2900; with
    // 5000 ms the first part is 0 and only the 100 ms remain.
    void closingDelay_data()
    {
        QTest::addColumn<int>("took");
        QTest::addColumn<int>("delay");
        QTest::newRow("quick work waits for 3.1 s") << 200 << 2900;
        QTest::newRow("no time at all") << 0 << 3100;
        QTest::newRow("three seconds: 100 ms more") << 3000 << 100;
        QTest::newRow("five seconds: 100 ms more") << 5000 << 100;
    }

    void closingDelay()
    {
        QFETCH(int, took);
        QFETCH(int, delay);
        // The arguments are start and end times, here 1000 and 1000 + took; the expected delay
        // depends only on their difference.
        QCOMPARE(BackupsPage::overlayCloseDelayMs(1000, 1000 + took), delay);
    }

    void proposedNameAndDialog()
    {
        // Two digits each for year, month, day, hour, minute and second: 2 January 2026, 13:04:05
        // gives 260102130405.
        QCOMPARE(BackupsPage::proposedName(QDateTime(QDate(2026, 1, 2), QTime(13, 4, 5))),
                 QStringLiteral("backups260102130405.vmbak"));
        // Both heights fit the smaller of 350 and the window's height less 40: 778 is the test
        // window and reaches the cap, 380 leaves 340.
        QCOMPARE(BackupsPage::dialogHeight(778), 350);
        QCOMPARE(BackupsPage::dialogHeight(380), 340);
        BackupsPage *page = openPage();
        QVERIFY(page);
        QCOMPARE(page->backupCard()->titleText(), QStringLiteral("backups"));
        QCOMPARE(page->restoreCard()->titleText(), QStringLiteral("restore"));
        QVERIFY(!page->backupHovered() && !page->restoreHovered());
        // The events are sent by hand, so the result does not depend on where the real cursor is.
        // sendEvent delivers at once, which lets the hover state be checked on the next line.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(page->restoreCard(), &enter);
        QVERIFY(page->restoreHovered() && !page->backupHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(page->restoreCard(), &leave);
        QVERIFY(!page->restoreHovered());
    }

    // The overlay stays up at least 3.1 s, then the toast names the archive.
    void backupKeepsTheOverlayAndTellsThePath()
    {
        addPlainSet(1600000000001);
        BackupsPage *page = openPage();
        // The steps of runFlow are spelled out here, because the overlay has to be checked between
        // the click and the end of the flow.
        QSignalSpy finished(page, &BackupsPage::flowFinished);
        const qint64 start = TimeUtils::currentTimeMillis();
        QTest::mouseClick(page->backupCard(), Qt::LeftButton);
        // The overlay must be up by the time the click returns, before any waiting.
        QCOMPARE(currentLoadingMessage().value_or(QString()), QStringLiteral("msgSaving"));
        QVERIFY(!finished.isEmpty() || finished.wait(20000));
        // One small set is packed far faster than this, so the time comes from the overlay being
        // held: the work plus the closing delay add up to at least 3100 ms.
        QVERIFY(TimeUtils::currentTimeMillis() - start >= 3100);
        QVERIFY(!currentLoadingLayer());
        QCOMPARE(lastToastText(), QStringLiteral("saveSucceed:") + _savePath);
        QCOMPARE(lastToast()->kind(), ToastBox::Kind::withAction);
        // ZIP files begin with the letters PK, so this shows an archive was written and not merely
        // an empty file.
        QVERIFY(readAll(_savePath).startsWith("PK"));
    }

    void backupEndsWithoutWork_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("toastText");
        // The library is empty in this row too, yet no toast is expected: cancelling ends the flow
        // without the message about having nothing to save.
        QTest::newRow("save dialog cancelled") << true << QString();
        QTest::newRow("empty library") << false << QStringLiteral("noSaveData");
    }

    void backupEndsWithoutWork()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, toastText);
        if (cancel)
            _savePath.clear();
        BackupsPage *page = openPage();
        const qint64 took = runFlow(page, page->backupCard());
        // Below the 3.1 s for which the overlay is held after real work, so these endings must not
        // go through the closing delay.
        QVERIFY(took < 3000);
        QVERIFY(!currentLoadingLayer());
        QCOMPARE(lastToastText(), toastText);
        if (!toastText.isEmpty())
            QCOMPARE(lastToast()->color(), ToastColors::forKind(-1));
    }

    // Restoring the same archive again asks first; "buttonSure" imports every entry again,
    // "cancel" imports nothing, and the digest list does not grow.
    void secondRestoreAsksFirst()
    {
        addPlainSet(1600000000001);
        addPlainSet(1600000000002);
        // Taken while the table holds two sets, so each restore of it adds two rows.
        _chosen = makeArchive();
        BackupsPage *page = openPage();
        runFlow(page, page->restoreCard());
        QCOMPARE(lastToastText(), QStringLiteral("importSuccess"));
        // The two originals and two restored sets: sets that are still in the library are added
        // again, not replaced.
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("4"));
        // The first restore leaves one digest, and the same archive must not add a second.
        QCOMPARE(Application::backupsMd5List.size(), 1);

        // Whatever the answer, the unpacked archive leaves the staging folder with it.
        for (const QString &answer : {QStringLiteral("buttonSure"), QStringLiteral("cancel"), QStringLiteral("Escape")}) {
            // Clears the toast of the previous restore before the next round.
            ToastBox::dismissAll();
            QSignalSpy finished(page, &BackupsPage::flowFinished);
            QTest::mouseClick(page->restoreCard(), Qt::LeftButton);
            // The question comes some time after the click, so it is polled for; until then the
            // topmost dialog is still the backups page.
            QVERIFY(QTest::qWaitFor([&] { return DialogLayer::openDialogs(_window.get()).last()->kind() ==
                                                     DialogLayer::Kind::alert; }, 10000));
            QVERIFY(!currentLoadingLayer());
            QVERIFY(childWithText<QLabel>(DialogLayer::openDialogs(_window.get()).last(),
                                          QStringLiteral("restoreError1Msg")));
            // The archive is already unpacked while the question is open. Without this check the
            // empty folder at the end of the round would prove little.
            QVERIFY(!leftInStaging().isEmpty());
            if (answer == QLatin1String("Escape")) {
                // The focus is the active window's.
                _window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(_window.get()));
                QTRY_VERIFY(QApplication::focusWidget());
                // Keys go to the widget with the focus, which exists only once the window is
                // active; hence the two waits above.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                // Escape is judged by the question disappearing, not by flowFinished as for the
                // two buttons.
                QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).last()->kind() != DialogLayer::Kind::alert);
            } else {
                pressDialogButton(answer);
                QVERIFY(!finished.isEmpty() || finished.wait(20000));
            }
            // Polled, because the folder may be cleared a little after the answer.
            QTRY_COMPARE(leftInStaging(), QStringList());
        }
        // 4 rows plus 2 from "buttonSure". Since "cancel" and Escape come after it in the loop,
        // any import by them would raise the count above 6.
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("6"));
        QCOMPARE(Application::backupsMd5List.size(), 1);
    }

    // The archive picked in the open dialog with Enter: Escape at the question whether to
    // restore it again restores nothing.
    void escapeAfterTheArchivePickedWithEnterRestoresNothing()
    {
        addPlainSet(1600000000001);
        _chosen = makeArchive();
        BackupsPage *page = openPage();
        runFlow(page, page->restoreCard());
        // One original and one restored set; the archive now counts as restored, so the next try
        // leads to the question.
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("2"));

        // An empty hook makes the page use its own file dialog. The helper has to be armed before
        // the click that opens it.
        BackupsPage::setOpenFilePicker({});
        acceptNextFileDialogWithEnter(*_chosen);
        QTest::mouseClick(page->restoreCard(), Qt::LeftButton);
        // Put back before the first check that could end the test early, because initTestCase
        // installs the hook only once for all tests.
        BackupsPage::setOpenFilePicker([this] { return _chosen; });
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QVERIFY(QTest::qWaitFor([&] { return DialogLayer::openDialogs(_window.get()).last()->kind() ==
                                                 DialogLayer::Kind::alert; }, 10000));
        DialogLayer *alert = DialogLayer::openDialogs(_window.get()).last();
        QVERIFY(childWithText<QLabel>(alert, QStringLiteral("restoreError1Msg")));
        // Escape must reach the question. Sent while the focus is elsewhere, it would test another
        // dialog.
        QTRY_VERIFY(alert->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).last()->kind() != DialogLayer::Kind::alert);
        // Gives a wrongly started import time to show up in the table before the count is taken.
        QTest::qWait(500);
        QVERIFY(!currentLoadingLayer());
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("2"));
    }

    // An archive of a newer format asks for the update check and imports nothing.
    void newerArchiveOffersTheUpdate()
    {
        const QByteArray inner = zipOf({{QStringLiteral("1_Plain.ktemplate"), plainEntry()}});
        _chosen = _files.path() + QStringLiteral("/newer.vmbak");
        QVERIFY(writeBytes(*_chosen, backupOf(inner, std::nullopt, 2)));
        BackupsPage *page = openPage();
        QSignalSpy finished(page, &BackupsPage::flowFinished);
        QTest::mouseClick(page->restoreCard(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return DialogLayer::openDialogs(_window.get()).last()->kind() ==
                                                 DialogLayer::Kind::alert; }, 10000));
        QVERIFY(childWithText<QLabel>(DialogLayer::openDialogs(_window.get()).last(),
                                      QStringLiteral("restoreError2Msg")));
        pressDialogButton(QStringLiteral("buttonSure"));
        // The flow stays open while the question is up and ends only after the answer.
        QVERIFY(!finished.isEmpty() || finished.wait(5000));
        QCOMPARE(_upgrades, 1);
        QCOMPARE(leftInStaging(), QStringList());
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
    }

    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toastText");
        TemplateFile set = TemplateFile::createTemplateSet(1600000000000, QStringLiteral("Pic"), QStringLiteral("0"),
                                                           160, 80, 1600000000000, 1600000000000);
        // The set names a picture that is not packed into the archive, so the archive itself is
        // sound but nothing in it can be restored.
        set.templates.front().elements.push_back(
            pictureElement(1, ElementType::image, QStringLiteral("resources/gone.png")));
        const QByteArray noPicture = backupOf(zipOf({{QStringLiteral("1_Pic.ktemplate"), dumpJson(set.toFile())}}));
        QTest::newRow("every set lacks its picture") << "gone.vmbak" << noPicture << "restoreNothingMsg";
        // The same bytes as the row above under another name, so the different toast can only come
        // from the file name.
        QTest::newRow("not a backup name") << "mine.zip" << noPicture << "notSupportedFile";
        // Starts with the letters of a ZIP file but has no archive behind them.
        QTest::newRow("damaged") << "bad.vmbak" << QByteArray("PK nonsense") << "fileIsBad";
        // An empty name writes no file and leaves the path on absent.vmbak, which no row creates.
        QTest::newRow("missing file") << "" << QByteArray() << "selectFileWarning";
    }

    void restoreRefusals()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toastText);
        _chosen = _files.path() + QStringLiteral("/absent.vmbak");
        if (!fileName.isEmpty()) {
            _chosen = _files.path() + QLatin1Char('/') + fileName;
            QVERIFY(writeBytes(*_chosen, bytes));
        }
        BackupsPage *page = openPage();
        runFlow(page, page->restoreCard());
        QVERIFY(!currentLoadingLayer());
        QCOMPARE(lastToastText(), toastText);
        QCOMPARE(lastToast()->color(), ToastColors::forKind(-1));
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
        // A refused archive is not remembered as restored.
        QVERIFY(Application::backupsMd5List.isEmpty());
        QCOMPARE(leftInStaging(), QStringList());
    }

    // Sets left out of a restore (a picture missing) are counted in the success toast.
    void restoreSaysWhatWasLeftOut()
    {
        TemplateFile pictureless = TemplateFile::createTemplateSet(
            1600000000005, QStringLiteral("Pic"), QStringLiteral("0"), 160, 80, 1600000000005, 1600000000005);
        pictureless.templates.front().elements.push_back(
            pictureElement(1, ElementType::image, QStringLiteral("resources/gone.png")));
        _chosen = _files.path() + QStringLiteral("/some.vmbak");
        QVERIFY(writeBytes(*_chosen, backupOf(zipOf({{QStringLiteral("1_Plain.ktemplate"), plainEntry(1600000000001)},
                                                     {QStringLiteral("2_Pic.ktemplate"), dumpJson(pictureless.toFile())},
                                                     {QStringLiteral("3_Plain.ktemplate"), plainEntry(1600000000003)}}))));
        // Only the one message is translated, to show the count taking the place of {}. For other
        // keys the empty answer falls back to the key itself, which is why "importSuccess" still
        // appears as it is.
        I18n::setTranslator([](const QString &key) {
            return key == QLatin1String("restoreLeftOutMsg") ? QStringLiteral("{} left out") : QString();
        });
        BackupsPage *page = openPage();
        runFlow(page, page->restoreCard());
        // Taken out before the checks, so that a failing one cannot leave the translator in place
        // for later tests.
        I18n::setTranslator({});
        QCOMPARE(lastToastText(), QStringLiteral("importSuccess\n1 left out"));
        QCOMPARE(lastToast()->kind(), ToastBox::Kind::withAction);
        // The set without its picture stands between the two plain ones, so this also shows that
        // the restore goes on after leaving one out.
        QCOMPARE(sql(QStringLiteral("select group_concat(name) from table_templateSet")), QStringLiteral("Plain,Plain"));
        // A partly restored archive is remembered like a complete one.
        QCOMPARE(Application::backupsMd5List.size(), 1);
    }

    // "check" of the import toast reloads the template lists and closes both dialogs.
    void checkClosesBothDialogs()
    {
        addPlainSet(1600000000001);
        _chosen = makeArchive();
        (void)sql(QStringLiteral("delete from table_templateSet"));
        QWidget *settings = nullptr;
        BackupsPage *page = openPage(&settings);
        std::vector<QString> refreshed;
        // Registered before the restore, so no refresh is missed from there on; the routes are
        // kept in the order they arrive.
        EventSubscription sub = EventBusExt::getDefault().listen<HomePageRefreshEvent>(
            _window.get(), [&](const HomePageRefreshEvent &e) { refreshed.push_back(e.route); });
        runFlow(page, page->restoreCard());
        QCOMPARE(lastToastText(), QStringLiteral("importSuccess"));
        // Settings and backups page are both still open: the import alone closes neither.
        QCOMPARE(DialogLayer::openDialogs(_window.get()).size(), 2);
        auto *check = childWithText<QLabel>(lastToast(), QStringLiteral("check"));
        QVERIFY(check);
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return DialogLayer::openDialogs(_window.get()).isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !refreshed.empty(); }, 5000));
        // Only the first route is fixed; further refreshes may follow it.
        QCOMPARE(refreshed.front(), Routes::list);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("1"));
        QCOMPARE(leftInStaging(), QStringList());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBackupsPage)
#include "tst_backupspage.moc"
