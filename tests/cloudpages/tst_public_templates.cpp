/*
 * Drives the public template page, its card grid and the record editing as real widgets against a
 * local service that answers requests and records them. A test opens a page or a grid, acts by
 * clicks, bus events or direct calls, and compares the recorded parameters with what is shown. One
 * fixture serves the whole run, so init clears routes, recorded requests, toasts, cached
 * categories and the session before each test, and the request counts rely on that. Widgets that
 * outlive their test function go into a list that cleanup empties.
 */
#include "CloudPagesKit.h"

#include "cloud/EditPublicTemplate.h"
#include "cloud/NetTemplateListV1Page.h"
#include "cloud/PublicTemplatePage.h"
#include "cloud/PublicTemplateTypeDialog.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/ContextMenu.h"

#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>

// The public template page, its grid and the record editing, against the stand-in.
class TestPublicTemplates : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void browsesByGroupAndSubType();
    void keywordFilter_data();
    void keywordFilter();
    void searchAsksTheServiceEveryTime();
    void menuFollowsTheRole_data();
    void menuFollowsTheRole();
    void cardTexts_data();
    void cardTexts();
    void rightClickNeedsAHoveredCard();
    void downloadOpensTheTemplate();
    void failedDownloadSaysSo_data();
    void failedDownloadSaysSo();
    void aBrokenByteCostsOneCharacter();
    void unreadableListSaysSo_data();
    void unreadableListSaysSo();
    void editSendsTheChosenCategory_data();
    void editSendsTheChosenCategory();
    void deleteRefreshesTheCurrentCategory();

private:
    // Opening the page starts its first load, so routes, faults and a sign-in that a test needs
    // have to be in place before this call. The page also reacts to refresh events on the global
    // bus; one left over would add requests to the counts of later tests, so it is listed for
    // cleanup.
    PublicTemplatePage *openPage()
    {
        auto *page = new PublicTemplatePage(_f.window.get());
        page->resize(1100, 700);
        page->show();
        _pages << page;
        return page;
    }
    // A vendor of std::nullopt means a record that belongs to no vendor. Size and url keep their
    // defaults, so a test that filters by size or downloads sets them itself.
    static NetTemplate record(const QString &id, const std::optional<QString> &vendor, int colNum = 1,
                              const std::optional<QString> &link = std::nullopt)
    {
        NetTemplate t;
        t.id = id;
        t.name = QStringLiteral("Label ") + id;
        t.vendorId = vendor;
        t.colNum = colNum;
        t.purchaseLink = link;
        return t;
    }

    CloudPagesFixture _f;
    // QPointer turns null when the widget is deleted elsewhere, and deleting null does nothing, so
    // cleanup cannot delete a page twice.
    QList<QPointer<QWidget>> _pages;
};

void TestPublicTemplates::initTestCase() { _f.setUpCloud(); }

// Runs before each data row as well, so rows do not see one another's requests, toasts or session.
void TestPublicTemplates::init()
{
    _f.resetRoutes();
    _f.service.received.clear();
    clearToasts(_f.window.get());
    // The category list is cached outside the pages. Without this reset a later page would skip
    // the groups request, and browsesByGroupAndSubType would not find the one it expects.
    CloudCaches::publicGroupList().reset();
    _f.signOut();
}

void TestPublicTemplates::cleanup()
{
    _f.closeDialogs();
    for (const auto &page : _pages)
        delete page.data();
    _pages.clear();
}

