/*
 * Drives the home page in a shown window: the menu on the left picks a route, the right side shows
 * that route's page, and refreshes, links and template requests leave as events, signals or opened
 * addresses. The configuration, language, page builders and factories are global, so init() and
 * cleanup() put them back around each test. A test sets its configuration first and then calls
 * makeHome(), because the menu is built from it. Opened links are collected in _opened instead of
 * reaching a browser, and RefreshRecorder collects the refresh events. Results that may arrive
 * through the event loop are awaited with the QTRY macros.
 */
#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "appservices/LangUtil.h"
#include "appservices/LaunchLink.h"
#include "shell/HomeLeftSide.h"
#include "shell/HomePage.h"
#include "shell/HomeRightSide.h"

#include "editor/CreateTemplatePage.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QDir>
#include <QEnterEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Lets the data table below carry a whole configuration as a column.
Q_DECLARE_METATYPE(VendorPConfig)

namespace {

// These title keys serve twice: to find an entry with item() and, through I18n::tr(), to get its
// shown text.
const QString kNew = QStringLiteral("fragmentTemplateNew");
const QString kRecent = QStringLiteral("home.latestUse");
const QString kMine = QStringLiteral("mineTemplates");
const QString kShare = QStringLiteral("shareTemplates");
const QString kLog = QStringLiteral("printLog");
const QString kTutorial = QStringLiteral("tutorial");
const QString kContact = QStringLiteral("contactUs");
const QString kShop = QStringLiteral("mineInfoShop");

// Every link is filled in and nothing is hidden, so a test can take this and change just the field
// it is about.
VendorPConfig linkedConfig()
{
    VendorPConfig c;
    c.mall = QStringLiteral("https://shop.example.com/labels");
    c.homeWebsite = QStringLiteral("https://www.example.com");
    c.appLink = QStringLiteral("https://app.example.com/download?id=42");
    c.tutorials = std::vector<TextPair>{{QStringLiteral("en"), QStringLiteral("https://learn.example.com/en")}};
    return c;
}

// Keeps the menu's order, so comparing the result checks the order of the entries as well as their
// presence.
QStringList titles(const HomeLeftSide &menu)
{
    QStringList out;
    for (const HomeMenuItem *item : menu.items())
        out << item->titleKey();
    return out;
}

// Every HomePageRefreshEvent fired while it lives.
struct RefreshRecorder {
    // Member order matters: the subscription uses context and writes to events, so it is made last
    // and ends first. Its function captures this, so a recorder must stay where it was made.
    QObject context;
    QList<std::pair<QString, std::optional<QString>>> events;
    EventSubscription sub = EventBusExt::getDefault().listen<HomePageRefreshEvent>(
        &context, [this](const HomePageRefreshEvent &e) { events.append({e.route, e.search}); });
};

QList<ToastBox *> toastsIn(QWidget *window) { return window->findChildren<ToastBox *>(); }

// Sends the enter or leave event straight to the widget, so the test does not depend on where the
// real pointer is.
void hover(QWidget *target, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(target, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(target, &leave);
    }
}

} // namespace

class TestHome : public QObject {
    Q_OBJECT

    QTemporaryDir _prefs;
    // Owns the home page as its child; _home is only a pointer into it and is void once the window
    // is reset.
    std::unique_ptr<QWidget> _window;
    HomePage *_home = nullptr;
    QList<QUrl> _opened;

    // Not a slot, so it is not run as a test. Call it after setting the configuration and builders
    // the test needs.
    void makeHome()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(GlobalConfig::windowSize());
        // Toasts go to this window, which is where toastsIn() looks for them.
        setToastContext(_window.get());
        _home = new HomePage(_window.get());
        _home->resize(_window->size());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void closeDialogs()
    {
        for (DialogLayer *d : DialogLayer::openDialogs())
            d->close();
        // Gives the event loop time to finish what closing has left to do, so later checks do not
        // meet a half-closed dialog.
        QTest::qWait(20);
    }

private slots:
    void initTestCase()
    {
        // Preferences go to a temporary folder, so the user's own are neither read nor changed.
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        LangUtil::currentLang = QStringLiteral("en");
        LaunchLink::setUrlOpener([this](const QUrl &url) {
            _opened << url;
            return true;
        });
    }

