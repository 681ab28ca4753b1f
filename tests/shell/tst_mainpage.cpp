/*
 * Drives the main window with its tabs, title bar, shortcuts and quit question through mouse, keys
 * and bus events, and checks the tabs, dialogs, toasts and exit codes that follow. Template sets
 * come in by events, and settle() is called before most checks because much of the window's work
 * is done later, in the event loop. Each test gets a new window from init(), while the event bus,
 * the close flag, the shortcut switch, the configuration and the login belong to the process. A
 * test that changes one of these has to put it back unless init() does. Quitting records an exit
 * code instead of ending the process.
 */
#include "FileDialogEnter.h"
#include "MainWindowKit.h"
#include "RectangleSets.h"
#include "ThroughWindow.h"
#include "account/AccountPages.h"
#include "account/AddFontDialog.h"
#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "shell/ScaledWindow.h"

#include "account/LoginManager.h"
#include "appservices/LangUtil.h"
#include "canvas/EditCanvas.h"
#include "canvas/UndoWidget.h"
#include "editor/TemplatePage.h"
#include "elements/FontRegistry.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/ShapeAttributeMenu.h"
#include "panels/TextContentMenu.h"
#include "storage/SpUtils.h"
#include "panels/Glyphs.h"
#include "print/PrintPage.h"
#include "ui/CommonWidgets.h"
#include "storage/FontManager.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "ui/EditorShortcuts.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// The id of the first sample set. The others are counted from it, so recorded events can be
// written with small numbers.
constexpr qint64 kFirstId = 1765800001000;

// Set n has the id kFirstId + n and a name from the alphabet: 0 is "Label A", 2 is "Label C". The
// same n gives the same id, which is how a test asks again for a set that is already open.
TemplateSet sampleSet(int n)
{
    const qint64 id = kFirstId + n;
    return TemplateSet::create(id, QStringLiteral("Label %1").arg(QChar('A' + n)), 400, 240, id, id);
}

// The two rectangles and a picture beside them.
TemplateSet twoRectanglesAndAPicture()
{
    TemplateSet set = twoRectangles(kFirstId);
    TElement picture;
    picture.id = kFirstId + 3;
    picture.type = int(ElementType::image);
    picture.startX = 200;
    picture.startY = 40;
    picture.width = 80;
    picture.height = 80;
    picture.zOrder = 3;
    picture.contents = {Content::fromText(QStringLiteral("resources/none.png"))};
    picture.style = QStringLiteral("scale:1;versions:3.0;");
    // Added at the end, so the picture is the last of the five elements on the canvas, at index 4,
    // where the proportion test looks for it.
    set.templates.front().elements.push_back(picture);
    return set;
}

// The events of the tabs' editors and the window, as short lines.
struct Recorder {
    Recorder()
    {
        // Listens to the base event and sorts by type, so both kinds land in one list in the order
        // they were fired. The id is written as its distance from kFirstId: kFirstId + 2 gives
        // "willClose 2". The handler holds this object's address, so a Recorder must not be copied
        // or moved.
        sub = EventBusExt::getDefault().listen<BusEvent>(nullptr, [this](const BusEvent &e) {
            if (auto *w = dynamic_cast<const WillCloseTemplateEvent *>(&e))
                lines << QStringLiteral("willClose %1").arg(w->templateId - kFirstId);
            else if (auto *r = dynamic_cast<const RefreshTemplateEvent *>(&e))
                lines << QStringLiteral("refresh %1").arg(r->templateId - kFirstId);
        });
    }
    // Runs the pending events first, then hands over the lines and empties the list, so a call
    // returns what came since the last one. A test that must not let the event loop run reads
    // lines directly.
    QStringList take()
    {
        QCoreApplication::processEvents();
        QStringList out = lines;
        lines.clear();
        return out;
    }
    QStringList lines;
    // Declared after the list its handler writes to, and therefore destroyed before it.
    EventSubscription sub;
};

// Types into a field as a user does: its text selected, then the keys.
void type(QLineEdit *field, const QString &keys)
{
    field->setFocus(Qt::MouseFocusReason);
    // With the old text selected the first key replaces it: a 2 in the field becomes 9 and not 29.
    field->selectAll();
    QTest::keyClicks(field, keys);
    settle();
}

QStringList liveToasts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}

// The first visible label whose whole text matches, or null. Hidden labels are passed over, since
// pages of other tabs and closed parts may hold the same text.
QLabel *findText(QWidget *root, const QString &text)
{
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->text() == text && l->isVisible())
            return l;
    return nullptr;
}

// As findText(), for buttons: the text must match whole and the button must be visible, or the
// answer is null.
QAbstractButton *findButton(QWidget *root, const QString &text)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

// The font lists of an editor (the toolbar's and, for a selected text, the side panel's),
// each as the names its user-font group shows when it is opened with a click.
QList<QStringList> userFontGroups(TemplatePage *page)
{
    QList<QStringList> groups;
    // Goes over all the page's drop-downs, whatever they list; the ones that turn out to have no
    // font groups are dropped at the end of the loop.
    for (DropDownButton *drop : page->findChildren<DropDownButton *>()) {
        if (!drop->isVisible())
            continue;
        clickThroughWindow(drop);
        DropDownListOverlay *list = drop->list();
        if (!list)
            continue;
        QStringList names;
        // Counts the group headers passed so far. Names are taken while it is 1, that is between
        // the first header and the second: header, A, B, header, C gives A and B.
        int headers = 0;
        for (QWidget *row : list->rows()) {
            if (row->findChild<FontGroupHeader *>())
                ++headers;
            else if (const QList<QLabel *> labels = row->findChildren<QLabel *>(); headers == 1 && !labels.isEmpty())
                names << labels.front()->text(); // the name comes first, over a stand-in's note
        }
        // Closed and settled before the next drop-down is clicked, so that its overlay is not in
        // the way of that click.
        drop->close();
        settle();
        // A list without a header is not a font list and adds no group.
        if (headers > 0)
            groups << names;
    }
    return groups;
}

} // namespace

class TestMainPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowShape();
    void titleBarMovesAndSizesTheWindow();
    void sixthTemplateRefused_data();
    void sixthTemplateRefused();
    void createRoadsOpenTheCreatePage_data();
    void createRoadsOpenTheCreatePage();
    void closingSavedTabsSelectsNeighbour_data();
    void closingSavedTabsSelectsNeighbour();
    void unsavedTabAsksThroughItsEditor();
    void changesAfterASaveAskBeforeTheTabCloses_data();
    void changesAfterASaveAskBeforeTheTabCloses();
    void windowShortcuts();
    void saveOrChangeEvent();
    void editEventSelectsOpenSet();
    void tappingTabs();
    void aTitleBarClickAfterTypingActs_data();
    void aTitleBarClickAfterTypingActs();
    void quitQuestion_data();
    void quitQuestion();
    void quitAnswers();
    void escapeAfterAFilePickedWithEnterKeepsTheWork_data();
    void escapeAfterAFilePickedWithEnterKeepsTheWork();
    void secondCloseWhileAsking();
    void closeRightAfterTheSaveKeyWaitsForTheSave();
    void quitWithADialogOverTheEditorGivesNoFocusToWhatGoes_data();
    void quitWithADialogOverTheEditorGivesNoFocusToWhatGoes();
    void linuxCloseButton();
    void tokenInvalid();
    void configChangeAppliesTheme();
    void fontsImportedFromAnEditorsListAreListedInEveryOpenEditor();
    void screenshotLooksFinished();