// The number of list requests tells what came from the cache: opening sends the first, the second
// chip the second, the third group the third, the return to the first group none, and a new page
// the fourth.
void TestPublicTemplates::browsesByGroupAndSubType()
{
    const QString groups = QStringLiteral("/label/template/industry/v1/groups");
    const QString list = QStringLiteral("/label/template/industry/v1/listTemplateByType");
    PublicTemplatePage *page = openPage();
    // First opening: one category request, then the first group's first sub type.
    QVERIFY(_f.waitFor(list));
    QTRY_COMPARE(page->pageState(), PageLoadState::content);
    QCOMPARE(_f.service.receivedAt(groups).size(), 1);
    auto sent = _f.paramsAt(list).last();
    QCOMPARE(sent.value(QStringLiteral("group")), QStringLiteral("1"));
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("11"));
    QCOMPARE(sent.value(QStringLiteral("count")), QStringLiteral("0"));
    QCOMPARE(page->templates().size(), 2);
    QCOMPARE(page->groupChips().size(), 3);
    QCOMPARE(page->typeChips().size(), 2);

    // The second sub type, by a click on its chip.
    QTest::mouseClick(page->typeChips().at(1), Qt::LeftButton);
    QVERIFY(_f.waitFor(list, 2));
    // Type 11 has two templates and type 12 has one, so the size changes when the new list is in
    // place.
    QTRY_COMPARE(page->templates().size(), 1);
    QCOMPARE(page->typeId(), 12);

    // A group without sub types: no sub type chips, type 0, cached as "3-0".
    QTest::mouseClick(page->groupChips().at(2), Qt::LeftButton);
    QVERIFY(_f.waitFor(list, 3));
    QCOMPARE(_f.paramsAt(list).last().value(QStringLiteral("type")), QStringLiteral("0"));
    QTRY_COMPARE(page->templates().size(), 1);
    QCOMPARE(page->typeChips().size(), 0);
    QCOMPARE(page->templates().first().name, QStringLiteral("Best before"));
    QCOMPARE(PublicTemplatePage::templateMapKey(page->groupId(), page->typeId()), QStringLiteral("3-0"));

    // Back to the first group: its list is shown from the cache.
    QTest::mouseClick(page->groupChips().at(0), Qt::LeftButton);
    // The size going from one back to two shows that the first list has returned; the count still
    // at three shows that no request was made for it.
    QTRY_COMPARE(page->templates().size(), 2);
    QCOMPARE(_f.service.receivedAt(list).size(), 3);

    // A second page of the run finds the categories cached.
    openPage();
    // The new page asks for the list although the first page holds it: lists are cached per page,
    // while the categories are shared through CloudCaches.
    QVERIFY(_f.waitFor(list, 4));
    QCOMPARE(_f.service.receivedAt(groups).size(), 1);
}

// Sizes match in whole millimetres, dots divided by 8 with the fraction dropped. A keyword like
// 50x30 has to match both sides and a bare number either side; a keyword can also match inside the
// name.
void TestPublicTemplates::keywordFilter_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width"); // print dots, 8 per mm
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("kept");
    QTest::newRow("no keyword") << "" << "Parcel" << 800 << 1200 << true;
    QTest::newRow("size 50x30") << "50x30" << "Parcel" << 403 << 240 << true;
    // 400 / 8 = 50 fits, but 320 / 8 = 40 is not 30, and the name does not hold the keyword
    // either.
    QTest::newRow("size 50x30, other label") << "50x30" << "Parcel" << 400 << 320 << false;
    QTest::newRow("width 50") << "50" << "Parcel" << 400 << 320 << true;
    // 407 / 8 = 50.875. Rounding to the nearest would give 51 and lose this record, so this row
    // fixes that the fraction is dropped.
    QTest::newRow("height 50") << "50" << "Parcel" << 320 << 407 << true;
    QTest::newRow("name holds 50") << "50" << "Box 50 pack" << 320 << 320 << true;
    // The label does measure 50 by 30, but only the small x makes a keyword a size, and the name
    // has nothing to match.
    QTest::newRow("capital X is no size") << "50X30" << "Parcel" << 400 << 240 << false;
    // The label measures 40 by 40, so the name alone keeps it, compared without regard to case.
    QTest::newRow("capital X in a name, any case") << "50X30" << "tag 50x30 blue" << 320 << 320 << true;
    QTest::newRow("name ignores case") << "SHELF" << "Shelf strip" << 800 << 240 << true;
}

void TestPublicTemplates::keywordFilter()
{
    QFETCH(QString, keyword);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, kept);
    NetTemplate t = record(QStringLiteral("k"), std::nullopt);
    t.name = name;
    t.width = width;
    t.height = height;
    // An empty cell stands for a keyword that was never set, which isValid takes as std::nullopt.
    QCOMPARE(PublicTemplatePage::isValid(t, keyword.isEmpty() ? std::nullopt : std::optional<QString>(keyword)), kept);
}

