#include "../cloud/ServiceStandIn.h"

#include "account/NoticeUtil.h"
#include "appservices/LangUtil.h"
#include "appservices/LaunchLink.h"
#include "storage/SpUtils.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Every notice built here has the id n1, so two of them count as the same notice when saved one
// after the other. A start or end left out means no limit on that side.
NoticeEntity notice(const char *entries, std::optional<qint64> start = std::nullopt,
                    std::optional<qint64> end = std::nullopt, int type = 1)
{
    NoticeEntity n;
    n.id = QStringLiteral("n1");
    n.type = type;
    n.contentType = 0;
    n.startTime = start;
    n.endTime = end;
    n.notices = Json::parse(entries);
    return n;
}

QByteArray pngPicture()
{
    QByteArray png;
    // The buffer writes straight into png through the pointer, so the bytes are there once save
    // returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(40, 20, QImage::Format_RGB32);
    // A QImage made from a size alone has uninitialised pixels, so it is filled before it is
    // encoded.
    picture.fill(Qt::darkBlue);
    picture.save(&buffer, "PNG");
    return png;
}

} // namespace

// One window serves all the tests. A showing is found by looking for the layer among the window's
// children, and links that would open in a browser end up in _opened.
class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Preferences live in a temporary directory, so stored notices start out empty and leave
        // the user's own settings alone.
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        _window.resize(1000, 700);
        // The home page's search field, which has the keyboard when the notice comes.
        _homeField = new QLineEdit(&_window);
        _homeField->setGeometry(10, 10, 200, 30);
        _window.show();
        _window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the keyboard checks depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&_window));
        // No fetch: the dialogs show the stored copy, as on a start without the service.
        NoticeUtil::fetched = true;
        // Records the address instead of starting a browser; returning true reports the link as
        // opened.
        LaunchLink::setUrlOpener([this](const QUrl &url) {
            _opened << url.toString();
            return true;
        });
    }
    // Runs after each test function and each data row, also after a failed one. A layer left open
    // would otherwise be found by layer() in the next row.
    void cleanup()
    {
        if (QWidget *layer = this->layer())
            delete layer;
        // Rows compare the whole list, so links from an earlier row must not remain.
        _opened.clear();
    }
    void displayRules_data();
    void displayRules();
    void noLongerShowSurvivesAFetchOfTheSameNotice();
    void dialogActions_data();
    void dialogActions();
    void forceCheckMustBeAnswered();
    void otherContentShowsNothing();
    void pictureNoticeWaitsForItsPicture();
    void escapeClosesAsTheCloseButton_data();
    void escapeClosesAsTheCloseButton();

private:
    // Stores the notice and lets the home page's start show it.
    QWidget *showStored(const NoticeEntity &n)
    {
        // dialogActions reuses one id, and an earlier row may have stored noLongerShow for it.
        // Passing true makes the flag in n count, where a plain save would keep the stored one.
        NoticeUtil::saveNoticeToLocal(n, true);
        // showNotice does nothing once this is set, so clearing it plays the part of a new program
        // start.
        NoticeUtil::shown = false;
        NoticeUtil::showNotice(&_window);
        return layer();
    }
    // Null when no layer exists. A layer that is closing is still found until it is really
    // deleted, which is why callers poll with QTRY_VERIFY.
    QWidget *layer() const { return _window.findChild<QWidget *>(QStringLiteral("noticeLayer")); }
    // A text notice in the language in use, with the link and the flags given.
    static NoticeEntity textNotice(const QString &link, bool repeat = false, bool forceCheck = false)
    {
        NoticeEntity n;
        n.id = QStringLiteral("d1");
        n.type = 1;
        n.contentType = 0;
        n.repeat = repeat;
        n.forceCheck = forceCheck;
        // Using the current language code makes the entry match whether or not the fallback to
        // English applies.
        Json entry{{"lang", toStd(LangUtil::getCurrentLanguageCode())}, {"title", "Maintenance"}, {"content", "Tonight"}};
        // Without a link the key is absent altogether, not present with an empty value.
        if (!link.isEmpty())
            entry["link"] = toStd(link);
        n.notices = Json::array({entry});
        return n;
    }

    QTemporaryDir _prefs;
    // Built as a member of the test object, which QTEST_MAIN creates after the application object
    // that widgets need.
    QWidget _window;
    QLineEdit *_homeField = nullptr;
    QStringList _opened;
};

