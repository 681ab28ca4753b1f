// Draws every control of the kit in a window the size of the main window and saves a
// picture of each scene, for a person to look at (set VELLOMAR_SHOTS to a folder).
#include "ui/CommonWidgets.h"
#include "ui/CreatePage.h"
#include "ui/Dialogs.h"
#include "ui/PageLoadView.h"
#include "ui/Toast.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Each slot puts one group of controls on the shared window, calls shot() for every picture and
// then takes the controls away again, so the next slot starts from the plain page. Qt Test runs
// initTestCase() first and the other slots in the order they are declared. Without an output
// folder the run still checks that every scene can be drawn.
class UiShots : public QObject {
    Q_OBJECT

private:
    // Destroyed with the test object, which QTEST_MAIN destroys before the application object;
    // widgets must not outlive that.
    std::unique_ptr<QMainWindow> _window;
    QString _dir;

    // A failing check returns from shot() only. The test is then marked as failed, but the calling
    // slot goes on to its next scene.
    void shot(const QString &name)
    {
        // Waiting runs the event loop, so that layout, painting and timers can proceed before the
        // picture is taken.
        QTest::qWait(600);
        // Draws the window together with its child widgets. A control shown as a separate
        // top-level window would not be in the picture.
        const QPixmap picture = _window->grab();
        QVERIFY(!picture.isNull());
        // The pixmap is measured in device pixels. At a scale of 2 an 800 x 600 window gives 1600
        // x 1200 pixels, which this converts back to 800 x 600 before comparing.
        QCOMPARE(picture.deviceIndependentSize().toSize(), _window->size());
        if (!_dir.isEmpty())
            QVERIFY(picture.save(QDir(_dir).filePath(name + QStringLiteral(".png"))));
    }
    void clear()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        ToastBox::dismissAll();
        hideLoading();
        // Gives closing work that depends on the event loop time to finish, so that it does not
        // run into the next scene.
        QTest::qWait(500);
    }