private:
    void openTabs(int count);
    QStringList titles() const;

    // The home folder of the run, removed with the test object.
    std::unique_ptr<QTemporaryDir> _home;
    // Made by init() and closed by cleanup(). The test that deletes the window itself sets this to
    // null, so it is not deleted twice.
    MainPage *_window = nullptr;
    // The codes the window wanted to end the process with, in order; empty while no quit went
    // through.
    QList<int> _exits;
};

void TestMainPage::initTestCase()
{
    _home = std::make_unique<QTemporaryDir>();
    // The data folders, the user fonts' among them, lie in the documents of a home of our own.
    qputenv("HOME", _home->path().toUtf8());
    // These steps come after HOME is replaced, because the folders are derived from it. The font
    // test counts on starting without any user fonts.
    QVERIFY(SpUtils::init(_home->path()).ok());
    QVERIFY(FileUtils::init().ok());
    FontRegistry::initFontManager();
    ApplicationServices::install();
    AccountPages::install();
    LangUtil::init(QStringLiteral("en_US"));
    // A saved set has a row; no library is needed for the close question.
    TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
    // Takes the place of the real exit, so the window is still there after a quit and the test can
    // go on looking at it.
    MainPage::setExitHandler([this](int code) { _exits << code; });
}

void TestMainPage::init()
{
    _exits.clear();
    // The flag belongs to the process and outlives the window. Left true by one test, it would
    // make the next window treat a system close as one from the title bar.
    userCloseRequested = false;
    _window = new MainPage;
    // A fixed size, because some tests reckon with it: the title bar test takes it as the minimum,
    // and points on the bar are derived from the width.
    _window->resize(1166, 778);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    settle();
}

void TestMainPage::cleanup()
{
    closeWindow(_window);
    settle();
}

// Opens the sets 0 to count - 1. The home page is tab 0, so set i ends up in tab i + 1, and the
// set opened last is the current tab: openTabs(2) leaves tab 2 current, with "Label B".
void TestMainPage::openTabs(int count)
{
    for (int i = 0; i < count; ++i)
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(sampleSet(i))));
    settle();
}

QStringList TestMainPage::titles() const
{
    QStringList out;
    // Starts at 1 to leave out the home tab.
    for (int i = 1; i < _window->tabCount(); ++i)
        out << _window->navItem(i).title;
    return out;
}

void TestMainPage::windowShape()
{
    QVERIFY(_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(_window->windowTitle(), QStringLiteral("Vellomar+"));
    // The home tab counts, so a window without templates has one tab.
    QCOMPARE(_window->tabCount(), 1);
    // isOpen() and getTemplate() are static and answer for the window that is open; an unknown id
    // gives false and null.
    QVERIFY(!MainPage::isOpen(kFirstId));
    QVERIFY(MainPage::getTemplate(kFirstId) == nullptr);
    MainTitleBar *bar = _window->titleBar();
    QCOMPARE(bar->height(), 41);
    QCOMPARE(bar->tabItems().size(), 1);
    QCOMPARE(bar->tabItems().first()->width(), 200);
#if defined(Q_OS_LINUX)
    QCOMPARE(bar->windowButtons().size(), 3);
    QCOMPARE(bar->windowButtons().last()->kind(), WindowButton::Kind::linuxClose);
#endif
    // The page area starts below the 39-pixel inset.
    QWidget *home = _window->homePage();
    // The parent is the stack that holds the pages. Its top is two pixels less than the bar's
    // height of 41, and the picture test below looks at that seam.
    QCOMPARE(home->parentWidget()->geometry().top(), 39);

    openTabs(2);
    // Home and two templates. The home tab was 200 pixels wide; a template's tab is 160.
    QCOMPARE(bar->tabItems().size(), 3);
    QCOMPARE(bar->tabItems().at(1)->width(), 160);
    QVERIFY(MainPage::isOpen(kFirstId + 1));
    QCOMPARE(MainPage::getTemplate(kFirstId)->name, QStringLiteral("Label A"));
    QCOMPARE(MainPage::templateSetList().size(), 2);
    // An editor carries its set's id as object name, and tab 2 holds set 1.
    QCOMPARE(_window->templatePage(2)->objectName(), QString::number(kFirstId + 1));
}

void TestMainPage::titleBarMovesAndSizesTheWindow()
{
    MainTitleBar *bar = _window->titleBar();
    openTabs(1);
    // Dragging an empty part of the bar moves the window; a tab does not.
    const QPoint before = _window->pos();
    // Right of the middle: at a width of 1166 this is x = 733, past the home tab of 200 and the
    // one template tab of 160.
    const QPoint empty(bar->width() / 2 + 150, 20);
    QVERIFY(!bar->childAt(empty) || !qobject_cast<TabItem *>(bar->childAt(empty)));
    QTest::mousePress(bar, Qt::LeftButton, {}, empty);
    QTest::mouseMove(bar, empty + QPoint(40, 25));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, empty + QPoint(40, 25));
    QCOMPARE(_window->pos(), before + QPoint(40, 25));
    // The same gesture on a tab, moved by 60 and 10, must leave the window where the first drag
    // put it.
    TabItem *tab = bar->tabItems().at(1);
    QTest::mousePress(tab, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseMove(tab, QPoint(90, 30));
    QTest::mouseRelease(tab, Qt::LeftButton, {}, QPoint(90, 30));
    QCOMPARE(_window->pos(), before + QPoint(40, 25));

    // The bottom-right corner resizes the window, never below its minimum size.
    _window->setMinimumSize(1166, 778);
    const QSize size = _window->size();
    // The grips are found by position, two pixels in from the edge, and recognised by their
    // cursor.
    QWidget *corner = _window->childAt(_window->width() - 2, _window->height() - 2);
    QVERIFY(corner && corner->cursor().shape() == Qt::SizeFDiagCursor);
    // From (1, 1) to (61, 31) in the grip's own coordinates: the window must grow by exactly 60 by
    // 30.
    QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseMove(corner, QPoint(61, 31));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(61, 31));
    QCOMPARE(_window->size(), size + QSize(60, 30));
    QWidget *left = _window->childAt(1, _window->height() / 2);
    QVERIFY(left && left->cursor().shape() == Qt::SizeHorCursor);
    QTest::mousePress(left, Qt::LeftButton, {}, QPoint(1, 10));
    // The left edge goes 300 to the right. The width is 1226 after the first resize, so it would
    // fall to 926, but it stops at the minimum of 1166.
    QTest::mouseMove(left, QPoint(301, 10));
    QTest::mouseRelease(left, Qt::LeftButton, {}, QPoint(301, 10));
    QCOMPARE(_window->width(), 1166);

#if !defined(Q_OS_MACOS)
    const QList<WindowButton *> buttons = bar->windowButtons();
    QCOMPARE(buttons.at(0)->kind(), WindowButton::Kind::minimise);
    QCOMPARE(buttons.at(1)->kind(), WindowButton::Kind::maximise);
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    QTRY_VERIFY(_window->isMaximized());
    // The same button restores the window, so the second click undoes the first.
    QTest::mouseClick(buttons.at(1), Qt::LeftButton);
    QTRY_VERIFY(!_window->isMaximized());
    // A double click on the empty bar maximises too. The window is then put back to normal before
    // the minimise button is tried.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, empty);
    QTRY_VERIFY(_window->isMaximized());
    _window->showNormal();
    QTest::mouseClick(buttons.at(0), Qt::LeftButton);
    QTRY_VERIFY(_window->isMinimized());
    _window->showNormal();
    // Minimise and maximise never ask anything.
    QCOMPARE(_exits, QList<int>{});
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
#endif
}

