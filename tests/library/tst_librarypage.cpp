/*
 * Runs the library page against a real template database and checks each outcome in three places:
 * what the page lists, which toasts appeared, and what a separate sqlite3 query reads back. One
 * main window serves the whole run, while the rows and the page are made anew for each test, so a
 * test may delete or move rows freely. User actions enter through mouse and key events, through
 * events on the bus, or through the page's own methods. Their effects arrive later through the
 * event queue, so a test lets the queue run and then polls until the expected state is reached.
 * Dialogs and choosers are found through the list of open dialogs, whose last entry is taken as
 * the topmost.
 */
#include "library/FolderCellWidget.h"
#include "library/LibraryActions.h"
#include "library/LibraryScreens.h"
#include "library/LocalTemplateItemV1.h"
#include "library/LocalTemplateV1Page.h"
#include "library/TemplateCardGrid.h"
#include "library/TemplateLocationChooser.h"

#include "FileDialogEnter.h"
#include "LibraryStoreFixture.h"
#include "TypeText.h"
#include "appservices/LangUtil.h"
#include "editor/TemplateDialogs.h"
#include "editor/TemplatePage.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "shell/MainPage.h"
#include "shell/ShellScreens.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/LocationChooser.h"
#include "ui/Toast.h"

#include <QDir>
#include "model/FileUtils.h"
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QtTest>

using namespace StoreFixture;

namespace {

// Row ids are this base plus a small offset, and ids() subtracts it again, so expectations can be
// written with the offsets alone: 4 is folder B, 13 the set "In B".
constexpr qint64 kBase = 1765800000000;

// The rows of one test library: folders A (with A1 and A1/A11) and B, sets in each.
struct Rows {
    // The fourth argument is the parent's sId, with "0" for the top level. A1 therefore hangs
    // below A and A11 below A1, three levels deep, which the path bar and the deletion of a whole
    // tree both need.
    TemplateFile a = TemplateFile::createDirectory(QStringLiteral("sA"), kBase + 1, QStringLiteral("A"), QStringLiteral("0"), 1, 1);
    TemplateFile a1 = TemplateFile::createDirectory(QStringLiteral("sA1"), kBase + 2, QStringLiteral("A1"), QStringLiteral("sA"), 2, 2);
    TemplateFile a11 = TemplateFile::createDirectory(QStringLiteral("sA11"), kBase + 3, QStringLiteral("A11"), QStringLiteral("sA1"), 3, 3);
    TemplateFile b = TemplateFile::createDirectory(QStringLiteral("sB"), kBase + 4, QStringLiteral("B"), QStringLiteral("0"), 4, 4);
    // The only set of another size. At 8 dots per mm it measures 50 x 30, while the others are 320
    // x 160 dots, or 40 x 20, so a search for "40" finds those three and leaves this one out.
    TemplateFile rootSet = set(kBase + 10, QStringLiteral("Root label"), QStringLiteral("0"), 400, 240);
    TemplateFile inA = set(kBase + 11, QStringLiteral("In A"), QStringLiteral("sA"), 320, 160);
    TemplateFile inA11 = set(kBase + 12, QStringLiteral("Deep"), QStringLiteral("sA11"), 320, 160);
    TemplateFile inB = set(kBase + 13, QStringLiteral("In B"), QStringLiteral("sB"), 320, 160);

    // Builds a set whose first template holds one text element. That element is what tells a full
    // read from a brief listing, where the element list is empty. The id also serves as both time
    // values.
    static TemplateFile set(qint64 id, const QString &name, const QString &path, int w, int h)
    {
        TemplateFile f = TemplateFile::createTemplateSet(id, name, path, w, h, id, id);
        f.templates.front().elements.push_back(textElement(id * 10, name));
        return f;
    }
    // The tests count on these eight rows: init() compares the number saved with the size of this
    // list.
    QList<TemplateFile> all() const { return {a, a1, a11, b, rootSet, inA, inA11, inB}; }
};

QString dbFile() { return TemplateDbHelper::getInstance().databaseFile(); }
// Joins the offsets of the matching rows into one string, sorted by the inner select. With folder
// A and its contents gone, the offsets 1, 2, 3, 11 and 12 are missing and the result is "4,10,13".
// The condition goes into the SQL as it is, so it must be valid SQL.
QString ids(const QString &where = QStringLiteral("1=1"))
{
    return sqlite3(dbFile(), QStringLiteral("select group_concat(id - %1, ',') from (select id from table_templateSet where %2 order by id)")
                                 .arg(kBase)
                                 .arg(where));
}

// Gives queued events, and the events those queue in turn, five rounds to run, about 25 ms at
// least. It does not prove that background work is done, so a result that comes from the database
// is still polled for with a QTRY macro.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// Every toast shown since the test began: a toast leaves the screen after its time, which
// a test waiting for the library file under load may well outlast.
class ToastLog : public QObject {
public:
    // Grows in the order the boxes are shown; init() empties it, so a message from an earlier test
    // can not satisfy a later one.
    QStringList messages;

protected:
    // Installed on the application object, this sees the events of other objects too, so a toast
    // is caught wherever its box is created.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<ToastBox *>(watched))
                messages << box->message();
        // False lets the event travel on to its receiver; true would keep the toast from handling
        // its own show event.
        return false;
    }
};