    // Tests replace these globals freely and need not restore them; an empty function here takes
    // out whatever the previous test had set.
    void init()
    {
        Application::configuration = VendorPConfig::builtIn().value();
        GlobalRouters::resetBuilders();
        HomePage::setOpenTemplateCount({});
        setCreatePageFactory({});
        _opened.clear();
    }

    void cleanup()
    {
        // Dialogs are closed while their window still exists, then the window goes and takes the
        // home page with it. This also runs after a failed test, so a changed language does not
        // reach the next one.
        closeDialogs();
        _window.reset();
        _home = nullptr;
        LangUtil::currentLang = QStringLiteral("en");
    }

    void entriesFollowTheConfiguration_data()
    {
        QTest::addColumn<VendorPConfig>("config");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("homeButton");
        QTest::addColumn<bool>("appButton");

        // Six entries remain: the tutorial and the shop need a link, and so do both buttons.
        QTest::newRow("built-in configuration: no links, nothing hidden")
            << VendorPConfig::builtIn().value() << "en" << QStringList{kNew, kRecent, kMine, kShare, kLog, kContact}
            << false << false;
        QTest::newRow("every link, nothing hidden: eight entries and both buttons")
            << linkedConfig() << "en"
            << QStringList{kNew, kRecent, kMine, kShare, kLog, kTutorial, kContact, kShop} << true << true;
        // Each code takes away one entry although nothing else has changed: of the eight, share,
        // contact and print log go and five stay.
        VendorPConfig hidden = linkedConfig();
        hidden.hideMenus = QStringList{"0-1", "0-3", "0-7"};
        QTest::newRow("0-1, 0-3 and 0-7 hide share, contact and print log")
            << hidden << "en" << QStringList{kNew, kRecent, kMine, kTutorial, kShop} << true << true;
        VendorPConfig buttons = linkedConfig();
        buttons.hideMenus = QStringList{"0-2", "0-4", "0-5"};
        QTest::newRow("0-2, 0-4 and 0-5 hide the tutorial and both buttons despite their links")
            << buttons << "en" << QStringList{kNew, kRecent, kMine, kShare, kLog, kContact, kShop} << false
            << false;
        // "0-10" begins with 0-1 and " 0-1" differs from it by a space. A comparison by prefix or
        // after trimming would hide the share entry.
        VendorPConfig inexact = linkedConfig();
        inexact.hideMenus = QStringList{"0-10", " 0-1", "1-1"};
        QTest::newRow("hide codes compare as exact text")
            << inexact << "en" << QStringList{kNew, kRecent, kMine, kShare, kLog, kTutorial, kContact, kShop}
            << true << true;
        // Four ways of being no link: an address without a scheme, an empty text, a script scheme
        // and plain words. The tutorial, the shop and both buttons all disappear.
        VendorPConfig notLinks;
        notLinks.mall = QStringLiteral("shop.example.com");
        notLinks.homeWebsite = QStringLiteral("");
        notLinks.appLink = QStringLiteral("javascript:alert(1)");
        notLinks.tutorials = std::vector<TextPair>{{QStringLiteral("en"), QStringLiteral("see the manual")}};
        QTest::newRow("values that are no links hide what needs them")
            << notLinks << "en" << QStringList{kNew, kRecent, kMine, kShare, kLog, kContact} << false << false;
        // For "de" the German entry is chosen first and tested afterwards. "Handbuch" is no link,
        // so the tutorial is hidden although the English entry has a good one.
        VendorPConfig chosen = linkedConfig();
        chosen.tutorials = std::vector<TextPair>{{QStringLiteral("de"), QStringLiteral("Handbuch")},
                                                 {QStringLiteral("en"), QStringLiteral("https://learn.example.com")}};
        QTest::newRow("the chosen tutorial entry is tested, not another one")
            << chosen << "de" << QStringList{kNew, kRecent, kMine, kShare, kLog, kContact, kShop} << true << true;
        // The two buttons are decided separately: without the app link only the website button
        // stays.
        VendorPConfig website = linkedConfig();
        website.appLink.reset();
        QTest::newRow("website alone") << website << "en"
                                       << QStringList{kNew, kRecent, kMine, kShare, kLog, kTutorial, kContact, kShop}
                                       << true << false;
    }

