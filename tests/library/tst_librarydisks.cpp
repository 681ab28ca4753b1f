// Every road of the user that writes the library, with the library's disk full, out of
// inodes or read-only: each says that it failed and why, in the system's words. The
// library opens once a run, so each disk is started in a process of its own: this test
// started again with the kind of disk in kDiskVariable.
#include "EditorHome.h"
#include "FailingDisks.h"
#include "ShownLayers.h"

#include "canvas/EditCanvas.h"
#include "editor/TemplatePage.h"
#include "library/FolderCellWidget.h"
#include "library/LibraryActions.h"
#include "library/LocalTemplateV1Page.h"
#include "library/TemplateCopy.h"
#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "print/PrintAdvancedSettingMonitor.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QtTest>

#include <functional>
#include <map>

using namespace StoreFixture;

namespace {

// Also decides which half of the program runs: main() starts the parent test when it is empty and
// the roads when it is set. The parent sets it for its children alone.
const char *const kDiskVariable = "VELLOMAR_TEST_LIBRARY_DISK";
// The ids are small offsets from this: folders +1 and +2, the stored set +10, the unsaved set +20.
// They must stay distinct, because row() finds entries by id alone.
constexpr qint64 kBase = 1766000000000;

TemplateFile folderA() { return TemplateFile::createDirectory(QStringLiteral("sA"), kBase + 1, QStringLiteral("A"), QStringLiteral("0"), 1, 1); }
// The destination of the move road, which opens it by the pair "B" and "sB"; both have to match
// there.
TemplateFile folderB() { return TemplateFile::createDirectory(QStringLiteral("sB"), kBase + 2, QStringLiteral("B"), QStringLiteral("0"), 2, 2); }
// Builds the same set with the same ids at every call, so a fresh copy can stand for the stored
// one, and shelf().id finds its row.
TemplateSet shelf()
{
    TemplateSet set = TemplateSet::create(kBase + 10, QStringLiteral("Shelf"), 400, 240, kBase + 10, kBase + 10);
    set.templates.push_back(Template::create(set.id, 400, 240, set.id, set.id));
    set.templates.front().elements.push_back(textElement(kBase * 10 + 1, QStringLiteral("Shelf")));
    return set;
}

// Presses the button of this text in the top dialog, once it shows.
[[nodiscard]] bool press(const QString &text)
{
    // The click happens inside the polled condition, which then answers true at once, so the
    // button is pressed a single time. Without a visible button of that text within five seconds
    // the answer is false, and the road reports it.
    return QTest::qWaitFor([&text] {
        DialogLayer *d = topDialog();
        if (!d)
            return false;
        for (QAbstractButton *b : d->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    }, 5000);
}

// Presses Enter where the keyboard focus is once it is inside the top dialog.
[[nodiscard]] bool enterInDialog()
{
    // Waiting for the focus matters: sent earlier, Enter would go to the page behind the dialog
    // and the road would stall.
    if (!QTest::qWaitFor([] {
            DialogLayer *d = topDialog();
            QWidget *f = QApplication::focusWidget();
            return d && f && d->isAncestorOf(f);
        }, 5000))
        return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    return true;
}

} // namespace

// Each disk, started in a process of its own.
class TestLibraryDisks : public QObject {
    Q_OBJECT

private slots:
    // The child compares these words in initTestCase: "read-only" and "full" by name, while any
    // other value is taken as the disk without inodes. A new kind of disk needs a branch there
    // too.
    void eachDisk_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::newRow("the library's disk full") << QStringLiteral("full");
        QTest::newRow("the library's disk without a free inode") << QStringLiteral("no free inode");
        QTest::newRow("the library's disk read-only") << QStringLiteral("read-only");
    }

    void eachDisk()
    {
        QFETCH(QString, disk);
        QProcess start;
        // Starts from the parent's environment, so that the display and library settings reach the
        // child, and adds just the one variable.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kDiskVariable), disk);
        start.setProcessEnvironment(env);
        start.setProcessChannelMode(QProcess::MergedChannels);
        // No arguments are passed on, so the child runs its whole list of roads even when the
        // parent was asked for one row.
        start.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(start.waitForFinished(300000));
        const QString output = QString::fromUtf8(start.readAll());
        // Both checks are needed: a crashed child has no meaningful exit code, and a normal exit
        // still counts its failed tests in the code. The tail of the output becomes the failure
        // message.
        QVERIFY2(start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0, qPrintable(output.right(6000)));
        // A child that could not mount its disk says so instead of passing.
        QVERIFY2(!output.contains(QLatin1String("SKIP")), qPrintable(output.right(3000)));
    }
};