// The five requests are the opening, the search for 40, the search with an empty keyword and two
// chip clicks. The last click returns to a type already loaded, which would come from the cache if
// no keyword were set.
void TestPublicTemplates::searchAsksTheServiceEveryTime()
{
    const QString list = QStringLiteral("/label/template/industry/v1/listTemplateByType");
    PublicTemplatePage *page = openPage();
    // The first load has to end before the event is fired, so that the second request is surely
    // the one the event caused.
    QTRY_COMPARE(page->pageState(), PageLoadState::content);
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list"), QStringLiteral("40")));
    QVERIFY(_f.waitFor(list, 2));
    QTRY_COMPARE(page->templates().size(), 1);
    QCOMPARE(page->templates().first().name, QStringLiteral("Price tag 40x30"));
    // With a keyword set, even an empty one, a cached category is asked for again.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list"), QString()));
    QVERIFY(_f.waitFor(list, 3));
    QTRY_COMPARE(page->templates().size(), 2);
    QTest::mouseClick(page->typeChips().at(1), Qt::LeftButton);
    QTest::mouseClick(page->typeChips().at(0), Qt::LeftButton);
    QVERIFY(_f.waitFor(list, 5));
    // Other routes leave the page alone.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/private")));
    // The absence of a request cannot be polled for, so a fixed pause gives a wrong one time to
    // arrive before the count is compared.
    QTest::qWait(50);
    QCOMPARE(_f.service.receivedAt(list).size(), 5);
}

// The entries are compared as a whole list, so their order counts too. The badge marks a vendor
// administrator's own records, not the right to edit: the super administrator gets all four
// entries and no badge.
void TestPublicTemplates::menuFollowsTheRole_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("userVendor"); // "" for none
    QTest::addColumn<QString>("templateVendor");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("badge");
    const QStringList all{"edit", "down", "share", "delete"};
    const QStringList basic{"down", "share"};
    QTest::newRow("super administrator, any vendor") << "super" << "V" << "W" << "" << all << false;
    QTest::newRow("vendor administrator, own vendor") << "vendor" << "V" << "V" << "" << all << true;
    QTest::newRow("vendor administrator, other vendor") << "vendor" << "V" << "W" << "" << basic << false;
    // Both sides lack a vendor id. Two missing ids must not count as the same vendor, or this
    // administrator could edit and delete records that belong to no vendor.
    QTest::newRow("vendor administrator without a vendor id") << "vendor" << "" << "" << "" << basic << false;
    // The vendors match, yet a plain user gets neither edit nor delete; the purchase link adds its
    // entry at the end.
    QTest::newRow("plain user, purchase link") << "user" << "V" << "V" << "https://shop.test/p"
                                               << QStringList{"down", "share", "templateShoppingPaper"} << false;
    QTest::newRow("signed out") << "" << "" << "V" << "" << basic << false;
}

void TestPublicTemplates::menuFollowsTheRole()
{
    QFETCH(QString, role);
    QFETCH(QString, userVendor);
    QFETCH(QString, templateVendor);
    QFETCH(QString, link);
    QFETCH(QStringList, entries);
    QFETCH(bool, badge);
    // init has signed out already, so an empty role leaves nobody signed in.
    if (!role.isEmpty())
        _f.signIn(role, userVendor.isEmpty() ? std::nullopt : std::optional<QString>(userVendor));
    const NetTemplate t = record(QStringLiteral("t1"), templateVendor.isEmpty() ? std::nullopt : std::optional(templateVendor),
                                 1, link.isEmpty() ? std::nullopt : std::optional(link));
    // menuKeys takes nothing but the record and finds the role in the session, so the sign-in has
    // to come before it and before the grid is built.
    QCOMPARE(NetTemplateListV1Page::menuKeys(t), entries);
    NetTemplateListV1Page grid({t}, {}, {}, {});
    QCOMPARE(grid.badgeOf(0) != nullptr, badge);
}

