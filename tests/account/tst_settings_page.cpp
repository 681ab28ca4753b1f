#include "AccountTestKit.h"

#include "account/AddFontDialog.h"
#include "account/FontManagementPage.h"
#include "account/HomeSettingPage.h"
#include "account/SettingPage.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "elements/FontRegistry.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"
#include "ui/Dialogs.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/ThemeModelColors.h"
#include "ui/CommonWidgets.h"
#include "account/FeedbackUtils.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

namespace {
// Taken from the system, so userFontAddedAndRemoved() can pass only where this font is installed
// at this path.
const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

// Gives the rows on show in the order of the list below, not in their order on the page. A row
// that was never built and a row that is hidden both count as absent. isHidden() asks about the
// row itself, so the answer does not depend on the dialog around it being visible yet.
QStringList rowNames(QWidget *page)
{
    QStringList names;
    for (const char *name : {"aboutRow", "languageRow", "printModeRow", "shortcutRow", "cacheRow", "backupRow",
                             "versionRow", "vendorRow"})
        if (QWidget *row = page->findChild<QWidget *>(QString::fromLatin1(name)); row && !row->isHidden())
            names << QString::fromLatin1(name);
    return names;
}
} // namespace

// Pages are heap objects handed to showPageDialog() on the fixture's window, and open dialogs are
// found again through DialogLayer::openDialogs() on that window. Toasts read as text, "@" and a
// number: in these tests 1 goes with success and -1 with a refusal or failure.
class TestSettingPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hiddenRows_data();
    void hiddenRows();
    void languageChangeIsStoredAndReadAfterRestart();
    void printModeSwitch();
    void escapeClosesAfterAMenuPick();
    void cacheSizeAndClearing_data();
    void cacheSizeAndClearing();
    void vendorChange_data();
    void vendorChange();
    void homeColumnFollowsTheLogin();
    void feedbackButtonShowsTheKitsBadge();
    void userFontAddedAndRemoved();
    void escapeClosesTheImportThenTheFontsPage_data();
    void escapeClosesTheImportThenTheFontsPage();
    void fontFilesWithoutTtfAreRefused();
    void longFontNameKeepsItsDeleteButtonInView();

private:
    AccountFixture _f;
    QTemporaryDir _home;
};

// The home and configuration variables are changed before FileUtils::init(), so that folders Qt
// derives from them lie in the temporary home. The language is fixed to English here, as some
// tests compare literal texts.
void TestSettingPage::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (_home.path() + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FileUtils::init().ok());
    _f.setUp();
    LangUtil::init(QStringLiteral("en_US"));
    FontRegistry::initFontManager();
}

void TestSettingPage::init()
{
    clearToasts(_f.window.get());
    _f.service.received.clear();
    Application::configuration = VendorPConfig{};
    // vendorChange() turns this off when a code is accepted, and without it the vendor row would
    // be missing from the rows that follow.
    Application::showChangeVendor = true;
}

void TestSettingPage::cleanup()
{
    for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
        layer->close();
    // Runs the event loop once, so that events posted by closing, deferred deletions among them,
    // are handled before the next test looks at the window.
    QTest::qWait(1);
}

// hide holds the menu codes taken from the vendor configuration, and rows the row names still
// expected, in the order rowNames() gives them.
void TestSettingPage::hiddenRows_data()
{
    QTest::addColumn<QStringList>("hide");
    QTest::addColumn<bool>("changeVendor");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("versionTitle");
    // rowNames() also looks for backupRow, which is left out here, so the first data row demands
    // as well that no backup row is on show.
    const QStringList all = {QStringLiteral("aboutRow"),    QStringLiteral("languageRow"), QStringLiteral("printModeRow"),
                             QStringLiteral("shortcutRow"), QStringLiteral("cacheRow"),    QStringLiteral("versionRow"),
                             QStringLiteral("vendorRow")};
    QTest::newRow("nothing hidden") << QStringList{} << true << all << QStringLiteral("updateVersionCode");
    // Four codes take four of the seven rows away: about, language, shortcut and cache. Three are
    // left.
    QTest::newRow("1-1 to 1-4 leave print mode, version and vendor")
        << QStringList{QStringLiteral("1-1"), QStringLiteral("1-2"), QStringLiteral("1-3"), QStringLiteral("1-4")} << true
        << QStringList{QStringLiteral("printModeRow"), QStringLiteral("versionRow"), QStringLiteral("vendorRow")}
        << QStringLiteral("updateVersionCode");
    // mid(0, 6) keeps the first six names and drops the seventh, vendorRow, which goes because
    // changeVendor is false. The version row itself stays and only its title changes.
    QTest::newRow("1-5 quietens the version row; vendor changed once")
        << QStringList{QStringLiteral("1-5")} << false << all.mid(0, 6) << QStringLiteral("currentVersion");
}