// The rows assume a current time of 1000, which displayRules passes in. Both limits are inclusive:
// a start of 1000 or an end of 1000 still shows, while a start of 1001 or an end of 999 does not.
void TestNotices::displayRules_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<bool>("mainland");
    QTest::addColumn<qint64>("start"); // -1: none
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown"); // the chosen entry's title, or "" for not shown
    const QByteArray enDe = R"([{"lang":"en","title":"E"},{"lang":"de","title":"D"}])";
    // The string between the two objects checks that an entry of the wrong kind is skipped. With
    // two English entries the later one, E2, is expected.
    const QByteArray twoEn = R"([{"lang":"en","title":"E1"},"junk",{"lang":"en","title":"E2"}])";
    QTest::newRow("German system outside China takes de") << enDe << QStringLiteral("de") << false << -1LL << -1LL << 1 << QStringLiteral("D");
    QTest::newRow("only English falls back to the last en") << twoEn << QStringLiteral("de") << false << -1LL << -1LL << 1 << QStringLiteral("E2");
    QTest::newRow("mainland English takes en") << enDe << QStringLiteral("en") << true << -1LL << -1LL << 1 << QStringLiteral("E");
    QTest::newRow("mainland without its language shows nothing")
        << QByteArray(R"([{"lang":"de","title":"D"}])") << QStringLiteral("en") << true << -1LL << -1LL << 1 << QStringLiteral("");
    // An English entry is present here, yet fr in the mainland gets nothing; outside it, a missing
    // language falls back to English as in the row for twoEn.
    QTest::newRow("mainland does not fall back to en") << enDe << QStringLiteral("fr") << true << -1LL << -1LL << 1 << QStringLiteral("");
    QTest::newRow("start equal to now counts") << enDe << QStringLiteral("en") << false << 1000LL << -1LL << 1 << QStringLiteral("E");
    QTest::newRow("before the start") << enDe << QStringLiteral("en") << false << 1001LL << -1LL << 1 << QStringLiteral("");
    QTest::newRow("end equal to now counts") << enDe << QStringLiteral("en") << false << -1LL << 1000LL << 1 << QStringLiteral("E");
    QTest::newRow("after the end") << enDe << QStringLiteral("en") << false << -1LL << 999LL << 1 << QStringLiteral("");
    QTest::newRow("type other than 1") << enDe << QStringLiteral("en") << false << -1LL << -1LL << 2 << QStringLiteral("");
    QTest::newRow("no entries") << QByteArray("[]") << QStringLiteral("en") << false << -1LL << -1LL << 1 << QStringLiteral("");
}

void TestNotices::displayRules()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, lang);
    QFETCH(bool, mainland);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(int, type);
    QFETCH(QString, shown);
    // Turns the -1 of the data rows into an absent limit.
    const NoticeEntity n = notice(entries.constData(), start < 0 ? std::nullopt : std::optional<qint64>(start),
                                  end < 0 ? std::nullopt : std::optional<qint64>(end), type);
    std::optional<Json> entry;
    const bool may = NoticeUtil::canShowNotice(n, lang, mainland, 1000, &entry);
    QCOMPARE(may, !shown.isEmpty());
    // The entry is filled only for a notice that may be shown, so it is read only then.
    if (may)
        QCOMPARE(fromStd((*entry)["title"].get<std::string>()), shown);
    // Where the row's notice would show, the flag alone must turn the answer to no. The chosen
    // entry is not needed here, so that argument is left out.
    NoticeEntity refused = n;
    refused.noLongerShow = true;
    QVERIFY(!NoticeUtil::canShowNotice(refused, lang, mainland, 1000));
}