void TestPublicTemplates::cardTexts_data()
{
    QTest::addColumn<int>("colNum");
    QTest::addColumn<QString>("columns");
    QTest::newRow("one per row: no column count") << 1 << "";
    QTest::newRow("three per row") << 3 << "Columns 3";
}

// 403 / 8 = 50.375 and 240 / 8 = 30, so the card reads 50x30mm without the fraction of the width.
void TestPublicTemplates::cardTexts()
{
    QFETCH(int, colNum);
    QFETCH(QString, columns);
    NetTemplate t = record(QStringLiteral("c"), std::nullopt, colNum);
    t.width = 403;
    t.height = 240;
    QCOMPARE(NetTemplateItemV1::columnText(t), columns);
    QCOMPARE(NetTemplateItemV1::sizeText(t), QStringLiteral("50x30mm"));
}

// A right click needs a hovered record, which each grid keeps for itself and sets when the pointer
// enters a card. The events are sent straight to the cards, so the result does not hang on the
// real pointer.
void TestPublicTemplates::rightClickNeedsAHoveredCard()
{
    auto *grid = new NetTemplateListV1Page({record(QStringLiteral("a"), std::nullopt), record(QStringLiteral("b"), std::nullopt)},
                                           {}, {}, {}, _f.window.get());
    _pages << grid;
    grid->resize(800, 600);
    grid->show();
    QTRY_COMPARE(grid->cards().size(), 2);
    // The buttons argument is NoButton because a release event no longer counts the released
    // button among those held down.
    const auto rightRelease = [](QWidget *target) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)),
                            Qt::RightButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    };
    // Start with the pointer outside every card of the grid.
    for (NetTemplateItemV1 *card : grid->cards()) {
        // The real pointer may lie over the window and enter a card as the grid is shown; a leave
        // event to each card undoes that.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(card, &leave);
    }
    QTRY_VERIFY(!grid->hovered());
    // Another grid's hover is not this grid's.
    auto *other = new NetTemplateListV1Page({record(QStringLiteral("z"), std::nullopt)}, {}, {}, {}, _f.window.get());
    _pages << other;
    QEnterEvent enterOther(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(other->cards().first(), &enterOther);
    QTRY_VERIFY(other->hovered().has_value());
    QVERIFY(!grid->hovered());
    // Before the pointer has entered one of its cards, a right click opens nothing.
    rightRelease(grid->cards().first());
    // A menu could open a moment later, so the event loop runs before its absence is checked.
    QTest::qWait(20);
    QVERIFY(_f.window->findChildren<ContextMenuOverlay *>().isEmpty());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(grid->cards().at(1), &enter);
    QTRY_VERIFY(grid->hovered().has_value());
    QCOMPARE(grid->hovered()->id, QStringLiteral("b"));
    rightRelease(grid->cards().at(1));
    QTRY_COMPARE(_f.window->findChildren<ContextMenuOverlay *>().size(), 1);
    // The overlay is a child of the window the tests share and would outlive this one.
    // findChildren returns a list of its own, so deleting inside the loop is allowed.
    for (ContextMenuOverlay *menu : _f.window->findChildren<ContextMenuOverlay *>())
        delete menu;
}

// The double click downloads the file and the result is announced by TemplateEditEvent. The name
// checked is the one in the file, since the record itself is called Label p1.
void TestPublicTemplates::downloadOpensTheTemplate()
{
    const QString file = QStringLiteral("/files/public/price_tag_50x30.ktemplate");
    QList<SharedTemplateSet> opened;
    auto subscription = EventBusExt::getDefault().listen<TemplateEditEvent>(
        _f.window.get(), [&](const TemplateEditEvent &e) { opened << e.set; });
    NetTemplate t = record(QStringLiteral("p1"), std::nullopt);
    // The root address ends with a slash, so the path's leading one is dropped here, while
    // receivedAt below needs it.
    t.url = _f.service.rootAddress() + file.mid(1);
    auto *grid = new NetTemplateListV1Page({t}, {}, {}, {}, _f.window.get());
    _pages << grid;
    grid->resize(800, 600);
    grid->show();
    QTRY_COMPARE(grid->cards().size(), 1);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QTest::mouseDClick(grid->cards().first(), Qt::LeftButton);
    QTRY_COMPARE(opened.size(), 1);
    QCOMPARE(_f.service.receivedAt(file).size(), 1);
    QCOMPARE(opened.first()->name, QStringLiteral("Price tag 50x30"));
    QCOMPARE(opened.first()->width, 400);
    // The opened set is numbered by the time of its download, so its id cannot be lower than the
    // clock read before the click.
    QVERIFY(opened.first()->id >= before);
    QCOMPARE(opened.first()->templates.size(), size_t(1));
    QVERIFY(!currentLoadingLayer());
}