// The roads, on the one disk of kDiskVariable.
class TestRoadsOnDisk : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // Parent of the library page and of the tabs, and the place where toasts appear.
    std::unique_ptr<QWidget> _window;
    // One of these two is filled, according to the disk. It has to last for the whole run, because
    // the open library lies on it. Being declared after _home, both are torn down before the home
    // is deleted.
    std::optional<FullFolder> _full;
    std::optional<ReadOnlyFolder> _frozen;
    // The system's words for the failure on this disk, which the toast of a road must end up
    // carrying.
    QString _reason;
    LocalTemplateV1Page *_page = nullptr;
    QList<QPointer<TemplatePage>> _tabs; // the road's, closed after it
    // Filled by eventFilter and cleared before a road starts, so it holds what was shown since
    // then.
    QStringList _toasts;

    // Notes the text when a toast is shown, so one that has gone before the test looks still
    // counts. It answers false so that the event goes on to the toast as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<ToastBox *>(watched))
                _toasts << box->message();
        return false;
    }

    // Searches what the page has loaded, so its loads must be finished; cleanup() waits for that
    // between roads. An unknown id gives an empty TemplateFile.
    TemplateFile row(qint64 id) const
    {
        for (const TemplateFile &f : _page->templateList() + _page->folderList())
            if (f.id == id)
                return f;
        return {};
    }

    TemplatePage *openTab(const TemplateSet &set)
    {
        auto *tab = new TemplatePage(set, _window.get());
        tab->resize(1400, 900);
        tab->show();
        // Lets the new tab work through its first events before a road sends it keys or calls.
        QTest::qWait(50);
        _tabs << tab;
        return tab;
    }

    // The roads: each starts one write the way the user does, and answers the message key
    // the road fails with.
    std::map<QString, std::function<QString()>> roads()
    {
        // When a road cannot reach its dialog or button it answers a plain phrase such as "no
        // button" instead of a key. No toast carries that phrase, so the test fails and shows how
        // far the road came. The map sorts by name, so the rows run in that order and not in the
        // order written here.
        return {
            {QStringLiteral("Ctrl+S of a stored set"),
             [this] {
                 TemplatePage *tab = openTab(shelf());
                 // The key is meant for the tab, so the window is made active and the tab given
                 // the focus first.
                 QApplication::setActiveWindow(_window.get());
                 tab->setFocus();
                 QTest::keyClick(tab, Qt::Key_S, Qt::ControlModifier);
                 return QStringLiteral("templateSaveFail");
             }},
            {QStringLiteral("the first save of a new set"),
             [this] {
                 TemplateSet fresh = shelf();
                 // An id the library does not hold makes this a first save, which asks for a
                 // folder before it writes. The template takes the same id, as in shelf().
                 fresh.id = kBase + 20;
                 fresh.templates.front().id = fresh.id;
                 TemplatePage *tab = openTab(fresh);
                 tab->handleSaveTemplate();
                 if (!enterInDialog()) // the folder chooser
                     return QStringLiteral("no folder chooser");
                 return QStringLiteral("templateSaveFail");
             }},
            {QStringLiteral("save as"),
             [this] {
                 TemplatePage *tab = openTab(shelf());
                 EventBusExt::getDefault().fire(SaveTemplateEvent(1, BuildContext(tab), shelf().id));
                 if (!QTest::qWaitFor([] { return topDialog() && topDialog()->findChild<RenameDialogContent *>(); }, 5000))
                     return QStringLiteral("no name dialog");
                 topDialog()->findChild<RenameDialogContent *>()->setText(QStringLiteral("Shelf copy"));
                 // The order follows the dialogs: the name has to be confirmed before Enter may go
                 // to the folder chooser, and the || stops at the first step that fails.
                 if (!QTest::qWaitFor(confirmTopDialog, 5000) || !enterInDialog())
                     return QStringLiteral("no folder chooser");
                 return QStringLiteral("templateSaveFail");
             }},
            {QStringLiteral("the card's Rename"),
             [this] {
                 _page->renameTemplate(row(shelf().id));
                 if (!QTest::qWaitFor([] { return topDialog() && topDialog()->findChild<QLineEdit *>(); }, 5000))
                     return QStringLiteral("no rename dialog");
                 // A name other than the stored "Shelf", so that there is a change to write.
                 topDialog()->findChild<QLineEdit *>()->setText(QStringLiteral("Bin"));
                 return press(I18n::tr(QStringLiteral("buttonSure"))) ? QStringLiteral("fileNameFailHint")
                                                                       : QStringLiteral("no button");
             }},
            {QStringLiteral("a folder's rename in place"),
             [this] {
                 _page->renameFolderInPlace(row(folderA().id));
                 FolderCellWidget *cell = nullptr;
                 (void)QTest::qWaitFor([&] {
                     // The cells are looked up afresh at every poll until the one of folder A is
                     // in its renaming state. The wait's own result is dropped, since the null
                     // check after it says the same.
                     for (FolderCellWidget *c : _page->folderCells())
                         if (c->folder().id == folderA().id && c->isRenaming())
                             cell = c;
                     return cell != nullptr;
                 }, 5000);
                 if (!cell)
                     return QStringLiteral("no rename field");
                 cell->renameField()->setText(QStringLiteral("Invoices"));
                 QTest::keyClick(cell->renameField(), Qt::Key_Return);
                 return QStringLiteral("fileNameFailHint");
             }},
            {QStringLiteral("new folder"),
             [this] {
                 _page->createNewFolder();
                 return QStringLiteral("newFolderFailHint");
             }},
            {QStringLiteral("move"),
             [this] {
                 _page->moveItem(row(shelf().id));
                 // The chooser in the dialog is a second page of the same class as _page. Its
                 // first load must be over before it is sent to another folder, and the load of B
                 // must be over before the button is pressed, so that the move is aimed at B.
                 LocalTemplateV1Page *chooser = nullptr;
                 (void)QTest::qWaitFor([&] {
                     chooser = topDialog() ? topDialog()->findChild<LocalTemplateV1Page *>() : nullptr;
                     return chooser && chooser->pendingLoads() == 0;
                 }, 5000);
                 if (!chooser)
                     return QStringLiteral("no folder chooser");
                 chooser->openIntoPath(TextPair{QStringLiteral("B"), QStringLiteral("sB")});
                 (void)QTest::qWaitFor([chooser] { return chooser->pendingLoads() == 0; }, 5000);
                 return press(I18n::tr(QStringLiteral("moveSelectButton"))) ? QStringLiteral("moveFailHint")
                                                                             : QStringLiteral("no button");
             }},
            {QStringLiteral("delete a set"),
             [this] {
                 LibraryActions::deleteTemplate(_page, row(shelf().id), {});
                 return press(I18n::tr(QStringLiteral("buttonSure"))) ? QStringLiteral("deleteFailHint")
                                                                       : QStringLiteral("no button");
             }},
            {QStringLiteral("delete a folder"),
             [this] {
                 _page->deleteFolder(row(folderA().id));
                 return press(I18n::tr(QStringLiteral("buttonSure"))) ? QStringLiteral("deleteFailHint")
                                                                       : QStringLiteral("no button");
             }},
            {QStringLiteral("copy"),
             [this] {
                 _page->copyTemplate(row(shelf().id));
                 return QStringLiteral("saveFail");
             }},
            {QStringLiteral("the print settings' save"),
             [] {
                 TemplateSet set = shelf();
                 PrintAdvancedSettingMonitor settings(set);
                 // Changed after the monitor is made, so that saveChanges has a difference to
                 // write.
                 set.templates.front().leftOffset = 16;
                 (void)settings.saveChanges(nullptr);
                 return QStringLiteral("saveFail");
             }},
        };
    }