void TestNotices::noLongerShowSurvivesAFetchOfTheSameNotice()
{
    NoticeEntity n = notice(R"([{"lang":"en","title":"E"}])");
    n.noLongerShow = true;
    NoticeUtil::saveNoticeToLocal(n, true);
    NoticeEntity again = notice(R"([{"lang":"en","title":"E, edited"}])");
    // Saved without the second argument, as a fetched notice would be: the id is still n1, so the
    // stored refusal is kept although this copy does not carry it.
    NoticeUtil::saveNoticeToLocal(again);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, true);
    // Only the flag is carried over; the texts are those of the newer copy.
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->notices, again.notices);
    NoticeEntity other = again;
    // A different id is a new notice, so the refusal given for n1 no longer applies.
    other.id = QStringLiteral("n2");
    NoticeUtil::saveNoticeToLocal(other);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, false);
    QVERIFY(NoticeUtil::toString(other).startsWith(QStringLiteral("NoticeEntity(id: n2, name: null, type: 1")));
}

void TestNotices::dialogActions_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QString>("action"); // "close", "tick and close", "details"
    QTest::addColumn<bool>("details");   // the details button is offered
    QTest::addColumn<bool>("ended");     // noLongerShow stored afterwards
    // A string literal streamed into a row is stored as a QString, which matches the column type.
    QTest::newRow("closed: shown again next time") << "https://v.test/n" << false << "close" << true << false;
    QTest::newRow("no longer prompt ticked, then closed") << "https://v.test/n" << false << "tick and close" << true << true;
    QTest::newRow("details without repeat end the notice") << "https://v.test/n" << false << "details" << true << true;
    QTest::newRow("details with repeat keep it") << "https://v.test/n" << true << "details" << true << false;
    // The link is there but is not a web address, so the button is left out just as with no link.
    QTest::newRow("a link that is no web address gives no button") << "label://app/Course" << false << "close" << false << false;
    QTest::newRow("no link, no button") << "" << false << "close" << false << false;
}

// The text dialog's controls and what the closing stores.
void TestNotices::dialogActions()
{
    // Example: for "tick and close" the box is ticked and the close button clicked, noLongerShow
    // is stored as true, and the simulated next run shows nothing. Plain "close" stores false, and
    // the next run shows the notice again.
    QFETCH(QString, link);
    QFETCH(bool, repeat);
    QFETCH(QString, action);
    QFETCH(bool, details);
    QFETCH(bool, ended);
    QWidget *shown = showStored(textNotice(link, repeat));
    QVERIFY(shown);
    QVERIFY(NoticeUtil::shown);
    QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("noticeTitle"))->text(), QStringLiteral("Maintenance"));
    QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("noticeContent"))->text(), QStringLiteral("Tonight"));
    auto *button = shown->findChild<QPushButton *>(QStringLiteral("noticeDetails"));
    QCOMPARE(button != nullptr, details);
    // Becomes null when the layer is deleted, so the closing can be awaited without touching a
    // dead pointer.
    QPointer<QWidget> watch(shown);
    if (action == QLatin1String("tick and close"))
        shown->findChild<QCheckBox *>(QStringLiteral("noPrompt"))->click();
    // The button is non-null here because the rows with this action also expect details to be
    // offered.
    if (action == QLatin1String("details")) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(_opened, QStringList{link});
    } else {
        QWidget *close = shown->findChild<QWidget *>(QStringLiteral("noticeClose"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(_opened.isEmpty());
    }
    // Deletion may need the event loop, which QTRY_VERIFY keeps running while it waits.
    QTRY_VERIFY(!watch);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, ended);
    // A second start within the run shows nothing; the next run only what was not ended.
    NoticeUtil::showNotice(&_window);
    QVERIFY(!layer());
    NoticeUtil::shown = false;
    NoticeUtil::showNotice(&_window);
    QCOMPARE(layer() != nullptr, !ended);
}