// The number picks one of the five ways to ask for another template; the switch in the test turns
// it into an event, a click or a key.
void TestMainPage::sixthTemplateRefused_data()
{
    QTest::addColumn<int>("road");
    QTest::newRow("created set") << 0;
    QTest::newRow("edited set from the library") << 1;
    QTest::newRow("plus button") << 2;
    QTest::newRow("Ctrl+N on the window") << 3;
    QTest::newRow("create shortcut from an editor") << 4;
}

void TestMainPage::sixthTemplateRefused()
{
    QFETCH(int, road);
    // Five templates are the most that may be open; with the home tab that makes six tabs, the
    // last one current.
    openTabs(5);
    QCOMPARE(_window->tabCount(), 6);
    QCOMPARE(_window->currentIndex(), 5);
    // Clears earlier toasts, so that the limit's message is the only one in the list compared
    // below.
    ToastBox::dismissAll();
    settle();
    const QStringList before = titles();
    // Set 7 is not among the open sets 0 to 4. An edit event for an open set would merely select
    // its tab and not meet the limit.
    auto sixth = std::make_shared<const TemplateSet>(sampleSet(7));
    switch (road) {
    case 0: EventBusExt::getDefault().fire(CreateTemplatePageEvent(sixth)); break;
    case 1: EventBusExt::getDefault().fire(TemplateEditEvent(sixth)); break;
    case 2: QTest::mouseClick(_window->titleBar()->addButton(), Qt::LeftButton); break;
    case 3: QTest::keyClick(_window, Qt::Key_N, Qt::ControlModifier); break;
    case 4: EventBusExt::getDefault().fire(KeyboardMainEvent(TemplateState::create)); break;
    }
    settle();
    QCOMPARE(titles(), before);
    QCOMPARE(liveToasts(), QStringList{QStringLiteral("Open window limit exceeded")});
    // The refusal comes before the create page: the plus button and the shortcuts show the toast
    // and no dialog.
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
}

void TestMainPage::createRoadsOpenTheCreatePage_data()
{
    QTest::addColumn<int>("road");
    QTest::newRow("plus button") << 0;
    QTest::newRow("Ctrl+N on the home page") << 1;
}

void TestMainPage::createRoadsOpenTheCreatePage()
{
    QFETCH(int, road);
    // One below the limit, so both ways are still allowed to open the create page.
    openTabs(4);
    if (road == 0)
        QTest::mouseClick(_window->titleBar()->addButton(), Qt::LeftButton);
    else {
        // The second way starts from the home page, where no editor is there to take the key.
        _window->tapTab(0);
        QTest::keyClick(_window, Qt::Key_N, Qt::ControlModifier);
    }
    settle();
    const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window);
    QCOMPARE(dialogs.size(), 1);
    // The create page is a dialog of the page kind, laid over the window, and not a new tab.
    QCOMPARE(dialogs.first()->kind(), DialogLayer::Kind::page);
    QVERIFY(findText(dialogs.first(), I18n::tr(QStringLiteral("fragmentTemplateNew"))));
}

void TestMainPage::closingSavedTabsSelectsNeighbour_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closed");
    QTest::addColumn<int>("expectedCurrent");
    QTest::addColumn<QStringList>("expectedTitles");
    // After a closing, the tab at the closed position becomes current, or the last one if that
    // position is gone. With three open, closing 1 selects 1, now "Label B", and closing 3 selects
    // 2. This holds even if another tab, or home, was current before.
    const QString a = QStringLiteral("Label A"), b = QStringLiteral("Label B"), c = QStringLiteral("Label C");
    QTest::newRow("first of three while the last is current") << 3 << 1 << 1 << QStringList{b, c};
    QTest::newRow("the last tab selects the new last") << 3 << 3 << 2 << QStringList{a, b};
    QTest::newRow("middle while home is current") << 0 << 2 << 2 << QStringList{a, c};
    QTest::newRow("home is never closed") << 2 << 0 << 2 << QStringList{a, b, c};
}

void TestMainPage::closingSavedTabsSelectsNeighbour()
{
    QFETCH(int, current);
    QFETCH(int, closed);
    QFETCH(int, expectedCurrent);
    QFETCH(QStringList, expectedTitles);
    openTabs(3);
    _window->tapTab(current);
    settle();
    // The home tab is not closed by a click in this test: position 0 is handed to pageDelete()
    // directly, which must ignore it.
    if (closed > 0) {
        PageTitle *title = _window->titleBar()->tabItems().at(closed)->pageTitle();
        QVERIFY(title->closeButton()->isVisible());
        QTest::mouseClick(title->closeButton(), Qt::LeftButton);
    } else {
        _window->pageDelete(0);
    }
    settle();
    QCOMPARE(titles(), expectedTitles);
    QCOMPARE(_window->currentIndex(), expectedCurrent);
    QCOMPARE(MainPage::templateSetList().size(), expectedTitles.size());
    // The page shown is the current tab's.
    auto *stack = qobject_cast<QStackedWidget *>(_window->homePage()->parentWidget());
    QCOMPARE(stack->currentWidget(), _window->navItem(expectedCurrent).page.data());
}

void TestMainPage::unsavedTabAsksThroughItsEditor()
{
    openTabs(3);
    _window->tapTab(1);
    // Marks set 2, in tab 3, as changed while tab 1 is the current one. The close button pressed
    // next is therefore that of a tab in the background.
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId + 2, true));
    settle();
    Recorder recorder;
    QTest::mouseClick(_window->titleBar()->tabItems().at(3)->pageTitle()->closeButton(), Qt::LeftButton);
    // The tab is selected first; the question comes on the next frame; nothing is removed.
    QCOMPARE(_window->currentIndex(), 3);
    QCOMPARE(_window->tabCount(), 4);
    // Read directly and not through take(), which would run the event loop and let the question
    // come too early for this check.
    QCOMPARE(recorder.lines, QStringList{});
    settle();
    QCOMPARE(recorder.take(), QStringList{QStringLiteral("willClose 2")});
    QCOMPARE(_window->tabCount(), 4);
    const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window);
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(findText(dialogs.first(), I18n::tr(QStringLiteral("dialogMsgBackTemplate"))));
    // "Don't save": the editor lets the tab go.
    QAbstractButton *discard = findButton(dialogs.first(), I18n::tr(QStringLiteral("notSave")));
    QVERIFY(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    settle();
    QCOMPARE(titles(), (QStringList{QStringLiteral("Label A"), QStringLiteral("Label B")}));
    // Tab 3 is gone, so the last tab left, number 2, is selected.
    QCOMPARE(_window->currentIndex(), 2);
}