void TestSettingPage::hiddenRows()
{
    QFETCH(QStringList, hide);
    QFETCH(bool, changeVendor);
    QFETCH(QStringList, rows);
    QFETCH(QString, versionTitle);
    // Both values are set before the page is built, so it is the freshly built rows that are
    // compared.
    Application::configuration.hideMenus = hide;
    Application::showChangeVendor = changeVendor;
    auto *page = new SettingPage;
    showPageDialog(_f.window.get(), QStringLiteral("mineInfoSet"), page);
    QCOMPARE(rowNames(page), rows);
    QWidget *version = page->findChild<QWidget *>(QStringLiteral("versionRow"));
    QVERIFY(!version->findChildren<QLabel *>().isEmpty());
    // The title is taken to be the first label among the row's children; a label put in front of
    // it would have to be reckoned with here.
    QCOMPARE(version->findChildren<QLabel *>().first()->text(), I18n::tr(versionTitle));
    // The quiet version row does nothing on a tap.
    QTest::mouseClick(version, Qt::LeftButton);
    // The tap is made in every data row, so this also proves the opposite case: updateChecked()
    // must be true for the two rows titled updateVersionCode and false for the 1-5 row.
    QCOMPARE(page->updateChecked(), versionTitle == QLatin1String("updateVersionCode"));
}

// One run through the life of the setting: a change, the same choice again, a restart imitated by
// reading the preferences anew, and a change back to English. It expects to start from "system",
// so no test before it may store a language.
void TestSettingPage::languageChangeIsStoredAndReadAfterRestart()
{
    QList<int> events;
    // The listener writes into a local list by reference, so the subscription has to be cancelled
    // before this method returns. The same goes for the other tests that listen.
    EventSubscription sub =
        EventBusExt::getDefault().listen<ChangeLanguageEvent>(nullptr, [&events](const ChangeLanguageEvent &) { events << 1; });
    auto *page = new SettingPage;
    showPageDialog(_f.window.get(), QStringLiteral("mineInfoSet"), page);
    auto *menu = page->findChild<QComboBox *>(QStringLiteral("languageMenu"));
    QCOMPARE(menu->currentData().toString(), QStringLiteral("system"));
    page->pickLanguage(QStringLiteral("de"));
    QCOMPARE(LangUtil::currentLang, QStringLiteral("de"));
    QCOMPARE(LangUtil::langCode, QStringLiteral("de"));
    // The language is in force as soon as pickLanguage() returns, while event and toast come
    // through the event loop; hence plain comparisons above and waiting ones here.
    QTRY_COMPARE(events.size(), 1);
    QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("Sprache geändert@1")});
    // The open dialog's own title speaks the new language too.
    QCOMPARE(_f.window->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Einstellungen"));
    // The rows speak German once rebuilt.
    QTRY_VERIFY(page->findChild<QComboBox *>(QStringLiteral("languageMenu"))->currentData().toString() ==
                QStringLiteral("de"));
    // Picking the current language again does nothing.
    clearToasts(_f.window.get());
    // Were it treated as a change, a second event and a new toast would turn up within the wait
    // below.
    page->pickLanguage(QStringLiteral("de"));
    QTest::qWait(200);
    QCOMPARE(events.size(), 1);
    QVERIFY(toastsShown(_f.window.get()).isEmpty());
    // After a restart the stored choice is in force.
    QVERIFY(SpUtils::flush());
    QVERIFY(SpUtils::init(_f.prefs.path()).ok());
    // Puts the value in memory back to "system", so the "de" found after init() can only have been
    // read from the stored preferences. It must also win over the en_US passed in.
    LangUtil::currentLang = QStringLiteral("system");
    LangUtil::init(QStringLiteral("en_US"));
    QCOMPARE(LangUtil::currentLang, QStringLiteral("de"));
    QCOMPARE(LangUtil::translate(QStringLiteral("mineInfoSet")), QStringLiteral("Einstellungen"));
    // Leaves English, not German, for the tests that follow, and proves that a change is still
    // announced after the preferences were reopened.
    page->pickLanguage(QStringLiteral("en"));
    QCOMPARE(SpUtils::Prefs::getString(QStringLiteral("Language")), QStringLiteral("en"));
    QTRY_COMPARE(events.size(), 2);
    sub.cancel();
}