// A notice that must be acknowledged has no close button and ignores taps beside it.
void TestNotices::forceCheckMustBeAnswered()
{
    QWidget *shown = showStored(textNotice(QStringLiteral("https://v.test/n"), false, true));
    QVERIFY(shown);
    QVERIFY(!shown->findChild<QWidget *>(QStringLiteral("noticeClose")));
    // The point is in the layer's own coordinates, close to its corner and so outside the box.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(layer());
    // Following the details link counts as the answer and closes the forced notice.
    QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("noticeDetails")), Qt::LeftButton);
    QTRY_VERIFY(!layer());
    // Without forceCheck a tap beside the box closes it.
    NoticeEntity plain = textNotice(QStringLiteral("https://v.test/n"));
    // The details click above ended d1, as it does not repeat, so this notice gets an id of its
    // own.
    plain.id = QStringLiteral("d2");
    shown = showStored(plain);
    QVERIFY(shown);
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!layer());
}

// A notice of an unknown content kind uses up the run's one showing, and shows nothing.
void TestNotices::otherContentShowsNothing()
{
    NoticeEntity n = textNotice(QString());
    n.id = QStringLiteral("d3");
    n.contentType = 2;
    QVERIFY(!showStored(n));
    QVERIFY(NoticeUtil::shown);
    n.contentType = 0;
    // Saved and shown by hand because showStored would clear the shown flag, and that flag staying
    // set is what is checked: the notice is now a valid text one, yet nothing appears.
    NoticeUtil::saveNoticeToLocal(n, true);
    NoticeUtil::showNotice(&_window);
    QVERIFY(!layer());
}

// A picture notice opens once its picture has arrived; one that never arrives shows nothing.
void TestNotices::pictureNoticeWaitsForItsPicture()
{
    ServiceStandIn web;
    web.setReply(QStringLiteral("/notice.png"), ServiceStandIn::Reply{200, "OK", "image/png", pngPicture(), false});
    // Holds back every reply until releaseHeld, so the state between request and arrival can be
    // examined.
    web.setHold([](const ServiceStandIn::Received &) { return true; });
    const auto pictureNotice = [&](const char *id, const QString &path) {
        NoticeEntity n = textNotice(QStringLiteral("https://v.test/n"));
        n.id = QString::fromLatin1(id);
        // For this content type the entry's content is the address of the picture, not text.
        n.contentType = 1;
        (*n.notices)[0]["content"] = toStd(web.rootAddress() + path);
        return n;
    };

    // The layer may already exist while hidden, so its existence alone does not tell whether the
    // user sees it. The lambda looks it up afresh on each poll.
    const auto visible = [this] { return layer() && layer()->isVisible(); };
    showStored(pictureNotice("p1", QStringLiteral("notice.png")));
    // The run's one showing is used up at once, before the picture has arrived.
    QVERIFY(NoticeUtil::shown);
    QTRY_COMPARE(web.heldCount(), 1);
    QVERIFY(!visible()); // no empty box while the picture is on its way
    web.releaseHeld();
    QTRY_VERIFY(visible());
    QVERIFY(layer()->findChild<QWidget *>(QStringLiteral("noticeClose")));
    QVERIFY(layer()->findChild<QPushButton *>(QStringLiteral("noticeDetails")));
    QTest::mouseClick(layer()->findChild<QWidget *>(QStringLiteral("noticeClose")), Qt::LeftButton);
    QTRY_VERIFY(!layer());

    // Requests are no longer held, and no reply is set for /gone.png, so no picture comes.
    web.setHold({});
    showStored(pictureNotice("p2", QStringLiteral("gone.png")));
    QVERIFY(!visible());
    // Waiting for the request first proves that the picture was really asked for before the layer
    // is expected to be gone.
    QTRY_VERIFY(!web.receivedAt(QStringLiteral("/gone.png")).isEmpty());
    QTRY_VERIFY(!layer());
}

