// The content panel inside its real frame, whose refresh rebuilds every panel at once, as
// the editor page does. Each control is driven by mouse and key events while the rebuild
// it causes runs; the build with address sanitising reports any widget freed under its
// own handler.
#include "panels/EditMenuPage.h"
#include "panels/Glyphs.h"
#include "panels/TextContentMenu.h"

#include "canvas/ActionStack.h"
#include "dataimport/ElCustomListButton.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElDataFactory.h"
#include "elements/SerialCode.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765800000400;

// Each value names a gesture, and some of them touch several controls. The data table stores them
// as int, and the test turns them back with Control(control).
enum class Control {
    stepUp,
    stepTyped,
    lengthUp,
    lengthDown,
    decrement,
    incrementAgain,
    periodUp,
    startTypedThenStep,
    startStepLength,
};

// Returns a reference into the element's live list, so it shows later edits but must not be kept
// across an undo, which may change the list. The element needs a current content with a list,
// because nothing is checked for null.
std::vector<CustomData> &partsOf(const ElDataPtr &element) { return *element->content.current->list; }

void settle()
{
    // Bus deliveries, then the widgets handed over for deletion.
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests, so they are sent here by hand.
    // This makes replaced widgets really go away, and a pointer fetched before settle() must be
    // fetched again if a rebuild came between. The last pass handles what the deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void typeInto(QWidget *field, const QString &text)
{
    // A real click moves the focus as a user would, so the field that had it before sees its
    // focus-out here. Selecting everything then makes the typed text replace the old value. No
    // settle() follows, and the caller decides when pending deletions run.
    QTest::mouseClick(field, Qt::LeftButton);
    QVERIFY(field->hasFocus());
    if (auto *line = qobject_cast<QLineEdit *>(field))
        line->selectAll();
    else if (auto *box = qobject_cast<QPlainTextEdit *>(field))
        box->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// The loop under test runs from a control to the holder's refresh and on to setHolder, which
// rebuilds the panels while the control's handler is still on the call stack. _selected, _all,
// _set and _stack outlive each holder, so a rebuild finds the same element and history. Tests act
// through menu() and rows(), which look widgets up afresh, and compare the stored parts with what
// the rebuilt panel shows.
class TestContentRebuilds : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // Owned by _window as its child widget, so it is invalid from the reset in cleanup() until
    // init() makes the next one.
    EditMenuPage *_page = nullptr;
    TemplateSet _set;
    ActionStack _stack;
    ElDataPtr _element;
    std::shared_ptr<QList<ElDataPtr>> _selected;
    std::shared_ptr<std::vector<ElDataPtr>> _all;
    // Counts rebuilds, so a test can show that a change really went through the refresh and was
    // not merely written to the element.
    int _refreshes = 0;

    // A new holder on every refresh, handed to the frame at once, as the editor page does.
    std::shared_ptr<EditBottomMenuParent> frameHolder()
    {
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = _selected;
        holder->allElements = _all;
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        // The lambda captures only this, not the holder, so a holder does not keep itself alive.
        // It runs at once, inside the caller, and gives the page a new holder that carries its own
        // refresh.
        holder->refresh = [this] {
            ++_refreshes;
            _page->setHolder(frameHolder());
        };
        return holder;
    }

    void show(const ElDataPtr &element)
    {
        _element = element;
        _selected = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{element});
        _all = std::make_shared<std::vector<ElDataPtr>>(std::vector<ElDataPtr>{element});
        // The page's element list is reached through TemplateUtils rather than through the holder,
        // so it has to be set for each element shown, before the page gets its holder.
        TemplateUtils::pageElements() = *_all;
        _page->setHolder(frameHolder());
        settle();
    }

    TextContentMenu *menu() const { return _page->textContentMenu(); }

    QList<ElCustomListButton *> rows() const
    {
        // Activating the layout gives freshly built rows their geometry now; tapRow needs their
        // height to aim the click. Only direct children count as rows, not buttons nested inside
        // them.
        menu()->partList()->layout()->activate();
        return menu()->partList()->findChildren<ElCustomListButton *>(QString(), Qt::FindDirectChildrenOnly);
    }
    void tapRow(int index)
    {
        // The row may be replaced by the rebuild its click causes, so it is not used after
        // settle().
        ElCustomListButton *row = rows().at(index);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
        settle();
    }

    // The text element "123" with a serial part after it, as the add button makes it.
    SerialCode *serialAfter123()
    {
        show(ElDataFactory::text(10, 10, nullptr, QStringLiteral("123")));
        QTest::mouseClick(menu()->addSerialButton(), Qt::LeftButton);
        settle();
        // Adding a part leaves the first one chosen, so the serial part at index 1 has to be
        // tapped before its controls show. The pointer returned is good until a later rebuild has
        // settled.
        tapRow(1);
        return menu()->serialCode();
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        _set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(EditMenuPage::kWidth + 20, 1000);
        auto *layout = new QVBoxLayout(_window.get());
        _page = new EditMenuPage(_window.get());
        layout->addWidget(_page);
        setToastContext(_window.get());
        _stack.clear();
        _refreshes = 0;
        _window->show();
        // Keyboard focus needs an active window; without this wait the focus check in typeInto
        // could fail.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    }

    void cleanup()
    {
        _window.reset();
        // Runs the events and deletions still pending after the window has gone, so that none of
        // them reach into the next test.
        settle();
    }

    void everySerialControlSurvivesTheRebuildItCauses_data()
    {
        // Apart from control, the columns are the state expected after the gesture. The part
        // starts as 0000 with step 1, length 4, period 1 and transType 1, which counts up; 0
        // counts down.
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("transType");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("preview");
        QTest::newRow("step up arrow") << int(Control::stepUp) << "0000" << 2 << 4 << 1 << 1 << "0000,0002,0004,";
        QTest::newRow("5 and Enter in step") << int(Control::stepTyped) << "0000" << 5 << 4 << 1 << 1
                                             << "0000,0005,0010,";
        // The start value is padded again to the new length: going from 4 to 5 turns 0000 into
        // 00000, and going down to 3 gives 000.
        QTest::newRow("length up arrow") << int(Control::lengthUp) << "00000" << 1 << 5 << 1 << 1
                                         << "00000,00001,00002,";
        QTest::newRow("length down arrow") << int(Control::lengthDown) << "000" << 1 << 3 << 1 << 1 << "000,001,002,";
        QTest::newRow("decrement") << int(Control::decrement) << "0000" << 1 << 4 << 0 << 1 << "0000,-0001,-0002,";
        QTest::newRow("decrement, then increment") << int(Control::incrementAgain) << "0000" << 1 << 4 << 1 << 1
                                                   << "0000,0001,0002,";
        // A period of 2 shows each number twice before the step is added.
        QTest::newRow("period up arrow") << int(Control::periodUp) << "0000" << 1 << 4 << 1 << 2
                                         << "0000,0000,0001,0001,";
        QTest::newRow("0100 typed as start, then a click into step")
            << int(Control::startTypedThenStep) << "0100" << 1 << 4 << 1 << 1 << "0100,0101,0102,";
        // The start is typed as 50 and filled with zeros to the length of 6, giving 000050; a step
        // of 5 then leads to 000055 and 000060.
        QTest::newRow("start 50, step 5, length 6") << int(Control::startStepLength) << "000050" << 5 << 6 << 1 << 1
                                                    << "000050,000055,000060,";
    }
    void everySerialControlSurvivesTheRebuildItCauses()
    {
        QFETCH(int, control);
        QFETCH(QString, start);
        QFETCH(int, step);
        QFETCH(int, length);
        QFETCH(int, transType);
        QFETCH(int, period);
        QFETCH(QString, preview);
        SerialCode *serial = serialAfter123();
        QVERIFY(serial);
        QCOMPARE(menu()->partIndex(), 1);
        const int refreshesBefore = _refreshes;
        switch (Control(control)) {
        case Control::stepUp: QTest::mouseClick(serial->stepPicker()->upButton(), Qt::LeftButton); break;
        case Control::stepTyped:
            typeInto(serial->stepPicker()->controller(), QStringLiteral("5"));
            QTest::keyClick(serial->stepPicker()->controller(), Qt::Key_Return);
            break;
        case Control::lengthUp: QTest::mouseClick(serial->lengthPicker()->upButton(), Qt::LeftButton); break;
        case Control::lengthDown: QTest::mouseClick(serial->lengthPicker()->downButton(), Qt::LeftButton); break;
        case Control::decrement: QTest::mouseClick(serial->minusChoice(), Qt::LeftButton); break;
        case Control::incrementAgain:
            QTest::mouseClick(serial->minusChoice(), Qt::LeftButton);
            settle();
            // The first click rebuilt the panel and settle() ran the deletions, so the serial
            // controls are fetched again instead of going through the old pointer.
            QTest::mouseClick(menu()->serialCode()->plusChoice(), Qt::LeftButton);
            break;
        case Control::periodUp: QTest::mouseClick(serial->periodPicker()->upButton(), Qt::LeftButton); break;
        case Control::startTypedThenStep:
            typeInto(menu()->serialEditor(), QStringLiteral("0100"));
            // No Enter confirms the typed start. The click takes the focus away from the editor,
            // so leaving that field happens in the middle of the press on the step field.
            QTest::mouseClick(serial->stepPicker()->controller(), Qt::LeftButton);
            break;
        case Control::startStepLength:
            typeInto(menu()->serialEditor(), QStringLiteral("50"));
            // No settle() runs between the three fields, so deferred deletions wait and the
            // pointer fetched at the start still serves.
            typeInto(serial->stepPicker()->controller(), QStringLiteral("5"));
            typeInto(serial->lengthPicker()->controller(), QStringLiteral("6"));
            QTest::keyClick(serial->lengthPicker()->controller(), Qt::Key_Return);
            break;
        }
        settle();
        QVERIFY2(_refreshes > refreshesBefore, "the change went through the frame's refresh");
        // This reference is used only up to the undo loop; after it the list is read again through
        // partsOf.
        const CustomData &part = partsOf(_element)[1];
        QCOMPARE(part.content, start);
        QCOMPARE(part.transNum.value_or(0), step);
        QCOMPARE(part.length.value_or(0), length);
        QCOMPARE(part.transType.value_or(1), transType);
        QCOMPARE(part.transPeriod, period);
        // What the panel shows now is the stored part.
        SerialCode *shown = menu()->serialCode();
        QVERIFY(shown && shown->isVisibleTo(_window.get()));
        // The tooltip carries the preview and may go on after the listed numbers, so only its
        // start is compared. The comma at the end of the expected text makes sure that the last
        // number is complete.
        QVERIFY2(shown->preview()->toolTip().startsWith(preview), qPrintable(shown->preview()->toolTip()));
        QCOMPARE(shown->stepPicker()->value(), step);
        QCOMPARE(shown->lengthPicker()->value(), length);
        QCOMPARE(shown->minusChoice()->isChecked(), transType == 0);
        QCOMPARE(menu()->serialEditor()->text(), start);
        // The changes undo: back to the part the add button made.
        while (_stack.canUndo())
            _stack.undoAction();
        _stack.doAction();
        QCOMPARE(partsOf(_element).size(), size_t(2));
        QCOMPARE(partsOf(_element)[1].content, QStringLiteral("0000"));
        QCOMPARE(partsOf(_element)[1].transNum.value_or(0), 1);
    }

    // A tap on a part row right after typing: the press takes the focus from the Content
    // box, whose focus-out refreshes the frame while the row still handles the press.
    void aPartRowClickedRightAfterTypingIsChosen_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("serial");
        const std::pair<ElementType, const char *> kinds[] = {
            {ElementType::text, "text"}, {ElementType::barcode, "1D code"}, {ElementType::qr, "2D code"}};
        for (const auto &[kind, name] : kinds)
            for (int row = 0; row < 3; ++row)
                QTest::addRow("%s, row %d", name, row) << int(kind) << row << (row == 1);
    }
    void aPartRowClickedRightAfterTypingIsChosen()
    {
        QFETCH(int, kind);
        QFETCH(int, row);
        QFETCH(bool, serial);
        switch (ElementType(kind)) {
        case ElementType::barcode: show(ElDataFactory::barcode(0, 0)); break;
        case ElementType::qr: show(ElDataFactory::qr(0, 0)); break;
        default: show(ElDataFactory::text(10, 10, nullptr, QStringLiteral("123"))); break;
        }
        QTest::mouseClick(menu()->addSerialButton(), Qt::LeftButton);
        // Each add rebuilds the panel, so the second button is looked up only after the first
        // rebuild has settled.
        settle();
        QTest::mouseClick(menu()->addTextButton(), Qt::LeftButton);
        settle();
        QCOMPARE(partsOf(_element).size(), size_t(3));
        QCOMPARE(rows().size(), 3);
        // Adding keeps the part shown; the last part, a typed one, is tapped: type into it,
        // then tap the row at once.
        QCOMPARE(menu()->partIndex(), 0);
        tapRow(2);
        QCOMPARE(menu()->partIndex(), 2);
        typeInto(menu()->textEditor(), QStringLiteral("x"));
        // The text is stored while typing, before the box loses the focus.
        QCOMPARE(partsOf(_element)[2].content, QStringLiteral("x"));
        // Taken after the typing, so that only a refresh caused by the click on the row can raise
        // the count.
        const int refreshesBefore = _refreshes;
        // The row is fetched before the click and must stay alive through the whole press,
        // although the focus-out rebuilds the list meanwhile. Leaving out settle() after the
        // typing keeps the focus in the box until then.
        ElCustomListButton *target = rows().at(row);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(30, target->height() / 2));
        settle();
        QVERIFY2(_refreshes > refreshesBefore, "the focus-out refreshed the frame");
        QVERIFY(!menu()->textEditor()->hasFocus());
        // The choice must be that of the tapped row, even though the rebuild came between the
        // press and the handling of the click. Tapping row 2, chosen already, must keep it.
        QCOMPARE(menu()->partIndex(), row);
        QCOMPARE(menu()->serialEditor()->isVisibleTo(menu()), serial);
        QCOMPARE(menu()->textEditor()->isVisibleTo(menu()), !serial);
        QCOMPARE(rows().size(), 3);
        QCOMPARE(partsOf(_element)[2].content, QStringLiteral("x"));
    }
};

// As the class lives in this .cpp file, its moc output has to follow it; without it the test slots
// could not be found and run.
QTEST_MAIN(TestContentRebuilds)
#include "tst_contentrebuilds.moc"