void TestMainPage::changesAfterASaveAskBeforeTheTabCloses_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("Ctrl+Z") << "undo";
    QTest::newRow("Ctrl+Y") << "redo";
    QTest::newRow("the undo button") << "undo button";
    QTest::newRow("a line width in the shape panel") << "panel value";
    QTest::newRow("a width typed in the location panel") << "typed size";
    QTest::newRow("the proportion check box") << "proportion";
    QTest::newRow("the toolbar's delete") << "delete";
}

// Whatever changes the template after a save, with the element still selected or not,
// marks the tab: its close button then asks instead of throwing the change away.
void TestMainPage::changesAfterASaveAskBeforeTheTabCloses()
{
    QFETCH(QString, change);
    // Sets the screen scale to 1, so the sizes worked with below do not depend on the machine's
    // display.
    ScreenUtils::init(1.0);
    EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(twoRectanglesAndAPicture())));
    settle();
    QCOMPARE(_window->tabCount(), 2);
    TemplatePage *page = _window->templatePage(1);
    QVERIFY(page);
    EditCanvas *canvas = page->canvas();
    // The canvas may fill after the tab has opened, so the count is waited for before an element
    // is taken by its index.
    QTRY_COMPARE(canvas->elements().size(), size_t(5));
    // The picture keeps its proportion choice in its style; a rectangle in the panel.
    const ElDataPtr first = canvas->elements()[change == QLatin1String("proportion") ? 4 : 2];
    // The frame is in the canvas's own coordinates; the middle of it is turned into a point of the
    // widget before the click.
    const QPoint centre = canvas->canvasToWidget(QPointF(first->frame.x + first->frame.width / 2,
                                                         first->frame.y + first->frame.height / 2)).toPoint();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(page->selectedElements().size(), 1);
    // Undo and redo need a step to work on: one press of the right arrow moves the element and
    // puts one action on the stack.
    if (change == QLatin1String("undo") || change == QLatin1String("redo") || change == QLatin1String("undo button")) {
        QTest::keyClick(page, Qt::Key_Right);
        QTRY_COMPARE(page->actionStack()->size(), 1);
        // For redo the step is taken back before the save, so that Ctrl+Y after the save is the
        // change under test.
        if (change == QLatin1String("redo"))
            QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    }
    settle();
    // What a save tells when it is done.
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, false));
    settle();
    QVERIFY(_window->navItem(1).isSaved);

    auto *location = qobject_cast<LocationMenu *>(page->menuPage()->panel(QStringLiteral("LocationMenu")));
    // Looked up for every row but checked only in the one that uses it.
    auto *shape = qobject_cast<ShapeAttributeMenu *>(page->menuPage()->panel(QStringLiteral("ShapeAttributeMenu")));
    QVERIFY(location);
    // The style, the left edge and the width in one text, to notice a change in any of them. The
    // delete leaves this text alone and is seen by the element count going from 5 to 4.
    const QString before = first->style->toStyle() + QString::number(first->frame.x) + QString::number(first->frame.width);
    if (change == QLatin1String("undo")) {
        QTest::keyClick(page, Qt::Key_Z, Qt::ControlModifier);
    } else if (change == QLatin1String("redo")) {
        QTest::keyClick(page, Qt::Key_Y, Qt::ControlModifier);
    } else if (change == QLatin1String("undo button")) {
        // The button must be enabled after the save as well: a save does not clear the history.
        auto *history = page->findChild<UndoWidget *>();
        QVERIFY(history && history->undoButton()->isEnabled());
        QTest::mouseClick(history->undoButton(), Qt::LeftButton);
    } else if (change == QLatin1String("panel value")) {
        QVERIFY(shape);
        type(shape->widthPicker()->controller(), QStringLiteral("9"));
    } else if (change == QLatin1String("typed size")) {
        type(location->widthField()->controller(), QStringLiteral("12.5"));
    } else if (change == QLatin1String("proportion")) {
        QTest::mouseClick(location->proportionBox(), Qt::LeftButton);
    } else {
        QTest::mouseClick(page->toolbarButton(QStringLiteral("delete")), Qt::LeftButton);
    }
    settle();
    // The change was made: the element moved, grew, took the new width or proportion, or went.
    QTRY_VERIFY(first->style->toStyle() + QString::number(first->frame.x) + QString::number(first->frame.width) != before
                || canvas->elements().size() == 4);
    // The mark on the tab decides what this click does: were it still counted as saved, the tab
    // would go at once, taking the change with it.
    QTest::mouseClick(_window->titleBar()->tabItems().at(1)->pageTitle()->closeButton(), Qt::LeftButton);
    settle();
    QCOMPARE(_window->tabCount(), 2);
    QTRY_COMPARE(DialogLayer::openDialogs(_window).size(), 1);
    QVERIFY(findText(DialogLayer::openDialogs(_window).first(), I18n::tr(QStringLiteral("dialogMsgBackTemplate"))));
}

void TestMainPage::windowShortcuts()
{
    Recorder recorder;
    // Ctrl+Tab with only the home tab keeps it; Ctrl+W on the home tab does nothing.
    QTest::keyClick(_window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(_window->currentIndex(), 0);
    // The home tab cannot be closed, so the number of tabs stays at 1.
    QTest::keyClick(_window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(_window->tabCount(), 1);

    openTabs(2);
    QCOMPARE(_window->currentIndex(), 2);
    // Puts the keys on the window itself and not on the editor that was opened last.
    _window->setFocus();
    // Goes to the next tab and round at the end: with tabs 0 to 2, the first press leads from 2 to
    // 0 and the second from 0 to 1.
    QTest::keyClick(_window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(_window->currentIndex(), 0);
    QTest::keyClick(_window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(_window->currentIndex(), 1);
    // Throws away what was recorded while the tabs opened and changed, so the next list holds the
    // answer to Ctrl+W alone.
    recorder.take();

    // Ctrl+W on an unsaved tab asks its editor and removes nothing yet.
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    QTest::keyClick(_window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(recorder.take(), QStringList{QStringLiteral("willClose 0")});
    QCOMPARE(_window->tabCount(), 3);
    // Closed without an answer, so the tab of "Label A" stays open and unsaved.
    for (DialogLayer *d : DialogLayer::openDialogs(_window))
        d->close();
    settle();

    // On a saved tab it closes at once, through the editor's own forwarding too.
    _window->tapTab(2);
    EventBusExt::getDefault().fire(KeyboardMainEvent(TemplateState::close));
    // The event, and not a key, asks for the close here. Tab 2 is saved and goes without a
    // question, and tab 1 becomes current.
    settle();
    QCOMPARE(titles(), QStringList{QStringLiteral("Label A")});
    QCOMPARE(_window->currentIndex(), 1);

    // While a text field has switched the shortcuts off, the window ignores them.
    editorShortcutsEnabled = false;
    // With the switch on, this press would go from tab 1 round to tab 0.
    QTest::keyClick(_window, Qt::Key_Tab, Qt::ControlModifier);
    // Switched on again before the check, because the switch is shared by all tests and a failed
    // check leaves the function.
    editorShortcutsEnabled = true;
    QCOMPARE(_window->currentIndex(), 1);
}

void TestMainPage::saveOrChangeEvent()
{
    openTabs(2);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    QVERIFY(!_window->navItem(1).isSaved);
    // An event without a name changes the saved mark and leaves the title alone.
    QCOMPARE(_window->navItem(1).title, QStringLiteral("Label A"));
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, false, QStringLiteral("Shelf edge")));
    settle();
    // The second event clears the mark and brings a name, which reaches the tab's title and its
    // tool tip.
    QVERIFY(_window->navItem(1).isSaved);
    QCOMPARE(_window->titleBar()->tabItems().at(1)->pageTitle()->title(), QStringLiteral("Shelf edge"));
    QCOMPARE(_window->titleBar()->tabItems().at(1)->pageTitle()->toolTip(), QStringLiteral("Shelf edge"));
    // A set that is not open changes nothing.
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId + 9, true, QStringLiteral("x")));
    settle();
    // Tab 2 was not meant by any of the events so far, the one for the unknown set included.
    QVERIFY(_window->navItem(2).isSaved);
    QCOMPARE(titles(), (QStringList{QStringLiteral("Shelf edge"), QStringLiteral("Label B")}));

    // A long name is cut with an ellipsis.
    EventBusExt::getDefault().fire(
        TemplateSaveOrChangeEvent(kFirstId + 1, false, QStringLiteral("A very long template name for the shelf")));
    settle();
    PageTitle *title = _window->titleBar()->tabItems().at(2)->pageTitle();
    // 0x2026 is the single ellipsis character and not three dots.
    QVERIFY(title->shownText().endsWith(QChar(0x2026)));
}

void TestMainPage::editEventSelectsOpenSet()
{
    openTabs(3);
    // Set 0 is open in tab 1: that tab is selected and none is added.
    EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(sampleSet(0))));
    settle();
    QCOMPARE(_window->tabCount(), 4);
    QCOMPARE(_window->currentIndex(), 1);
    // Set 5 is not open yet, so it gets a tab of its own at the end and becomes current.
    EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(sampleSet(5))));
    settle();
    QCOMPARE(_window->tabCount(), 5);
    QCOMPARE(_window->currentIndex(), 4);
}