    void entriesFollowTheConfiguration()
    {
        QFETCH(VendorPConfig, config);
        QFETCH(QString, lang);
        QFETCH(QStringList, entries);
        QFETCH(bool, homeButton);
        QFETCH(bool, appButton);
        Application::configuration = config;
        LangUtil::currentLang = lang;
        // The menu can be built without a home page, but only after the configuration and language
        // are set, since it reads them while it is built.
        HomeLeftSide menu({});
        QCOMPARE(titles(menu), entries);
        QCOMPARE(menu.homeButton() != nullptr, homeButton);
        QCOMPARE(menu.appButton() != nullptr, appButton);
    }

    void tutorialLinkByLanguage_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("hide");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        // An empty expected text stands for no link. The order of choice is the exact language,
        // then "en", then the first entry.
        QTest::newRow("only en, language de: en") << QStringList{"en"} << QStringList{} << "de" << "https://t.example.com/en";
        QTest::newRow("de and en, language de: de")
            << QStringList{"en", "de"} << QStringList{} << "de" << "https://t.example.com/de";
        QTest::newRow("neither: the first") << QStringList{"fr", "ja"} << QStringList{} << "de"
                                            << "https://t.example.com/fr";
        QTest::newRow("hidden by 0-2") << QStringList{"de"} << QStringList{"0-2"} << "de" << "";
        QTest::newRow("no entries") << QStringList{} << QStringList{} << "de" << "";
    }

    void tutorialLinkByLanguage()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, hide);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        VendorPConfig c;
        std::vector<TextPair> tutorials;
        // Each address ends in its own key, so the result tells which entry was chosen.
        for (const QString &k : keys)
            tutorials.push_back({k, QStringLiteral("https://t.example.com/") + k});
        c.tutorials = tutorials;
        c.hideMenus = hide;
        // The configuration is passed in, so the global one plays no part here.
        QCOMPARE(HomeLeftSide::tutorialLink(c, lang), expected);
    }

    void newConfigurationAppliesAtOnce()
    {
        makeHome();
        HomeLeftSide *menu = _home->leftSide();
        QVERIFY(menu->item(kShare));
        QVERIFY(!menu->item(kShop));
        VendorPConfig next = linkedConfig();
        next.hideMenus = QStringList{"0-1"};
        Application::configuration = next;
        // The menu object stays the same while its entries change. Share goes because of code 0-1
        // and the shop comes because of its link, so entries have to be looked up again after this
        // event.
        EventBusExt::getDefault().fire(ConfigChangeEvent{});
        QTRY_VERIFY(!menu->item(kShare));
        QVERIFY(menu->item(kShop));
        QVERIFY(menu->appButton());
    }

    void routesSwitchAndKeepTheirPages()
    {
        int recentBuilds = 0;
        // Counts how often the page is built, to tell a page that was kept from one that was made
        // anew.
        GlobalRouters::setBuilder(Routes::recent, [&recentBuilds](QWidget *context) {
            ++recentBuilds;
            auto *page = new QWidget(context);
            page->setObjectName(QStringLiteral("recentPage"));
            return page;
        });
        makeHome();
        HomeLeftSide *menu = _home->leftSide();
        HomeRightSide *right = _home->rightSide();
        QCOMPARE(_home->currentRoute(), Routes::list);
        QCOMPARE(menu->selectedRoute(), Routes::list);
        QVERIFY(menu->item(kMine)->isHighlighted());
        QCOMPARE(menu->item(kMine)->iconPath(), QStringLiteral("images/ic_my_template_selected.png"));
        QCOMPARE(menu->item(kRecent)->iconPath(), QStringLiteral("images/ic_open.png"));
        // Pages are built on the first visit, so only the start route has one so far.
        QCOMPARE(right->pages().size(), size_t(1));
        auto *listPage = qobject_cast<RoutePage *>(right->currentPage());
        QVERIFY(listPage);
        QCOMPARE(listPage->titleText(), I18n::tr(kMine));

        QTest::mouseClick(menu->item(kRecent), Qt::LeftButton);
        QCOMPARE(_home->currentRoute(), Routes::recent);
        QVERIFY(menu->item(kRecent)->isHighlighted());
        QVERIFY(!menu->item(kMine)->isHighlighted());
        QWidget *recentPage = right->currentPage();
        QCOMPARE(recentPage->objectName(), QStringLiteral("recentPage"));
        QVERIFY(recentPage->isVisible());
        QVERIFY(!listPage->isVisible());

        QTest::mouseClick(menu->item(kMine), Qt::LeftButton);
        // Going back must show the same objects: two pages after four switches of view, and a
        // single build of the recent page.
        QCOMPARE(right->currentPage(), listPage);
        QTest::mouseClick(menu->item(kRecent), Qt::LeftButton);
        QCOMPARE(right->pages().size(), size_t(2));
        QCOMPARE(right->currentPage(), recentPage);
        QCOMPARE(recentBuilds, 1);

        // Entries without a route leave the selection as it is.
        QTest::mouseClick(menu->item(kContact), Qt::LeftButton);
        // The contact entry opens a dialog over the page, and both the menu and the right side
        // stay on the recent route.
        QCOMPARE(menu->selectedRoute(), Routes::recent);
        QCOMPARE(_home->currentRoute(), Routes::recent);
        QCOMPARE(DialogLayer::openDialogs(_window.get()).size(), qsizetype(1));
        QCOMPARE(qobject_cast<RoutePage *>(DialogLayer::openDialogs(_window.get()).first()->page())->titleKey(),
                 kContact);
    }

    void everyRouteHasAPage()
    {
        makeHome();
        HomeRightSide *right = _home->rightSide();
        for (const QString &route : GlobalRouters::routeNames()) {
            // Goes through the whole table in order, so seven pages exist afterwards and the last
            // route, the print log, is the current one.
            right->setRoute(route);
            auto *page = qobject_cast<RoutePage *>(right->currentPage());
            QVERIFY2(page, qPrintable(route));
            QCOMPARE(page->route(), route);
            QVERIFY(!GlobalRouters::titleKey(route).isEmpty());
        }
        QCOMPARE(right->pages().size(), size_t(7));
        // A name outside the table changes nothing.
        right->setRoute(QStringLiteral("/settings"));
        // The unknown name is refused before anything is switched or built: the route is still the
        // one the loop ended on.
        QCOMPARE(right->route(), Routes::printLog);
        QCOMPARE(right->pages().size(), size_t(7));

        // A page that closed itself is built again on the next visit.
        delete right->pageOf(Routes::share);
        right->setRoute(Routes::share);
        QCOMPARE(right->pages().size(), size_t(7));
        QVERIFY(qobject_cast<RoutePage *>(right->currentPage()));
        QCOMPARE(right->pages().back().routeName, Routes::share);
    }

    void searchBoxKeepsTheLastKeyword()
    {
        makeHome();
        HomeRightSide *right = _home->rightSide();
        QVERIFY(right->searchBox());
        // The list route has the search box and the other routes tested here have the refresh
        // button instead, not both.
        QVERIFY(!right->refreshButton());
        QCOMPARE(right->searchBox()->geometry(), QRect(20, 35, 400, 40));
        // Made after the page is shown, so it counts only what the typing below causes.
        RefreshRecorder recorder;
        auto *field = qobject_cast<QLineEdit *>(right->searchBox());
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("ship"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(recorder.events.size(), qsizetype(1));
        QCOMPARE(recorder.events.first().first, Routes::list);
        QCOMPARE(recorder.events.first().second, std::optional<QString>(QStringLiteral("ship")));
        QCOMPARE(right->lastSearchKeyword(), std::optional<QString>(QStringLiteral("ship")));

        QTest::mouseClick(_home->leftSide()->item(kRecent), Qt::LeftButton);
        // Leaving the list route removes the box, so field must not be used from here on.
        QTRY_VERIFY(!right->searchBox());
        QVERIFY(right->refreshButton() && right->refreshButton()->isVisible());
        QTest::mouseClick(_home->leftSide()->item(kMine), Qt::LeftButton);
        // This is a new box; the keyword survives because the right side remembers it, not the
        // field.
        auto *again = qobject_cast<QLineEdit *>(right->searchBox());
        QVERIFY(again);
        QCOMPARE(again->text(), QStringLiteral("ship"));
    }

    void refreshFiresOncePerSpin()
    {
        makeHome();
        QTest::mouseClick(_home->leftSide()->item(kLog), Qt::LeftButton);
        HomeRefreshButton *button = _home->rightSide()->refreshButton();
        QVERIFY(button);
        QCOMPARE(button->hintText(), I18n::tr(QStringLiteral("refresh")));
        RefreshRecorder recorder;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(button->isSpinning());
        // Long enough to be clearly inside the spin. The second click falls into it and must fire
        // nothing, and the 50 ms after it give a stray event time to show up.
        QTest::qWait(300);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(recorder.events.size(), qsizetype(1));
        QCOMPARE(recorder.events.first().first, Routes::printLog);
        // The print log has no search, so the event carries no keyword at all, not an empty one.
        QCOMPARE(recorder.events.first().second, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!button->isSpinning(), 2000);
        // The icon ends upright, and the next click counts again.
        QCOMPARE(button->angle(), 0.0);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(recorder.events.size(), qsizetype(2));
    }

    void languageChangeKeepsOnlyTheCurrentPage()
    {
        makeHome();
        HomeLeftSide *menu = _home->leftSide();
        QTest::mouseClick(menu->item(kRecent), Qt::LeftButton);
        QTest::mouseClick(menu->item(kShare), Qt::LeftButton);
        QTest::mouseClick(menu->item(kRecent), Qt::LeftButton);
        HomeRightSide *right = _home->rightSide();
        // The list page from the start, the recent page and the share page; the second visit to
        // the recent page added none.
        QCOMPARE(right->pages().size(), size_t(3));
        // A QPointer turns null when the page is deleted. It makes the comparison below hold even
        // if the new page gets the old one's address, and it shows when the old page is really
        // gone.
        QPointer<QWidget> before = right->currentPage();
        RefreshRecorder recorder;
        EventBusExt::getDefault().fire(ChangeLanguageEvent{});
        QTRY_COMPARE(recorder.events.size(), qsizetype(1));
        QCOMPARE(recorder.events.first().first, Routes::recent);
        // The hidden pages are dropped rather than translated; the current one is built again, so
        // that its texts come in the new language.
        QCOMPARE(right->pages().size(), size_t(1));
        QCOMPARE(right->pages().front().routeName, Routes::recent);
        QVERIFY(right->currentPage() != before.data());
        QTRY_VERIFY(!before);
        QVERIFY(menu->item(kRecent)->isHighlighted());
    }

    void appButtonShowsTheDownloadCode()
    {
        Application::configuration = linkedConfig();
        makeHome();
        HomeImageButton *app = _home->leftSide()->appButton();
        QVERIFY(app);
        // The box exists only while the pointer is on the button: it is made on entering and gone
        // again after leaving.
        QVERIFY(!_home->qrBox());
        hover(app, true);
        QTRY_VERIFY(_home->isQrBoxVisible());
        DownloadAppBox *box = _home->qrBox();
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->width(), 180);
        QCOMPARE(box->x(), 10);
        // The box is placed from the bottom: its lower edge stays 70 px above the page's, whatever
        // its height.
        QCOMPARE(box->y() + box->height(), _home->height() - 70);
        QCOMPARE(box->caption(), I18n::tr(QStringLiteral("down")) + QStringLiteral(" APP "));

        // The code read back by an independent reader holds the app link.
        const QString png = QDir(_prefs.path()).filePath(QStringLiteral("qr.png"));
        // Enlarged three times, from 180 to 540 px wide, so that each square of the code covers
        // enough pixels for the reader.
        QVERIFY(box->grab().toImage().scaled(box->size() * 3).save(png));
        QProcess zbar;
        // Needs zbarimg on the search path, else the wait fails. With --raw it prints just the
        // content, and trimming takes off the line end.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        QVERIFY(zbar.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), *linkedConfig().appLink);

        // The button works by hovering alone; a click opens no address.
        QTest::mouseClick(app, Qt::LeftButton);
        QVERIFY(_opened.isEmpty());
        hover(app, false);
        QTRY_VERIFY(!_home->isQrBoxVisible());
        QVERIFY(!_home->qrBox());
    }

    // A link longer than a QR code holds: the box shows the error mark in the code's place,
    // painted again and again without a toast or an error leaving the paint event.
    void anAppLinkPastAQrCodeShowsTheMark()
    {
        VendorPConfig config = linkedConfig();
        const QString prefix = QStringLiteral("https://vendor.example/app?ref=");
        // Makes the link exactly 3000 characters: the prefix has 31, so 2969 are added. The
        // largest QR code holds 2953 bytes.
        config.appLink = prefix + QString(3000 - prefix.size(), u'x');
        Application::configuration = config;
        makeHome();
        HomeImageButton *app = _home->leftSide()->appButton();
        QVERIFY(app);
        hover(app, true);
        QTRY_VERIFY(_home->isQrBoxVisible());
        DownloadAppBox *box = _home->qrBox();
        QVERIFY(box);
        // Repeated painting is the point here: an error reported from each paint event would pile
        // up toasts, which are counted at the end.
        for (int i = 0; i < 5; ++i) {
            box->update();
            QTest::qWait(20);
        }
        const QImage image = box->grab().toImage();
        // The code's square: centred, its bottom 15 px above the box's.
        const QPoint centre(box->width() / 2, box->height() - 15 - DownloadAppBox::kQrSide / 2);
        // Just beside the centre the mark has to be clearly red. The limits leave room for
        // smoothed edges and for a slightly different shade.
        const QColor mark = image.pixelColor(centre + QPoint(6, 0));
        QVERIFY2(mark.red() > 200 && mark.green() < 120 && mark.blue() < 120, qPrintable(mark.name()));
        // Three pixels inside the upper left corner of the square. White there means that the mark
        // stands on an empty ground with no code behind it.
        const QPoint corner = centre - QPoint(DownloadAppBox::kQrSide / 2 - 3, DownloadAppBox::kQrSide / 2 - 3);
        QCOMPARE(image.pixelColor(corner), QColor(Qt::white));
        QVERIFY(toastsIn(_window.get()).isEmpty());
        hover(app, false);
    }

    void shopAndWebsiteOpenOnlyWebAddresses()
    {
        VendorPConfig c = linkedConfig();
        // An ftp address is link enough for the button to be shown, but it is refused when
        // clicked. The two checks are not the same.
        c.homeWebsite = QStringLiteral("ftp://files.example.com/pub");
        Application::configuration = c;
        makeHome();
        QTest::mouseClick(_home->leftSide()->item(kShop), Qt::LeftButton);
        QCOMPARE(_opened, QList<QUrl>{QUrl(*c.mall)});
        QVERIFY(_home->leftSide()->homeButton());
        QTest::mouseClick(_home->leftSide()->homeButton(), Qt::LeftButton);
        // Still the shop's address alone: the refused one never reached the opener, and a toast
        // told the user instead.
        QCOMPARE(_opened.size(), qsizetype(1));
        const auto toasts = toastsIn(_window.get());
        QCOMPARE(toasts.size(), qsizetype(1));
        QCOMPARE(toasts.first()->message(), I18n::tr(QStringLiteral("linkRefused")));
        QVERIFY(toasts.first()->color() == ToastColors::forKind(-1));
    }

    void tutorialEntryLaunchesItsLink()
    {
        VendorPConfig c = linkedConfig();
        Application::configuration = c;
        makeHome();
        QTest::mouseClick(_home->leftSide()->item(kTutorial), Qt::LeftButton);
        QCOMPARE(_opened, QList<QUrl>{QUrl(QStringLiteral("https://learn.example.com/en"))});
    }

    void newTemplateEntry()
    {
        setCreatePageFactory([] { return new CreateTemplatePage; });
        // The count is read at each click, so changing this variable later is enough. Five open
        // templates reach the limit and four are below it.
        int open = 5;
        HomePage::setOpenTemplateCount([&open] { return open; });
        makeHome();
        HomeMenuItem *entry = _home->leftSide()->item(kNew);
        QVERIFY(entry);
        QVERIFY(!entry->route());

        QTest::mouseClick(entry, Qt::LeftButton);
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        auto toasts = toastsIn(_window.get());
        QCOMPARE(toasts.size(), qsizetype(1));
        QCOMPARE(toasts.first()->message(), I18n::tr(QStringLiteral("windowLimitToast")));
        // The entry has no route, so the refused click leaves the list selected.
        QCOMPARE(_home->leftSide()->selectedRoute(), Routes::list);

        // Without a main window to ask, the create page opens here.
        open = 4;
        QTest::mouseClick(entry, Qt::LeftButton);
        const auto dialogs = DialogLayer::openDialogs(_window.get());
        QCOMPARE(dialogs.size(), qsizetype(1));
        QVERIFY(qobject_cast<CreateTemplatePage *>(dialogs.first()->page()));
        // Has to come before the last part, which checks that no dialog is opened.
        closeDialogs();

        // The spy counts as a listener. With one connected the entry emits the signal and leaves
        // the create page to it, so no dialog opens here.
        QSignalSpy requested(_home, &HomePage::createTemplateRequested);
        QTest::mouseClick(entry, Qt::LeftButton);
        QCOMPARE(requested.size(), 1);
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
    }

    void openTemplateRequestsReachTheMainWindow()
    {
        makeHome();
        auto set = std::make_shared<const TemplateSet>(TemplateSet::create(7, QStringLiteral("Jars"), 400, 240, 1, 1));
        QObject context;
        int fired = 0;
        auto sub = EventBusExt::getDefault().listen<TemplateEditEvent>(&context,
                                                                        [&fired](const TemplateEditEvent &) { ++fired; });
        // Unconnected: the bus carries it.
        HomePage::requestOpenTemplate(_home->rightSide()->currentPage(), set);
        QTRY_COMPARE(fired, 1);
        // Connected only now, so the first request had no listener and went over the bus. The
        // second one is carried by the signal alone.
        QSignalSpy spy(_home, &HomePage::openTemplateSetRequested);
        HomePage::requestOpenTemplate(_home->rightSide()->currentPage(), set);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().value<SharedTemplateSet>()->id, 7);
        // Waits for a late bus event: had the request gone both ways, fired would now be 2.
        QTest::qWait(20);
        QCOMPARE(fired, 1);
    }
};

QTEST_MAIN(TestHome)
#include "tst_home.moc"