// Three values of the data column are switches rather than reply data: empty gives a service
// error, and the words stalls and redirect give a reply that hangs or leads elsewhere. A new row
// must not use them as real data.
void TestPublicTemplates::unreadableListSaysSo_data()
{
    QTest::addColumn<QByteArray>("data"); // the envelope's data; empty: the service is not there
    QTest::addColumn<QString>("notice");
    QTest::newRow("a record of wrong types") << QByteArray(R"([{"id":5,"name":7}])") << QStringLiteral("netError.badReply");
    // The brackets are balanced, so the syntax is right and the depth is what has to end in a
    // notice.
    QTest::newRow("a list a million deep")
        << QByteArray(1000000, '[') + QByteArray(1000000, ']') << QStringLiteral("netError.badReply");
    // One string of 9 MB goes past the size allowed for a reply, hence another notice than for a
    // reply that was read and not understood.
    QTest::newRow("a list past its size") << QByteArray("[\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"]")
                                          << QStringLiteral("netError.replyTooLarge");
    QTest::newRow("no service") << QByteArray() << QStringLiteral("pageLoadStatusNoNet");
    QTest::newRow("a reply that stops coming") << QByteArray("stalls") << QStringLiteral("netError.receiveTimeout");
    QTest::newRow("a redirect to another host") << QByteArray("redirect") << QStringLiteral("netError.redirectRefused");
}

// A reply that arrived but could not be read says so, in the client's words; only a service
// out of reach says the network is unavailable.
void TestPublicTemplates::unreadableListSaysSo()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, notice);
    const QString list = QStringLiteral("/label/template/industry/v1/listTemplateByType");
    // The stalled reply is given up after 300 ms, well within the five seconds that QTRY_COMPARE
    // waits by default.
    DioManager::getInstance().setTimeouts(DioManager::kConnectTimeoutMs, 300);
    // A failed check returns from the function at once. The guard runs on that path too, so the
    // shared client gets its timeouts back and the redirect is gone for the next row.
    const auto restore = qScopeGuard([this, list] {
        DioManager::getInstance().setTimeouts(DioManager::kConnectTimeoutMs, DioManager::kReceiveTimeoutMs);
        _f.service.setRedirect(list, {});
    });
    if (data.isEmpty())
        _f.service.setReply(list, {503, "Service Unavailable", "text/plain", "", false});
    else if (data == "stalls")
        _f.service.setFault(list, FaultyService::Fault::stallAfterHeaders);
    else if (data == "redirect")
        _f.service.setRedirect(list, "http://127.0.0.2:1/label/elsewhere");
    else
        _f.service.setEnvelope(list, data);
    PublicTemplatePage *page = openPage();
    QTRY_COMPARE(page->pageState(), PageLoadState::fail);
    QStringList shown;
    // The lambda runs anew at each poll, so shown holds the labels of the last look and can be
    // printed by the check below. isVisibleTo leaves out labels the page keeps hidden.
    QTRY_VERIFY([&] {
        shown.clear();
        for (const QLabel *label : page->findChildren<QLabel *>())
            if (label->isVisibleTo(page) && !label->text().isEmpty())
                shown << label->text();
        return shown.contains(I18n::tr(notice));
    }());
    // A reply that did arrive must not be reported as a missing network beside its own notice.
    QVERIFY2(notice == QLatin1String("pageLoadStatusNoNet") || !shown.contains(I18n::tr(QStringLiteral("pageLoadStatusNoNet"))),
             qPrintable(shown.join(QLatin1Char('|'))));
}