void TestSettingPage::printModeSwitch()
{
    // Starts from Picture, so the first pick below repeats the current mode and must stay silent,
    // while the second one is a change.
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    QList<int> events;
    EventSubscription sub = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(
        nullptr, [&events](const SwitchPrintModeEvent &) { events << 1; });
    SettingPage page;
    page.pickPrintMode(PrintMode::Picture);
    // Events are delivered later, so without this pause the empty list would prove nothing.
    QTest::qWait(20);
    QVERIFY(events.isEmpty());
    page.pickPrintMode(PrintMode::PDF);
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::PDF);
    // The preference holds the mode as text: "1" for PDF and, after the pick further down, "0" for
    // Picture. A change of these values would make stored choices read differently.
    QCOMPARE(SpUtils::getValue(QStringLiteral("GlobalPrintMode")), QStringLiteral("1"));
    QCOMPARE(SpUtils::getGlobalPrintMode(), PrintMode::PDF);
    page.pickPrintMode(PrintMode::Picture);
    QCOMPARE(SpUtils::getValue(QStringLiteral("GlobalPrintMode")), QStringLiteral("0"));
    sub.cancel();
}

// Picking a print mode rebuilds the rows and so removes the menu that had the keyboard;
// Escape must still close the dialog.
void TestSettingPage::escapeClosesAfterAMenuPick()
{
    // The Down key below moves the menu one entry on, from Picture to PDF; with another starting
    // mode the key would not lead to PDF.
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    // A field of the window below, as the home page has, where the keyboard may fall.
    auto *below = new QLineEdit(_f.window.get());
    below->show();
    auto *page = new SettingPage;
    const DialogCompletion done = showPageDialog(_f.window.get(), QStringLiteral("mineInfoSet"), page);
    // The dialog just opened is the last in the list. Its layer is kept so that the keyboard can
    // be checked against it later.
    DialogLayer *layer = DialogLayer::openDialogs(_f.window.get()).last();
    auto *menu = page->findChild<QComboBox *>(QStringLiteral("printModeMenu"));
    QTRY_VERIFY(menu->isVisible());
    // The keyboard has to be on the menu itself, as the loss of just this widget is what the test
    // is about.
    menu->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(menu));
    QTest::keyClick(menu, Qt::Key_Down);
    QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::PDF);
    // The rows are new and the keyboard is back in the dialog.
    QTRY_VERIFY(page->findChild<QComboBox *>(QStringLiteral("printModeMenu")) != menu);
    // Fails both when no widget has the keyboard and when it has fallen to the field in the window
    // below, since that field is not inside the layer.
    QTRY_VERIFY(QApplication::focusWidget() && layer->isAncestorOf(QApplication::focusWidget()));
    // Goes to whichever widget holds the keyboard now, as a real key press would, and not to the
    // layer directly.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(done.isFinished());
    QVERIFY(DialogLayer::openDialogs(_f.window.get()).isEmpty());
    // The field belongs to the shared window and would otherwise remain there for later tests,
    // able to take the keyboard.
    delete below;
    GlobalConfig::globalPrintMode = PrintMode::Picture;
}

// Both rows share a 1 MB file; the blocked one adds a second file whose name stops the clearing.
void TestSettingPage::cacheSizeAndClearing_data()
{
    QTest::addColumn<bool>("blocked"); // a file the clearing cannot delete
    QTest::newRow("cleared") << false;
    QTest::newRow("a file that cannot be deleted") << true;
}

