/*
 * Drives one live editor page through key presses, mouse clicks and bus events, and judges it
 * mostly by the events it sends back. Input goes to the page or its canvas, the page fires events
 * carrying its set id, and a recorder turns those it knows into short text lines that a test
 * compares with an expected list. Events are delivered through the event loop, so checks first
 * process events or retry until a time limit. Each test gets a fresh window and page, but the
 * saved-row lookup, the font check, the translator and the shortcut switch are global. A test that
 * changes one of these has to put it back for the tests after it.
 */
#include "editor/TemplatePage.h"

#include "RectangleSets.h"
#include "TestPaths.h"

#include "canvas/EditCanvas.h"
#include "canvas/PageChangeAction.h"
#include "canvas/UndoWidget.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/ElTextStyle.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "panels/Glyphs.h"
#include "ui/Dialogs.h"
#include "ui/EditorShortcuts.h"
#include "ui/WholeNumberField.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocumentFragment>

#include <memory>

namespace {

// The ids lie 100 apart, so element ids counted up from the first set, such as kSetId + 1 and
// kSetId + 2, do not run into the second set's id.
constexpr qint64 kSetId = 1765800000100;
constexpr qint64 kOtherId = 1765800000200;

// A label of 400 by 240 units, which the information card shows as 50mm x 30mm, so 8 units make a
// millimetre. The id also serves for the two last arguments.
TemplateSet sampleSet(qint64 id = kSetId)
{
    return TemplateSet::create(id, QStringLiteral("Shelf"), 400, 240, id, id);
}

// A future that already holds its answer, so a lookup built on it needs no database. The result
// has to be added between start() and finish(). The future stays valid after the local promise is
// gone, as both share one state.
QFuture<bool> ready(bool value)
{
    QPromise<bool> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// Every event fired on the bus, in order.
struct Recorder {
    // Subscribes to the base event type and sorts by dynamic_cast. A kind with no branch leaves no
    // line, for instance ChangePageIndexEvent, which the tests fire themselves. The lambda keeps
    // this pointer, so a Recorder must stay at one address while it listens; the test class
    // therefore holds it in a unique_ptr.
    Recorder()
    {
        // The line formats are a contract with the expected strings below: a word for the kind,
        // then the set id where the event has one, then its values. A save without a text ends in
        // "-", so "save 1765800000100 2 -" is mode 2 with no folder given.
        sub = EventBusExt::getDefault().listen<BusEvent>(nullptr, [this](const BusEvent &e) {
            if (auto *k = dynamic_cast<const KeyboardElementEvent *>(&e))
                lines << QStringLiteral("element %1 %2 %3").arg(k->templateId).arg(int(k->state)).arg(k->keyHeld);
            else if (auto *m = dynamic_cast<const KeyboardMainEvent *>(&e))
                lines << QStringLiteral("main %1").arg(int(m->state));
            else if (auto *s = dynamic_cast<const SaveTemplateEvent *>(&e))
                lines << QStringLiteral("save %1 %2 %3").arg(s->templateId).arg(s->mode).arg(s->text.value_or("-"));
            else if (auto *a = dynamic_cast<const AddElementEvent *>(&e))
                lines << QStringLiteral("add %1 %2").arg(a->templateId).arg(int(a->type));
            else if (auto *r = dynamic_cast<const RotateTemplateEvent *>(&e))
                lines << QStringLiteral("rotate %1 %2").arg(r->templateId).arg(r->rotation);
            else if (auto *p = dynamic_cast<const PageElementEvent *>(&e))
                lines << QStringLiteral("page %1 %2").arg(p->templateId).arg(p->pageIndex);
            else if (dynamic_cast<const ExitEditTemplate *>(&e))
                lines << QStringLiteral("exit");
            else if (auto *t = dynamic_cast<const SetTemplateEvent *>(&e))
                lines << QStringLiteral("settings %1").arg(t->templateId);
            else if (auto *c = dynamic_cast<const CopyElementEvent *>(&e))
                lines << QStringLiteral("copy %1").arg(c->templateId);
            else if (auto *l = dynamic_cast<const LockedElementEvent *>(&e))
                lines << QStringLiteral("lock %1 %2").arg(l->templateId).arg(l->lock);
            else if (auto *r2 = dynamic_cast<const RotateElementEvent *>(&e))
                lines << QStringLiteral("turn %1 %2").arg(r2->templateId).arg(r2->rotation);
            else if (auto *d = dynamic_cast<const DeleteElementEvent *>(&e))
                lines << QStringLiteral("delete %1").arg(d->templateId);
        });
    }
    // What was fired so far, without the multi-select presses and releases of the
    // Control key that every Ctrl shortcut begins and ends with.
    QStringList seen()
    {
        // Delivers what is still queued, so that a list read straight after a key press is
        // complete.
        QCoreApplication::processEvents();
        QStringList out;
        // The spaces on both sides make the number match as a whole field. Were the state 1, " 1 "
        // would be found in "element 1765800000100 1 0" but not in "element 1765800000100 11 0".
        // The held flag ends the line with no space after it, so it cannot match by mistake.
        const QString multi = QStringLiteral(" %1 ").arg(int(ElementState::multiSelect));
        for (const QString &line : lines)
            if (!(line.startsWith(QLatin1String("element")) && line.contains(multi)))
                out << line;
        // The list itself is left as it was, which lets QTRY_COMPARE call seen() again and again
        // while it waits. With take() in its place, lines read in one round would be missing in
        // the next.
        return out;
    }
    // Returns the unfiltered lines, Control key included, and starts a new list. Tests call it to
    // drop what their own preparation set off, or to prove that nothing at all was fired.
    QStringList take()
    {
        QCoreApplication::processEvents();
        QStringList out = lines;
        lines.clear();
        return out;
    }
    // Declared before the subscription and so destroyed after it: the callback writes into this
    // list, which has to outlive it.
    QStringList lines;
    EventSubscription sub;
};

} // namespace

// Holds one window with one page for each test. A test that needs another set calls open() again,
// and a test that needs a second page beside the first gives it kOtherId, so that events addressed
// to one leave the other alone.
class TestTemplatePage : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // Owned by the window as its Qt child. The pointer is stale once _window is reset, until
    // open() sets it again.
    TemplatePage *_page = nullptr;
    std::unique_ptr<Recorder> _events;