void TestNotices::escapeClosesAsTheCloseButton_data()
{
    QTest::addColumn<int>("contentType");
    QTest::addColumn<bool>("forceCheck");
    QTest::addColumn<bool>("ticked"); // "No longer prompt" clicked first
    QTest::addColumn<int>("key");
    QTest::newRow("text: Escape closes, shown again next time") << 0 << false << false << int(Qt::Key_Escape);
    QTest::newRow("text: ticked, Escape ends the notice") << 0 << false << true << int(Qt::Key_Escape);
    // The box is ticked, yet the stored flag must stay false, because a forced notice is not
    // closed by Escape.
    QTest::newRow("text: forced, Escape leaves it open") << 0 << true << true << int(Qt::Key_Escape);
    QTest::newRow("text: Enter leaves it open") << 0 << false << true << int(Qt::Key_Return);
    QTest::newRow("picture: Escape closes, shown again next time") << 1 << false << false << int(Qt::Key_Escape);
    QTest::newRow("picture: ticked, Escape ends the notice") << 1 << false << true << int(Qt::Key_Escape);
    QTest::newRow("picture: forced, Escape leaves it open") << 1 << true << false << int(Qt::Key_Escape);
}

// Escape is the close button of a notice that may be closed, and the keyboard comes back
// to the home page afterwards; a forced notice must be answered.
void TestNotices::escapeClosesAsTheCloseButton()
{
    QFETCH(int, contentType);
    QFETCH(bool, forceCheck);
    QFETCH(bool, ticked);
    QFETCH(int, key);
    ServiceStandIn web;
    web.setReply(QStringLiteral("/escape.png"), ServiceStandIn::Reply{200, "OK", "image/png", pngPicture(), false});
    NoticeEntity n = textNotice(QStringLiteral("https://v.test/n"), false, forceCheck);
    // The row's name serves as id, so each row has a notice of its own.
    n.id = QString::fromUtf8(QTest::currentDataTag());
    n.contentType = contentType;
    if (contentType == 1)
        (*n.notices)[0]["content"] = toStd(web.rootAddress() + QStringLiteral("escape.png"));
    // The field must hold the focus before the notice opens, or its return afterwards would prove
    // nothing.
    _homeField->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), _homeField);
    showStored(n);
    // A picture notice becomes visible only after its download, so this has to wait.
    QTRY_VERIFY(layer() && layer()->isVisible());
    QPointer<QWidget> shown = layer();
    QCOMPARE(shown->findChild<QWidget *>(QStringLiteral("noticeClose")) == nullptr, forceCheck);
    if (ticked)
        QTest::mouseClick(shown->findChild<QCheckBox *>(QStringLiteral("noPrompt")), Qt::LeftButton);
    // The key goes to whichever widget has the focus, so the focus must first have moved into the
    // layer.
    QTRY_VERIFY(shown->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    const bool closes = key == Qt::Key_Escape && !forceCheck;
    if (!closes) {
        QVERIFY(shown->isVisible());
        // Ticking the box stores nothing by itself; the choice is written when the notice closes.
        QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, false);
        return;
    }
    QTRY_VERIFY(!shown);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, ticked);
    QCOMPARE(QApplication::focusWidget(), _homeField);
    // Escape acts as the close button, not as the details button, so no link is opened.
    QVERIFY(_opened.isEmpty());
    // The next start.
    NoticeUtil::shown = false;
    NoticeUtil::showNotice(&_window);
    QCOMPARE(layer() != nullptr, !ticked);
}

// Creates the application and runs the slots. The moc output is included below because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