// The size is walked, and the cache cleared, on a worker: the page answers when they end, and
// says what really happened.
void TestSettingPage::cacheSizeAndClearing()
{
    QFETCH(bool, blocked);
    const QString materials = FileUtils::root() + QStringLiteral("/Kestrova/materials");
    QVERIFY(QDir().mkpath(materials + QStringLiteral("/group")));
    QFile big(materials + QStringLiteral("/a.png"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 1048576 bytes are exactly 1.00M in the page's format. With the 2097152 bytes of the blocked
    // row the sum is 3145728, shown as 3.00M.
    QVERIFY(big.resize(1048576));
    big.close();
    // A name the data folder's path checks refuse (as some file systems would refuse its
    // deletion): the clearing stops there.
    QFile stuck(materials + QStringLiteral("/b:c.png"));
    if (blocked) {
        QVERIFY(stuck.open(QIODevice::WriteOnly));
        QVERIFY(stuck.resize(2 * 1048576));
        stuck.close();
    }
    // A recognisable old value, so the first text on the page can be told apart from the result of
    // the walk.
    FileUtils::cacheSizeText = QStringLiteral("earlier");
    auto *page = new SettingPage;
    showPageDialog(_f.window.get(), QStringLiteral("mineInfoSet"), page);
    // Looks the label up on each call, so it keeps working if the page replaces the label between
    // two tries of a QTRY macro.
    const auto sizeText = [page] { return page->findChild<QLabel *>(QStringLiteral("cacheSize"))->text(); };
    QCOMPARE(sizeText(), QStringLiteral("earlier")); // until the walk has ended
    QTRY_COMPARE(sizeText(), blocked ? QStringLiteral("3.00M") : QStringLiteral("1.00M"));

    page->cleanCache();
    // Both presses come before the event loop runs again, so the first clearing cannot have been
    // reported to the page yet. A second one would add a toast of its own, and exactly one is
    // expected below.
    page->cleanCache(); // a second press while it runs starts nothing
    // Whatever the row shows next is the size walked again after the clearing.
    page->findChild<QLabel *>(QStringLiteral("cacheSize"))->setText(QStringLiteral("stale"));
    if (blocked) {
        QTRY_COMPARE(toastsShown(_f.window.get()).size(), 1);
        const QString shown = toastsShown(_f.window.get()).front();
        // The message is asked for with an empty detail to get its fixed beginning, as the detail
        // itself is only known in part: it must name the file that stopped the clearing. The final
        // -1 marks a failure.
        QVERIFY2(shown.startsWith(I18n::tr(QStringLiteral("mineInfoClearFail"), {QString()})) && shown.endsWith(QStringLiteral("@-1"))
                     && shown.contains(QStringLiteral("b:c.png")),
                 qPrintable(shown));
        QVERIFY(stuck.exists());
        // The row shows what is left (the entries before the stuck one are gone).
        qint64 left = 0;
        // Summed from the disk and not written as a fixed number, because it depends on whether
        // a.png was reached before the clearing stopped: 2097152 bytes are left if it was, 3145728
        // if not.
        QDirIterator it(materials, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            left += it.fileInfo().size();
        }
        QTRY_COMPARE(sizeText(), FileUtils::formatCacheSize(left));
        // The clearing could not delete this file, so the test does; left behind, it would be
        // counted and would block again in a later run of the clearing.
        QVERIFY(stuck.remove());
    } else {
        QTRY_COMPARE(toastsShown(_f.window.get()),
                     QStringList{I18n::tr(QStringLiteral("mineInfoClearSuccess")) + QStringLiteral("@1")});
        QVERIFY(!QFile::exists(big.fileName()));
        // Only the number is compared, so the unit shown for an empty cache may be any.
        QTRY_VERIFY(sizeText().startsWith(QStringLiteral("0.00")));
    }
}

void TestSettingPage::vendorChange_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("toast");
    // The blanks around the code are deliberate: the field hands them on, and the request further
    // down must carry the trimmed "DEMO".
    QTest::newRow("known code changes the vendor") << QStringLiteral(" DEMO ") << true
                                                   << QStringLiteral("changeVendorSucceed");
    // This toast is the service's own sentence, not a translation key, unlike the one in the row
    // above.
    QTest::newRow("unknown code shows the service's message") << QStringLiteral("NOPE") << false
                                                              << QStringLiteral("Unknown invitation code");
}

void TestSettingPage::vendorChange()
{
    QFETCH(QString, code);
    QFETCH(bool, changed);
    QFETCH(QString, toast);
    auto *page = new SettingPage;
    showPageDialog(_f.window.get(), QStringLiteral("mineInfoSet"), page);
    // Opens a second dialog over the settings, so two are open until a known code closes this one.
    page->showChangeVendorDialog();
    auto *field = _f.window->findChild<QLineEdit *>(QStringLiteral("invitationField"));
    QVERIFY(field);
    QTest::keyClicks(field, code);
    page->changeVendor(field->text());
    // I18n::tr() is applied to both kinds of toast, so the refused row relies on it returning a
    // text it has no translation for unchanged.
    QTRY_COMPARE(toastsShown(_f.window.get()),
                 QStringList{I18n::tr(toast) + (changed ? QStringLiteral("@1") : QStringLiteral("@-1"))});
    // init() emptied the list of requests, so the first one at this path belongs to this data row.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/vendor/detailByInvitationCode")).first().param(
                 QStringLiteral("invitationCode")),
             code.trimmed());
    // The change may be made once: after a success the flag in memory, the stored flag and the
    // vendor row must all agree that it is over, and after a refusal none of them may move.
    QCOMPARE(Application::showChangeVendor, !changed);
    QCOMPARE(SpUtils::getShowChangeVendor(), !changed);
    QCOMPARE(rowNames(page).contains(QStringLiteral("vendorRow")), !changed);
    if (changed) {
        QCOMPARE(Application::configuration.appLink, QStringLiteral("https://vellomar.invalid/app"));
        QVERIFY(SpUtils::getMineConfig().has_value());
        QCOMPARE(SpUtils::getVendor(), true);
        QTRY_VERIFY(DialogLayer::openDialogs(_f.window.get()).size() == 1); // the code dialog closed
    } else {
        // The dialog stays open after a refusal, so the user can correct the code instead of
        // typing it again.
        QCOMPARE(DialogLayer::openDialogs(_f.window.get()).size(), 2); // it stays with the code
    }
    // init() resets only the flag in Application; the stored one has to be dropped here or it
    // would last beyond this data row.
    SpUtils::Prefs::remove(QStringLiteral("ShowChangeVendor"));
}