void TestPublicTemplates::failedDownloadSaysSo_data()
{
    QTest::addColumn<bool>("tooLarge"); // a file larger than a template file may be, else none
    QTest::addColumn<QString>("reason");
    QTest::newRow("the file is not there") << false << QStringLiteral("404 Not Found");
    QTest::newRow("a file larger than a template file can be") << true << I18n::tr(QStringLiteral("netError.replyTooLarge"));
}

// A download that fails says why, with the overlay gone.
void TestPublicTemplates::failedDownloadSaysSo()
{
    QFETCH(bool, tooLarge);
    QFETCH(QString, reason);
    NetTemplate t = record(QStringLiteral("gone"), std::nullopt);
    t.url = _f.service.rootAddress() + QStringLiteral("files/public/gone.ktemplate");
    DioManager &dio = DioManager::getInstance();
    // The bound belongs to the shared client and the reply to the shared service, so both are put
    // back even when a check fails.
    const auto restore = qScopeGuard([&] {
        dio.setReplyBound(ReplyKind::templateFile, DioManager::defaultReplyBound(ReplyKind::templateFile));
        _f.service.clearReplies();
    });
    if (tooLarge) {
        // 64 KB are allowed against a body of a little over 100 KB, which is well-formed JSON, so
        // its size is what stops it.
        dio.setReplyBound(ReplyKind::templateFile, {64 * 1024, 60000});
        _f.service.setReply(QStringLiteral("/files/public/gone.ktemplate"),
                            {200, "OK", "application/json", "{\"name\":\"" + QByteArray(100 * 1024, 'x') + "\"}", false});
    }
    NetTemplateListV1Page grid({t}, {}, {}, {});
    grid.handleDownload(t);
    // Comparing the whole list also proves that just one toast came. The part after the @ is -1
    // for failures throughout these tests.
    QTRY_COMPARE(toastsShown(_f.window.get()),
                 QStringList{I18n::withReason(QStringLiteral("Download Failed,Please try again！"), reason) + QStringLiteral("@-1")});
    QVERIFY(!currentLoadingLayer());
}

// One byte that is no UTF-8 in one name costs that character, never the list.
void TestPublicTemplates::aBrokenByteCostsOneCharacter()
{
    const QString list = QStringLiteral("/label/template/industry/v1/listTemplateByType");
    // In UTF-8 the byte E9 opens a sequence of three bytes, but a space follows, so it is broken.
    // The byte turns into one U+FFFD while the space and the rest of the name stay. The space also
    // ends the hex escape in the literal.
    _f.service.setEnvelope(list, "[{\"id\":\"b1\",\"name\":\"Caf\xE9 label\"},{\"id\":\"b2\",\"name\":\"Plain\"}]");
    PublicTemplatePage *page = openPage();
    QTRY_COMPARE(page->pageState(), PageLoadState::content);
    QCOMPARE(page->templates().size(), 2);
    QCOMPARE(page->templates().first().name, QStringLiteral("Caf\uFFFD label"));
    QCOMPARE(page->templates().last().name, QStringLiteral("Plain"));
}

// The taps are row indexes counted from 0, while group and type are the ids expected in the
// request: tapping row 1 gives group 2. Tapping a group also picks its first sub type, or 0 when
// it has none.
void TestPublicTemplates::editSendsTheChosenCategory_data()
{
    QTest::addColumn<int>("groupTap"); // -1: the category is not touched
    QTest::addColumn<int>("typeTap");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("category untouched") << -1 << -1 << 1 << 11 << "Retail / Price tags";
    QTest::newRow("second group, its first sub type") << 1 << -1 << 2 << 21 << "Logistics / Shipping";
    QTest::newRow("second sub type of the first group") << -1 << 1 << 1 << 12 << "Retail / Shelf labels";
    QTest::newRow("group without sub types: sub type 0") << 2 << -1 << 3 << 0 << "Food / ";
}