private slots:
    // Runs once before all scenes. If a check fails in here, Qt Test skips the remaining slots.
    void initTestCase()
    {
        // The English texts the string tables will hold, so the pictures read as they will.
        static const QHash<QString, QString> english{
            {QStringLiteral("cancel"), QStringLiteral("Cancel")},
            {QStringLiteral("buttonSure"), QStringLiteral("OK")},
            {QStringLiteral("msgLoading"), QStringLiteral("Loading…")},
            {QStringLiteral("msgNet"), QStringLiteral("Loading…")},
            {QStringLiteral("pageLoadStatusNoNet"), QStringLiteral("No network. Tap to try again")},
            {QStringLiteral("noContent"), QStringLiteral("Nothing here yet")},
            {QStringLiteral("fragmentTemplateNew"), QStringLiteral("New template")},
            {QStringLiteral("msgContentInputHint"), QStringLiteral("Please enter")},
            {QStringLiteral("templateName"), QStringLiteral("Name")},
            {QStringLiteral("labelWidth"), QStringLiteral("Width")},
            {QStringLiteral("labelHeight"), QStringLiteral("Height")},
        };
        // The table is static, so the lambda can use it without a capture and it is still there
        // when later scenes ask for texts. A key that is not in the table gives an empty string.
        I18n::setTranslator([](const QString &key) { return english.value(key); });
        // Empty when the variable is not set, which makes shot() skip saving.
        _dir = qEnvironmentVariable("VELLOMAR_SHOTS");
        if (!_dir.isEmpty())
            QDir().mkpath(_dir);
        _window = std::make_unique<QMainWindow>();
        // Created without a parent; setCentralWidget() below hands it to the window, which then
        // owns it and the widgets in its layouts.
        auto *central = new QWidget;
        central->setStyleSheet(QStringLiteral("background: #EEF1F5;"));
        auto *column = new QVBoxLayout(central);
        auto *heading = new QLabel(QStringLiteral("My templates"));
        QFont f = heading->font();
        f.setPixelSize(22);
        heading->setFont(f);
        column->addWidget(heading);
        auto *row = new QHBoxLayout;
        for (int i = 0; i < 5; ++i) {
            auto *card = new QLabel(QStringLiteral("Label %1\n40 x 30 mm").arg(i + 1));
            card->setAlignment(Qt::AlignCenter);
            card->setFixedSize(180, 140);
            card->setStyleSheet(QStringLiteral("background: white; border: 1px solid #D5D5D5;"
                                               " border-radius: 6px; color: #333;"));
            row->addWidget(card);
        }
        // Takes up the spare width, so the five cards keep to the left.
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
        _window->setCentralWidget(central);
        _window->resize(GlobalConfig::windowSize());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // Without a window manager nothing activates the window; a user's window is active.
        QApplication::setActiveWindow(_window.get());
        // The plain toast() calls name no window, so one has to be set before the first scene.
        setToastContext(_window.get());
    }

    // The second argument of toast() is 1, -1 and 0 for the success, error and neutral pictures.
    // clear() runs once after all six pictures, not between them.
    void toasts()
    {
        toast(QStringLiteral("Template saved"), 1);
        shot(QStringLiteral("toast_success"));
        toast(QStringLiteral("The file name must not contain the character :"), -1);
        shot(QStringLiteral("toast_error"));
        toast(QStringLiteral("Copied to the clipboard"), 0);
        shot(QStringLiteral("toast_neutral"));
        // Nothing presses a button in these scenes, so empty callbacks are enough.
        toastHover(_window.get(), QStringLiteral("The spreadsheet could not be refreshed"),
                   QStringLiteral("Cancel"), -1, [] {}, QStringLiteral("Check"));
        shot(QStringLiteral("toast_hover"));
        toastWithAction(_window.get(), QStringLiteral("Saved under a new name"),
                        QStringLiteral("Check"), [] {});
        shot(QStringLiteral("toast_with_action"));
        toastWithActions(_window.get(), QStringLiteral("Save the label as a PDF file?"),
                         QStringLiteral("Cancel"), [] {}, QStringLiteral("OK"));
        shot(QStringLiteral("toast_with_actions"));
        clear();
    }

    void loading()
    {
        showLoading();
        shot(QStringLiteral("loading"));
        clear();
    }

    // Covers the default buttons, a third button with its own texts, and a widget in place of the
    // message. Each dialog is closed by clear() before the next one opens, so no two share a
    // picture.
    void alerts()
    {
        showAlertDialog(_window.get(), QStringLiteral("Delete template"),
                        QStringLiteral("Do you really want to delete the template \"Shelf label\"?"
                                       " This cannot be undone."));
        shot(QStringLiteral("alert_default"));
        clear();
        AlertDialogOptions three;
        three.extraButton = new DialogTextButton(false, QStringLiteral("Don't save"));
        three.leftButtonText = QStringLiteral("Cancel");
        three.rightButtonText = QStringLiteral("Save");
        showAlertDialog(_window.get(), QStringLiteral("Close template"),
                        QStringLiteral("Save the changes before closing?"), three);
        shot(QStringLiteral("alert_three_buttons"));
        clear();
        AlertDialogOptions rename;
        rename.autoPopAfterClickButton = false;
        auto *content = new RenameDialogContent();
        // Filled in before the dialog is shown, so the picture has a name in the field.
        content->setText(QStringLiteral("Shelf label"));
        showAlertDialog(_window.get(), QStringLiteral("Rename"), content, rename);
        shot(QStringLiteral("alert_rename"));
        clear();
    }

    void pages()
    {
        showCreateTemplateDialog(_window.get());
        shot(QStringLiteral("page_dialog_create"));
        clear();
        auto *list = new PageLoadView(new QLabel(QStringLiteral("content")), PageLoadState::empty);
        showSecondaryPageDialog(_window.get(), QStringLiteral("Backups"), list);
        shot(QStringLiteral("secondary_page_dialog"));
        clear();
    }

    void loadStates()
    {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setSpacing(12);
        // One view per state, from left to right: loading, fail, empty. Each gets its own content
        // label, because a widget can have only one parent.
        for (PageLoadState s : {PageLoadState::loading, PageLoadState::fail, PageLoadState::empty})
            row->addWidget(new PageLoadView(new QLabel(QStringLiteral("content")), s));
        auto *controls = new QVBoxLayout;
        controls->addWidget(new CheckBocks(true, [] {}));
        controls->addWidget(new CheckBocks(false, [] {}));
        controls->addWidget(new CheckBocks_template(true));
        controls->addWidget(new CheckBocks_template(false));
        controls->addWidget(new SerialNumberImage(QStringLiteral("none"), 20, 14, 40, 12, 40));
        controls->addStretch(1);
        row->addLayout(controls);
        // Takes the page out of the window without deleting it. Calling setCentralWidget(holder)
        // directly would delete the old page, and it could not be put back below.
        auto *old = _window->takeCentralWidget();
        _window->setCentralWidget(holder);
        shot(QStringLiteral("page_load_states"));
        // Restores the page for whatever runs next; the window deletes the holder and its
        // controls, so clear() is not needed here.
        _window->setCentralWidget(old);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(UiShots)
#include "UiShots.moc"