    // The page of the set in a window of its own, which has the keyboard.
    void open(const TemplateSet &set)
    {
        // The assignment destroys the former window, and the page in it, before the new page is
        // built. Two pages of one set id thus never live side by side here, which matters because
        // the undo history is kept by set id.
        _window = std::make_unique<QWidget>();
        _window->resize(1500, 900);
        _page = new TemplatePage(set, _window.get());
        _page->resize(1500, 900);
        _window->show();
        _window->activateWindow();
        // Some tests send keys to QApplication::focusWidget(), which is null until a window of the
        // application is active.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }

    // The page inside a window of the default size: 0.72 of a 1080 screen's height, 1.5 times
    // as wide, less the tab strip.
    static constexpr int kDefaultPageWidth = 1166;
    static constexpr int kNarrowPageWidth = 1000;
    // 0.72 of 1080 is 777.6, rounded to 778, and 40 of it go to the tab strip, which leaves 738.
    // The default width comes from the same figure: 777.6 times 1.5 is 1166.4, taken as 1166.
    static constexpr int kPageHeight = 778 - 40;

    // Reads the real string table from the source tree. A missing file stops the whole run,
    // because with an empty table each key would stand in for its caption and the widths measured
    // would mean nothing.
    static QJsonObject stringTable(const QString &code)
    {
        QFile file(testSourcePath(QStringLiteral("/assets/i18n/%1.json").arg(code)));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no string table for %s", qPrintable(code));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The table is copied into the translator, which therefore outlives this call. A key that the
    // table lacks comes back as itself. The translator stays in force until the caller sets an
    // empty one.
    static void useStringTable(const QString &code)
    {
        const QJsonObject strings = stringTable(code);
        I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
    }

    // Where each control of the top bar sits at the given page width, and how each caption
    // shows: on one line, on two, or in the tooltip.
    static QStringList toolbarFit(TemplatePage *page, int width)
    {
        // Measures the bar as text, one line per control, so that two pages can be compared with a
        // plain list comparison and a failure prints what moved. The page is left at the given
        // width.
        page->resize(width, kPageHeight);
        // Qt posts layout requests as events, and handling one can post the next, for example when
        // a dropped caption changes a button's size. One round would not be sure to reach the
        // final positions.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
        // The bar is found as the second parent above the save button. If the nesting of the
        // toolbar changes, this line has to follow it.
        QWidget *topBar = page->toolbarButton(QStringLiteral("save"))->parentWidget()->parentWidget();
        QStringList fit;
        for (QWidget *w : topBar->findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            // A GlyphButton reports for itself whether its label is shown or wrapped. For other
            // buttons a width below the size hint counts as a caption that does not fit. Widgets
            // that are neither buttons nor the page field are left out, so containers and plain
            // labels do not show up in the result.
            QString caption;
            if (auto *glyph = qobject_cast<GlyphButton *>(w))
                caption = glyph->text() + (glyph->text().isEmpty() ? QString()
                                           : !glyph->labelShown()  ? QStringLiteral(" in tooltip")
                                           : glyph->labelWrapped() ? QStringLiteral(" on two lines")
                                                                   : QString());
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                caption = button->text()
                    + (button->width() < button->sizeHint().width() ? QStringLiteral(" in tooltip") : QString());
            else if (w != page->pageField())
                continue;
            // Positions are taken relative to the page, as the controls have different parents.
            // This also makes them comparable between two pages in different windows.
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            fit << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                       .arg(w->metaObject()->className(), caption)
                       .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        return fit;
    }

    // The page box and the four arrows lie side by side inside the navigator.
    static bool navigatorClear(TemplatePage *page)
    {
        // The rectangles of the field and the arrows are compared directly with each other and
        // with the navigator's own rect(). That works as long as both kinds are direct children of
        // the navigator and share its coordinates.
        QWidget *navigator = page->pageNavigator();
        const QRect field = page->pageField()->geometry();
        const QList<GlyphButton *> arrows = navigator->findChildren<GlyphButton *>();
        // Without the check for four arrows, a navigator that had lost some or all of them would
        // pass the loop below with little or nothing to test.
        if (arrows.size() != 4 || !navigator->rect().contains(field))
            return false;
        for (GlyphButton *arrow : arrows)
            if (arrow->geometry().intersects(field) || !navigator->rect().contains(arrow->geometry()))
                return false;
        return true;
    }

    // The fit of a page that opens in the current language, at the default width and the narrow one.
    QStringList fitOfAPageOpenedNow()
    {
        // The window lives on the stack and takes the page with it on return, so each call
        // measures a page that has known no other language. The caller has to set the translator
        // first.
        QWidget window;
        window.resize(1500, 900);
        auto *page = new TemplatePage(sampleSet(kOtherId), &window);
        window.show();
        // Addressed to the second set, so the page under test keeps its own page count. Forty data
        // pages bring up the navigator, which takes room in the bar.
        EventBusExt::getDefault().fire(ChangePageIndexEvent(kOtherId, 1, 40));
        // On a time-out the one line returned cannot equal a measured fit, so the caller's
        // comparison fails and shows the reason.
        if (!QTest::qWaitFor([page] { return page->pageCount() == 40; }))
            return {QStringLiteral("the navigator never showed")};
        return toolbarFit(page, kDefaultPageWidth) + toolbarFit(page, kNarrowPageWidth);
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        // Every set counts as stored, so a save fires its event without asking for a folder first.
        // The lookup is static and lasts for all tests; the one test that replaces it sets this
        // one again at its end.
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    // Qt Test calls this before each test and before each data row, so rows do not share a page, a
    // history or recorded lines.
    void init()
    {
        open(sampleSet());
        _page->setFocus();
        // Set directly because the flag is global: a test that stopped while shortcuts were off
        // would otherwise silence the keys of the next one.
        editorShortcutsEnabled = true;
        // The recorder starts only after the page is open, and the lines that opening and focusing
        // still set off are thrown away. Each test therefore begins with an empty list.
        _events = std::make_unique<Recorder>();
        QCoreApplication::processEvents();
        _events->take();
    }

    void cleanup()
    {
        // The recorder goes before the window, so nothing is recorded while the page is being torn
        // down.
        _events.reset();
        _window.reset();
    }

    void shortcutsFireWithTheSetId_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("expected");
        // The Control key is held down through a Ctrl shortcut, so those carry keyHeld.
        const QString element = QStringLiteral("element %1 %2 1").arg(kSetId);
        // The set id has already filled %1 in the pattern, and the next arg() fills the lowest
        // marker left, which is %2. The copy row thus becomes "element", the set id, the copy
        // state and 1.
        QTest::newRow("Ctrl+C copies") << QKeySequence(Qt::CTRL | Qt::Key_C) << element.arg(int(ElementState::copy));
        QTest::newRow("Ctrl+V pastes") << QKeySequence(Qt::CTRL | Qt::Key_V) << element.arg(int(ElementState::paste));
        QTest::newRow("Ctrl+X cuts") << QKeySequence(Qt::CTRL | Qt::Key_X) << element.arg(int(ElementState::corp));
        QTest::newRow("Ctrl+Delete deletes") << QKeySequence(Qt::CTRL | Qt::Key_Delete)
                                             << element.arg(int(ElementState::delete_));
        QTest::newRow("Ctrl+Backspace deletes") << QKeySequence(Qt::CTRL | Qt::Key_Backspace)
                                                << element.arg(int(ElementState::delete_));
        QTest::newRow("Ctrl+T turns") << QKeySequence(Qt::CTRL | Qt::Key_T) << element.arg(int(ElementState::rotation));
        QTest::newRow("Ctrl+L locks") << QKeySequence(Qt::CTRL | Qt::Key_L) << element.arg(int(ElementState::lock));
        QTest::newRow("Ctrl+A selects all") << QKeySequence(Qt::CTRL | Qt::Key_A)
                                            << element.arg(int(ElementState::selectedAll));
        // No Control key is down here, so the line ends in 0 where the Ctrl shortcuts end in 1.
        QTest::newRow("Escape selects nothing")
            << QKeySequence(Qt::Key_Escape)
            << QStringLiteral("element %1 %2 0").arg(kSetId).arg(int(ElementState::unSelectedAll));
        QTest::newRow("Ctrl+B bold") << QKeySequence(Qt::CTRL | Qt::Key_B) << element.arg(int(ElementState::bold));
        QTest::newRow("Ctrl+I italic") << QKeySequence(Qt::CTRL | Qt::Key_I) << element.arg(int(ElementState::italic));
        QTest::newRow("Ctrl+U underline") << QKeySequence(Qt::CTRL | Qt::Key_U)
                                          << element.arg(int(ElementState::underline));
        // This request and the one for the next tab go to the main window, so their lines carry a
        // state but no set id.
        QTest::newRow("Ctrl+N asks the main window for a new template")
            << QKeySequence(Qt::CTRL | Qt::Key_N) << QStringLiteral("main %1").arg(int(TemplateState::create));
        QTest::newRow("Ctrl+Tab asks for the next tab")
            << QKeySequence(Qt::CTRL | Qt::Key_Tab) << QStringLiteral("main %1").arg(int(TemplateState::tab));
        // Print and save send the same event and differ in its mode: 2 for print, 0 for a plain
        // save.
        QTest::newRow("Ctrl+P saves and prints") << QKeySequence(Qt::CTRL | Qt::Key_P)
                                                 << QStringLiteral("save %1 2 -").arg(kSetId);
        QTest::newRow("Ctrl+S saves a stored set") << QKeySequence(Qt::CTRL | Qt::Key_S)
                                                   << QStringLiteral("save %1 0 -").arg(kSetId);
        QTest::newRow("Ctrl+O opens the spreadsheet import")
            << QKeySequence(Qt::CTRL | Qt::Key_O) << QStringLiteral("add %1 %2").arg(kSetId).arg(int(ElementType::excel));
    }
    void shortcutsFireWithTheSetId()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, expected);
        QTest::keySequence(_page, keys);
        // The whole list is compared, so a shortcut that fires twice or sets off a second command
        // fails as well.
        QTRY_COMPARE(_events->seen(), QStringList{expected});
    }

    // Each start value lies half a unit from a limit, so a full step would overshoot and has to be
    // cut to the limit exactly: from 19.5 the result is 20.0. The second press at the upper limit
    // checks that the value stays there.
    void zoomShortcutsStayInRange()
    {
        _page->scaleController().setValue(19.5);
        QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_Equal));
        QCOMPARE(_page->scaleController().value(), 20.0);
        QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_Equal));
        QCOMPARE(_page->scaleController().value(), 20.0);
        _page->scaleController().setValue(_page->scaleController().minScale + 0.5);
        QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_Minus));
        QCOMPARE(_page->scaleController().value(), _page->scaleController().minScale);
    }

    void loneKeysFireOnPressAndRelease()
    {
        QTest::keyPress(_page, Qt::Key_Control, Qt::ControlModifier);
        QVERIFY(keyHeld);
        // A second press without a release between, as a held key repeats. The expected list has
        // only one press line for Control, so the repeat must not be reported.
        QTest::keyPress(_page, Qt::Key_Control, Qt::ControlModifier, -1);
        QTest::keyRelease(_page, Qt::Key_Control, Qt::NoModifier);
        QVERIFY(!keyHeld);
        QTest::keyClick(_page, Qt::Key_Left);
        const QString multi = QString::number(int(ElementState::multiSelect));
        const QString left = QString::number(int(ElementState::left));
        // take() is used because seen() would hide the very Control lines that are checked here.
        // Each key gives a line ending in 1 for the press and one ending in 0 for the release.
        QCOMPARE(_events->take(), (QStringList{QStringLiteral("element %1 %2 1").arg(kSetId).arg(multi),
                                               QStringLiteral("element %1 %2 0").arg(kSetId).arg(multi),
                                               QStringLiteral("element %1 %2 1").arg(kSetId).arg(left),
                                               QStringLiteral("element %1 %2 0").arg(kSetId).arg(left)}));
    }

    // The release of the multi-select key went to a dialog: the next press that does not
    // carry Ctrl ends the mode, a click selects the one element it hits and an arrow moves.
    void aPressWithoutCtrlEndsAMultiSelectWhoseReleaseWasLost_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("a click without Ctrl selects one") << true;
        QTest::newRow("an arrow without Ctrl moves the selection") << false;
    }
    void aPressWithoutCtrlEndsAMultiSelectWhoseReleaseWasLost()
    {
        QFETCH(bool, click);
        _window.reset();
        open(twoRectangles(kSetId));
        EditCanvas *canvas = _page->canvas();
        // The elements appear only after the page has loaded its set. Clicking earlier would hit
        // an empty canvas.
        QTRY_COMPARE(canvas->elements().size(), size_t(4));
        // Converts the middle of an element's frame from canvas units to widget pixels, so the
        // click lands on it at whatever zoom the page opened with. An unknown id gives the point
        // 0,0.
        const auto centreOf = [canvas](qint64 id) {
            for (const ElDataPtr &el : canvas->elements())
                if (el->id == id)
                    return canvas->canvasToWidget(QPointF(el->frame.x + el->frame.width / 2,
                                                          el->frame.y + el->frame.height / 2)).toPoint();
            return QPoint();
        };
        const qint64 first = kSetId + 1, second = kSetId + 2;
        QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(first));
        // No release follows anywhere in this test; that stands for the release that went to a
        // dialog. The key goes to the widget that has the focus after the click, as it would from
        // a keyboard.
        QTest::keyPress(QApplication::focusWidget(), Qt::Key_Control, Qt::ControlModifier);
        QTRY_VERIFY(!canvas->singleSelectMode());
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, centreOf(second));
        QTRY_COMPARE(_page->selectedElements().size(), 2);
        // The position before the arrow key, for the second row: the selection has to move right
        // from here.
        const double x = canvas->selectedElements().front()->frame.x;
        if (click) {
            QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(first));
            QTRY_COMPARE(_page->selectedElements().size(), 1);
            QCOMPARE(_page->selectedElements().front()->id, first);
            // It is not enough that one element is selected; the canvas must have left the mode
            // too, or the next click would add to the selection again.
            QTRY_VERIFY(canvas->singleSelectMode());
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            QTRY_VERIFY(canvas->selectedElements().front()->frame.x > x);
            QTRY_VERIFY(canvas->singleSelectMode());
        }
        QVERIFY(!keyHeld);
    }

    void shortcutsAreOffWhileATextFieldEdits()
    {
        setEditorShortcutsEnabled(false);
        QCoreApplication::processEvents();
        QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_C));
        QTest::keyClick(_page, Qt::Key_Up);
        // The raw list is checked, so not even the Control key's own press and release may be
        // reported while a text field edits.
        QVERIFY(_events->take().isEmpty());
        setEditorShortcutsEnabled(true);
        QCoreApplication::processEvents();
        QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_C));
        QCOMPARE(_events->seen().size(), 1);
    }

    void eventsOfOtherSetsAreIgnored()
    {
        EventBus &bus = EventBusExt::getDefault();
        bus.fire(ChangePageIndexEvent(kOtherId, 3, 7));
        QCoreApplication::processEvents();
        QCOMPARE(_page->pageCount(), 1);
        // isVisibleTo() asks whether the navigator would show if its page did, so the answer
        // depends on the navigator alone. With a single data page it stays hidden.
        QVERIFY(!_page->pageNavigator()->isVisibleTo(_page));
        bus.fire(ChangePageIndexEvent(kSetId, 3, 7));
        QCoreApplication::processEvents();
        QCOMPARE(_page->pageCount(), 7);
        QCOMPARE(_page->pageIndex(), 3);
        QVERIFY(_page->pageNavigator()->isVisibleTo(_page));
        QCOMPARE(_page->pageField()->text(), QStringLiteral("3 / 7"));
        // A selection of another set leaves the panel's hint page up.
        auto element = std::make_shared<ElData>(1, ElementType::text);
        // The event names the element both as selected and as present, so a page that ignored the
        // set id would end up with a selection.
        bus.fire(ChangeMenuPageEvent({element}, {element}, kOtherId, 0, 0));
        QCoreApplication::processEvents();
        QVERIFY(_page->selectedElements().isEmpty());
    }

    void pageFieldClampsAndRecordsTheMove_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        // A page the field cannot take leaves the page shown, and the field says its range.
        QTest::newRow("a page that exists") << QStringLiteral("3") << 3;
        // The rows from here on expect page 2, the page shown before typing. The count is 4, so 0
        // and 9 lie just outside and well outside the range of 1 to 4.
        QTest::newRow("0 keeps the page") << QStringLiteral("0") << 2;
        QTest::newRow("an empty field keeps the page") << QString() << 2;
        QTest::newRow("a number above the count keeps the page") << QStringLiteral("9") << 2;
        QTest::newRow("1.5 keeps the page, never page 15") << QStringLiteral("1.5") << 2;
    }
    void pageFieldClampsAndRecordsTheMove()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        EventBusExt::getDefault().fire(ChangePageIndexEvent(kSetId, 2, 4));
        QCoreApplication::processEvents();
        _events->take();
        _page->pageField()->setFocus();
        // With the focus the field shows the bare page number; without it the text reads like "2 /
        // 4".
        QCOMPARE(_page->pageField()->text(), QStringLiteral("2"));
        _page->pageField()->clear();
        QTest::keyClicks(_page->pageField(), typed);
        // Moving the focus away is what commits the typed text.
        _page->setFocus();
        QCOMPARE(_page->pageIndex(), page);
        // The page event is fired even when the entry was refused, and then it names the page
        // already shown, here 2.
        QCOMPARE(_events->take(), QStringList{QStringLiteral("page %1 %2").arg(kSetId).arg(page)});
        // Only a real move enters the history: typing 3 gives one entry, and the rows that stay on
        // page 2 give none.
        QCOMPARE(_page->actionStack()->size(), page == 2 ? 0 : 1);
    }

    void rotatePageTurnsAndTurnsBack()
    {
        GlyphButton *rotate = _page->toolbarButton(QStringLiteral("rotationPage"));
        QVERIFY(rotate);
        _page->templateRotation(90);
        // The button is looked up by another key once the page is turned, because the same control
        // now offers to turn it back.
        QVERIFY(_page->toolbarButton(QStringLiteral("unRotationPage")));
        // A save first turns the design back, so the stored set keeps its sides.
        _page->handleSaveTemplate();
        QTRY_COMPARE(_events->seen(), (QStringList{QStringLiteral("rotate %1 90").arg(kSetId),
                                                   QStringLiteral("rotate %1 -90").arg(kSetId),
                                                   QStringLiteral("save %1 0 -").arg(kSetId)}));
        QCOMPARE(_page->pageRotation(), 0);
    }

    // A double click on a toolbar button is one click: rotate page turns the design once,
    // and every other button acts once.
    void aDoubleClickOnAToolbarButtonActsOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        const QString id = QString::number(kSetId);
        // This button fires no recorded event but opens a dialog. The test adds the line "dialog"
        // for each open one, so every row can be compared in the same way.
        QTest::newRow("new template") << "buttonTemplateNew" << QStringList{QStringLiteral("dialog")};
        QTest::newRow("save") << "save" << QStringList{QStringLiteral("save %1 0 -").arg(id)};
        QTest::newRow("print") << "print" << QStringList{QStringLiteral("save %1 2 -").arg(id)};
        QTest::newRow("label settings") << "templateSet" << QStringList{QStringLiteral("settings %1").arg(id)};
        QTest::newRow("rotate page") << "rotationPage" << QStringList{QStringLiteral("rotate %1 90").arg(id)};
        QTest::newRow("copy") << "copy" << QStringList{QStringLiteral("copy %1").arg(id)};
        QTest::newRow("lock") << "lock" << QStringList{QStringLiteral("lock %1 1").arg(id)};
        QTest::newRow("rotate") << "rotate" << QStringList{QStringLiteral("turn %1 90").arg(id)};
        QTest::newRow("delete") << "delete" << QStringList{QStringLiteral("delete %1").arg(id)};
    }
    void aDoubleClickOnAToolbarButtonActsOnce()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        GlyphButton *b = _page->toolbarButton(button);
        QVERIFY(b);
        // As the window system delivers a double click: a click, then the double-click
        // event in place of the second press, then its release.
        QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseDClick(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        QCoreApplication::processEvents();
        QStringList seen = _events->seen();
        // Each open dialog counts as one line, so a double click that opened two of them would
        // give two lines and fail.
        const int dialogs = int(DialogLayer::openDialogs(_window.get()).size());
        for (int i = 0; i < dialogs; ++i)
            seen << QStringLiteral("dialog");
        QCOMPARE(seen, expected);
        if (button == QLatin1String("rotationPage")) {
            // A second click taken as real would have turned the page back to 0, as the button
            // changes its meaning after the first.
            QCOMPARE(_page->pageRotation(), 90);
            QVERIFY(_page->toolbarButton(QStringLiteral("unRotationPage")));
        }
    }

    void busyLockDropsARepeatedCommand()
    {
        _page->handleSaveTemplate();
        // Called while the first save still holds the busy lock, so it is dropped and not queued:
        // only one line appears.
        _page->handleSaveTemplate();
        QTRY_COMPARE(_events->seen(), QStringList{QStringLiteral("save %1 0 -").arg(kSetId)});
        QTRY_VERIFY_WITH_TIMEOUT(!_page->isBusy(), 1000);
        // Read after the lock has ended, so a save that was merely delayed would show up here as a
        // second line. It also empties the list for the third save, which has to go through.
        QCOMPARE(_events->take().size(), 1);
        _page->handleSaveTemplate();
        QTRY_COMPARE(_events->seen(), QStringList{QStringLiteral("save %1 0 -").arg(kSetId)});
    }

    void closeQuestionSaveIsNeverDropped()
    {
        // A guarded command just before the close question's "save" holds the busy lock;
        // the save and close still happen once the lock ends.
        QVERIFY(_page->guard());
        // The argument asks to close after saving, which the event carries as mode 5. Unlike an
        // ordinary save it waits for the lock, so the list is still empty on the next line and
        // fills only later.
        _page->handleSaveTemplate(true);
        QVERIFY(_events->take().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(_events->seen(), QStringList{QStringLiteral("save %1 5 -").arg(kSetId)}, 2000);
    }

    void closeQuestionAnswers()
    {
        // The question for another set must not open a dialog on this page; the same event with
        // its own id must open exactly one.
        EventBusExt::getDefault().fire(WillCloseTemplateEvent(kOtherId));
        QCoreApplication::processEvents();
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        EventBusExt::getDefault().fire(WillCloseTemplateEvent(kSetId));
        QCoreApplication::processEvents();
        QList<DialogLayer *> dialogs = DialogLayer::openDialogs(_window.get());
        QCOMPARE(dialogs.size(), 1);
        // The answer false means leaving without saving: the only event is the exit, with no save
        // before it.
        dialogs.front()->close(QVariant(false));
        QTRY_COMPARE(_events->seen(), QStringList{QStringLiteral("exit")});
    }

    void unsavedSetAsksForAFolder()
    {
        // With the set reported as not yet stored, a save first has to ask where to put it.
        TemplatePage::setSavedRowLookup([](qint64) { return ready(false); });
        _page->handleSaveTemplate();
        QTRY_COMPARE(DialogLayer::openDialogs(_window.get()).size(), 1);
        // The answer is passed on as the event's text. In the line "save", set id, 0, 0, the first
        // 0 is the mode and the second the folder that was chosen.
        DialogLayer::openDialogs(_window.get()).front()->close(QVariant(QStringLiteral("0")));
        QTRY_COMPARE(_events->seen(), QStringList{QStringLiteral("save %1 0 0").arg(kSetId)});
        _events->take();
        // The second save would be dropped while the lock lasts, and no dialog would come.
        QTRY_VERIFY_WITH_TIMEOUT(!_page->isBusy(), 1000);
        _page->handleSaveTemplate();
        QTRY_COMPARE(DialogLayer::openDialogs(_window.get()).size(), 1);
        // Closing without an answer cancels the save. Nothing signals a cancel, so the test waits
        // 50 ms and then checks that no line arrived.
        DialogLayer::openDialogs(_window.get()).front()->close();
        QTest::qWait(50);
        QVERIFY(_events->take().isEmpty());
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    void historyEndsWithTheTab()
    {
        // One recorded step, so that there is a history to lose. Histories are looked up by set id
        // through the ActionManager, and destroying the page has to remove the entry; otherwise a
        // set opened again would offer to undo steps of its earlier tab.
        _page->actionStack()->push(std::make_unique<PageChangeAction>(kSetId, 1, 2));
        QVERIFY(ActionManager::instance().getActionStack(kSetId));
        _window.reset();
        QVERIFY(!ActionManager::instance().getActionStack(kSetId));
        _window = std::make_unique<QWidget>();
        auto *again = new TemplatePage(sampleSet(), _window.get());
        QVERIFY(!again->actionStack()->canUndo());
    }

    // The labels of a menu, separators as "-", a submenu as its title and its items in brackets.
    static QStringList menuLabels(QMenu *menu)
    {
        // Calls itself for a submenu, so the whole tree becomes one flat list in menu order. A
        // submenu with the items a and b under the title T gives "T[a,b]".
        QStringList out;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                out << QStringLiteral("-");
            else if (a->menu())
                out << a->text() + QStringLiteral("[") + menuLabels(a->menu()).join(QLatin1Char(',')) + QStringLiteral("]");
            else
                out << a->text();
        }
        return out;
    }
    // Searches depth first by exact text and returns null when nothing matches. An entry is
    // compared before its submenu is searched, so a title wins over an item of the same name
    // inside it.
    static QAction *menuItem(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text)
                return a;
            if (a->menu())
                if (QAction *inner = menuItem(a->menu(), text))
                    return inner;
        }
        return nullptr;
    }

    void applicationMenuListsItsItemsInOrder()
    {
        const QString photo = I18n::tr(QStringLiteral("photo"));
        const QStringList expected{
            I18n::tr(QStringLiteral("buttonTemplateNew")), QStringLiteral("-"), I18n::tr(QStringLiteral("save")),
            I18n::tr(QStringLiteral("saveAs")) + QStringLiteral("[")
                + QStringList{I18n::tr(QStringLiteral("saveNewTemplate")), QStringLiteral("-"),
                              QStringLiteral("PNG ") + photo + QStringLiteral("(.png)"), QStringLiteral("-"),
                              QStringLiteral("JPG ") + photo + QStringLiteral("(.jpg)"), QStringLiteral("-"),
                              QStringLiteral("PDF")}.join(QLatin1Char(','))
                + QStringLiteral("]"),
            QStringLiteral("-"), I18n::tr(QStringLiteral("print")), QStringLiteral("-"),
            I18n::tr(QStringLiteral("templateSet")), QStringLiteral("-"), I18n::tr(QStringLiteral("dialogMsgBackGoBack"))};
        QCOMPARE(menuLabels(_page->menu()), expected);
    }

    void applicationMenuItemsFireTheirEvents_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("expected"); // %1 is the set id
        QTest::addColumn<bool>("guarded");
        const QString photo = I18n::tr(QStringLiteral("photo"));
        // The number after the set id is the mode by which the receiver tells the commands apart:
        // 1 saves a new template, 3 writes PNG, 4 JPG, 6 PDF, 2 prints and 0 saves.
        QTest::newRow("save as a new template") << I18n::tr(QStringLiteral("saveNewTemplate")) << "save %1 1 -" << true;
        QTest::newRow("PNG picture") << QStringLiteral("PNG ") + photo + QStringLiteral("(.png)") << "save %1 3 -" << true;
        QTest::newRow("JPG picture") << QStringLiteral("JPG ") + photo + QStringLiteral("(.jpg)") << "save %1 4 -" << true;
        QTest::newRow("PDF") << QStringLiteral("PDF") << "save %1 6 -" << true;
        QTest::newRow("print") << I18n::tr(QStringLiteral("print")) << "save %1 2 -" << true;
        QTest::newRow("save") << I18n::tr(QStringLiteral("save")) << "save %1 0 -" << true;
        QTest::newRow("settings") << I18n::tr(QStringLiteral("templateSet")) << "settings %1" << false;
        QTest::newRow("back leaves without a question") << I18n::tr(QStringLiteral("dialogMsgBackGoBack")) << "exit" << false;
    }
    void applicationMenuItemsFireTheirEvents()
    {
        QFETCH(QString, item);
        QFETCH(QString, expected);
        QFETCH(bool, guarded);
        QAction *action = menuItem(_page->menu(), item);
        QVERIFY(action);
        action->trigger();
        // A second press at once is dropped by the busy lock for the guarded items.
        action->trigger();
        // The "exit" row has no marker for the id, and QString::arg() prints a warning when there
        // is none to fill.
        const QString line = expected.contains(QLatin1String("%1")) ? expected.arg(kSetId) : expected;
        QStringList twice{line};
        // Items outside the lock fire on both presses, so two equal lines are expected for them
        // and one for the guarded items.
        if (!guarded)
            twice << line;
        QTRY_COMPARE(_events->seen(), twice);
        QCOMPARE(_page->isBusy(), guarded);
    }

    void informationCardFollowsTheHintIcon()
    {
        auto *hint = _page->findChild<QWidget *>(QStringLiteral("templateInfoHint"));
        QVERIFY(hint);
        QVERIFY(!_page->infoCard()->isVisible());
        // The events are sent straight to the icon, so the result does not depend on where the
        // real mouse pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(hint, &enter);
        QVERIFY(_page->infoCard()->isVisible());
        QCOMPARE(_page->infoCard()->size(), QSize(200, 100));
        QCOMPARE(_page->infoCard()->x(), 60);
        QCOMPARE(_page->infoText()->text().count(QStringLiteral("<br>")), 3);
        // The card's text is HTML, with three breaks between its four lines. It is turned into
        // plain text first, so the comparison does not depend on the tags around the words.
        const QString plain = QTextDocumentFragment::fromHtml(_page->infoText()->text()).toPlainText();
        QCOMPARE(plain.split(QLatin1Char('\n')),
                 (QStringList{I18n::tr(QStringLiteral("templateMsg")),
                              I18n::tr(QStringLiteral("labelSize")) + QStringLiteral("50mm x 30mm"),
                              I18n::tr(QStringLiteral("templateName")) + QStringLiteral(": Shelf"),
                              I18n::tr(QStringLiteral("columnNum")) + QStringLiteral(": 1")}));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hint, &leave);
        QVERIFY(!_page->infoCard()->isVisible());
    }

    void informationCardCutsALongNameAndEscapesIt()
    {
        // Given the second id because it joins the first page in the same window.
        TemplateSet set = sampleSet(kOtherId);
        set.name = QStringLiteral("<b>Pantry</b> shelves of the north wing, second row");
        auto *page = new TemplatePage(set, _window.get());
        page->resize(1500, 900);
        auto *hint = page->findChild<QWidget *>(QStringLiteral("templateInfoHint"));
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(hint, &enter);
        const QString html = page->infoText()->text();
        // The name's own tags must reach the label escaped; taken as markup they would vanish from
        // the text and change how it looks.
        QVERIFY(!html.contains(QLatin1String("<b>")));
        const QStringList lines = QTextDocumentFragment::fromHtml(html).toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4);
        // The third line holds the name. The sign 0x2026 is the ellipsis that marks it as cut.
        QVERIFY2(lines[2].endsWith(QChar(0x2026)), qPrintable(lines[2]));
        QFont f = page->infoText()->font();
        f.setPixelSize(13);
        // Measured in the label's font at 13 pixels: the card is 200 wide, which less 24 leaves
        // 176 pixels for the line.
        QVERIFY(QFontMetrics(f).horizontalAdvance(lines[2]) <= 200 - 24);
    }

    void fontCheckRunsAfterASelectionChangeOfItsOwnSet()
    {
        // The checks that the canvas's own first report started end before the hook is set.
        QTest::qWait(3 * TemplatePage::kFontCheckDelayMs);
        int calls = 0;
        size_t seenElements = 0;
        bool replace = false;
        // The hook refers to local variables of this test, which is why the last line of the test
        // removes it before they go out of scope.
        TemplatePage::setUnsupportedFontCheck([&](const std::vector<ElDataPtr> &elements) {
            ++calls;
            seenElements = elements.size();
            return replace;
        });
        auto text = std::make_shared<ElData>(1, ElementType::text);
        EventBusExt::getDefault().fire(ChangeMenuPageEvent({}, {text, text}, kOtherId, 0, 0));
        QTest::qWait(2 * TemplatePage::kFontCheckDelayMs);
        QCOMPARE(calls, 0);
        // The selection is empty and the second list holds two texts. The check must receive those
        // two, so it covers what is on the label and not just what is selected.
        EventBusExt::getDefault().fire(ChangeMenuPageEvent({}, {text, text}, kSetId, 0, 0));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0); // it waits its delay
        QTRY_COMPARE(calls, 1);
        QCOMPARE(seenElements, size_t(2));
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());

        // A replacement is told once in an alert.
        replace = true;
        EventBusExt::getDefault().fire(ChangeMenuPageEvent({}, {text}, kSetId, 0, 0));
        QTRY_COMPARE(DialogLayer::openDialogs(_window.get()).size(), 1);
        QStringList texts;
        for (QLabel *l : DialogLayer::openDialogs(_window.get()).front()->findChildren<QLabel *>())
            texts << l->text();
        QVERIFY(texts.contains(I18n::tr(QStringLiteral("fontM.msgUnsupportedFontTip1"))));
        QVERIFY(texts.contains(I18n::tr(QStringLiteral("titleHint"))));
        // Enter answers as its one button does.
        QTest::keyClick(DialogLayer::openDialogs(_window.get()).front()->panel(), Qt::Key_Return);
        QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        replace = false;

        // A print-mode switch or a removed user font is checked when the tab shows again.
        const int before = calls;
        // The switch only leaves a note that a check is due. It runs at the next
        // RefreshTemplateEvent for this set, and that check uses the note up: the second refresh
        // below starts none.
        EventBusExt::getDefault().fire(SwitchPrintModeEvent{});
        QTest::qWait(2 * TemplatePage::kFontCheckDelayMs);
        QCOMPARE(calls, before);
        EventBusExt::getDefault().fire(RefreshTemplateEvent(kSetId));
        QTRY_COMPARE(calls, before + 1);
        EventBusExt::getDefault().fire(RefreshTemplateEvent(kSetId));
        QTest::qWait(2 * TemplatePage::kFontCheckDelayMs);
        QCOMPARE(calls, before + 1);
        // Removing a user font leaves the same note, so the refresh right after it brings exactly
        // one more check.
        EventBusExt::getDefault().fire(DeleteUserFontEvent{});
        EventBusExt::getDefault().fire(RefreshTemplateEvent(kSetId));
        QTRY_COMPARE(calls, before + 2);
        TemplatePage::setUnsupportedFontCheck({});
    }

    void toolbarShowsEveryControlAtTheSmallestWindow_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("one page") << 1;
        QTest::newRow("with the data-page navigator") << 40;
    }
    void toolbarShowsEveryControlAtTheSmallestWindow()
    {
        QFETCH(int, pages);
        // The default page size, so this is the smallest bar the window gives without being made
        // narrower.
        _page->resize(1166, 778 - 40);
        EventBusExt::getDefault().fire(ChangePageIndexEvent(kSetId, 1, pages));
        QTRY_COMPARE(_page->pageCount(), pages);
        QCOMPARE(_page->pageNavigator()->isVisible(), pages > 1);
        QCoreApplication::processEvents();
        // Every control of the bar lies wholly inside the page.
        QList<QWidget *> controls;
        for (const char *key : {"buttonTemplateNew", "save", "print", "templateSet", "rotationPage", "copy", "lock",
                                "rotate", "delete"})
            controls << _page->toolbarButton(QString::fromLatin1(key));
        controls << _page->pageNavigator() << _page->pageField();
        for (QWidget *control : controls) {
            QVERIFY(control);
            // With one data page the navigator and its field are hidden and have no place to
            // check. The null check comes before this, so a button missing under its key still
            // fails.
            if (!control->isVisible())
                continue;
            const QRect onPage(control->mapTo(_page, QPoint(0, 0)), control->size());
            QVERIFY2(_page->rect().contains(onPage), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                                   .arg(control->metaObject()->className())
                                                                   .arg(onPage.x()).arg(onPage.y())
                                                                   .arg(onPage.width()).arg(onPage.height())));
        }
        // Nothing scrolls: the top bar holds no scroll bar.
        QWidget *topBar = _page->toolbarButton(QStringLiteral("save"))->parentWidget()->parentWidget();
        QVERIFY(topBar->findChildren<QScrollBar *>().isEmpty());
    }

    // After a change of language the open page shows every text of its bars in the new one.
    void aChangeOfLanguageRetranslatesThePage()
    {
        // Every translation now begins with a mark, so a text without it was not fetched again
        // after the change of language.
        I18n::setTranslator([](const QString &key) { return QStringLiteral("DE:") + key; });
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German));
        EventBusExt::getDefault().fire(ChangeLanguageEvent{});
        QCoreApplication::processEvents();
        // Leftovers are collected rather than checked on the spot. A failing check returns from
        // the test at once and would leave the German locale and the marking translator in place
        // for the tests that follow.
        QStringList old;
        for (GlyphButton *b : _page->findChildren<GlyphButton *>())
            if (!b->text().isEmpty() && !b->text().startsWith(QLatin1String("DE:")))
                old << b->text();
        for (QCheckBox *box : _page->findChildren<QCheckBox *>())
            if (!box->text().startsWith(QLatin1String("DE:")))
                old << box->text();
        // Only two texts are looked for in labels: the bare key labelSize, and refreshData as the
        // text of a link.
        for (QLabel *label : _page->findChildren<QLabel *>())
            if (label->text() == QLatin1String("labelSize") || label->text().contains(QLatin1String(">refreshData<")))
                old << label->text();
        // Tooltips too: each holds a translated text, or is a shortcut alone.
        const QRegularExpression shortcutAlone(QStringLiteral("^(Ctrl|\u2318)  \\S+$"));
        for (QWidget *w : _page->findChildren<QWidget *>())
            if (!w->toolTip().isEmpty() && !w->toolTip().contains(QLatin1String("DE:"))
                && !shortcutAlone.match(w->toolTip()).hasMatch())
                old << w->toolTip();
        const bool found = _page->toolbarButton(QStringLiteral("save"));
        QLocale::setDefault(before);
        I18n::setTranslator({});
        QCOMPARE(old, QStringList());
        QVERIFY(found);
    }

    // With the data-page navigator shown, every button keeps its caption at the default
    // window size in every language, opened in it or chosen after any other one: a page
    // that changes language fits its bar exactly as a page opened in that language does.
    // A much narrower page costs only the labels that do not fit.
    void theToolbarDropsOnlyTheLabelsThatDoNotFit_data()
    {
        QTest::addColumn<QStringList>("walk");
        const QStringList codes{QStringLiteral("en"), QStringLiteral("zh_CN"), QStringLiteral("zh_TW"),
                                QStringLiteral("th"), QStringLiteral("de"), QStringLiteral("es"),
                                QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ja"),
                                QStringLiteral("ko"), QStringLiteral("pl"), QStringLiteral("pt"),
                                QStringLiteral("ru")};
        for (const QString &code : codes)
            QTest::newRow(qPrintable(code)) << QStringList{code};
        // 13 is prime: the rounds of stride 1 to 12 from English each visit every language and
        // come back, so that each language is chosen once after each other one.
        QStringList walk;
        // Twelve rounds of thirteen steps give 156 choices. Stride 2, for example, takes the
        // places 2, 4 and so on to 12, then 14 % 13 = 1, 3 and on to 11, and ends at 26 % 13 = 0,
        // which is English again.
        for (qsizetype stride = 1; stride < codes.size(); ++stride)
            for (qsizetype step = 1; step <= codes.size(); ++step)
                walk << codes[step * stride % codes.size()];
        QTest::newRow("each language chosen after each other one") << walk;
    }
    void theToolbarDropsOnlyTheLabelsThatDoNotFit()
    {
        QFETCH(QStringList, walk);
        // The checks below can leave the function early; the guard resets the translator on every
        // way out.
        const auto restore = qScopeGuard([] { I18n::setTranslator({}); });
        EventBusExt::getDefault().fire(ChangePageIndexEvent(kSetId, 1, 40));
        QTRY_COMPARE(_page->pageCount(), 40);
        // The language changes under a page that keeps its size, as in the window.
        _page->resize(kDefaultPageWidth, kPageHeight);
        // The fit of a newly opened page, kept by language, so the long walk opens 13 pages for
        // comparison and not 156.
        QHash<QString, QStringList> opened;
        for (const QString &code : std::as_const(walk)) {
            useStringTable(code);
            if (!opened.contains(code))
                opened.insert(code, fitOfAPageOpenedNow());
            // The language is chosen in the settings, over the home tab: the page is hidden then.
            _page->hide();
            // Sent while the page is hidden, so the bar has to come out right although it was not
            // on screen when its captions changed.
            EventBusExt::getDefault().fire(ChangeLanguageEvent{});
            for (int round = 0; round < 3; ++round)
                QCoreApplication::processEvents();
            _page->show();
            const QStringList fit = toolbarFit(_page, kDefaultPageWidth);
            QVERIFY2(fit.filter(QStringLiteral("in tooltip")).isEmpty(),
                     qPrintable(code + QStringLiteral(": ") + fit.join(QStringLiteral("; "))));
            QVERIFY2(navigatorClear(_page), qPrintable(code));
            const QStringList narrow = toolbarFit(_page, kNarrowPageWidth);
            // Measured for English: the captions of other languages are longer.
            if (code == QLatin1String("en"))
                QVERIFY2(narrow.filter(QStringLiteral("in tooltip")).size() <= 4, qPrintable(narrow.join(u';')));
            // The lists hold the position, size and caption state of each control, so one pixel of
            // difference left over from an earlier language fails here. Both sides put the default
            // width first and the narrow one second.
            QCOMPARE(fit + narrow, opened.value(code));
            // The next language has to meet the page at its default width, not at the narrow one
            // just measured.
            _page->resize(kDefaultPageWidth, kPageHeight);
        }
        // The check of the widest captions is left to the rows with a single language, each of
        // which covers its own.
        if (walk.size() > 1)
            return;
        // The widest captions: the page turned, and the lock button saying "unlock" (it does
        // for a locked selection).
        _page->toolbarButton(QStringLiteral("rotationPage"))->click();
        QVERIFY(_page->toolbarButton(QStringLiteral("unRotationPage")));
        const QJsonObject strings = stringTable(walk.front());
        // Gives the lock button the text for "unlock" without the need for a locked selection.
        // Other keys are looked up as usual, and the event below makes the page fetch its captions
        // again.
        I18n::setTranslator([strings](const QString &key) {
            return strings.value(key == QLatin1String("lock") ? QStringLiteral("unlock") : key).toString(key);
        });
        EventBusExt::getDefault().fire(ChangeLanguageEvent{});
        QCoreApplication::processEvents();
        const QStringList turned = toolbarFit(_page, kDefaultPageWidth);
        QVERIFY2(turned.filter(QStringLiteral("in tooltip")).isEmpty(), qPrintable(turned.join(QStringLiteral("; "))));
        QVERIFY(navigatorClear(_page));
    }

    void thePageFieldKeepsOneRule()
    {
        // Three counts in a row, so the field is given a new range each time. The rule must be
        // changed in place: one object has to remain, with the last range of 1 to 12, or an older
        // limit such as 3 would still refuse page 5.
        for (int count : {3, 7, 12})
            EventBusExt::getDefault().fire(ChangePageIndexEvent(kSetId, 1, count));
        QTRY_COMPARE(_page->pageCount(), 12);
        const auto rules = _page->pageField()->findChildren<WholeNumberField *>();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.front()->minValue(), 1);
        QCOMPARE(rules.front()->maxValue(), 12);
    }

    void aTabHoldingElementsClosesCleanly()
    {
        // The canvas writes its elements back into the page's set when it goes: the page
        // must still hold the set then.
        TemplateSet set = sampleSet(kOtherId);
        // A template for the canvas to load and to write its elements back to.
        set.templates.push_back(Template::create(kOtherId, 400, 240, kOtherId, kOtherId));
        for (int round = 0; round < 3; ++round) {
            auto *page = new TemplatePage(set, _window.get());
            page->resize(1200, 800);
            page->show();
            QTRY_VERIFY(!page->canvas()->elements().empty());
            // Armed kinds are placed by a click on the canvas.
            for (const ElementType type : {ElementType::text, ElementType::barcode}) {
                EventBusExt::getDefault().fire(AddElementEvent(type, kOtherId));
                // The request is delivered through the event loop. A click before the canvas is
                // armed would not place anything.
                QTRY_VERIFY(page->canvas()->armedType().has_value());
                QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->rect().center());
            }
            // Both elements were placed on the same spot, yet only one may be selected at the end.
            QTRY_COMPARE(page->selectedElements().size(), 1);
            // Deletes the page itself while its window lives on, as closing one tab does. Qt takes
            // a deleted child out of its parent, so the window does not delete it again. The next
            // round then opens the same set id anew.
            delete page;
        }
    }
};

QTEST_MAIN(TestTemplatePage)
#include "tst_templatepage.moc"