void TestMainPage::tappingTabs()
{
    openTabs(2);
    Recorder recorder;
    // Selecting an editor's tab tells that editor to refresh, by its set's id. Tab 2 holds set 1,
    // hence "refresh 1". The home tab has no set and fires nothing.
    QTest::mouseClick(_window->titleBar()->tabItems().at(2), Qt::LeftButton);
    QCOMPARE(recorder.take(), QStringList{QStringLiteral("refresh 1")});
    QCOMPARE(_window->currentIndex(), 2);
    QTest::mouseClick(_window->titleBar()->tabItems().at(1), Qt::LeftButton);
    QCOMPARE(_window->currentIndex(), 1);
    QCOMPARE(recorder.take(), QStringList{QStringLiteral("refresh 0")});
    QTest::mouseClick(_window->titleBar()->tabItems().at(0), Qt::LeftButton);
    QCOMPARE(_window->currentIndex(), 0);
    QCOMPARE(recorder.take(), QStringList{});
    // Editors keep their state while another tab shows.
    QVERIFY(_window->templatePage(1) && _window->templatePage(2));
    // The separators beside the current tab are not drawn.
    _window->tapTab(1);
    settle();
    const QList<QWidget *> seps = _window->titleBar()->separators();
    // Three tabs, home among them, have three separators.
    QCOMPARE(seps.size(), 3);
    QVERIFY(!_window->titleBar()->tabItems().at(0)->isCurrent());
    QVERIFY(_window->titleBar()->tabItems().at(1)->isCurrent());
}

// A click on the title bar while the Content box of an editor holds the keys: right after a
// typed character, or as the click that brings the window back from another one. The box's
// focus change rebuilds the window while the press is on its way to its release.
void TestMainPage::aTitleBarClickAfterTypingActs_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("fromAnotherWindow");
    // Six controls, each tried in both situations, make twelve rows.
    for (const char *control : {"home tab", "other tab", "add tab", "close mark", "maximise", "close button"}) {
        QTest::addRow("%s, right after typing", control) << QString::fromLatin1(control) << false;
        QTest::addRow("%s, back from another window", control) << QString::fromLatin1(control) << true;
    }
}

void TestMainPage::aTitleBarClickAfterTypingActs()
{
    QFETCH(QString, control);
    QFETCH(bool, fromAnotherWindow);
    MainTitleBar *bar = _window->titleBar();
    // The rows for window buttons are skipped where the title bar has none of its own.
    const bool windowButton = control == QLatin1String("maximise") || control == QLatin1String("close button");
    if (windowButton && bar->windowButtons().isEmpty())
        QSKIP("no window buttons on this system");
    openTabs(1);
    TemplateSet set = sampleSet(1);
    // Gives the set a second template, so its editor has two to show.
    set.templates.push_back(Template::create(set.id, 400, 240, set.id, set.id));
    EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(set)));
    settle();
    QCOMPARE(_window->currentIndex(), 2);
    TemplatePage *page = _window->templatePage(2);
    EditCanvas *canvas = page->canvas();
    EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, set.id));
    // The event only arms the canvas for a text; the element is placed by the next click, which
    // would do something else if it came before the arming.
    QTRY_VERIFY(canvas->armedType().has_value());
    clickThroughWindow(canvas, canvas->canvasToWidget(canvas->origin() + QPointF(16, 16)).toPoint());
    // The Content box belongs to the panel of a selected text, so the new element has to be
    // selected before the box is looked for.
    QTRY_COMPARE(page->selectedElements().size(), 1);
    QPlainTextEdit *content = page->menuPage()->textContentMenu()->textEditor();
    QTRY_VERIFY(content->isVisible());
    clickThroughWindow(content);
    QTRY_VERIFY(content->hasFocus());
    // This one character also makes the tab unsaved, which the rows for the close mark and the
    // close button rely on.
    QTest::keyClick(content, Qt::Key_X);
    settle();
    QVERIFY(content->toPlainText().endsWith(QLatin1Char('x')));

    QWidget other;
    QWindow *window = _window->windowHandle();
    if (fromAnotherWindow) {
        // Placed to the right of the main window, so it takes the activation without covering the
        // title bar.
        other.setGeometry(_window->geometry().right() + 10, 0, 200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!_window->isActiveWindow());
        // The window comes to the front with the press, as a window manager brings it.
        window->requestActivate();
    }

    // Started after the typing, so it hears what the click causes and not what opening the tabs
    // fired.
    Recorder recorder;
    if (control == QLatin1String("home tab")) {
        clickThroughWindow(bar->tabItems().at(0));
        QCOMPARE(_window->currentIndex(), 0);
    } else if (control == QLatin1String("other tab")) {
        // Tab 1 holds set 0, so its refresh proves that the click reached its release and was not
        // lost with the focus change.
        clickThroughWindow(bar->tabItems().at(1));
        QCOMPARE(_window->currentIndex(), 1);
        QCOMPARE(recorder.take(), QStringList{QStringLiteral("refresh 0")});
    } else if (control == QLatin1String("add tab")) {
        clickThroughWindow(bar->addButton());
        QTRY_COMPARE(DialogLayer::openDialogs(_window).size(), 1);
    } else if (control == QLatin1String("close mark")) {
        // The typing changed the tab: its close mark asks first.
        clickThroughWindow(bar->tabItems().at(2)->pageTitle()->closeButton());
        QCOMPARE(recorder.take(), QStringList{QStringLiteral("willClose 1")});
    } else if (control == QLatin1String("maximise")) {
        clickThroughWindow(bar->windowButtons().at(1));
        QTRY_VERIFY(_window->isMaximized());
    } else {
        // The typed change is not saved: the close asks first.
        clickThroughWindow(bar->windowButtons().constLast());
        // Waited for, since the question appears some time after the click. No exit may be
        // recorded before it is answered.
        QTRY_VERIFY(_window->quitDialogShowing());
        QCOMPARE(_exits, QList<int>{});
    }
    // Whichever control was clicked, the window must end up in front, also when it started behind
    // the other one.
    QVERIFY(_window->isActiveWindow());
}

