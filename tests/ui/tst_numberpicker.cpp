// Number pickers driven by typed keys, arrow presses, Enter and focus changes.
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"
#include "model/I18n.h"
#include "ui/EditorShortcuts.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <QFocusEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A window with the picker and a second field to move the focus to.
struct Fixture {
    // Owns the layout, the pickers and the second field through Qt's parent links, so they go when
    // the fixture does.
    QWidget window;
    // Null until show() has run, so a test may move the focus here only after that.
    QLineEdit *elsewhere = nullptr;

    // Called after the picker is in the layout. Waiting for the active window matters because a
    // field in an inactive window does not get the keyboard focus the tests check.
    void show()
    {
        elsewhere = new QLineEdit(&window);
        window.layout()->addWidget(elsewhere);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // The layout exists from the start, so that a picker can be added before show().
    Fixture() { new QVBoxLayout(&window); }
};

// A whole-number picker in the fixture's window, each number it reports appended to got;
// the window shown and the picker's field given the focus.
DesktopNumberPicker *integerPicker(Fixture &f, int minValue, int maxValue, int value, bool onlyInRange, QList<int> &got)
{
    // The callback keeps a reference to got, so the list has to outlive the picker. Tests declare
    // it before the fixture, which is then destroyed first.
    auto *picker = new DesktopNumberPicker(
        {.maxValue = maxValue,
         .minValue = minValue,
         .value = value,
         .onChanged = [&got](int v) { got.append(v); },
         .onlyInRange = onlyInRange},
        &f.window);
    f.window.layout()->addWidget(picker);
    f.show();
    // The focus may arrive later, so callers wait for hasFocus() before they type.
    picker->controller()->setFocus();
    return picker;
}

// '\b' stands for Backspace in the typed strings.
void type(QLineEdit *field, const QString &keys)
{
    // Sent one key at a time, because the picker reacts to each edit: "15" passes through "1", and
    // the rows expect that intermediate number.
    for (const QChar c : keys) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(c));
    }
}
} // namespace

class TestNumberPicker : public QObject {
    Q_OBJECT

private slots:
    // The switch is global and runs after each test row, so a row that failed with the shortcuts
    // off does not affect the next one.
    void cleanup() { editorShortcutsEnabled = true; }