// Takes one column through three states without building it anew: signed out, signed in, and a
// configuration with login switched off. The children are looked up by name after each step, as
// the column replaces them.
void TestSettingPage::homeColumnFollowsTheLogin()
{
    HomeSettingPage column;
    column.resize(300, 800);
    column.show();
    QVERIFY(column.findChild<QWidget *>(QStringLiteral("loginPrompt")));
    UserModel user;
    user.username = QStringLiteral("demo@vellomar.test");
    _f.login->login(user);
    QTRY_VERIFY(column.findChild<QWidget *>(QStringLiteral("minePopMenu")));
    // Feedback without a sign-in is refused.
    _f.login->logout();
    QTRY_VERIFY(column.findChild<QWidget *>(QStringLiteral("loginPrompt")));
    column.openFeedback();
    // The toast appears on the fixture's window although the column is a window of its own.
    QCOMPARE(toastsShown(_f.window.get()), QStringList{I18n::tr(QStringLiteral("toastLoginFirst")) + QStringLiteral("@-1")});
    // Login switched off: no person area, the short block, and feedback opens.
    Application::configuration.disableLogin = true;
    Application::configuration.hideMenus = QStringList{QStringLiteral("0-6")};
    // The configuration is a plain static that tells nobody of a change, so this event is what
    // makes the column read it again.
    EventBusExt::getDefault().fire(ConfigChangeEvent{});
    QTRY_VERIFY(!column.findChild<QWidget *>(QStringLiteral("loginPrompt")));
    QCOMPARE(column.findChild<QWidget *>(QStringLiteral("userBlock"))->height(), HomeSettingPage::kBlockHeightWithoutLogin);
    QVERIFY(!column.findChild<QWidget *>(QStringLiteral("mineInfoSuggestion")));
    // Shows that the hidden menu code removed the feedback entry alone and not the whole group of
    // buttons.
    QVERIFY(column.findChild<QWidget *>(QStringLiteral("mineInfoSet")));
}