void TestMainPage::quitQuestion_data()
{
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<bool>("titleBarClose");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("text");
    // The texts are compared whole, and both end in the full-width question mark.
    const QString plain = QStringLiteral("Do you really want to quit？");
    // The number counts the unsaved templates: two tabs are open in the test but one is marked as
    // changed.
    const QString changes = QStringLiteral("1 open template(s) have changes that are not saved. Quit and discard them？");
#if defined(Q_OS_MACOS)
    QTest::newRow("system close asks") << false << false << true << plain;
#else
    // Away from macOS, a close from the system with nothing unsaved needs no question. The title
    // bar's flag or an unsaved tab brings one.
    QTest::newRow("system close of saved tabs ends at once") << false << false << false << QString();
    QTest::newRow("Windows title-bar close asks") << false << true << true << plain;
#endif
    QTest::newRow("system close with unsaved changes asks") << true << false << true << changes;
    QTest::newRow("title-bar close with unsaved changes asks") << true << true << true << changes;
}

void TestMainPage::quitQuestion()
{
    QFETCH(bool, unsaved);
    QFETCH(bool, titleBarClose);
    QFETCH(bool, asks);
    QFETCH(QString, text);
    openTabs(2);
    if (unsaved)
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId + 1, true));
    settle();
    // Set by hand, as a close from the title bar would leave it, so close() below can stand for
    // either origin.
    userCloseRequested = titleBarClose;
    // False in every row: the window turns the close event down itself, and the way out leads
    // through the exit handler, at once or after the answer.
    QVERIFY(!_window->close());
    settle();
    QVERIFY(_window->isVisible());
    if (!asks) {
        // Ended with code 0 and without a dialog; the rest of the checks are about the question.
        QCOMPARE(_exits, QList<int>{0});
        return;
    }
    QCOMPARE(_exits, QList<int>{});
    QVERIFY(_window->quitDialogShowing());
    const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window);
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(findText(dialogs.first(), text));
    // Asking closes nothing: home and both templates are still there.
    QCOMPARE(_window->tabCount(), 3);
}

void TestMainPage::quitAnswers()
{
    openTabs(1);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    // Cancel keeps everything and clears the title-bar flag.
    userCloseRequested = true;
    // Both reasons to ask hold here, the flag and an unsaved tab.
    _window->close();
    settle();
    QTest::mouseClick(findButton(DialogLayer::openDialogs(_window).first(), QStringLiteral("Cancel")), Qt::LeftButton);
    settle();
    // Were the flag left set, the next close from the system would be taken for one from the title
    // bar.
    QVERIFY(!userCloseRequested);
    QVERIFY(!_window->quitDialogShowing());
    QCOMPARE(_exits, QList<int>{});
    QCOMPARE(_window->tabCount(), 2);
    QVERIFY(!_window->navItem(1).isSaved);

    // Escape closes it without an answer.
    _window->close();
    settle();
    // Sent to the widget the dialog names as its focus target, as the keys of a user would arrive
    // there. After it the dialog is gone and the window may ask again, as the next close shows.
    QTest::keyClick(DialogLayer::openDialogs(_window).first()->focusTarget(), Qt::Key_Escape);
    settle();
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
    QCOMPARE(_exits, QList<int>{});

    // Sure ends the process with 0.
    _window->close();
    settle();
    QTest::mouseClick(findButton(DialogLayer::openDialogs(_window).first(), QStringLiteral("Sure")), Qt::LeftButton);
    settle();
    // The only code recorded in the whole test, so neither Cancel nor Escape has ended anything.
    QCOMPARE(_exits, QList<int>{0});
}

void TestMainPage::escapeAfterAFilePickedWithEnterKeepsTheWork_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("quit and discard the unsaved tab") << true;
    QTest::newRow("close the unsaved tab") << false;
}

// Enter that accepted a file dialog is no answer to the next question: Escape there keeps
// the window and the unsaved tab, and saves nothing either.
void TestMainPage::escapeAfterAFilePickedWithEnterKeepsTheWork()
{
    QFETCH(bool, quit);
    openTabs(1);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    int saves = 0;
    // Counts the requests to save, so a question answered with "save" by mistake is noticed even
    // if the tab stays open.
    const EventSubscription saving = EventBusExt::getDefault().listen<SaveTemplateEvent>(
        nullptr, [&saves](const SaveTemplateEvent &) { ++saves; });
    QVERIFY(pickAFileWithEnter(_home->path()));
    _window->activateWindow();
    // The file dialog had the activation; the main window must have it back before it is asked to
    // close.
    QVERIFY(QTest::qWaitForWindowActive(_window));
    if (quit)
        _window->close();
    else
        QTest::mouseClick(_window->titleBar()->tabItems().at(1)->pageTitle()->closeButton(), Qt::LeftButton);
    settle();
    QCOMPARE(DialogLayer::openDialogs(_window).size(), 1);
    // Escape goes to whatever has the focus, so the test waits until that is something inside the
    // question.
    QTRY_VERIFY(DialogLayer::openDialogs(_window).first()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
    // Leaves time for a late answer, a save or an exit to show up before the counts are read.
    QTest::qWait(100);
    QCOMPARE(_exits, QList<int>{});
    QCOMPARE(saves, 0);
    QCOMPARE(_window->tabCount(), 2);
    QVERIFY(!_window->navItem(1).isSaved);
    // The keys go back to the page: its Ctrl+O opens the spreadsheet dialog at once.
    int opens = 0;
    // Adding an element has one event for all types; the counter goes up for a spreadsheet only.
    const EventSubscription opening = EventBusExt::getDefault().listen<AddElementEvent>(
        nullptr, [&opens](const AddElementEvent &e) { opens += e.type == ElementType::excel; });
    QWidget *keys = QApplication::focusWidget();
    // The focus must lie inside the editor again, and the message names the widget that has it
    // otherwise.
    QVERIFY2(keys && _window->templatePage(1)->isAncestorOf(keys),
             keys ? keys->metaObject()->className() : "nothing has the focus");
    QTest::keyClick(keys, Qt::Key_O, Qt::ControlModifier);
    settle();
    QCOMPARE(opens, 1);
}

// Ctrl+W pressed right after Ctrl+S, while the save still asks the library whether the set
// has a row: the close waits for the save, so "Template saved" is never followed by the
// question whether to save the changes.
void TestMainPage::closeRightAfterTheSaveKeyWaitsForTheSave()
{
    // The library answers late, as a busy one does.
    TemplatePage::setSavedRowLookup([](qint64) {
        // A QPromise cannot be copied, and it has to live until the timer fires, after this
        // function has returned. The shared pointer in the timer's handler keeps it alive.
        auto answer = std::make_shared<QPromise<bool>>();
        answer->start();
        // For 300 milliseconds the future is unfinished, and in that gap the second key arrives.
        QTimer::singleShot(300, qApp, [answer] {
            answer->addResult(true);
            answer->finish();
        });
        return answer->future();
    });
    // The lookup is static, so the quick one from initTestCase() is put back on every way out, a
    // failed check included.
    const auto restore = qScopeGuard([] { TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); }); });
    openTabs(1);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    QStringList heard;
    const EventSubscription asked = EventBusExt::getDefault().listen<WillCloseTemplateEvent>(
        nullptr, [&heard](const WillCloseTemplateEvent &) { heard << QStringLiteral("asked"); });
    const EventSubscription saved = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(
        nullptr, [&heard](const TemplateSaveOrChangeEvent &e) {
            // The event serves for changes and for finished saves; only one with changed false is
            // a save.
            if (!e.changed)
                heard << QStringLiteral("saved");
        });
    // The two presses follow each other without settle() between them, so the close is asked for
    // while the save is still waiting for its answer.
    pressThroughWindow(_window, Qt::Key_S);
    pressThroughWindow(_window, Qt::Key_W);
    QTRY_COMPARE_WITH_TIMEOUT(_window->tabCount(), 1, 20000);
    settle();
    // Exactly one save and no question: an "asked" before or after it would make the list longer.
    QCOMPARE(heard, QStringList{QStringLiteral("saved")});
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
}