    void integerTyping_data()
    {
        QTest::addColumn<bool>("onlyInRange");
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("value");
        // True selects the old text first, so that the keys replace it; false types on behind it.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QString>("textAfterFocusLoss");
        // The complete list once more, not just what focus loss added. Equal lists mean that
        // leaving the field reported nothing new.
        QTest::addColumn<QList<int>>("reportsAfterFocusLoss");

        // Every row as a page uses the picker (all typed numbers reported, a number below the
        // minimum kept for the page to refuse), and as a panel does (onlyInRange). A text the
        // field cannot take stays as typed while the field has the focus, and brings back the
        // number it held before the edit, never another one.
        QTest::newRow("a digit that passes the maximum keeps the number held")
            << false << 1 << 100 << 15 << false << "0" << "150" << QList<int>{} << "15" << QList<int>{};
        // onlyInRange is false, so 0 is reported although the minimum is 1, and it is not reported
        // again on leaving.
        QTest::newRow("zero below the minimum is reported and stays when the field is left")
            << false << 1 << 100 << 15 << true << "0" << "0" << QList<int>{0} << "0" << QList<int>{0};
        // The same keys with onlyInRange: no report at all, so there is nothing to take back and
        // 15 returns silently.
        QTest::newRow("a panel applies no zero below the minimum, and leaving puts the number back")
            << true << 1 << 100 << 15 << true << "0" << "0" << QList<int>{} << "15" << QList<int>{};
        // "0" is a number of its own and is reported first; with the 7 the text is rewritten to
        // "7" and reported again.
        QTest::newRow("leading zeros disappear")
            << false << 0 << 100 << 5 << true << "07" << "7" << QList<int>{0, 7} << "7" << QList<int>{0, 7};
        QTest::newRow("a letter keeps the number held")
            << false << 1 << 100 << 15 << false << "a" << "15a" << QList<int>{} << "15" << QList<int>{};
        // "1" is reported as 1. The comma makes the text unusable, so the caller is given back 15,
        // the starting value and not the digits joined. The 5 adds no further report.
        QTest::newRow("1,5 goes back to the number held, never 15")
            << false << 1 << 100 << 15 << true << "1,5" << "1,5" << QList<int>{1, 15} << "15" << QList<int>{1, 15};
        // The maximum of 5000 leaves room for both 13 and 1000, so the 15 cannot come from the
        // range. It is the number held before the edit.
        QTest::newRow("1e3 goes back to the number held, never 13")
            << false << 1 << 5000 << 15 << true << "1e3" << "1e3" << QList<int>{1, 15} << "15" << QList<int>{1, 15};
        // A lone "-" is not yet a number and causes no report; "-5" is the first text that can be
        // read.
        QTest::newRow("a negative number can be typed where the range holds one")
            << false << -10 << 10 << 0 << true << "-5" << "-5" << QList<int>{-5} << "-5" << QList<int>{-5};
        // No report went out during the edit, so the caller still has 3 and is not told again.
        QTest::newRow("a minus sign where the range has no negatives keeps the number held")
            << false << 0 << 10 << 3 << true << "-4" << "-4" << QList<int>{} << "3" << QList<int>{};
        // While 15 is being typed the caller hears 1, which is below 10, and has to cope with it.
        QTest::newRow("a first digit below the minimum is reported on the way")
            << false << 10 << 100 << 50 << true << "15" << "15" << QList<int>{1, 15} << "15" << QList<int>{1, 15};
        // Here the 1 is held back, and the caller hears 15 alone.
        QTest::newRow("in a panel a first digit below the minimum waits for the second")
            << true << 10 << 100 << 50 << true << "15" << "15" << QList<int>{15} << "15" << QList<int>{15};
        QTest::newRow("a number left below the minimum stays for the page to refuse")
            << false << 10 << 100 << 50 << true << "5" << "5" << QList<int>{5} << "5" << QList<int>{5};
        QTest::newRow("a panel's number left below the minimum goes back to the number held")
            << true << 10 << 100 << 50 << true << "5" << "5" << QList<int>{} << "50" << QList<int>{};
        // "-5" is in range and reported; "-50" is not, so 0 is reported to undo it. Unlike a 5
        // under a minimum of 10, a negative below the minimum is not kept, even without
        // onlyInRange.
        QTest::newRow("a negative below the minimum goes back to the number held")
            << false << -10 << 10 << 0 << true << "-50" << "-50" << QList<int>{-5, 0} << "0" << QList<int>{-5, 0};
        QTest::newRow("a panel's negative below the minimum goes back to the number held")
            << true << -10 << 10 << 0 << true << "-50" << "-50" << QList<int>{-5, 0} << "0" << QList<int>{-5, 0};
        // 1, 10 and 100 are each valid on the way. 1000 passes the maximum, and the report of 50
        // takes back the 100 the caller last heard.
        QTest::newRow("a number past the maximum goes back to the number held, never its first digits")
            << false << 1 << 100 << 50 << true << "1000" << "1000" << QList<int>{1, 10, 100, 50} << "50" << QList<int>{1, 10, 100, 50};
        // The first Backspace leaves "1", which is reported; the second leaves nothing to report.
        // On leaving, 15 is reported because the caller last heard 1.
        QTest::newRow("an emptied field shows the number it held at focus loss, and stores no bound")
            << false << 1 << 100 << 15 << false << "\b\b" << "" << QList<int>{1} << "15" << QList<int>{1, 15};
        // Nothing was reported while typing, so the 4 comes back without a report, unlike the
        // emptied field above.
        QTest::newRow("a lone minus sign is no number: the field shows its number again")
            << false << -10 << 10 << 4 << true << "-" << "-" << QList<int>{} << "4" << QList<int>{};
    }