// The unread replies are counted on the feedback button by the kit's badge, at its sizes.
void TestSettingPage::feedbackButtonShowsTheKitsBadge()
{
    HomeSettingPage column;
    column.resize(300, 800);
    column.show();
    UserModel user;
    user.username = QStringLiteral("demo@vellomar.test");
    _f.login->login(user);
    QTRY_VERIFY(column.findChild<QWidget *>(QStringLiteral("minePopMenu")));
    // Twelve replies unread when the column is next built.
    FeedbackUtils::unreadCount = 12;
    EventBusExt::getDefault().fire(ConfigChangeEvent{});
    QTRY_VERIFY(column.findChild<QWidget *>(QStringLiteral("mineInfoSuggestion")));
    QWidget *button = column.findChild<QWidget *>(QStringLiteral("mineInfoSuggestion"));
    QVERIFY(button);
    auto *badge = button->findChild<SerialNumberImage *>();
    QVERIFY(badge);
    // The button and its badge are searched for on each try, because a rebuild may replace them
    // while the test waits. For the same reason the pointers taken above are fetched again before
    // they are used below.
    QTRY_COMPARE(column.findChild<QWidget *>(QStringLiteral("mineInfoSuggestion"))->findChild<SerialNumberImage *>()->count(), 12);
    button = column.findChild<QWidget *>(QStringLiteral("mineInfoSuggestion"));
    badge = button->findChild<SerialNumberImage *>();
    QCOMPARE(badge->size(), QSize(40, 40));
    QCOMPARE(badge->badgeSize(), 20.0);
    QCOMPARE(badge->fontSize(), 14.0);
    // The drawn picture shows under the badge, in the primary colour.
    const QImage drawn = badge->grab().toImage();
    const QColor primary = ThemeModelColors::primary_blue_black;
    bool tinted = false;
    // Scans the lower left quarter, x 0 to 19 and y 20 to 39, which the disc in the upper right
    // does not reach, and stops at the first pixel that fits.
    for (int x = 0; x < 20 && !tinted; ++x)
        for (int y = 20; y < 40 && !tinted; ++y) {
            const QColor c = drawn.pixelColor(x, y);
            // The three channel differences are added up and must stay below 40: a pixel off by 10
            // in each gives 30 and passes, one off by 15 in each gives 45 and does not. The alpha
            // limit keeps see-through edge pixels out.
            tinted = c.alpha() > 200 && qAbs(c.red() - primary.red()) + qAbs(c.green() - primary.green())
                                                + qAbs(c.blue() - primary.blue()) < 40;
        }
    QVERIFY(tinted);
    // A disc of 20 in the top right corner of a 40 pixel picture has its centre at 30,10; the
    // point 26,2 lies about 8.9 from it, within the radius of 10.
    const QColor disc = drawn.pixelColor(26, 2); // inside the disc, above the digits
    QVERIFY(disc.red() > 200 && disc.green() < 120);
    // The settings button uses the same widget with a count of 0, so the twelve must not spill
    // over to it.
    auto *settings = column.findChild<QWidget *>(QStringLiteral("mineInfoSet"))->findChild<SerialNumberImage *>();
    QVERIFY(settings);
    QCOMPARE(settings->count(), 0);
    _f.login->logout();
    // The count is static and init() does not reset it, so it is cleared here for the columns
    // built later.
    FeedbackUtils::unreadCount = 0;
}