void TestMainPage::secondCloseWhileAsking()
{
    // A new window has nothing unsaved; the flag makes it ask all the same.
    userCloseRequested = true;
    _window->close();
    settle();
    _window->close();
    settle();
    // The second close finds the question already open and must not lay another one over it.
    QCOMPARE(DialogLayer::openDialogs(_window).size(), 1);
    QCOMPARE(_exits, QList<int>{});
}

void TestMainPage::quitWithADialogOverTheEditorGivesNoFocusToWhatGoes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("print preview") << "print" << false;
    QTest::newRow("the tab's close question") << "close" << false;
    // Below 1080 display pixels the page is drawn in a scaled window.
    QTest::newRow("print preview, scaled window") << "print" << true;
    QTest::newRow("the tab's close question, scaled window") << "close" << true;
}

// The window goes as it does after the quit: deleted with a dialog still open over an
// editor tab. Nothing that is being torn down may take the keyboard on the way; a focus
// pointer left on a freed widget is read at the next activation change.
void TestMainPage::quitWithADialogOverTheEditorGivesNoFocusToWhatGoes()
{
    QFETCH(QString, button);
    QFETCH(bool, scaled);
    installPrintDialog(_window);
    std::unique_ptr<ScaledWindow> host;
    // The scaled window's scene owns the page: a failed check lets the page go first.
    const auto pageFirst = qScopeGuard([this, &host] {
        if (host && _window) {
            delete _window;
            _window = nullptr;
        }
    });
    QWidget *shown = _window;
    if (scaled) {
        host = std::make_unique<ScaledWindow>(_window, 0.72);
        // The window's outer size follows from the page's size and the scale of 0.72, so the page
        // keeps its own size inside.
        host->resize(host->windowSizeFor(_window->size()));
        host->show();
        shown = host.get();
    }
    shown->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(shown));
    openTabs(1);
    auto *page = _window->findChild<TemplatePage *>();
    QVERIFY(page);
    // The focus must have been in the editor, or the deletion below would have no focus to hand on
    // and the test would prove nothing.
    QTRY_VERIFY(page->isAncestorOf(_window->focusWidget()));
    if (button == QLatin1String("close")) {
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
        settle();
        QTest::mouseClick(_window->titleBar()->tabItems().at(1)->pageTitle()->closeButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(page->toolbarButton(button), Qt::LeftButton);
    }
    QTRY_COMPARE(DialogLayer::openDialogs(_window).size(), 1);
    settle();

    // Collects each widget that gets the focus while the window is deleted. Entries may be null,
    // which means that nobody has it.
    QList<QWidget *> given;
    const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this,
                                                  [&given](QWidget *, QWidget *now) { given << now; });
    delete _window;
    // Set to null at once, so that neither the guard above nor cleanup() touches the deleted
    // window.
    _window = nullptr;
    disconnect(watch);
    // The scaled window goes after its page, in the order the guard keeps as well.
    host.reset();
    // Compared as bare addresses, since a widget noted here may already be deleted and must not be
    // read.
    for (QWidget *w : given)
        QCOMPARE(w, static_cast<QWidget *>(nullptr));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(nullptr));
}

void TestMainPage::linuxCloseButton()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the Linux close button");
#else
    WindowButton *close = _window->titleBar()->windowButtons().last();
    openTabs(1);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, true));
    settle();
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    // This button does not leave the title-bar flag set. The question comes from the unsaved tab,
    // and once that is saved the same click ends with 0.
    QVERIFY(!userCloseRequested);
    QCOMPARE(_exits, QList<int>{});
    QCOMPARE(DialogLayer::openDialogs(_window).size(), 1);
    for (DialogLayer *d : DialogLayer::openDialogs(_window))
        d->close();
    settle();
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kFirstId, false));
    settle();
    QTest::mouseClick(close, Qt::LeftButton);
    settle();
    QCOMPARE(_exits, QList<int>{0});
#endif
}

void TestMainPage::tokenInvalid()
{
    // Nobody signed in: nothing happens.
    EventBusExt::getDefault().fire(TokenInvalidEvent{});
    settle();
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());

    UserModel user;
    user.username = QStringLiteral("ada");
    user.token = QStringLiteral("t0k3n");
    // The user is signed in through the window's own login manager and then visible through the
    // static currentUser().
    _window->loginManager()->login(user);
    settle();
    QVERIFY(LoginManager::currentUser());

    // With login switched off in the configuration, an invalid token must neither sign the user
    // out nor show a message.
    Application::configuration.disableLogin = true;
    EventBusExt::getDefault().fire(TokenInvalidEvent{});
    settle();
    // Put back before the checks, because the configuration is global and a failed check leaves
    // the function.
    Application::configuration.disableLogin = false;
    QVERIFY(DialogLayer::openDialogs(_window).isEmpty());
    QVERIFY(LoginManager::currentUser());

    EventBusExt::getDefault().fire(TokenInvalidEvent{});
    settle();
    // The same event with login in use does both: the user is signed out and one dialog says why.
    QVERIFY(!LoginManager::currentUser());
    const QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window);
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(findText(dialogs.first(), QStringLiteral("Login expired")));
    QVERIFY(findText(dialogs.first(), QStringLiteral("Login expired. Please login again")));
}