    void integerTyping()
    {
        QFETCH(bool, onlyInRange);
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, value);
        QFETCH(bool, replace);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QList<int>, reports);
        QFETCH(QString, textAfterFocusLoss);
        QFETCH(QList<int>, reportsAfterFocusLoss);

        // Declared before the fixture, because the picker's callback writes to it for as long as
        // the picker lives.
        QList<int> got;
        Fixture f;
        DesktopNumberPicker *picker = integerPicker(f, minValue, maxValue, value, onlyInRange, got);
        QLineEdit *field = picker->controller();
        QTRY_VERIFY(field->hasFocus());
        // Without the selection the keys go in at the end of the text, so "0" turns "15" into
        // "150".
        if (replace)
            field->selectAll();
        type(field, keys);
        // Checked while the field still has the focus: refused text is left as typed up to here
        // and replaced after the focus has gone.
        QCOMPARE(field->text(), text);
        QCOMPARE(got, reports);
        f.elsewhere->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->text(), textAfterFocusLoss);
        QCOMPARE(got, reportsAfterFocusLoss);
        // Focus loss reports but does not take the number: the caller's rebuild does.
        if (!got.isEmpty()) {
            // Plays the owner's part. The number is taken as it is, also below the minimum: 0 with
            // a minimum of 1 must come back as 0.
            picker->rebuild(got.last());
            QCOMPARE(picker->value(), got.last());
        }
    }

    // A whole-number field never holds a number the user did not type: a text it cannot take
    // brings back the number it held before the edit and says the field's range, once.
    void wholeNumbersOnly_data()
    {
        QTest::addColumn<bool>("onlyInRange");
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QString>("textAfterFocusLoss");
        QTest::addColumn<QString>("toast");
        // "1" is applied as 1. The point is refused, so 2 is reported to restore the width, and
        // the following 5 changes nothing.
        QTest::newRow("1.5 in a panel's bar width keeps the width it had")
            << true << 1 << 100 << 2 << "1.5" << QList<int>{1, 2} << "2" << "Enter a whole number from 1 to 100";
        // 0 lies below the minimum and is held back, so the refused point has nothing to undo. The
        // toast appears all the same.
        QTest::newRow("0.5 in a panel applies nothing")
            << true << 1 << 100 << 2 << "0.5" << QList<int>{} << "2" << "Enter a whole number from 1 to 100";
        // With a minimum of 0 the 2 is valid and reported at once; the comma then brings back the
        // 0 held before.
        QTest::newRow("2,5 in a spacing keeps the spacing it had")
            << true << 0 << 100 << 0 << "2,5" << QList<int>{2, 0} << "0" << "Enter a whole number from 0 to 100";
        // 2 and 25 are reported on the way, and the point restores 40. Dropping the point would
        // have produced 254.
        QTest::newRow("25.4 as a label height keeps the height it had, never 254")
            << false << 1 << 1000 << 40 << "25.4" << QList<int>{2, 25, 40} << "40" << "Enter a whole number from 1 to 1000";
        QTest::newRow("a separator first applies nothing")
            << false << 0 << 100 << 7 << ".5" << QList<int>{} << "7" << "Enter a whole number from 0 to 100";
        // 1 fits and is reported; 15 passes the maximum of 10, so the 0 held before is reported
        // again.
        QTest::newRow("15 with a maximum of 10 keeps the number held")
            << false << 0 << 10 << 0 << "15" << QList<int>{1, 0} << "0" << "Enter a whole number from 0 to 10";
        // The minus sign is refused at once, because the range holds no negative number.
        QTest::newRow("-5 where the minimum is 0")
            << false << 0 << 100 << 7 << "-5" << QList<int>{} << "7" << "Enter a whole number from 0 to 100";
    }
    void wholeNumbersOnly()
    {
        QFETCH(bool, onlyInRange);
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, value);
        QFETCH(QString, keys);
        QFETCH(QList<int>, reports);
        QFETCH(QString, textAfterFocusLoss);
        QFETCH(QString, toast);

        // Supplies the text with its two placeholders, which the picker fills with minimum and
        // maximum. Other keys come back unchanged. The translator is global and is removed at the
        // end of the test.
        I18n::setTranslator([](const QString &key) {
            if (key == QLatin1String("toastNumberRange"))
                return QStringLiteral("Enter a whole number from {} to {}");
            return key;
        });
        QList<int> got;
        Fixture f;
        // Gives toasts a window to appear in. It points into the fixture, so it is set back to
        // null before the fixture goes.
        setToastContext(&f.window);
        DesktopNumberPicker *picker = integerPicker(f, minValue, maxValue, value, onlyInRange, got);
        QLineEdit *field = picker->controller();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        type(field, keys);
        QCOMPARE(got, reports);
        QStringList toasts;
        // Read straight after typing and before the focus moves, so the message is known to come
        // from the keys and not from leaving the field.
        for (ToastBox *t : ToastBox::live())
            toasts << t->message();
        // Said once, however many characters follow the one refused.
        QCOMPARE(toasts, QStringList{toast});
        f.elsewhere->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->text(), textAfterFocusLoss);
        // The number held was already reported when the text was refused; leaving restores the
        // text alone.
        QCOMPARE(got, reports);
        setToastContext(nullptr);
        I18n::setTranslator(nullptr);
    }

    void integerArrows_data()
    {
        QTest::addColumn<int>("minValue");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("up");
        // Clicks in a row, with the last reported number handed back to the picker after each one.
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<bool>("upActive");
        QTest::addColumn<bool>("downActive");

        // A press at the bound causes no report, and the arrow already shows that it is inactive.
        QTest::newRow("up at the maximum does nothing and the up arrow is grey")
            << 1 << 100 << 100 << true << 1 << "100" << QList<int>{} << false << true;
        QTest::newRow("down from the maximum gives 99")
            << 1 << 100 << 100 << false << 1 << "99" << QList<int>{99} << true << true;
        // -8 goes to -9 and -10; the third press finds the minimum and reports nothing, so three
        // presses give two reports.
        QTest::newRow("down reaches a negative minimum and stops there")
            << -10 << 10 << -8 << false << 3 << "-10" << QList<int>{-9, -10} << true << false;
        QTest::newRow("up steps by exactly one")
            << 0 << 10 << 3 << true << 2 << "5" << QList<int>{4, 5} << true << true;
    }

    void integerArrows()
    {
        QFETCH(int, minValue);
        QFETCH(int, maxValue);
        QFETCH(int, value);
        QFETCH(bool, up);
        QFETCH(int, presses);
        QFETCH(QString, text);
        QFETCH(QList<int>, reports);
        QFETCH(bool, upActive);
        QFETCH(bool, downActive);

        QList<int> got;
        Fixture f;
        auto *picker = new DesktopNumberPicker({.maxValue = maxValue,
                                                .minValue = minValue,
                                                .value = value,
                                                .onChanged =
                                                    [&](int v) {
                                                        got.append(v);
                                                    }},
                                               &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        for (int i = 0; i < presses; ++i) {
            QTest::mouseClick(up ? picker->upButton() : picker->downButton(), Qt::LeftButton);
            // The caller passes each reported number back.
            if (!got.isEmpty())
                picker->rebuild(got.last());
        }
        QCOMPARE(picker->controller()->text(), text);
        QCOMPARE(got, reports);
        QCOMPARE(picker->upButton()->isActive(), upActive);
        QCOMPARE(picker->downButton()->isActive(), downActive);
        // The colour is checked along with isActive(), so that an arrow that does nothing also
        // looks that way.
        QCOMPARE(picker->upButton()->background(), upActive ? QColor(Qt::white) : QColor::fromRgba(0xFFD5D5D5));
    }

    void integerSyncFromTextAndLimits()
    {
        QList<int> got;
        Fixture f;
        auto *picker = new DesktopNumberPicker(
            {.maxValue = 100, .minValue = 10, .value = 50, .onChanged = [&](int v) { got.append(v); },
             .syncFromText = true, .onlyInRange = true},
            &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QLineEdit *field = picker->controller();
        field->setFocus();
        field->selectAll();
        type(field, QStringLiteral("80"));
        QCOMPARE(got, (QList<int>{80}));
        // There was no rebuild after the 80 was typed. With syncFromText the step starts from the
        // text in the field: 80 + 1 = 81, not 50 + 1.
        QTest::mouseClick(picker->upButton(), Qt::LeftButton);
        QCOMPARE(got, (QList<int>{80, 81}));
        // A number still below the minimum in the field never steps to a report below it.
        field->selectAll();
        type(field, QStringLiteral("3"));
        QTest::mouseClick(picker->upButton(), Qt::LeftButton);
        // Stepping up from 3 would give 4, still below the minimum, so the step goes to 10.
        QCOMPARE(got.last(), 10);
        QVERIFY(std::all_of(got.cbegin(), got.cend(), [](int v) { return v >= 10; }));
    }

    void enterBelowMinimumKeepsItAndRebuildOverridesText()
    {
        QList<int> got;
        Fixture f;
        auto *picker = new DesktopNumberPicker(
            {.maxValue = 100, .minValue = 5, .value = 20, .onChanged = [&](int v) { got.append(v); }}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QLineEdit *field = picker->controller();
        field->setFocus();
        field->selectAll();
        type(field, QStringLiteral("3"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!field->hasFocus());
        // Enter ends editing with the number kept: the caller heard of it and refuses it.
        QCOMPARE(field->text(), QStringLiteral("3"));
        QCOMPARE(got, (QList<int>{3}));
        // A number given by the owner replaces whatever text the field holds, the refused 3
        // included, and leaves the cursor behind the last digit.
        picker->rebuild(42);
        QCOMPARE(field->text(), QStringLiteral("42"));
        QCOMPARE(field->cursorPosition(), 2);
    }

    // Enter leaves the field as a click elsewhere does, also in a page drawn by a graphics
    // view (a scaled window), where clearing the focus alone tells the field nothing: a
    // number the panel cannot take gives way to the one held, and the shortcuts come back.
    void enterLeavesTheField_data()
    {
        QTest::addColumn<bool>("proxied");
        QTest::newRow("in a window") << false;
        QTest::newRow("in a scaled window") << true;
    }
    void enterLeavesTheField()
    {
        QFETCH(bool, proxied);
        QList<int> got;
        // Created without a parent, since a graphics scene embeds top-level widgets. Who deletes
        // it is settled below, depending on the row.
        auto *window = new QWidget;
        new QVBoxLayout(window);
        auto *picker = new DesktopNumberPicker({.maxValue = 100,
                                                .minValue = 5,
                                                .value = 20,
                                                .onChanged = [&got](int v) { got.append(v); },
                                                .handOffShortcuts = true,
                                                .onlyInRange = true},
                                               window);
        window->layout()->addWidget(picker);
        QGraphicsScene scene; // owns a proxied window
        QGraphicsView view(&scene);
        // Takes the window when it is shown directly. In the proxied row it stays empty, as the
        // scene's proxy deletes the window and a second owner would delete it twice.
        std::unique_ptr<QWidget> own;
        QWidget *shown = window;
        if (proxied) {
            scene.addWidget(window);
            view.resize(400, 200);
            // The view is the real window on screen in this row, so it is the one to show,
            // activate and wait for.
            shown = &view;
        } else {
            own.reset(window);
        }
        shown->show();
        shown->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shown));
        QLineEdit *field = picker->controller();
        field->setFocus(Qt::MouseFocusReason);
        // Asks the window which of its children has the focus. The same question works for a
        // window on screen and for one embedded in a scene.
        QTRY_VERIFY(window->focusWidget() == field);
        // Switched off by hand, so that the last check shows that leaving the field turns the
        // shortcuts on again, whatever the timing of the hand-off.
        setEditorShortcutsEnabled(false);
        field->selectAll();
        // 3 is below the minimum of 5 and onlyInRange is set, so leaving must bring back 20.
        type(field, QStringLiteral("3"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(window->focusWidget() != field);
        QCOMPARE(field->text(), QStringLiteral("20"));
        QVERIFY(editorShortcutsEnabled);
    }

    void tapSelectsAllText()
    {
        Fixture f;
        auto *picker = new DesktopNumberPicker({.maxValue = 1000, .minValue = 0, .value = 250}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QTest::mouseClick(picker->controller(), Qt::LeftButton);
        // Waited for, because the selection need not be there yet when the click returns; a click
        // by itself would put the cursor between the digits.
        QTRY_COMPARE(picker->controller()->selectedText(), QStringLiteral("250"));
    }

    void shortcutHandOff_data()
    {
        QTest::addColumn<bool>("handOff");
        QTest::newRow("panel picker hands the shortcuts off") << true;
        QTest::newRow("dialog picker leaves them alone") << false;
    }

    void shortcutHandOff()
    {
        QFETCH(bool, handOff);
        Fixture f;
        auto *picker = new DesktopNumberPicker(
            {.maxValue = 100, .minValue = 0, .value = 1, .handOffShortcuts = handOff}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        // Counts the refresh events of the whole test, so that the total at the end also shows
        // refreshes sent too often.
        int refreshes = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<RefreshMainEvent>(
            &f.window, [&](const RefreshMainEvent &) { ++refreshes; });

        QTest::mouseClick(picker->controller(), Qt::LeftButton);
        if (handOff) {
            // The hand-off follows the click after a delay, so it is waited for and not checked at
            // once.
            QTRY_VERIFY(!editorShortcutsEnabled);
            QVERIFY(picker->pressedMark()); // set together with the switch, for 300 ms
        } else {
            // Proving that nothing happens needs a wait longer than the delay after which a
            // hand-off would have come; 60 ms are added as a margin.
            QTest::qWait(NumberPickerBase::kHandOffDelayMs + 60);
            QVERIFY(editorShortcutsEnabled);
            QVERIFY(!picker->pressedMark());
        }
        // A focus loss inside the 300 ms window leaves the shortcuts off; the field takes
        // the focus back when the window ends.
        f.elsewhere->setFocus();
        // Short enough to stay inside the 300 ms, long enough for the focus loss to be handled.
        QTest::qWait(20);
        QCOMPARE(editorShortcutsEnabled, !handOff);
        QTRY_VERIFY(!picker->pressedMark());
        // Without a hand-off the focus stays on the second field, so the return is expected in one
        // row alone.
        if (handOff)
            QTRY_VERIFY(picker->controller()->hasFocus());
        // This second focus loss comes after the marked time and is a real one: now the shortcuts
        // have to come back.
        f.elsewhere->setFocus();
        QTRY_VERIFY(!picker->controller()->hasFocus());
        QCOMPARE(editorShortcutsEnabled, true);
        // With the hand-off two refreshes are expected over the whole run, including the short
        // focus loss that must not add one. Without it there are none.
        QTRY_COMPARE(refreshes, handOff ? 2 : 0);
    }

    void windowSwitchKeepsTheEdit()
    {
        QList<int> got;
        Fixture f;
        auto *picker = new DesktopNumberPicker({.maxValue = 100,
                                                .minValue = 10,
                                                .value = 50,
                                                .onChanged = [&](int v) { got.append(v); },
                                                .handOffShortcuts = true,
                                                .onlyInRange = true},
                                               &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QTest::mouseClick(picker->controller(), Qt::LeftButton);
        QTRY_VERIFY(!editorShortcutsEnabled);
        // The marked time has to be over first, since the field takes the focus back at its end,
        // and that would disturb the edit that follows.
        QTRY_VERIFY(!picker->pressedMark() && picker->controller()->hasFocus());
        picker->controller()->selectAll();
        type(picker->controller(), QStringLiteral("3"));
        // Built by hand with the reason Qt gives when another window becomes active. sendEvent
        // delivers it directly, so the effects can be checked on the next line.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(picker->controller(), &away);
        // 3 is below the minimum of 10. An ordinary focus loss would put 50 back; here the
        // unfinished text stays, nothing is reported, and the shortcuts stay off.
        QCOMPARE(got, QList<int>{});
        QCOMPARE(picker->controller()->text(), QStringLiteral("3"));
        QVERIFY(!editorShortcutsEnabled);
    }

    void doubleTyping_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("reports");
        QTest::addColumn<QString>("textAfterFocusLoss");
        QTest::addColumn<QList<double>>("reportsAfterFocusLoss");

        // "5" could still become "5.5", so it is not reported while typing. On leaving, 5.0 is
        // reported and the text is not rewritten to "5.0".
        QTest::newRow("a whole number waits for focus loss and keeps its text")
            << 0.1 << 2.0 << true << "5" << "5" << QList<double>{} << "5" << QList<double>{5.0};
        // "1.25" would have two decimals, so the key has no effect. Leaving the field reports 1.2
        // even so.
        QTest::newRow("a second decimal is refused")
            << 0.1 << 1.2 << false << "5" << "1.2" << QList<double>{} << "1.2" << QList<double>{1.2};
        QTest::newRow("a second point is refused")
            << 0.1 << 1.2 << false << "." << "1.2" << QList<double>{} << "1.2" << QList<double>{1.2};
        // Neither 1 nor 15 has been reported when the letter empties the field, so leaving shows
        // the old 2.0 and reports nothing.
        QTest::newRow("a letter after 15 empties the field")
            << 0.1 << 2.0 << true << "15a" << "" << QList<double>{} << "2.0" << QList<double>{};
        // Here the text has a decimal, and the letter is dropped instead of emptying the field.
        // 1.5 is reported on typing and again on leaving.
        QTest::newRow("a letter after 1.5 is refused by the decimal filter")
            << 0.1 << 2.0 << true << "1.5a" << "1.5" << QList<double>{1.5} << "1.5" << QList<double>{1.5, 1.5};
        // 5 and 50 wait as whole numbers. 500 passes the top of 300, so text and report are both
        // set to 300.0 without waiting for the focus to go.
        QTest::newRow("500 becomes 300.0 at once")
            << 0.1 << 2.0 << true << "500" << "300.0" << QList<double>{300.0} << "300.0" << QList<double>{300.0, 300.0};
        // 1.5 has a decimal but lies below 3.0, so it is not reported, and leaving restores 5.0
        // without a report.
        QTest::newRow("a number below the minimum applies nothing, and leaving shows the number that holds")
            << 3.0 << 5.0 << true << "1.5" << "1.5" << QList<double>{} << "5.0" << QList<double>{};
        QTest::newRow("a negative number in range")
            << -100.0 << 0.0 << true << "-5.5" << "-5.5" << QList<double>{-5.5} << "-5.5" << QList<double>{-5.5, -5.5};
        // Unlike the whole-number picker, leaving an untouched field reports its number.
        QTest::newRow("focus loss reports the number even unchanged")
            << 0.1 << 2.0 << false << "" << "2.0" << QList<double>{} << "2.0" << QList<double>{2.0};
        QTest::newRow("a trailing point waits for focus loss")
            << 0.1 << 2.0 << true << "5." << "5." << QList<double>{} << "5." << QList<double>{5.0};
        // The text gains the missing zero while it is being typed.
        QTest::newRow("a leading point reads as a fraction")
            << 0.1 << 2.0 << true << ".5" << "0.5" << QList<double>{0.5} << "0.5" << QList<double>{0.5, 0.5};
        // The comma is turned into a point in the text itself, so 12.5 is read and not 125.
        QTest::newRow("a decimal comma is the point")
            << 0.1 << 2.0 << true << "12,5" << "12.5" << QList<double>{12.5} << "12.5" << QList<double>{12.5, 12.5};
        QTest::newRow("a comma after the point is a second point, refused")
            << 0.1 << 1.2 << false << "," << "1.2" << QList<double>{} << "1.2" << QList<double>{1.2};
        // "-99.9" already has five characters, so the last 5 is refused. The report of -99.9 comes
        // when its decimal is typed.
        QTest::newRow("no more than five characters")
            << -100.0 << 0.0 << true << "-99.95" << "-99.9" << QList<double>{-99.9} << "-99.9" << QList<double>{-99.9, -99.9};
    }

    void doubleTyping()
    {
        QFETCH(double, minValue);
        QFETCH(double, value);
        QFETCH(bool, replace);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QList<double>, reports);
        QFETCH(QString, textAfterFocusLoss);
        QFETCH(QList<double>, reportsAfterFocusLoss);

        QList<double> got;
        Fixture f;
        // No maximum is passed; the rows expect the picker's own upper end of 300.
        auto *picker = new DesktopDoubleNumberPicker(
            {.minValue = minValue, .value = value, .onChanged = [&](double v) { got.append(v); }}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QLineEdit *field = picker->controller();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        if (replace)
            field->selectAll();
        type(field, keys);
        QCOMPARE(field->text(), text);
        QCOMPARE(got, reports);
        f.elsewhere->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(field->text(), textAfterFocusLoss);
        QCOMPARE(got, reportsAfterFocusLoss);
    }

    void doubleArrows_data()
    {
        QTest::addColumn<double>("minValue");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("reports");

        // The step is 0.1, so this press lands exactly on the maximum; the next row starts there
        // and must report nothing.
        QTest::newRow("299.9 up gives 300.0") << 0.1 << 299.9 << true << "300.0" << QList<double>{300.0};
        QTest::newRow("300.0 up does nothing") << 0.1 << 300.0 << true << "300.0" << QList<double>{};
        QTest::newRow("0.2 down gives the minimum 0.1") << 0.1 << 0.2 << false << "0.1" << QList<double>{0.1};
        QTest::newRow("the minimum down does nothing") << 0.1 << 0.1 << false << "0.1" << QList<double>{};
        // Adding binary fractions can leave a tiny remainder, so the result is rounded: the text
        // must read "2.4" without a tail of digits.
        QTest::newRow("a step rounds to one decimal") << 0.1 << 2.3 << true << "2.4" << QList<double>{2.4};
        QTest::newRow("down across zero") << -100.0 << 0.0 << false << "-0.1" << QList<double>{-0.1};
    }

    void doubleArrows()
    {
        QFETCH(double, minValue);
        QFETCH(double, value);
        QFETCH(bool, up);
        QFETCH(QString, text);
        QFETCH(QList<double>, reports);

        QList<double> got;
        Fixture f;
        auto *picker = new DesktopDoubleNumberPicker(
            {.minValue = minValue, .value = value, .onChanged = [&](double v) { got.append(v); }}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QTest::mouseClick(up ? picker->upButton() : picker->downButton(), Qt::LeftButton);
        // There is no rebuild in this test, so the press itself has to write the new text.
        QCOMPARE(picker->controller()->text(), text);
        QCOMPARE(got, reports);
    }

    void doubleTextAndRounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rounded");
        QTest::newRow("whole number gets a fraction part") << 2.0 << "2.0" << 2.0;
        QTest::newRow("the maximum") << 300.0 << "300.0" << 300.0;
        QTest::newRow("negative minimum") << -100.0 << "-100.0" << -100.0;
        // 0.25 is exact in binary, so it is a true half: 2.5 tenths become 3. The text function
        // does not round and keeps "0.25".
        QTest::newRow("a half rounds away from zero") << 0.25 << "0.25" << 0.3;
        QTest::newRow("a negative half rounds away from zero") << -0.25 << "-0.25" << -0.3;
        // The sum is not exactly 0.3 in binary, and the text shows the digits needed to read the
        // same value back. Rounding to a tenth removes them.
        QTest::newRow("shortest text of a sum") << 0.1 + 0.2 << "0.30000000000000004" << 0.3;
    }

    void doubleTextAndRounding()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(double, rounded);
        QCOMPARE(DesktopDoubleNumberPicker::text(value), text);
        QCOMPARE(DesktopDoubleNumberPicker::roundToTenth(value), rounded);
    }

    void doubleReadOnly()
    {
        QList<double> got;
        Fixture f;
        int taps = 0;
        auto *picker = new DesktopDoubleNumberPicker({.minValue = 3,
                                                      .value = 40.0,
                                                      .onChanged = [&](double v) { got.append(v); },
                                                      .readOnly = true,
                                                      .onReadOnlyTap = [&] { ++taps; }},
                                                     &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QVERIFY(!picker->upButton()->isVisible());
        QVERIFY(!picker->downButton()->isVisible());
        // Sends the click to the child found at the point, as a real pointer would, so that a
        // layer lying over the field receives it instead of the field.
        auto clickAt = [picker](QPoint at) {
            QWidget *target = picker->childAt(at);
            QVERIFY(target);
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(picker, at));
        };
        clickAt(QPoint(100, 16));
        QCOMPARE(taps, 1);
        QVERIFY(!picker->controller()->hasFocus());
        // Called directly, because the arrow buttons are hidden: read-only must also hold for a
        // step that does not come from a click.
        picker->add();
        QCOMPARE(picker->controller()->text(), QStringLiteral("40.0"));
        QCOMPARE(got, QList<double>{});
        // The right 25 px are not covered.
        QVERIFY(!picker->childAt(QPoint(290, 16)) || picker->childAt(QPoint(290, 16))->objectName() != "readOnlyLayer");
        QCOMPARE(picker->childAt(QPoint(100, 16))->objectName(), QStringLiteral("readOnlyLayer"));
    }

    void doubleHandsOffShortcutsAlways()
    {
        Fixture f;
        // No hand-off option is set here, yet the shortcuts must go off on a click, unlike in the
        // whole-number picker.
        auto *picker = new DesktopDoubleNumberPicker({.minValue = 0.1, .value = 1.0}, &f.window);
        f.window.layout()->addWidget(picker);
        f.show();
        QTest::mouseClick(picker->controller(), Qt::LeftButton);
        QTRY_VERIFY(!editorShortcutsEnabled);
        // Leaving before the mark is gone would not count: the shortcuts would stay off and the
        // field would take the focus back.
        QTRY_VERIFY(!picker->pressedMark());
        f.elsewhere->setFocus();
        QTRY_VERIFY(editorShortcutsEnabled);
    }
};

// The pickers are widgets with keyboard focus, so a full widget application is needed.
QTEST_MAIN(TestNumberPicker)
#include "tst_numberpicker.moc"