void TestSettingPage::userFontAddedAndRemoved()
{
    const QString inbox = _home.path() + QStringLiteral("/inbox");
    QVERIFY(QDir().mkpath(inbox));
    // The ending is in capitals on purpose: it must be accepted just like .ttf.
    const QString picked = inbox + QStringLiteral("/MyDejaVu.TTF");
    QVERIFY(QFile::copy(kDejaVu, picked));
    // Has the right ending but no font inside, so it gets past a check of the name and must be
    // refused for its content.
    QFile broken(inbox + QStringLiteral("/broken.ttf"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    auto *page = new FontManagementPage(1);
    showPageDialog(_f.window.get(), QStringLiteral("fontM.fontManagement"), page);
    QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("noFonts")));
    QVERIFY(page->findChild<QWidget *>(QStringLiteral("disclaimer")));
    page->openAddFont();
    auto *dialog = _f.window->findChild<AddFontDialog *>();
    QVERIFY(dialog);
    QPointer<AddFontDialog> alive(dialog);
    // The result counts the fonts added, here one of two. The broken file comes first, which shows
    // that a refusal does not stop the files after it.
    QCOMPARE(dialog->loadFontFiles({broken.fileName(), picked}), 1);
    QCOMPARE(toastsShown(_f.window.get()), QStringList{I18n::tr(QStringLiteral("fontM.ttfFontOnly")) + QStringLiteral("@-1")});
    QTRY_VERIFY(alive.isNull()); // closed after a success
    const QList<Font> &fonts = FontManager::instance().userFonts();
    QCOMPARE(fonts.size(), 1);
    // Keeps its own copy of the path, as the list entry is gone by the time the file is checked
    // again after the deletion.
    const QString copy = fonts.first().url;
    // The font has to live in the data folder and not at the picked place, so that it survives the
    // user moving or deleting the picked file.
    QVERIFY2(copy.startsWith(FileUtils::root() + QStringLiteral("/Kestrova/fonts/user/")), qPrintable(copy));
    QVERIFY(QFile::exists(copy));
    QVERIFY(SpUtils::getValue(SpKeys::userFontList).value_or(QString()).contains(fonts.first().fontFamily));
    QVERIFY(FontManager::instance().usableFonts().contains(fonts.first()));
    QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("deleteFont")));

    QList<int> deleted;
    EventSubscription sub = EventBusExt::getDefault().listen<DeleteUserFontEvent>(
        nullptr, [&deleted](const DeleteUserFontEvent &) { deleted << 1; });
    // Only asks, in a second dialog. Closing that dialog counts as a no, so the font must still be
    // there and no event may follow.
    page->askDeleteFont(0);
    QCOMPARE(DialogLayer::openDialogs(_f.window.get()).size(), 2);
    DialogLayer::openDialogs(_f.window.get()).last()->close(); // cancelled: nothing changes
    QTest::qWait(1);
    QCOMPARE(FontManager::instance().userFonts().size(), 1);
    QTest::qWait(20);
    QVERIFY(deleted.isEmpty());
    // Called directly, past the question. List, file and preferences are checked without waiting,
    // so the deletion must be complete when this returns; the event and the page's empty state may
    // come later.
    page->deleteUserFont(0);
    QVERIFY(FontManager::instance().userFonts().isEmpty());
    QVERIFY(!QFile::exists(copy));
    QVERIFY(!SpUtils::getValue(SpKeys::userFontList).value_or(QString()).contains(QStringLiteral("DejaVu")));
    QTRY_COMPARE(deleted.size(), 1);
    QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("noFonts")));
    sub.cancel();
}