void TestMainPage::configChangeAppliesTheme()
{
    int languageEvents = 0;
    EventSubscription sub = EventBusExt::getDefault().listen<ChangeLanguageEvent>(
        nullptr, [&languageEvents](const ChangeLanguageEvent &) { ++languageEvents; });
    // Eight hex digits, alpha first: ff alpha, e8 red, 39 green, 7c blue.
    Application::configuration.themeColor = QStringLiteral("ffe8397c");
    EventBusExt::getDefault().fire(ConfigChangeEvent{});
    settle();
    QCOMPARE(ThemeModelColors::primary_blue_black, QColor::fromRgba(0xffe8397c));
    QCOMPARE(SpUtils::getThemeColor(), std::optional<QString>(QStringLiteral("ffe8397c")));
    // A configuration change also fires the language event, once each time, so the count is 1 here
    // and 2 at the end.
    QCOMPARE(languageEvents, 1);
    // No colour in the configuration puts the default back.
    Application::configuration.themeColor.reset();
    // This also puts the shared colours back for the tests that follow.
    EventBusExt::getDefault().fire(ConfigChangeEvent{});
    settle();
    QCOMPARE(ThemeModelColors::primary_blue_black, QColor::fromRgba(0xff397ce8));
    QCOMPARE(languageEvents, 2);
}

// Fonts imported through the font list of one editor are listed at once by both font lists
// of that editor and by those of the other open editor, all of them built before the import.
void TestMainPage::fontsImportedFromAnEditorsListAreListedInEveryOpenEditor()
{
    // The comparisons below need a start without user fonts, which the run's own home folder
    // gives.
    QVERIFY(FontManager::instance().userFonts().isEmpty());
    openTabs(2);
    // Tab 1 comes last, so it is the current one when its toolbar is used below.
    for (int tab : {2, 1}) {
        _window->tapTab(tab);
        settle();
        TemplatePage *page = _window->templatePage(tab);
        EditCanvas *canvas = page->canvas();
        // Tab 1 holds the set kFirstId, hence the tab number less one. The selected text is needed
        // because its side panel has the second font list.
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kFirstId + tab - 1));
        QTRY_VERIFY(canvas->armedType().has_value());
        clickThroughWindow(canvas, canvas->canvasToWidget(canvas->origin() + QPointF(16, 16)).toPoint());
        QTRY_COMPARE(page->selectedElements().size(), 1);
        const QStringList none{I18n::tr(QStringLiteral("fontM.msgNoFonts"))};
        // Two lists per editor, each with the "no fonts" line as its only row. Opening them here
        // also makes sure that they were built before the import.
        QTRY_COMPARE(userFontGroups(page), (QList<QStringList>{none, none}));
    }

    // The user-font group's button of the toolbar's list opens the fonts page on its tab.
    TemplatePage *first = _window->templatePage(1);
    DropDownButton *toolbarList = nullptr;
    // Of the visible drop-downs the toolbar's is the one highest on the page. The positions are
    // mapped into the page first, as the drop-downs have different parents.
    for (DropDownButton *drop : first->findChildren<DropDownButton *>())
        if (drop->isVisible() && (!toolbarList || drop->mapTo(first, QPoint()).y() < toolbarList->mapTo(first, QPoint()).y()))
            toolbarList = drop;
    QVERIFY(toolbarList);
    clickThroughWindow(toolbarList);
    QTRY_VERIFY(toolbarList->list());
    FontManageButton *manage = nullptr;
    // A list has a header for each group, so the right button is found by the user group's title.
    for (FontGroupHeader *header : toolbarList->list()->findChildren<FontGroupHeader *>())
        if (header->title() == I18n::tr(QStringLiteral("fontM.userFont")))
            manage = header->manageButton();
    QVERIFY(manage);
    clickThroughWindow(manage);
    QTRY_COMPARE(DialogLayer::openDialogs(_window).size(), 1);
    DialogLayer *fontsPage = DialogLayer::openDialogs(_window).front();
    // Opened on the user fonts, and laid out, before it takes a click.
    QTRY_VERIFY(fontsPage->findChild<QWidget *>(QStringLiteral("noFonts")));
    settle();
    QAbstractButton *add = findButton(fontsPage, I18n::tr(QStringLiteral("fontM.addFont")));
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    AddFontDialog *dialog = nullptr;
    // The search is repeated at each poll, until the dialog exists.
    QTRY_VERIFY((dialog = _window->findChild<AddFontDialog *>()));
    // Returns the number of fonts taken in, here both files.
    QCOMPARE(dialog->loadFontFiles({QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"),
                                    QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf")}),
             2);
    // The add dialog has closed by itself, which leaves the fonts page as the one open dialog.
    QTRY_COMPARE(DialogLayer::openDialogs(_window).size(), 1);
    fontsPage->close();
    QTRY_VERIFY(DialogLayer::openDialogs(_window).isEmpty());
    QTRY_VERIFY(!toolbarList->isOpen());

    QStringList imported;
    for (const Font &font : FontManager::instance().userFonts())
        imported << font.name;
    QCOMPARE(imported.size(), 2);
    // Compares names and order with the font manager's list, in the toolbar and in the side panel.
    QCOMPARE(userFontGroups(first), (QList<QStringList>{imported, imported}));
    _window->tapTab(2);
    settle();
    QCOMPARE(userFontGroups(_window->templatePage(2)), (QList<QStringList>{imported, imported}));
    // Deletes from the end, because the list gets shorter with each deletion and the lower indexes
    // stay valid.
    for (qsizetype i = FontManager::instance().userFonts().size() - 1; i >= 0; --i)
        FontManager::instance().deleteUserFont(FontManager::instance().userFonts().at(i));
    // The menu items are kept apart from the font manager and would otherwise still name the
    // deleted fonts.
    userFontMenuItems.clear();
}

void TestMainPage::screenshotLooksFinished()
{
    openTabs(2);
    _window->tapTab(1);
    settle();
    const QImage shot = _window->grab().toImage();
    const QString out = QDir::temp().filePath(QStringLiteral("vellomar-mainpage.png"));
    shot.save(out);
    const qreal dpr = shot.devicePixelRatio();
    // Takes a point in the window's coordinates and reads the picture's pixel: at a device ratio
    // of 2, (100, 8) is read at (200, 16).
    auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    // Title bar grey, current tab white and joined to the white page, other tabs on grey.
    const QColor bar = QColor::fromRgba(MainTitleBar::kBackground);
    QCOMPARE(at(_window->width() / 2 + 200, 8), bar);
    const QRect current = _window->titleBar()->tabItems().at(1)->geometry();
    // Four pixels in from the tab's right edge and low in the bar, to keep clear of the title.
    const QPoint inCurrent = _window->titleBar()->tabItems().at(1)->mapTo(_window, QPoint(current.width() - 4, 30));
    QCOMPARE(at(inCurrent.x(), inCurrent.y()), QColor(Qt::white));
    // One pixel below the top of the page area at 39: a line between the tab and its page would
    // show here.
    QCOMPARE(at(inCurrent.x(), 40), QColor(Qt::white));
    // The same kind of point in a tab that is not current, which must have the colour of the bar.
    const QPoint inOther = _window->titleBar()->tabItems().at(2)->mapTo(_window, QPoint(150, 34));
    QCOMPARE(at(inOther.x(), inOther.y()), bar);
}

QTEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