void TestPublicTemplates::editSendsTheChosenCategory()
{
    QFETCH(int, groupTap);
    QFETCH(int, typeTap);
    QFETCH(int, group);
    QFETCH(int, type);
    QFETCH(QString, shown);
    _f.signIn(QStringLiteral("super"));
    PublicTemplatePage *page = openPage();
    QTRY_COMPARE(page->pageState(), PageLoadState::content);
    const NetTemplate first = page->templates().first();
    // handleEdit and openCategoryDialog have their dialogs up when they return, so the last dialog
    // can be read without waiting.
    page->handleEdit(first);
    auto *edit = qobject_cast<EditPublicTemplate *>(_f.dialogs().last()->page());
    QVERIFY(edit);
    QCOMPARE(edit->groupName() + QStringLiteral(" / ") + edit->typeName(), QStringLiteral("Retail / Price tags"));
    if (groupTap >= 0 || typeTap >= 0) {
        edit->openCategoryDialog();
        auto *chooser = _f.dialogs().last()->findChild<PublicTemplateTypeDialog *>();
        QVERIFY(chooser);
        // It always starts on the first group and sub type; the chosen one closes it.
        QCOMPARE(chooser->selectedGroup(), 0);
        if (groupTap >= 0)
            QTest::mouseClick(chooser->groupRows().at(groupTap), Qt::LeftButton);
        else
            QTest::mouseClick(chooser->typeRows().at(typeTap), Qt::LeftButton);
        // Once the edit page is the top dialog again the choice has been handed over, and the
        // names below can be read.
        QTRY_COMPARE(_f.dialogs().last()->page(), edit);
    }
    QCOMPARE(edit->groupName() + QStringLiteral(" / ") + edit->typeName(), shown);
    edit->nameField()->setText(QStringLiteral("Renamed"));
    edit->linkField()->setPlainText(QStringLiteral("https://shop.test/new"));
    edit->save();
    const QString path = QStringLiteral("/label/template/industry/v1/editByManager");
    QVERIFY(_f.waitFor(path));
    const QJsonObject body = QJsonDocument::fromJson(_f.service.receivedAt(path).first().body).object();
    QCOMPARE(body.value(QStringLiteral("id")).toString(), first.id);
    QCOMPARE(body.value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
    QCOMPARE(body.value(QStringLiteral("purchaseLink")).toString(), QStringLiteral("https://shop.test/new"));
    QCOMPARE(body.value(QStringLiteral("group")).toInt(), group);
    QCOMPARE(body.value(QStringLiteral("type")).toInt(), type);
    // Editing changes the record and not the template file, so the file's address has to go back
    // as it came.
    QCOMPARE(body.value(QStringLiteral("url")).toString(), first.url);
    // Saved: the page closes and the list shows the new record without a new request.
    QTRY_VERIFY(_f.dialogs().isEmpty());
    // This holds for the rows that moved the record to another category too: it is replaced in the
    // list at hand.
    QCOMPARE(page->templates().first().name, QStringLiteral("Renamed"));
    QVERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Saved@1")));
}

void TestPublicTemplates::deleteRefreshesTheCurrentCategory()
{
    _f.signIn(QStringLiteral("super"));
    const QString list = QStringLiteral("/label/template/industry/v1/listTemplateByType");
    const QString del = QStringLiteral("/label/template/industry/v1/deleteByManager");
    PublicTemplatePage *page = openPage();
    QTRY_COMPARE(page->pageState(), PageLoadState::content);
    const NetTemplate victim = page->templates().at(1);
    page->deletePublicTemplate(victim);
    // The deletion waits for its alert; true gives the confirming answer.
    QVERIFY(_f.pressAlert(true));
    QVERIFY(_f.waitFor(del));
    const auto sent = _f.paramsAt(del).first();
    QCOMPARE(sent.value(QStringLiteral("templateId")), victim.id);
    QCOMPARE(sent.value(QStringLiteral("group")), QStringLiteral("1"));
    QCOMPARE(sent.value(QStringLiteral("type")), QStringLiteral("11"));
    // A second list request has to follow, because the list the page holds still contains the
    // deleted record.
    QVERIFY(_f.waitFor(list, 2));
    const auto again = _f.paramsAt(list).last();
    QCOMPARE(again.value(QStringLiteral("type")), QStringLiteral("11"));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("Deletion successful@1")));
}

QTEST_MAIN(TestPublicTemplates)
#include "tst_public_templates.moc"