// Each Escape closes the topmost dialog, the import one first and then the fonts page, as
// their close marks do; also after the file dialog of the import was left with Escape,
// which leaves no window of the application active, while the keys still come to it.
void TestSettingPage::escapeClosesTheImportThenTheFontsPage_data()
{
    QTest::addColumn<bool>("browsed");
    QTest::newRow("import closed at once") << false;
    QTest::newRow("file dialog left with Escape first") << true;
}
// Keys are sent to the window and not to a widget, so the test covers the way Qt picks the
// receiver, which is the very thing that changes once a file dialog has been open.
void TestSettingPage::escapeClosesTheImportThenTheFontsPage()
{
    QFETCH(bool, browsed);
    _f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_f.window.get()));
    auto *page = new FontManagementPage(1);
    const DialogCompletion done = showPageDialog(_f.window.get(), QStringLiteral("fontM.fontManagement"), page);
    QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("noFonts")));
    // The keyboard listener takes the focus after a delay, so twice that delay is allowed before
    // the import is opened over the page.
    QTest::qWait(2 * ListenerKeyboardKey::kFocusDelayMs);
    auto *add = page->findChild<QAbstractButton *>(QStringLiteral("addFont"));
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    // A QPointer turns null when the dialog is deleted, which is how its closing is noticed below.
    QPointer<AddFontDialog> import = _f.window->findChild<AddFontDialog *>();
    QVERIFY(import);
    if (browsed) {
        bool left = false;
        // The click on browse does not return while the file dialog is open, so the dialog has to
        // be closed from inside its own event loop. This timer does that, looking every 20 ms
        // until the dialog is visible.
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, poll, [poll, &left] {
            auto *picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!picker || !picker->isVisible())
                return;
            // Stopped before the key is sent, as the key press runs code that may let events
            // through, and a second tick must not send another Escape.
            poll->stop();
            poll->deleteLater();
            QTest::keyClick(picker->focusWidget() ? picker->focusWidget() : picker, Qt::Key_Escape);
            left = true;
        });
        poll->start(20);
        import->findChild<QAbstractButton *>(QStringLiteral("browse"))->click();
        // The click has returned by now. left proves that a file dialog was really seen and left,
        // and the import must have outlived it.
        QVERIFY(left);
        QVERIFY(import);
    }
    // The keys come through the window, to whatever it gives them.
    QWindow *window = _f.window->windowHandle();
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(import.isNull());
    // One key press may close one dialog only: the fonts page is still open and its completion
    // unfinished until the second Escape.
    QCOMPARE(DialogLayer::openDialogs(_f.window.get()).size(), 1);
    QVERIFY(!done.isFinished());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(done.isFinished());
    QVERIFY(DialogLayer::openDialogs(_f.window.get()).isEmpty());
}

// An .otf file is turned down with the same toast as a broken .ttf, and 0 is returned as nothing
// was added. The dialog has no parent here, yet its toast is found on the fixture's window.
void TestSettingPage::fontFilesWithoutTtfAreRefused()
{
    AddFontDialog dialog;
    QCOMPARE(dialog.loadFontFiles({QStringLiteral("/tmp/a.otf")}), 0);
    QCOMPARE(toastsShown(_f.window.get()), QStringList{I18n::tr(QStringLiteral("fontM.ttfFontOnly")) + QStringLiteral("@-1")});
}

// A font may name itself at length: its row shows the name's start, and its delete button
// stays in the page, not beyond a scroll to the right.
void TestSettingPage::longFontNameKeepsItsDeleteButtonInView()
{
    // Kept so that the list can be put back at the end, since setUserFonts() works on the one
    // FontManager of the process.
    const QList<Font> before = FontManager::instance().userFonts();
    // The longest name allowed, made of the letter W, which is among the widest, so the row is
    // under the greatest strain. The path need not lead to a font, as only the row's layout
    // matters.
    Font font(std::nullopt, QString(FontManager::kMaxNameLength, QLatin1Char('W')), QStringLiteral("/tmp/none.ttf"), QString(), 0);
    font.fontFamily = QStringLiteral("Long Name Sans");
    FontManager::instance().setUserFonts({font});
    auto *page = new FontManagementPage(1);
    showPageDialog(_f.window.get(), QStringLiteral("fontM.fontManagement"), page);
    QWidget *remove = nullptr;
    // The assignment inside the condition repeats the search on each try, so remove ends up as the
    // button of the row that is finally shown.
    QTRY_VERIFY((remove = page->findChild<QWidget *>(QStringLiteral("deleteFont"))) && remove->isVisible());
    // Gives the layout time to settle, as the position is measured only once.
    QTest::qWait(50);
    // Position and size are put in the page's coordinates, so a button that could be reached only
    // by scrolling right falls outside page->rect(). contains() wants the whole button inside, not
    // just a part of it.
    const QRect shown(remove->mapTo(page, QPoint(0, 0)), remove->size());
    QVERIFY2(page->rect().contains(shown), qPrintable(QStringLiteral("%1,%2 in %3 wide").arg(shown.x()).arg(shown.width()).arg(page->width())));
    FontManager::instance().setUserFonts(before);
}

QTEST_MAIN(TestSettingPage)
#include "tst_settings_page.moc"
