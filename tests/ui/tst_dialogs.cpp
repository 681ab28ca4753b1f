/*
 * Opens the application's dialogs over a real main window and checks which clicks and keys reach
 * them, how they close and what they hand back. initTestCase() builds that window once, and the
 * tests share it. A typical test opens a dialog, gets it back through only(), sends it mouse
 * clicks or keys and then looks at callbacks, completion and whether only() has become null. Keys
 * mostly go to QApplication::focusWidget(), so the window has to be active and the dialog must
 * hold the focus before they are sent. cleanup() closes leftovers, since a dialog left open would
 * make only() ambiguous for the next test.
 */
#include "ui/CreatePage.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "ThroughWindow.h"
#include "TypeText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Matches the exact label, so the texts set by the translator in initTestCase() are the ones to
// ask for. The search covers hidden buttons too, and gives null when no label matches.
DialogTextButton *buttonNamed(DialogLayer *dialog, const QString &text)
{
    for (auto *b : dialog->findChildren<DialogTextButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// Gives the visible labels in reading order from left to right, which lets a test check the layout
// and the set of buttons in one comparison.
QStringList buttonTexts(DialogLayer *dialog)
{
    QList<DialogTextButton *> buttons = dialog->findChildren<DialogTextButton *>();
    // findChildren follows the object tree, not the places on screen, so the global x of each
    // button decides the order.
    std::sort(buttons.begin(), buttons.end(),
              [](auto *a, auto *b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    QStringList texts;
    for (auto *b : buttons) {
        if (b->isVisible())
            texts << b->text();
    }
    return texts;
}

// A page that handles the close mark itself, as the print page does.
class ClosingPage : public QWidget, public PageCloseHandler {
public:
    int closes = 0;
    void onClose() override
    {
        ++closes;
        // The dialog is looked up from the page inside it, so the page needs no pointer to its
        // layer.
        closeDialogOf(this);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, on one object, so the window and
// the shortcut count carry over from test to test.
class TestDialogs : public QObject {
    Q_OBJECT

private:
    // Owned here and destroyed with the test object, which QTEST_MAIN destroys before the
    // application object, as widgets require.
    std::unique_ptr<QMainWindow> _window;
    // Belongs to the window's central widget. It lies under the dialogs and shows whether a click
    // got through to the window.
    QPushButton *_below = nullptr;
    // Counts Ctrl+S reaching the window over the whole run and is not reset between tests;
    // keysStayInTheDialog() relies on it still being 0 when it starts.
    int _shortcuts = 0;

    // Null means either no dialog or more than one, so a non-null result also proves that nothing
    // else is open over the window. With stacked dialogs, ask openDialogs() instead.
    DialogLayer *only()
    {
        const auto open = DialogLayer::openDialogs(_window.get());
        return open.size() == 1 ? open.first() : nullptr;
    }

    // The dialog's key listener, or a view inside it, holds the keyboard focus.
    static bool listenerHasFocus(DialogLayer *dialog)
    {
        // A null dialog is accepted because callers poll with listenerHasFocus(only()), and only()
        // may be null at that moment.
        auto *listener = dialog ? dialog->findChild<ListenerKeyboardKey *>() : nullptr;
        QWidget *focused = QApplication::focusWidget();
        return listener && focused && (focused == listener || listener->isAncestorOf(focused));
    }

private slots:
    void initTestCase()
    {
        // Fixed labels let the tests find buttons by text whatever the language of the machine.
        // Any other key gets a null string.
        I18n::setTranslator([](const QString &key) {
            if (key == QStringLiteral("cancel"))
                return QStringLiteral("Cancel");
            if (key == QStringLiteral("buttonSure"))
                return QStringLiteral("OK");
            if (key == QStringLiteral("fragmentTemplateNew"))
                return QStringLiteral("New template");
            return QString();
        });
        _window = std::make_unique<QMainWindow>();
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        _below = new QPushButton(QStringLiteral("below"));
        column->addWidget(_below);
        column->addStretch(1);
        _window->setCentralWidget(central);
        // A shortcut of the whole window: it fires when a key press gets past an open dialog,
        // which is what keysStayInTheDialog() looks for.
        auto *save = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), _window.get());
        connect(save, &QShortcut::activated, this, [this] { ++_shortcuts; });
        _window->resize(GlobalConfig::windowSize());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the key tests send their events to it.
        QApplication::setActiveWindow(_window.get());
    }

    // Qt Test calls this after every test and every data row, also after a failed one.
    // singleButton() calls it by hand as well.
    void cleanup()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        // Lets the event loop run, so that work posted by the closing, such as deferred deletes,
        // is done before the next test starts.
        QTest::qWait(10);
    }

    // Pins what an alert looks like and does with no options: two buttons, the right one primary,
    // either of them closing the dialog even though no callback is set.
    void alertDefaults()
    {
        const DialogCompletion done = showAlertDialog(_window.get(), QStringLiteral("Title"), QStringLiteral("Text"));
        DialogLayer *dialog = only();
        QVERIFY(dialog);
        QCOMPARE(buttonTexts(dialog), (QStringList{QStringLiteral("Cancel"), QStringLiteral("OK")}));
        QVERIFY(!buttonNamed(dialog, QStringLiteral("Cancel"))->isPrimary());
        QVERIFY(buttonNamed(dialog, QStringLiteral("OK"))->isPrimary());
        QCOMPARE(dialog->panel()->width(), 600);
        // The value is in AARRGGBB order: black with an alpha of 0x8A, 138 of 255, so about 54
        // percent opaque.
        QCOMPARE(dialog->barrierColor().rgba(), QRgb(0x8A000000));
        auto *text = dialog->findChild<QLabel *>(QStringLiteral("alertText"));
        QCOMPARE(text->font().pixelSize(), 16);
        QCOMPARE(buttonNamed(dialog, QStringLiteral("OK"))->minimumSize(), QSize(126, 42));
        // A click beside the dialog lands on the barrier: the dialog stays, nothing below reacts.
        QSignalSpy below(_below, &QPushButton::clicked);
        // childAt gives the topmost widget at that point, as a real click would find it; with the
        // dialog open that must not be the button.
        QTest::mouseClick(_window->childAt(_below->mapTo(_window.get(), QPoint(5, 5))), Qt::LeftButton);
        // This click is sent straight to the button, past the search for the topmost widget, so it
        // also has to be held back when addressed to the widget directly.
        QTest::mouseClick(_below, Qt::LeftButton);
        QCOMPARE(below.size(), 0);
        QVERIFY(only());
        QVERIFY(!done.isFinished());
        QTest::mouseClick(buttonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton);
        QVERIFY(done.isFinished());
        // A button closes the alert without a value: the completion is finished but its result is
        // invalid.
        QVERIFY(!done.result().isValid());
        QVERIFY(!only());

        showAlertDialog(_window.get(), QStringLiteral("Title"), QStringLiteral("Text"));
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("Cancel")), Qt::LeftButton);
        QVERIFY(!only());
    }

    // Pins when each callback runs. The left one runs while the dialog is still open; the right
    // one and that of the close mark run after it has closed, so they may open another dialog
    // without stacking it on this one.
    void buttonOrder()
    {
        AlertDialogOptions options;
        QStringList events;
        options.leftButtonCallBack = [&] { events << (only() ? "left, open" : "left, closed"); };
        // isClosed() is asked as well, so a layer that is already closed but still listed counts
        // as closed.
        options.rightButtonCallBack = [&] { events << (only() && !only()->isClosed() ? "right, open" : "right, closed"); };
        options.titleCallBack = [&] { events << (only() && !only()->isClosed() ? "title, open" : "title, closed"); };
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("Cancel")), Qt::LeftButton);
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("OK")), Qt::LeftButton);
        QTest::qWait(10);
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::mouseClick(static_cast<QWidget *>(only()->closeMark()), Qt::LeftButton);
        QCOMPARE(events, (QStringList{"left, open", "right, closed", "title, closed"}));
    }

    // With autoPopAfterClickButton off, the buttons run their callbacks and leave the dialog open,
    // while Escape and the close mark still close it.
    void noAutoClose()
    {
        AlertDialogOptions options;
        options.autoPopAfterClickButton = false;
        int left = 0, right = 0;
        options.leftButtonCallBack = [&] { ++left; };
        options.rightButtonCallBack = [&] { ++right; };
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        DialogLayer *dialog = only();
        QTest::mouseClick(buttonNamed(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QTest::mouseClick(buttonNamed(dialog, QStringLiteral("OK")), Qt::LeftButton);
        // Return stands for the right button here too: together with the click before it, that
        // makes right 2 while left stays 1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(left, 1);
        QCOMPARE(right, 2);
        QVERIFY(only());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only());
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::mouseClick(static_cast<QWidget *>(only()->closeMark()), Qt::LeftButton);
        QVERIFY(!only());
    }

    // Each row sends one key to a fresh alert and says whether the alert closes and how often the
    // right callback runs.
    void keyboard_data()
    {
        QTest::addColumn<bool>("withRight");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("rightCalls");
        QTest::addColumn<bool>("enterHeld");
        QTest::newRow("Enter presses the right button") << true << int(Qt::Key_Return) << true << 1 << false;
        QTest::newRow("Enter without a callback does nothing") << false << int(Qt::Key_Return) << false << 0 << false;
        // Qt has two codes, Key_Return for the main key and Key_Enter for the keypad; the alert
        // answers the first alone.
        QTest::newRow("the keypad Enter is another key") << true << int(Qt::Key_Enter) << false << 0 << false;
        QTest::newRow("Escape closes") << true << int(Qt::Key_Escape) << true << 0 << false;
        QTest::newRow("another key does nothing") << true << int(Qt::Key_A) << false << 0 << false;
        // Enter went down before the dialog came (its release may never be heard).
        QTest::newRow("Escape while Enter is held only closes") << true << int(Qt::Key_Escape) << true << 0 << true;
        QTest::newRow("another key while Enter is held does nothing") << true << int(Qt::Key_A) << false << 0 << true;
    }
    void keyboard()
    {
        QFETCH(bool, withRight);
        QFETCH(int, key);
        QFETCH(bool, closes);
        QFETCH(int, rightCalls);
        QFETCH(bool, enterHeld);
        // The press goes to the window before the alert exists, so the alert opens with the key
        // already down and must not take the next key for Enter.
        if (enterHeld)
            QTest::keyPress(_window.get(), Qt::Key_Return);
        AlertDialogOptions options;
        int right = 0;
        if (withRight)
            options.rightButtonCallBack = [&] { ++right; };
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        // An alert has the focus as soon as it is shown, so there is no waiting here, unlike with
        // a page dialog.
        QVERIFY(only()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QCOMPARE(only() == nullptr, closes);
        QCOMPARE(right, rightCalls);
        // Ends the hold, so that Return does not count as held in later tests.
        if (enterHeld)
            QTest::keyRelease(_window.get(), Qt::Key_Return);
    }

    // A click on the shade around a dialog leaves its keys with it: Escape still closes it.
    void escapeAfterAClickOnTheShade_data()
    {
        QTest::addColumn<bool>("page");
        QTest::newRow("an alert") << false;
        QTest::newRow("a page dialog") << true;
    }
    void escapeAfterAClickOnTheShade()
    {
        QFETCH(bool, page);
        if (page) {
            showPageDialog(_window.get(), QStringLiteral("Page"), new QWidget);
            // The listener of a page dialog takes the focus after a delay, so this has to be
            // polled; the alert below is checked at once.
            QTRY_VERIFY(listenerHasFocus(only()));
        } else {
            showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"));
            QVERIFY(only()->isAncestorOf(QApplication::focusWidget()));
        }
        DialogLayer *dialog = only();
        const QPoint shade(4, 4);
        // Makes sure the point really lies on the shade: a click inside the panel would prove
        // nothing about it.
        QVERIFY(!dialog->panel()->geometry().contains(shade));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, shade);
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only());
    }

    // Checks that neither a shortcut nor Tab leaves the dialog. The content has a text field, so
    // the focus has somewhere to move inside.
    void keysStayInTheDialog()
    {
        showAlertDialog(_window.get(), QStringLiteral("T"), new RenameDialogContent);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(_shortcuts, 0);
        // Tab cannot carry the focus out to the window below.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // A focus change may be completed from the event loop, so each Tab gets time to take
            // effect before focusWidget() is read again.
            QTest::qWait(5);
        }
        QTRY_VERIFY(only()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only());
        // The same keys count once the dialog is gone, which proves that the 0 above came from the
        // dialog and not from a shortcut that never works.
        QTest::keyClick(_window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(_shortcuts, 1);
    }

    void singleButton()
    {
        AlertDialogOptions options;
        // A single button wins over extraButton: although one is given, OK alone is visible.
        options.isSingleButton = true;
        options.extraButton = new DialogTextButton(false, QStringLiteral("Extra"));
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::qWait(5);
        QCOMPARE(buttonTexts(only()), QStringList{QStringLiteral("OK")});
        // Enter is ignored without a right callback, also with one button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(only());

        AlertDialogOptions three;
        three.extraButton = new DialogTextButton(false, QStringLiteral("Extra"));
        // The first dialog is still open because Enter was ignored. Without closing it here there
        // would be two, and only() would return null.
        cleanup();
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), three);
        // With three buttons, the extra one stands between Cancel and OK.
        QCOMPARE(buttonTexts(only()), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Extra"), QStringLiteral("OK")}));
    }

    // A long label gets a button wide enough for it inside the 12 px the painting keeps
    // on each side; a short one keeps the 126 px minimum.
    void buttonFitsItsLabel()
    {
        AlertDialogOptions options;
        options.rightButtonText = QStringLiteral("Manage the materials of the vendor");
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        QTest::qWait(5);
        DialogTextButton *wide = buttonNamed(only(), *options.rightButtonText);
        QVERIFY(wide);
        // 24 is the 12 px of both sides together; a label of 230 px, for example, needs a button
        // of at least 254 px.
        QVERIFY(wide->width() >= wide->fontMetrics().horizontalAdvance(wide->text()) + 24);
        QCOMPARE(buttonNamed(only(), QStringLiteral("Cancel"))->width(), 126);
    }

    // When the widget that opened the alert is gone, a button still runs its callback but no
    // longer closes the dialog, although closing is the default. Escape still closes it.
    void goneCallerKeepsTheDialogOpen()
    {
        // A child of the window's content, so the alert opens over the shared window, where only()
        // looks for it.
        auto *caller = new QWidget(_window->centralWidget());
        int left = 0;
        AlertDialogOptions options;
        options.leftButtonCallBack = [&] { ++left; };
        showAlertDialog(caller, QStringLiteral("T"), QStringLiteral("c"), options);
        delete caller;
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("Cancel")), Qt::LeftButton);
        QCOMPARE(left, 1);
        QVERIFY(only());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only());
    }

    void pageDialog()
    {
        auto *field = new QLineEdit;
        auto *page = new QWidget;
        (new QVBoxLayout(page))->addWidget(field);
        const DialogCompletion done = showPageDialog(_window.get(), QStringLiteral("Page"), page);
        DialogLayer *dialog = only();
        const QSize wanted = GlobalConfig::windowSize();
        // The panel wants windowSize() but stays 80 px narrower and 48 px lower than the window.
        // If both were 1000 x 700, the panel would be 920 x 652.
        QCOMPARE(dialog->panel()->size(),
                 QSize(qMin(wanted.width(), _window->width() - 80), qMin(wanted.height(), _window->height() - 48)));
        // The listener takes the focus once its delay has run; Escape from a field inside closes.
        QTRY_VERIFY(listenerHasFocus(dialog));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!only());
        QVERIFY(done.isFinished());
    }

    // A page dialog opened from another: Escape closes the top one, then the one below.
    void stackedPageDialogsCloseOneByOne()
    {
        auto *lower = new QWidget;
        const DialogCompletion lowerDone = showPageDialog(_window.get(), QStringLiteral("Lower"), lower);
        QTRY_VERIFY(listenerHasFocus(only()));
        // Opened from the page inside the lower dialog, not from the window, as a page does when
        // it opens a further dialog.
        const DialogCompletion upperDone = showPageDialog(lower, QStringLiteral("Upper"), new QWidget);
        // Two dialogs are open now, so only() would be null; the newest is the last of the list.
        DialogLayer *upper = DialogLayer::openDialogs(_window.get()).last();
        QTRY_VERIFY(listenerHasFocus(upper));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(upperDone.isFinished());
        QVERIFY(!lowerDone.isFinished());
        // Once the upper dialog closes, the focus has to come back to the listener of the lower
        // one, or the second Escape would not reach it.
        QTRY_VERIFY(listenerHasFocus(only()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(lowerDone.isFinished());
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
    }

    // Without the listener, Escape does nothing and the close mark is the way out. The settings
    // given at opening can be read back from the page itself.
    void pageDialogWithoutListener()
    {
        PageDialogOptions options;
        options.listener = false;
        options.routeSettings = QStringLiteral("arguments");
        auto *page = new QLineEdit;
        showPageDialog(_window.get(), QStringLiteral("Import"), page, options);
        QCOMPARE(pageDialogArguments(page).toString(), QStringLiteral("arguments"));
        QVERIFY(!only()->findChild<ListenerKeyboardKey *>());
        page->setFocus();
        QTest::keyClick(page, Qt::Key_Escape);
        QVERIFY(only());
        QTest::mouseClick(static_cast<QWidget *>(only()->closeMark()), Qt::LeftButton);
        QVERIFY(!only());
    }

    // The close mark is tried on a page that implements PageCloseHandler, where closing is left to
    // the page's onClose(); Escape is then tried on a second one.
    void closeMarkGoesThroughThePage()
    {
        auto *page = new ClosingPage;
        showPageDialog(_window.get(), QStringLiteral("Print"), page);
        // The panel's layout is applied from the event loop; a click before it misses the mark.
        QTRY_VERIFY(only() && only()->closeMark()->isVisible() && !only()->closeMark()->size().isEmpty());
        QTest::mouseClick(static_cast<QWidget *>(only()->closeMark()), Qt::LeftButton);
        QVERIFY(!only());

        auto *again = new ClosingPage;
        showPageDialog(_window.get(), QStringLiteral("Print"), again);
        // Escape is the key listener's, which takes the focus after its opening delay.
        QTRY_VERIFY(listenerHasFocus(only()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only()); // Escape closes the dialog directly, without onClose
    }

    void secondaryPageDialog()
    {
        SecondaryPageDialogOptions options;
        options.maxHeight = 300;
        const DialogCompletion done =
            showSecondaryPageDialog(_window.get(), QStringLiteral("Fonts"), new QLabel(QStringLiteral("x")), options);
        // maxHeight sets the panel's height here, and the width is 600 as for an alert.
        QCOMPARE(only()->panel()->size(), QSize(600, 300));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!only());
        showSecondaryPageDialog(_window.get(), QStringLiteral("Fonts"), new QLabel(QStringLiteral("x")));
        // Without maxHeight the smaller of two limits counts. If the window has the height of
        // windowSize(), say 700, that is 700 - 48 = 652, not 700 - 40 = 660.
        QCOMPARE(only()->panel()->height(),
                 qMin(GlobalConfig::windowSize().height() - 40, _window->height() - 48));
    }

    // The limit counts characters as a reader sees them: an emoji, joined or not, is one and
    // is taken whole or not at all.
    void renameField_data()
    {
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("counter");
        // A to S is 19 letters, which leaves room for exactly one more character under the limit
        // of 20.
        const QString letters19 = QStringLiteral("ABCDEFGHIJKLMNOPQRS");
        QTest::newRow("default limit of 20") << true << QString(30, QLatin1Char('n')) << QString(20, QLatin1Char('n'))
                                             << "20/20";
        // The emoji takes two UTF-16 units, so the kept string has a size() of 21 while the
        // counter reads 20.
        QTest::newRow("19 letters and an emoji") << true << letters19 + QStringLiteral("\U0001F600")
                                                 << letters19 + QStringLiteral("\U0001F600") << "20/20";
        // Three emoji tied together by two zero-width joiners: eight UTF-16 units that a reader
        // sees as one picture.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("19 letters and a family emoji") << true << letters19 + family << letters19 + family << "20/20";
        // A flag is a pair of regional indicator symbols, four UTF-16 units in all, and counts as
        // one.
        QTest::newRow("19 letters and a flag") << true << letters19 + QStringLiteral("\U0001F1EB\U0001F1F7")
                                               << letters19 + QStringLiteral("\U0001F1EB\U0001F1F7") << "20/20";
        // T is the 20th character, so the emoji would be the 21st and is dropped whole; half of
        // its surrogate pair must not stay behind.
        QTest::newRow("an emoji past the limit") << true << letters19 + QStringLiteral("T\U0001F600")
                                                 << letters19 + QStringLiteral("T") << "20/20";
        // Each letter is an e followed by a combining accent. Twenty of them are 40 units but 20
        // characters, so the x is one too many.
        QTest::newRow("accented letters of two code points") << true << QStringLiteral("e\u0301").repeated(20) + "x"
                                                             << QStringLiteral("e\u0301").repeated(20) << "20/20";
        QTest::newRow("no limit") << false << QString(30, QLatin1Char('n')) << QString(30, QLatin1Char('n')) << "";
    }
    void renameField()
    {
        QFETCH(bool, limited);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, counter);
        // The default constructor limits the text to 20 characters; std::nullopt lifts the limit,
        // and then there is no counter at all.
        auto *content = limited ? new RenameDialogContent() : new RenameDialogContent(std::nullopt);
        AlertDialogOptions options;
        options.autoPopAfterClickButton = false;
        showAlertDialog(_window.get(), QStringLiteral("Rename"), content, options);
        QTRY_VERIFY(content->field()->hasFocus());
        typeText(content->field(), typed);
        QCOMPARE(content->text(), kept);
        QCOMPARE(content->counter() != nullptr, limited);
        if (limited)
            QCOMPARE(content->counter()->text(), counter);
        QCOMPARE(content->field()->font().pixelSize(), 16);
        // Escape from the field reaches the dialog.
        QTest::keyClick(content->field(), Qt::Key_Escape);
        QVERIFY(!only());
    }

    // A paste cuts what it brings, at whole characters, and keeps the text after the cursor.
    void renameFieldPaste()
    {
        auto *content = new RenameDialogContent();
        showAlertDialog(_window.get(), QStringLiteral("Rename"), content);
        content->setText(QStringLiteral("[]"));
        // Puts the cursor between the brackets, so the closing one has to survive the paste.
        content->field()->setCursorPosition(1);
        // The clipboard holds 17 letters and two emoji, 19 characters. The brackets already use 2
        // of 20, so 18 fit: the letters and the first emoji.
        QGuiApplication::clipboard()->setText(QString(17, QLatin1Char('a')) + QStringLiteral("\U0001F600\U0001F600"));
        content->field()->paste();
        QCOMPARE(content->text(), QStringLiteral("[") + QString(17, QLatin1Char('a')) + QStringLiteral("\U0001F600]"));
        // QLineEdit counts the cursor in UTF-16 units: 1 for the bracket, 17 for the letters and 2
        // for the emoji make 20.
        QCOMPARE(content->field()->cursorPosition(), 20);
        QTest::keyClick(content->field(), Qt::Key_Escape);
    }

    void loadingStaysOnTop()
    {
        // Names the window that showLoading() covers, so it has to come first.
        setToastContext(_window.get());
        showLoading();
        int right = 0;
        AlertDialogOptions options;
        options.rightButtonCallBack = [&] { ++right; };
        showAlertDialog(_window.get(), QStringLiteral("T"), QStringLiteral("c"), options);
        // While the window is loading, the dialog opened meanwhile takes no input.
        QCOMPARE(ModalLayer::topLayerOf(_window.get()), currentLoadingLayer());
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(right, 0);
        hideLoading();
        // With the overlay gone the dialog is the top layer again, and the same click now counts.
        // So the 0 before came from the overlay, not from a misplaced click.
        QCOMPARE(ModalLayer::topLayerOf(_window.get()), only());
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(right, 1);
    }

    // A control that ends what stoppable work belongs to (the window's close button), pressed
    // under the overlay of work that does not watch for it, stops the work first: the question
    // it then asks (quit and lose the changes?) takes its answer, not left under the overlay
    // until the work ends.
    void aCloserUnderTheOverlayStopsTheWorkFirst()
    {
        setToastContext(_window.get());
        auto *stop = new QPushButton(QStringLiteral("stop"), _window.get()); // the work's dialog's close mark
        stop->setGeometry(_window->width() - 60, 10, 40, 30);
        stop->show();
        auto *closer = new QPushButton(QStringLiteral("close"), _window.get());
        closer->setGeometry(_window->width() - 120, 10, 40, 30);
        closer->show();
        markStopsWork(closer);
        QStringList happened;
        int right = 0;
        connect(stop, &QPushButton::clicked, this, [&] {
            happened << QStringLiteral("stopped");
            // The work's own stop handler takes the overlay away, which is what lets the question
            // below become the top layer.
            hideLoading();
        });
        connect(closer, &QPushButton::clicked, this, [&] {
            happened << QStringLiteral("asked");
            AlertDialogOptions options;
            options.rightButtonCallBack = [&] { ++right; };
            showAlertDialog(_window.get(), QStringLiteral("Quit?"), QStringLiteral("c"), options);
        });
        showLoading(QStringLiteral("Reading"), stop, ClosersUnderLoading::stopTheWorkFirst);
        clickThroughWindow(closer);
        // The order is the point: stopping has to come before asking, and each has to happen
        // exactly once.
        QTRY_COMPARE(happened, QStringList({QStringLiteral("stopped"), QStringLiteral("asked")}));
        QVERIFY(!currentLoadingLayer());
        QCOMPARE(ModalLayer::topLayerOf(_window.get()), only());
        QTest::mouseClick(buttonNamed(only(), QStringLiteral("OK")), Qt::LeftButton);
        QCOMPARE(right, 1);
        // The handlers of both buttons refer to local variables of this test, and the window would
        // keep the buttons alive beyond it; deleting them ends the connections.
        delete stop;
        delete closer;
    }

    // A confirmed template is handed out twice, to the created sink and as the dialog's result,
    // and both must be the same one. Closing with the mark finishes the dialog without a template.
    void createTemplate()
    {
        std::optional<TemplateSet> announced;
        CreatePage::setCreatedSink([&](const TemplateSet &s) { announced = s; });
        auto done = showCreateTemplateDialog(_window.get());
        auto *page = only()->findChild<CreatePage *>();
        QVERIFY(page);
        QCOMPARE(only()->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("New template"));
        page->nameField()->setText(QStringLiteral("Shelf"));
        page->widthField()->rebuild(50);
        page->confirm();
        QVERIFY(!only());
        QVERIFY(done.isFinished());
        const std::optional<TemplateSet> set = done.result();
        QVERIFY(set.has_value());
        QCOMPARE(set->name, QStringLiteral("Shelf"));
        // The width is stored as eight times the number in the field, so 50 becomes 400.
        QCOMPARE(set->width, 50 * 8);
        QVERIFY(announced && announced->id == set->id);

        auto closed = showCreateTemplateDialog(_window.get());
        QTest::mouseClick(static_cast<QWidget *>(only()->closeMark()), Qt::LeftButton);
        QVERIFY(closed.isFinished());
        QVERIFY(!closed.result().has_value());
        // The sink refers to a local variable of this test, so it is taken out before the test
        // returns.
        CreatePage::setCreatedSink({});
    }
};

// Supplies main() with a QApplication and runs the slots. The moc output is included after it
// because a class with Q_OBJECT in a .cpp file needs its generated code compiled where the class
// is visible.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