// Built at the first call, which comes from initTestCase() once the application exists, and kept
// until the program ends.
ToastLog &toastLog()
{
    static ToastLog log;
    return log;
}

QStringList shownToasts() { return toastLog().messages; }

// Presses the button with this text in the topmost dialog.
bool press(const QString &text)
{
    // The text must match exactly and the button must be visible. Since the search goes through
    // all descendants, the buttons of a dialog with a page inside it are found as well. The click
    // is handled before this returns, so a caller may check its direct effects at once. False
    // means no dialog was open or no button matched.
    const QList<DialogLayer *> open = DialogLayer::openDialogs();
    if (open.isEmpty())
        return false;
    for (QAbstractButton *b : open.last()->findChildren<QAbstractButton *>())
        if (b->text() == text && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

} // namespace

class TestLibraryPage : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the temporary home comes first, then settings, language and file folders,
    // then the database, and only after that the window whose pages read from them.
    void initTestCase()
    {
        isolateHome(_home);
        QVERIFY(SpUtils::init(_home.path()).ok());
        LangUtil::init(QStringLiteral("en_US"));
        QVERIFY(FileUtils::init().ok());
        // init() starts by changing the database file from outside, so the database has to be open
        // before the first test runs.
        QVERIFY(awaitLoop(TemplateDbHelper::getInstance().opened()).ok());
        ShellScreens::install();
        _window = new MainPage;
        _window->resize(1200, 800);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
        setToastContext(_window);
        qApp->installEventFilter(&toastLog());
        // Answers at once, for whatever id is asked, that the row is saved, so an editor tab
        // opened by a test does not depend on a real lookup.
        TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
    }

    // Runs before each test. The rows are written before the page is created, so the page's first
    // load already finds them; the wait for pendingLoads() then means a test starts with a filled
    // list.
    void init()
    {
        toastLog().messages.clear();
        // A delete prints nothing, so the added select gives a success something to show. The
        // macro repeats the command until "ok" comes back, which covers a moment when the file is
        // locked by the program.
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("delete from table_templateSet; select 'ok';")), QStringLiteral("ok"));
        QCOMPARE(awaitLoop(TemplateDbHelper::getInstance().saveTemplateFileList(_rows.all())), int(_rows.all().size()));
        _page = new LocalTemplateV1Page(false, std::nullopt, nullptr, _window->homePage());
        _page->resize(1000, 700);
        _page->show();
        QTRY_COMPARE(_page->pendingLoads(), 0);
        settle();
    }

    // Runs after each test, also after one that failed halfway, so it has to cope with dialogs
    // left open. They are closed before the page that may have asked them is deleted, and the
    // final settle() lets events still queued run before the next test.
    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        ToastBox::dismissAll();
        delete _page;
        settle();
    }

    void cleanupTestCase() { delete _window; }

    // ---- listing ----

    void rootListsFoldersThenSetsWithoutReadingTemplates()
    {
        // Folders A and B and the set "Root label" lie at the top level; what lies deeper must not
        // show up here.
        QCOMPARE(_page->folderCells().size(), 2);
        QCOMPARE(_page->templateList().size(), 1);
        const TemplateFile &listed = _page->templateList().first();
        QVERIFY(listed.brief);
        QVERIFY(listed.templates.front().elements.empty());
        // Opening reads the whole set again.
        const auto full = awaitLoop(LibraryActions::readFull(listed));
        // Two layers are checked: whether the read gave a result, and whether that result holds a
        // set. Only then may the set be reached with a further dereference.
        QVERIFY(full && *full);
        QCOMPARE(int((*full)->templates.front().elements.size()), 1);
        // At the top level the page's bar is empty, unlike the chooser's, which names the top.
        QVERIFY(_page->pathBarTexts().isEmpty());
    }

    void pathBarFollowsTheFolders()
    {
        // In a TextPair the first part is the name shown and the second the folder's sId, which
        // the listing goes by.
        _page->openIntoPath(TextPair{QStringLiteral("A"), QStringLiteral("sA")});
        QTRY_COMPARE(_page->pendingLoads(), 0);
        QCOMPARE(_page->pathBarTexts(), (QStringList{QStringLiteral("..."), QStringLiteral("A")}));
        // The second folder is opened without waiting for the first one's load, so two loads may
        // overlap; the page must end up with the contents of the last one opened.
        _page->openIntoPath(TextPair{QStringLiteral("A1"), QStringLiteral("sA1")});
        _page->openIntoPath(TextPair{QStringLiteral("A11"), QStringLiteral("sA11")});
        QTRY_COMPARE(_page->pendingLoads(), 0);
        // At three levels the bar shows "..." and the last two folders, so A is no longer named
        // although it is still in the path.
        QCOMPARE(_page->pathBarTexts(), (QStringList{QStringLiteral("..."), QStringLiteral("A1"), QStringLiteral("A11")}));
        QCOMPARE(_page->templateList().size(), 1);
        QCOMPARE(_page->templateList().first().name, QStringLiteral("Deep"));
        _page->jumpToPath(TextPair{QString(), QStringLiteral("0")});
        QTRY_COMPARE(_page->pendingLoads(), 0);
        // The path list keeps an entry for the top level itself, so its size is one there and two
        // inside A.
        QCOMPARE(_page->pathList().size(), 1);
        QCOMPARE(_page->folderCells().size(), 2);
    }

    // A click whose answer rebuilds the very widget clicked: a folder cell's double click
    // and each link of the path bar, through real mouse events (the sanitizer build reads
    // freed memory if a rebuild deletes the widget still handling its event).
    void clicksThatRebuildTheWidgetClicked()
    {
        // The cell is looked up by name on each call, since the load before may have replaced the
        // cells. By default a failed check in here leaves only the lambda, and the test goes on
        // with its next step.
        const auto openFolder = [this](const QString &name) {
            FolderCellWidget *cell = nullptr;
            for (FolderCellWidget *c : _page->folderCells())
                if (c->folder().name == name)
                    cell = c;
            QVERIFY2(cell, qPrintable(name));
            // Aims at the icon, so the double click does not depend on where the name is drawn.
            QTest::mouseDClick(cell, Qt::LeftButton, {}, cell->iconRect().center());
            QTRY_COMPARE(_page->pendingLoads(), 0);
            QCOMPARE(_page->pathList().last().key, name);
        };
        // Only direct children of the bar are searched, so a label nested inside another widget is
        // not taken for a link.
        const auto clickLink = [this](const QString &text) {
            QLabel *link = nullptr;
            for (QLabel *l : _page->pathBar()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (l->text() == text)
                    link = l;
            QVERIFY2(link, qPrintable(text));
            QTest::mouseClick(link, Qt::LeftButton);
            QTRY_COMPARE(_page->pendingLoads(), 0);
        };
        openFolder(QStringLiteral("A"));
        openFolder(QStringLiteral("A1"));
        openFolder(QStringLiteral("A11"));
        QCOMPARE(_page->pathBarTexts(), (QStringList{QStringLiteral("..."), QStringLiteral("A1"), QStringLiteral("A11")}));
        clickLink(QStringLiteral("A1"));
        settle();
        // Going back from A11 to A1 shortens the path, and A, hidden before, has room in the bar
        // again.
        QCOMPARE(_page->pathBarTexts(), (QStringList{QStringLiteral("..."), QStringLiteral("A"), QStringLiteral("A1")}));
        clickLink(QStringLiteral("A"));
        settle();
        QCOMPARE(_page->pathList().size(), 2);
        QCOMPARE(_page->pathBarTexts(), (QStringList{QStringLiteral("..."), QStringLiteral("A")}));
        clickLink(QStringLiteral("..."));
        settle();
        QCOMPARE(_page->pathList().size(), 1);
        QCOMPARE(_page->folderCells().size(), 2);
    }

    // Sizes are given in dots and searched in whole millimetres at 8 dots each: 400 gives 50 and
    // 240 gives 30. The fraction is dropped, so 407 dots, which is 50.875 mm, still answers to
    // "50" and not to "51". Letter case is ignored in names but not in the "x" between width and
    // height.
    void searchFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("widthDots");
        QTest::addColumn<int>("heightDots");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("kept");
        QTest::newRow("name holds the keyword, any case") << "xabcx" << 80 << 80 << "ABC" << true;
        QTest::newRow("width in mm") << "Box" << 400 << 240 << "50" << true;
        QTest::newRow("height in mm") << "Box" << 400 << 240 << "30" << true;
        QTest::newRow("width x height") << "Box" << 400 << 240 << "50x30" << true;
        QTest::newRow("50.9 mm counts as 50") << "Box" << 407 << 240 << "50" << true;
        QTest::newRow("no match") << "Box" << 400 << 240 << "51" << false;
        QTest::newRow("upper-case X is no size") << "Box" << 400 << 240 << "50X30" << false;
    }
    void searchFilter()
    {
        QFETCH(QString, name);
        QFETCH(int, widthDots);
        QFETCH(int, heightDots);
        QFETCH(QString, keyword);
        QFETCH(bool, kept);
        const TemplateFile f = TemplateFile::createTemplateSet(1, name, QStringLiteral("0"), widthDots, heightDots, 1, 1);
        QCOMPARE(LocalTemplateV1Page::isValid(f, keyword), kept);
        // A folder does not pass the filter with any of these keywords, which is why a search
        // result has no folder cells.
        QVERIFY(!LocalTemplateV1Page::isValid(_rows.a, keyword));
    }

    void searchSpansTheLibraryAndEmptyEndsIt()
    {
        // "40" is in none of the names, so the hits come from the width alone: 320 dots are 40 mm.
        // The three sets lie in A, A11 and B, which shows that the search reaches beyond the
        // folder on screen.
        EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list"), QStringLiteral("40")));
        settle();
        // No pending load is also the state before the search has begun, so the keyword is waited
        // for as well.
        QTRY_VERIFY(_page->keyword() && _page->pendingLoads() == 0 && _page->loadState() != PageLoadState::loading);
        QStringList names;
        for (const TemplateFile &f : _page->templateList())
            names << f.name;
        // Sorted so that the test does not depend on the order in which hits are listed.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Deep"), QStringLiteral("In A"), QStringLiteral("In B")}));
        QVERIFY(_page->folderCells().isEmpty());
        // A refresh without keyword keeps the search; an empty keyword ends it.
        EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list")));
        settle();
        QTRY_VERIFY(_page->pendingLoads() == 0 && _page->loadState() != PageLoadState::loading);
        QCOMPARE(_page->templateList().size(), 3);
        // A null string passed on purpose counts as a keyword given, and an empty one; leaving the
        // argument out, as above, means no change to the search.
        EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list"), QString()));
        settle();
        QTRY_VERIFY(_page->pendingLoads() == 0 && _page->loadState() != PageLoadState::loading);
        QCOMPARE(_page->templateList().size(), 1);
        QCOMPARE(_page->folderCells().size(), 2);
    }

    // ---- operations, read back with sqlite3 ----

    void folderRename_data()
    {
        // "stored" is the name expected in the database afterwards, so a refused name leaves "A".
        // An empty "toastKey" stands for a refusal whose message comes from the file-name check,
        // where only the presence of some toast is tested.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("toastKey");
        QTest::newRow("a new name") << "Invoices" << "Invoices" << "renameSucceed";
        // The check for a name already taken must leave out the folder itself, or confirming an
        // unchanged name would be refused.
        QTest::newRow("its own name again") << "A" << "A" << "renameSucceed";
        QTest::newRow("empty") << "" << "A" << "fileNameNullHint";
        QTest::newRow("21 characters") << "abcdefghijklmnopqrstu" << "A" << "fileNameMoreHint";
        // The emoji takes two UTF-16 units, so the string has a length of 21 although it counts as
        // 20 characters. A limit based on QString::size() would refuse it.
        QTest::newRow("19 letters and an emoji are 20 characters")
            << QStringLiteral("abcdefghijklmnopqrs\U0001F600") << QStringLiteral("abcdefghijklmnopqrs\U0001F600")
            << "renameSucceed";
        QTest::newRow("a sibling's name") << "B" << "A" << "fileNameRepetitionHint";
        QTest::newRow("a colon") << "a:b" << "A" << "";
        QTest::newRow("a path") << "../x" << "A" << "";
    }
    void folderRename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, toastKey);
        // Renaming happens in the cell itself. The cell is searched by id after the events have
        // run, because entering rename mode may have rebuilt the cells.
        _page->renameFolderInPlace(_rows.a);
        settle();
        FolderCellWidget *cell = nullptr;
        for (FolderCellWidget *c : _page->folderCells())
            if (c->folder().id == _rows.a.id)
                cell = c;
        QVERIFY(cell && cell->isRenaming());
        cell->renameField()->setText(typed);
        QTest::keyClick(cell->renameField(), Qt::Key_Return);
        // The rename ends for a refused name too, so this wait holds for each row of the table.
        QTRY_VERIFY(!_page->renamingFolder());
        QTRY_COMPARE(_page->pendingLoads(), 0);
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select name from table_templateSet where id=%1").arg(_rows.a.id)), stored);
        if (!toastKey.isEmpty())
            QTRY_VERIFY2(shownToasts().contains(I18n::tr(toastKey)), qPrintable(shownToasts().join('|')));
        else
            QTRY_VERIFY(!shownToasts().isEmpty()); // the file-name check's own message
    }

    // Three folders are made in a row without changing the offered name: the first gets the plain
    // name, the next ones the same name followed by 1 and 2. Each round must finish its rename and
    // reload before the next begins, because the free number depends on the names already there.
    void newFolderTakesTheNextFreeName()
    {
        const QString base = I18n::tr(QStringLiteral("newFolder"));
        for (int round = 0; round < 3; ++round) {
            _page->createNewFolder();
            QTRY_VERIFY(_page->renamingFolder().has_value());
            QCOMPARE(_page->folderList().first().name, round == 0 ? base : base + QString::number(round));
            // Enter on the unchanged name keeps it.
            for (FolderCellWidget *c : _page->folderCells())
                if (c->isRenaming())
                    c->finishRename();
            QTRY_VERIFY(!_page->renamingFolder());
            QTRY_COMPARE(_page->pendingLoads(), 0);
        }
        // In '%1%' the "%1" is replaced by the base name and the last "%" stays as the SQL
        // wildcard, so the numbered names match too.
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select group_concat(name, '|') from (select name from table_templateSet "
                                                  "where dir=1 and path='0' and name like '%1%' order by name)")
                                       .arg(base)),
                 QStringList({base, base + "1", base + "2"}).join('|'));
        // A folder of the same name elsewhere does not count.
        QVERIFY(shownToasts().contains(I18n::tr(QStringLiteral("newFolderSucceed"))));
    }

    // An empty name is refused with a toast and the dialog stays open, so the same field can be
    // corrected. A name that another set already has is accepted, unlike a sibling's name for a
    // folder.
    void templateRenameAcceptsAnotherSetsName()
    {
        _page->renameTemplate(_page->templateList().first());
        settle();
        auto *field = DialogLayer::openDialogs().last()->findChild<QLineEdit *>();
        QVERIFY(field);
        field->setText(QString());
        QVERIFY(press(I18n::tr(QStringLiteral("buttonSure"))));
        QVERIFY(shownToasts().contains(I18n::tr(QStringLiteral("toastTemplateNameNotEmpty"))));
        QCOMPARE(DialogLayer::openDialogs().size(), 1); // the dialog stays
        field->setText(QStringLiteral("In B"));
        QVERIFY(press(I18n::tr(QStringLiteral("buttonSure"))));
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select name from table_templateSet where id=%1").arg(_rows.rootSet.id)),
                     QStringLiteral("In B"));
    }

    // Typed into the rename dialog a key at a time, the name is stored whole, as UTF-8.
    void templateRenameKeepsWholeCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString letters19 = QStringLiteral("abcdefghijklmnopqrs");
        // Three emoji tied together by two zero-width joiners: five code points and eight UTF-16
        // units, yet one character to the reader. It must count as one and must not be cut in the
        // middle.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("19 letters and an emoji") << letters19 + QStringLiteral("\U0001F600")
                                                 << letters19 + QStringLiteral("\U0001F600");
        QTest::newRow("19 letters and a family emoji") << letters19 + family << letters19 + family;
        // The letters a to t fill the limit of 20, so the emoji typed after them is dropped whole,
        // without leaving half of its surrogate pair behind.
        QTest::newRow("20 letters, then an emoji") << letters19 + QStringLiteral("t\U0001F600") << letters19 + "t";
    }
    void templateRenameKeepsWholeCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        _page->renameTemplate(_page->templateList().first());
        settle();
        auto *field = DialogLayer::openDialogs().last()->findChild<QLineEdit *>();
        QVERIFY(field);
        field->setFocus();
        // With the old name selected, the first key typed replaces it.
        field->selectAll();
        typeText(field, typed);
        QVERIFY(press(I18n::tr(QStringLiteral("buttonSure"))));
        const QString id = QString::number(_rows.rootSet.id);
        // Comparing the bytes as hex shows a broken or doubly encoded character that text output
        // might hide. SQLite's hex() writes capitals, hence toUpper().
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select hex(name) from table_templateSet where id=%1").arg(id)),
                     QString::fromLatin1(stored.toUtf8().toHex().toUpper()));
        QCOMPARE(sqlite3(dbFile(), QStringLiteral("select name from table_templateSet where id=%1").arg(id)), stored);
    }

    // An empty "openInChooser" means confirming at once at the top level. For the set that already
    // lies there the path stays "0" and no success toast may appear.
    void moveThroughTheChooser_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("openInChooser");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<bool>("toasted");
        QTest::newRow("set into B") << false << "sB" << "sB" << true;
        QTest::newRow("set left where it is") << false << "" << "0" << false;
        QTest::newRow("folder A into B") << true << "sB" << "sB" << true;
    }
    void moveThroughTheChooser()
    {
        QFETCH(bool, folder);
        QFETCH(QString, openInChooser);
        QFETCH(QString, storedPath);
        QFETCH(bool, toasted);
        const TemplateFile item = folder ? _rows.a : _page->templateList().first();
        _page->moveItem(item);
        settle();
        // The chooser is the same page class in another mode, placed inside a dialog, so the
        // page's own accessors can be used to inspect it.
        auto *chooser = DialogLayer::openDialogs().last()->findChild<LocalTemplateV1Page *>();
        QVERIFY(chooser && chooser->isChooser());
        QTRY_COMPARE(chooser->pendingLoads(), 0);
        QStringList listed;
        for (const TemplateFile &f : chooser->folderList())
            listed << f.sId;
        // The moved folder is never offered, so it can not go inside itself.
        QCOMPARE(listed.contains(QStringLiteral("sA")), !folder);
        // Sets are left out of the chooser, since only a folder can be a target.
        QVERIFY(chooser->templateList().isEmpty());
        // The chooser says where it is, from the top on, and shows the folders there.
        const QString top = I18n::tr(QStringLiteral("mineTemplates"));
        QCOMPARE(chooser->pathBarTexts(), QStringList{top});
        QTRY_COMPARE(int(chooser->findChildren<FolderCellWidget *>().size()), int(listed.size()));
        // The right number of cells is not enough: each must also have a real size, or the chooser
        // would look empty.
        for (const FolderCellWidget *cell : chooser->findChildren<FolderCellWidget *>())
            QVERIFY(cell->isVisible() && cell->width() > 40 && cell->height() > 40);
        if (!openInChooser.isEmpty()) {
            chooser->openIntoPath(TextPair{QStringLiteral("B"), openInChooser});
            QTRY_COMPARE(chooser->pathBarTexts(), (QStringList{top, QStringLiteral("B")}));
        }
        QTRY_COMPARE(chooser->pendingLoads(), 0);
        QVERIFY(press(I18n::tr(QStringLiteral("moveSelectButton"))));
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select path from table_templateSet where id=%1").arg(item.id)), storedPath);
        if (toasted) {
            QTRY_VERIFY(shownToasts().contains(I18n::tr(QStringLiteral("moveSuccessful"))));
        } else {
            settle(); // the chooser's answer is delivered through the event queue
            QVERIFY(!shownToasts().contains(I18n::tr(QStringLiteral("moveSuccessful"))));
        }
    }

    void deletingAFolderTakesEverythingBelowInOneGo()
    {
        // One set directly in A and one three levels down, so the deletion has to walk the whole
        // tree. Each gets a saved index and a folder on disk, to show that these go together with
        // the rows.
        const QList<qint64> below{_rows.inA.id, _rows.inA11.id};
        QStringList folders;
        for (qint64 id : below) {
            SpUtils::saveTemplateIndex(QString::number(id), 3);
            const Result<QString> folder = FileUtils::createTemplateSetDir(id);
            QVERIFY(folder.ok());
            folders << full(*folder);
            QVERIFY(QDir(folders.last()).exists());
        }
        _page->deleteFolder(_rows.a);
        settle();
        QVERIFY(press(I18n::tr(QStringLiteral("buttonSure"))));
        // Left are folder B (4), the root set (10) and the set in B (13).
        QTRY_COMPARE(ids(), QStringLiteral("4,10,13"));
        QTRY_VERIFY(shownToasts().contains(I18n::tr(QStringLiteral("deleteSucceed"))));
        for (qint64 id : below)
            QVERIFY(!SpUtils::getTemplateIndex(QString::number(id)));
        // The folders on disk are polled for, as they may vanish a little after the toast; the
        // saved indexes are expected to be gone by then.
        for (const QString &folder : folders)
            QTRY_VERIFY(!QDir(folder).exists());
    }

    // Enter that accepted a file dialog is no answer to the next question: Escape there
    // keeps the folder and every set below it.
    void escapeAfterAFilePickedWithEnterKeepsTheFolder()
    {
        QVERIFY(pickAFileWithEnter(_home.path()));
        // The file dialog had taken the activation. Without an active window there is no focus
        // widget to receive the Escape key.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window));
        const QString before = ids();
        _page->deleteFolder(_rows.a);
        settle();
        QCOMPARE(DialogLayer::openDialogs().size(), 1);
        // Sending the key before the dialog holds the focus would hit the page behind it and prove
        // nothing.
        QTRY_VERIFY(DialogLayer::openDialogs().last()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QVERIFY(DialogLayer::openDialogs().isEmpty());
        // Unchanged ids would pass at once, so a wrongly started deletion gets time to reach the
        // database first.
        QTest::qWait(200);
        QCOMPARE(ids(), before);
        QVERIFY(!shownToasts().contains(I18n::tr(QStringLiteral("deleteSucceed"))));
    }

    void setsOpenInATabAreKept()
    {
        // The set below A11 is open in an editor tab.
        const auto full = awaitLoop(TemplateDbHelper::getInstance().getTemplateSetById(_rows.inA11.id));
        QVERIFY(full && *full);
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(**full)));
        QTRY_VERIFY(MainPage::isOpen(_rows.inA11.id));
        const QString before = ids();

        // Only one set deep below A is open, yet the whole deletion is refused: the folders and
        // the other set in A stay as well.
        _page->deleteFolder(_rows.a);
        settle();
        QVERIFY(press(I18n::tr(QStringLiteral("buttonSure"))));
        QTRY_VERIFY(shownToasts().contains(I18n::tr(QStringLiteral("folderOpenTemplateHint"))));
        QTRY_COMPARE(ids(), before);

        // Delete, rename, move and print of the open set show the edit hint and change nothing.
        TemplateFile open = _rows.inA11;
        // Marked as brief like the entries of a listing, which is the form in which the page hands
        // a set to these operations.
        open.brief = true;
        for (int op = 0; op < 4; ++op) {
            // The positions 8 and 9 count the entries of the menu that are not items too, so a
            // change to the menu's layout moves them. Delete and print are called directly.
            if (op == 0)
                LibraryActions::deleteTemplate(_page, open, {});
            else if (op == 1)
                _page->templateMenu(open)[8].onPressed(); // rename
            else if (op == 2)
                _page->templateMenu(open)[9].onPressed(); // move
            else
                LibraryActions::print(_page, open);
            settle();
            QCOMPARE(DialogLayer::openDialogs().size(), 1);
            // For the move in particular, the one open dialog must be the hint and not the folder
            // chooser.
            QVERIFY(DialogLayer::openDialogs().last()->findChild<LocalTemplateV1Page *>() == nullptr);
            DialogLayer::openDialogs().last()->close();
            settle();
        }
        QTRY_COMPARE(ids(), before);
        // Name and path are joined without a separator: "Deep" and "sA11" give "DeepsA11", so one
        // comparison covers both rename and move.
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select name || path from table_templateSet where id=%1").arg(open.id)),
                 QStringLiteral("DeepsA11"));
        // The window outlives this test, so the tab has to be closed here; otherwise the set would
        // count as open in the tests that follow.
        _window->pageDelete(1);
        QTRY_VERIFY(!MainPage::isOpen(_rows.inA11.id));
    }

    // The copy is expected next to the original at the top level, under the old name with "_Copy"
    // added, and the page must list it without being told to reload.
    void copyListsTheCopyInTheSameFolder()
    {
        _page->copyTemplate(_page->templateList().first());
        QTRY_COMPARE(sqlite3(dbFile(), QStringLiteral("select count(*) from table_templateSet where path='0' and dir=0")),
                     QStringLiteral("2"));
        QTRY_VERIFY(shownToasts().join('|').contains(QStringLiteral("Root label_Copy")));
        QTRY_COMPARE(_page->templateList().size(), 2);
    }

    void menusOfTheHoveredItem()
    {
        // A card reports hovering without a page; a folder of another page is ignored.
        EventBusExt::getDefault().fire(TemplateListSelectEvent(std::make_shared<const TemplateFile>(_rows.a), true, 999999));
        settle();
        QVERIFY(!_page->handleOnPointerDown(QPoint(100, 100)));
        EventBusExt::getDefault().fire(TemplateListSelectEvent(std::make_shared<const TemplateFile>(_rows.rootSet), true, 0));
        settle();
        // The record of the hovered item is what makes this call open a menu; the position, in
        // global coordinates, only says where.
        QVERIFY(_page->handleOnPointerDown(_page->mapToGlobal(QPoint(100, 100))));
        QTRY_COMPARE(ContextMenuOverlay::openMenus().size(), 1);
        // Six of the 13 entries are items; the loop below keeps just those, so their order is
        // checked apart from what stands between them.
        QCOMPARE(_page->templateMenu(_rows.rootSet).size(), 13);
        QStringList texts;
        for (const ContextMenuEntry &e : _page->templateMenu(_rows.rootSet))
            if (e.kind == ContextMenuEntry::Kind::item)
                texts << e.text;
        QCOMPARE(texts, (QStringList{I18n::tr("edit"), I18n::tr("print"), I18n::tr("localTemplates.rename"), I18n::tr("move"),
                                     I18n::tr("copy"), I18n::tr("delete")}));
        ContextMenuOverlay::openMenus().first()->close();
        settle();
        // The menu used up the record.
        QVERIFY(!_page->handleOnPointerDown(QPoint(100, 100)));
        QCOMPARE(_page->folderMenu(_rows.a).size(), 6);
    }

    void chooserAnswersTheFolderShown()
    {
        auto answer = LocationChooser::choose(_window);
        // An installed chooser must leave the answer open until the user has decided. If none is
        // installed yet, this test installs the library's own and asks again, so it also works
        // when run alone.
        QVERIFY(!answer.isFinished() || !LocationChooser::installed());
        if (!LocationChooser::installed()) {
            LibraryScreens::install();
            answer = LocationChooser::choose(_window);
        }
        settle();
        auto *chooser = DialogLayer::openDialogs().last()->findChild<LocalTemplateV1Page *>();
        QVERIFY(chooser);
        QTRY_COMPARE(chooser->pendingLoads(), 0);
        // Both top folders are offered, since nothing is being moved that would have to be left
        // out.
        QCOMPARE(chooser->folderList().size(), 2);
        QVERIFY(chooser->loadState() != PageLoadState::empty);
        QVERIFY(press(I18n::tr(QStringLiteral("saveTemplateButton"))));
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.result(), std::optional<QString>(QStringLiteral("0")));
        // The editor's save asks the same chooser.
        auto fromEditor = TemplateDialogs::showTemplateLocationChoosePop(_window);
        settle();
        QVERIFY(DialogLayer::openDialogs().last()->findChild<LocalTemplateV1Page *>());
        QVERIFY(press(I18n::tr(QStringLiteral("saveTemplateButton"))));
        QTRY_VERIFY(fromEditor.isFinished());
        QCOMPARE(fromEditor.result(), std::optional<QString>(QStringLiteral("0")));
        // Cancelling gives an empty optional, which callers can tell from "0", the answer for the
        // top level.
        auto cancelled = LocationChooser::choose(_window);
        settle();
        QVERIFY(press(I18n::tr(QStringLiteral("cancel"))));
        QTRY_VERIFY(cancelled.isFinished());
        QCOMPARE(cancelled.result(), std::nullopt);
    }

    // Enter files the set where the chooser stands, as its button does; Escape cancels.
    void chooserAnswersTheKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("Enter") << int(Qt::Key_Return) << std::optional<QString>(QStringLiteral("0"));
        QTest::newRow("Escape") << int(Qt::Key_Escape) << std::optional<QString>();
    }

    void chooserAnswersTheKeys()
    {
        QFETCH(int, key);
        QFETCH(std::optional<QString>, expected);
        if (!LocationChooser::installed())
            LibraryScreens::install();
        auto answer = LocationChooser::choose(_window);
        settle();
        // The dialog's keyboard listener takes the focus only after a delay, so the wait is that
        // delay plus a margin; a key sent earlier would miss it.
        QTest::qWait(ListenerKeyboardKey::kFocusDelayMs + 50);
        QWidget *keys = QApplication::focusWidget();
        QVERIFY(keys);
        QVERIFY(DialogLayer::openDialogs().last()->isAncestorOf(keys));
        QTest::keyClick(keys, Qt::Key(key));
        QTRY_VERIFY(answer.isFinished());
        QCOMPARE(answer.result(), expected);
        // Either key must close the dialog as well as finish the answer.
        QTRY_VERIFY(DialogLayer::openDialogs().isEmpty());
    }

    // A list refilled while something covers it (a dialog, the home notice) shows its cards
    // once the cover is gone.
    void cardsRefilledUnderACoverShowWhenItGoes()
    {
        // Makes sure there is a card to lose, so that the check at the end means something.
        QVERIFY(!_page->templateGrid()->liveCards().isEmpty());
        // The cover is an opaque sibling of the page, raised above it and 10 pixels larger on each
        // side, so no part of the page needs painting while the list is refilled.
        auto *cover = new QWidget(_page->parentWidget());
        cover->setAutoFillBackground(true);
        cover->setGeometry(_page->geometry().adjusted(-10, -10, 10, 10));
        cover->show();
        cover->raise();
        settle();
        EventBusExt::getDefault().fire(LocalTemplateUpdateEvent{});
        QTRY_COMPARE(_page->pendingLoads(), 0);
        settle();
        delete cover;
        settle();
        // Fetched again after the refill, since cards from before it may have been replaced.
        const QList<LocalTemplateItemV1 *> cards = _page->templateGrid()->liveCards();
        QVERIFY(!cards.isEmpty());
        // Qt's isVisible() stays true for a widget that is merely covered, so the test is whether
        // the refilled cards were shown and laid out at all.
        for (LocalTemplateItemV1 *card : cards)
            QVERIFY(card->isVisible() && !card->geometry().isEmpty());
    }

private:
    QTemporaryDir _home;
    // Shared by all tests as the reference for ids and names. The same values are written back by
    // each init(), so a test must change a copy and not these.
    Rows _rows;
    MainPage *_window = nullptr;
    // Valid from init() to cleanup() only; a test must not keep it for the next one.
    LocalTemplateV1Page *_page = nullptr;
};

// Provides the main function with a full QApplication, which widgets need. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestLibraryPage)
#include "tst_librarypage.moc"