private slots:
    void initTestCase()
    {
        const QString disk = qEnvironmentVariable(kDiskVariable);
        QVERIFY(_home.isValid());
        // Comes before anything that looks up a path, so that preferences and library land in the
        // temporary home.
        isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        LangUtil::init(QStringLiteral("en_US"));
        TemplateUtils::installTemplateStore();
        TemplateUtils::installCanvasServices();
        // The library as the application left it, then on the disk of the run.
        const QString made = _home.filePath(QStringLiteral("made.db"));
        {
            // Made on an ordinary disk, because the failing one would refuse these writes. The
            // inner scope closes the database before its file is read as bytes below.
            TemplateDbHelper db(made);
            QVERIFY(await(db.opened()).ok());
            QVERIFY(await(db.saveTemplateFile(folderA())));
            QVERIFY(await(db.saveTemplateFile(folderB())));
            QVERIFY(await(db.save(shelf())).ok());
        }
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The finished database under the name the application looks for; the fixture puts it on
        // the disk it mounts at the library's folder.
        const QMap<QString, QByteArray> files{{TemplateDbHelper::kDatabaseFileName, file.readAll()}};
        const QString folder = TemplateDbHelper::getDatabasePath();
        QString whyNot;
        if (disk == QLatin1String("read-only")) {
            _frozen.emplace(folder, files);
            whyNot = _frozen->mounted() ? QString() : _frozen->whyNot();
            _reason = ReadOnlyFolder::kReason;
        } else {
            _full.emplace(folder, files, 0,
                          disk == QLatin1String("full") ? FullFolder::Taken::bytes : FullFolder::Taken::everything);
            whyNot = _full->mounted() ? QString() : _full->whyNot();
            _reason = FullFolder::kReason;
        }
        // An empty whyNot means the disk is mounted. Otherwise the run is skipped here, and the
        // parent turns that skip into a failure.
        if (!whyNot.isEmpty())
            QSKIP(qPrintable(whyNot));
        // The shared library is first opened here, after the disk is in place, as it opens once a
        // run. It has to be readable, or the roads would fail for another reason than the write.
        QVERIFY(await(TemplateDbHelper::getInstance().opened()).ok());
        QVERIFY(!TemplateDbHelper::getInstance().isUnreadable());
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // Installed on the application, the filter sees the show events of toasts wherever they
        // are created.
        qApp->installEventFilter(this);
        _page = new LocalTemplateV1Page(false, std::nullopt, nullptr, _window.get());
        _page->resize(1200, 800);
        _page->show();
        QTRY_COMPARE(_page->pendingLoads(), 0);
        // One set at the top level; the two folders are listed separately.
        QCOMPARE(_page->templateList().size(), 1);
    }

    // Clears what a road left open, so that topDialog() and the focus belong to the next road. The
    // reload brings the page back to what the library holds, and waiting for it keeps row() from
    // searching a half-loaded list.
    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        // The list is emptied before the tabs are deleted. A tab that is already gone has become a
        // null pointer, and deleting that does nothing.
        for (const QPointer<TemplatePage> &tab : std::exchange(_tabs, {}))
            delete tab;
        ToastBox::dismissAll();
        hideLoading();
        _page->reload();
        QTRY_COMPARE(_page->pendingLoads(), 0);
    }

    void cleanupTestCase()
    {
        // The page goes before the window that is its parent. The deferred deletions are then
        // carried out while the application object still exists.
        delete _page;
        _window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void eachRoadNamesTheDisk_data()
    {
        QTest::addColumn<QString>("road");
        // Builds the map just for its names; no road is run here.
        for (const auto &[road, run] : roads())
            QTest::newRow(qPrintable(road)) << road;
    }

    void eachRoadNamesTheDisk()
    {
        QFETCH(QString, road);
        _toasts.clear();
        // Runs the one road named by the row. It returns once the write is started, so the toast
        // is waited for below, for up to 20 seconds.
        const QString key = roads().at(road)();
        // The expected toast is the translated message joined with the disk's reason. A bare
        // "could not save" without the reason does not match.
        const QString told = I18n::withReason(I18n::tr(key), _reason);
        QTRY_VERIFY2_WITH_TIMEOUT(_toasts.contains(told), qPrintable(key + QStringLiteral(": ") + _toasts.join(QLatin1Char('|'))),
                                  20000);
        // No road says it went through.
        for (const char *done : {"templateSaveSucceed", "renameSucceed", "newFolderSucceed", "moveSuccessful", "deleteSucceed"})
            QVERIFY(!_toasts.contains(I18n::tr(QString::fromLatin1(done))));
        // The library still holds what it held.
        const Result<QList<TemplateFile>> rows = await(TemplateDbHelper::getInstance().getAllTemplateFileList());
        QVERIFY(rows);
        // Folder A, folder B and the shelf. A copy or new folder that slipped through would make
        // four, a deletion two.
        QCOMPARE(rows->size(), 3);
    }
};

// The parent only starts processes and needs no display, so a QCoreApplication is enough. The
// child shows widgets and needs a QApplication. Both are this same program, told apart by the
// variable.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty(kDiskVariable)) {
        QCoreApplication app(argc, argv);
        TestLibraryDisks test;
        return QTest::qExec(&test, argc, argv);
    }
    QApplication app(argc, argv);
    TestRoadsOnDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_librarydisks.moc"
