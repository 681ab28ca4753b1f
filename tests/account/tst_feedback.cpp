#include "AccountTestKit.h"

#include "account/FeedbackPage.h"
#include "account/FeedbackUtils.h"
#include "appservices/Application.h"
#include "appservices/LaunchLink.h"
#include "cloud/UploadUtil.h"
#include "model/I18n.h"
#include "storage/FeedbackEntity.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"

#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextEdit>

class TestFeedback : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls the private slots in the order declared here: initTestCase() once, init() and
    // cleanup() around every test and every data row, while a slot ending in _data only fills the
    // table for its namesake.
    void initTestCase();
    void init();
    void cleanup();
    void records_data();
    void records();
    void reportWithAPictureReachesTheService();
    void refusedPictureIsLeftOutAndNamed();
    void reportWithoutTextIsRefused();
    void pictureTiles();
    void imageRunsAreDropped_data();
    void imageRunsAreDropped();
    void readMarkNeverGoesBelowZero();
    void conversationIsCachedUntilAMessageIsSent();
    void historyButtonShowsTheKitsBadge();
    void messageLinksOpenAsWhatTheyAre();

private:
    // Not a slot, so it is not run as a test.
    FeedbackPage *open();
    AccountFixture _f;
    // The pictures of all tests share this folder, removed with the object; each test uses file
    // names of its own.
    QTemporaryDir _files;
};

void TestFeedback::initTestCase()
{
    _f.setUp();
    UploadUtil::setUploadAddress(_f.service.rootAddress() + QStringLiteral("objectstore/upload"));
    UploadUtil::setResourceBase(QStringLiteral("https://static.test/"));
    // The report's contact is later compared with this user name, and its extra field is searched
    // for the device name set below.
    UserModel user;
    user.username = QStringLiteral("demo@vellomar.test");
    _f.login->login(user);
    Application::feedbackUserInfo.deviceName = QStringLiteral("Office printer");
}

void TestFeedback::init()
{
    // Without this, waitFor() would be satisfied at once by an earlier test's request, and first()
    // and size() would read that test's traffic.
    _f.service.received.clear();
    clearToasts(_f.window.get());
}

void TestFeedback::cleanup()
{
    for (DialogLayer *layer : DialogLayer::openDialogs(_f.window.get()))
        layer->close();
    // Turns the event loop once, so that what closing a dialog has queued can run before the next
    // test starts.
    QTest::qWait(1);
}

// The page is made without a parent and handed to the dialog; the tests use the pointer but do not
// delete it.
FeedbackPage *TestFeedback::open()
{
    auto *page = new FeedbackPage;
    showPageDialog(_f.window.get(), QStringLiteral("mineInfoSuggestion"), page);
    return page;
}

void TestFeedback::records_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("json");
    // Compared as text, so the order of the fields and the explicit nulls count as well as the
    // values.
    QTest::addColumn<QByteArray>("expected"); // the record written back, or "" for unreadable
    // A missing list comes back as [], a missing count as 0, and the other missing fields as null.
    QTest::newRow("issue without pics and counts")
        << QByteArray("issue") << QByteArray(R"({"feedbackId":4,"content":"<x>"})")
        << QByteArray(R"({"feedbackId":4,"content":"<x>","pics":[],"userId":null,"createTime":null,"updateTime":null,)"
                      R"("platform":null,"askCount":0,"replyCount":0,"contact":null,"appVersion":null,"extra":null,"vendor":null})");
    QTest::newRow("message without type is text")
        << QByteArray("message") << QByteArray(R"({"id":7,"createTime":5,"content":"hi"})")
        << QByteArray(R"({"feedbackId":null,"roleType":null,"content":"hi","type":0,"createTime":5,"id":7})");
    QTest::newRow("message without id is refused") << QByteArray("message") << QByteArray(R"({"createTime":5})")
                                                   << QByteArray();
    QTest::newRow("message without time is refused") << QByteArray("message") << QByteArray(R"({"id":5})") << QByteArray();
    QTest::newRow("unread entry defaults") << QByteArray("unread") << QByteArray(R"({"feedbackId":2})")
                                           << QByteArray(R"({"feedbackId":2,"updateTime":0,"replyCount":0})");
}

void TestFeedback::records()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);
    const Json in = Json::parse(json.toStdString());
    QByteArray out;
    if (kind == "issue") {
        auto r = FeedbackEntity::fromJson(in);
        // A refused record leaves out empty, which equals the empty expected value of the refusal
        // rows.
        out = r ? QByteArray::fromStdString(r->toJson().dump()) : QByteArray();
    } else if (kind == "message") {
        auto r = FeedbackReplyEntity::fromJson(in);
        out = r ? QByteArray::fromStdString(r->toJson().dump()) : QByteArray();
    } else {
        auto r = UnreadMessageEntity::fromJson(in);
        out = r ? QByteArray::fromStdString(r->toJson().dump()) : QByteArray();
        // This type is also read back from its own output and compared field by value; the guard
        // keeps a refused record from being dereferenced.
        if (r)
            QVERIFY(*r == *UnreadMessageEntity::fromJson(Json::parse(out.toStdString())));
    }
    QCOMPARE(out, expected);
}

void TestFeedback::reportWithAPictureReachesTheService()
{
    const QString picture = _files.filePath(QStringLiteral("shot.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(picture));
    FeedbackPage *page = open();
    page->problemField()->setPlainText(QStringLiteral("Labels print blank"));
    page->addPictures({picture});
    page->submit();
    // The report is taken to be the last of the three requests: the token and the upload are
    // checked right after it without a further wait.
    QVERIFY(_f.waitFor(QStringLiteral("/label/feedback/add"), 1, 10000));
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/apptemp/gettoken.do")).size(), 1);
    const auto puts = _f.service.receivedAt(QStringLiteral("/objectstore/upload"));
    QCOMPARE(puts.size(), 1);
    QCOMPARE(puts.first().param(QStringLiteral("token")), QStringLiteral("standin-upload-token"));
    const QString key = puts.first().param(QStringLiteral("key")).value_or(QString());
    // Only the two ends of the key are fixed, so the key is read from the upload and reused below
    // to build the address expected in pics.
    QVERIFY2(key.startsWith(QStringLiteral("kestrova_feedback_")) && key.endsWith(QStringLiteral("0.png")), qPrintable(key));
    QVERIFY(puts.first().body.contains(QByteArray("\x89PNG", 4))); // the picture's bytes travel
    const auto report = _f.service.receivedAt(QStringLiteral("/label/feedback/add")).first();
    const QJsonObject body = QJsonDocument::fromJson(report.body).object();
    // Each of the seven fields is checked below, so a field added to the report fails here.
    QCOMPARE(body.keys().size(), 7);
    // The page wraps the typed text in angle brackets before sending it.
    QCOMPARE(body.value(QStringLiteral("content")).toString(), QStringLiteral("<Labels print blank>"));
    QCOMPARE(body.value(QStringLiteral("contact")).toString(), QStringLiteral("demo@vellomar.test"));
    QCOMPARE(body.value(QStringLiteral("pics")).toArray(), QJsonArray{QStringLiteral("https://static.test/") + key});
    QCOMPARE(body.value(QStringLiteral("subTypes")).toArray(), QJsonArray{});
    // The fallbacks here and for ignoreLogin differ from the expected values, so a missing field
    // fails instead of passing as 0 or false.
    QCOMPARE(body.value(QStringLiteral("type")).toInt(-1), 0);
    QCOMPARE(body.value(QStringLiteral("ignoreLogin")).toBool(true), false);
    QVERIFY(body.value(QStringLiteral("extra")).toString().contains(QStringLiteral("Office printer")));
    // waitFor() returned when the request arrived, not when its answer did, so the toast and the
    // closing of the dialog are polled for.
    QTRY_COMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("submitSuccessToast@1")});
    QTRY_VERIFY(DialogLayer::openDialogs(_f.window.get()).isEmpty());
    QCOMPARE(SpUtils::getHaveFeedbackMsg(), true);
}

// The store refuses one of two pictures: the report names only the stored one and the
// user is told which did not go. A second try after a refused report sends its own
// pictures, not the first try's again.
void TestFeedback::refusedPictureIsLeftOutAndNamed()
{
    const QString good = _files.filePath(QStringLiteral("good.png"));
    const QString bad = _files.filePath(QStringLiteral("refused.png"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(good));
    // Another size gives the file other bytes; the responder tells the two pictures apart by
    // content alone.
    image = image.scaled(64, 64);
    QVERIFY(image.save(bad));
    QFile refusedFile(bad);
    QVERIFY(refusedFile.open(QIODevice::ReadOnly));
    const QByteArray refusedBytes = refusedFile.readAll();
    _f.service.setResponder([refusedBytes](const ServiceStandIn::Received &r) -> std::optional<ServiceStandIn::Reply> {
        if (r.path == QLatin1String("/objectstore/upload") && r.filePart(QStringLiteral("file")) == refusedBytes)
            return ServiceStandIn::Reply{403, "Forbidden", "application/json", R"({"error":"file type not allowed"})", false};
        return std::nullopt;
    });
    I18n::setTranslator([](const QString &key) {
        // The {} takes the file's name, so the toast reads "not sent: refused.png". Other keys get
        // an empty translation.
        return key == QLatin1String("feedbackPicsNotSent") ? QStringLiteral("not sent: {}") : QString();
    });
    const QString report = QStringLiteral("/label/feedback/add");
    // An error code in the first answer keeps the page open with its text and pictures, ready for
    // the second submit().
    _f.service.setEnvelope(report, "null", 500, "busy");
    FeedbackPage *page = open();
    page->problemField()->setPlainText(QStringLiteral("Two shots"));
    page->addPictures({good, bad});
    page->submit();
    QVERIFY(_f.waitFor(report, 1, 10000));
    QTRY_VERIFY(toastsShown(_f.window.get()).contains(QStringLiteral("not sent: refused.png@-1")));
    // Reads the pics of the i-th report received in this test, counting from 0.
    const auto picsOf = [&](int i) {
        return QJsonDocument::fromJson(_f.service.receivedAt(report).at(i).body).object().value(QStringLiteral("pics")).toArray();
    };
    // The addresses of the stored (not refused) pictures, in the order they were put.
    const auto storedKey = [&](int n) {
        QStringList keys;
        for (const auto &put : _f.service.receivedAt(QStringLiteral("/objectstore/upload")))
            if (put.filePart(QStringLiteral("file")) != refusedBytes)
                keys << QStringLiteral("https://static.test/") + put.param(QStringLiteral("key")).value_or(QString());
        // value() gives an empty string when fewer pictures were stored, so the comparison fails
        // instead of the index asserting.
        return keys.value(n);
    };
    QCOMPARE(picsOf(0), QJsonArray{storedKey(0)});

    // The service refused the report; the second try's pictures only.
    _f.service.setEnvelope(report, "null");
    clearToasts(_f.window.get());
    page->submit();
    QVERIFY(_f.waitFor(report, 2, 10000));
    // Each try uploads both pictures again: 2 + 2 = 4.
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/objectstore/upload")).size(), 4);
    // With the refused uploads filtered out, index 0 is the first try's good picture and index 1
    // the second's. An address carried over from the first try would make this list two long.
    QCOMPARE(picsOf(1), QJsonArray{storedKey(1)});
    I18n::setTranslator({});
    _f.service.setResponder({});
}

void TestFeedback::reportWithoutTextIsRefused()
{
    FeedbackPage *page = open();
    page->submit();
    // Compared without waiting: the refusal happens inside submit(), before any request.
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("toastFeedbackSuggestion@-1")});
    // Login switched off: a contact is needed first.
    Application::configuration.disableLogin = true;
    clearToasts(_f.window.get());
    // The text has to be there, or the missing text would be reported again instead of the missing
    // contact.
    page->problemField()->setPlainText(QStringLiteral("abc"));
    page->submit();
    QCOMPARE(toastsShown(_f.window.get()), QStringList{QStringLiteral("toastNotHaveContact@0")});
    Application::configuration.disableLogin = false;
    // Gives a report sent by mistake time to arrive before the list is found empty.
    QTest::qWait(50);
    QVERIFY(_f.service.receivedAt(QStringLiteral("/label/feedback/add")).isEmpty());
}

void TestFeedback::pictureTiles()
{
    FeedbackPage *page = open();
    // Looks the tile up anew on each call, so no pointer is kept across a change of the tiles.
    // isHidden() asks whether the tile or its parent was itself hidden, whatever the state of the
    // window.
    const auto addTile = [page] {
        QWidget *add = page->findChild<QWidget *>(QStringLiteral("addPicture"));
        return add && !add->isHidden() && add->parentWidget() && !add->parentWidget()->isHidden();
    };
    QVERIFY(addTile());
    // Three pictures fill the page, so the add tile goes. The files need not exist, as nothing is
    // submitted.
    page->addPictures({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
    QTRY_VERIFY(!addTile());
    // Positions count from 0, so this drops b.png and the others keep their order.
    page->removePicture(1);
    QCOMPARE(page->pictures(), (QStringList{QStringLiteral("a.png"), QStringLiteral("c.png")}));
    QTRY_VERIFY(addTile());
}

void TestFeedback::imageRunsAreDropped_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("sent");
    QTest::newRow("text around a run") << QStringLiteral("hello<img /tmp/a.png/>world") << QStringLiteral("helloworld");
    QTest::newRow("only a run") << QStringLiteral("<img /tmp/a.png/>") << QString();
    // Only the "<img" itself goes; the space after it stays, hence "a b".
    QTest::newRow("run never closed keeps its text") << QStringLiteral("a<img b") << QStringLiteral("a b");
    QTest::newRow("plain text") << QStringLiteral("plain") << QStringLiteral("plain");
}

void TestFeedback::imageRunsAreDropped()
{
    QFETCH(QString, input);
    QFETCH(QString, sent);
    QCOMPARE(FeedbackPage::stripImageRuns(input), sent);
}

void TestFeedback::readMarkNeverGoesBelowZero()
{
    Application::haveFeedbackMsg = true;
    FeedbackPage *page = open();
    page->showHistory();
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    QCOMPARE(page->issues().size(), 1);
    // Set just before the issue is chosen: taking its one unread reply from 0 would give -1, and
    // the count must stay at 0.
    FeedbackUtils::unreadCount = 0; // fewer than the issue's one unread reply
    page->selectIssue(0);
    QVERIFY(_f.waitFor(QStringLiteral("/label/feedback/setMessageRead")));
    QTRY_COMPARE(page->issues().first().replyCount, 0);
    QCOMPARE(FeedbackUtils::unreadCount, 0);
}

void TestFeedback::conversationIsCachedUntilAMessageIsSent()
{
    FeedbackPage *page = open();
    page->showHistory();
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    page->selectIssue(0);
    QTRY_COMPARE(page->messages().size(), 2);
    // Choosing the same issue again shows its messages at once, and the single listAllMessage
    // request below proves they were not fetched a second time.
    page->selectIssue(0);
    QCOMPARE(page->messages().size(), 2);
    QCOMPARE(_f.service.receivedAt(QStringLiteral("/label/feedback/listAllMessage")).size(), 1);
    page->messageInput()->setPlainText(QStringLiteral("still blank<img x.png/>"));
    page->send();
    QVERIFY(_f.waitFor(QStringLiteral("/label/feedback/replyMessage")));
    const auto reply = _f.service.receivedAt(QStringLiteral("/label/feedback/replyMessage")).first();
    QCOMPARE(reply.param(QStringLiteral("content")), QStringLiteral("still blank"));
    QCOMPARE(reply.param(QStringLiteral("roleType")), QStringLiteral("0"));
    QCOMPARE(reply.param(QStringLiteral("type")), QStringLiteral("0"));
    // Sending drops the cached conversation, so the list is requested once more, the second time
    // in this test.
    QVERIFY(_f.waitFor(QStringLiteral("/label/feedback/listAllMessage"), 2));
    QTRY_VERIFY(page->messageInput()->toPlainText().isEmpty());
}

// Needs only the class declaration, so the definitions of the last two tests can follow it.
QTEST_MAIN(TestFeedback)

// The unread replies are counted on the history button by the kit's badge, 26 px with a
// 12 px disc and 10 px digits.
void TestFeedback::historyButtonShowsTheKitsBadge()
{
    // Set before the page opens and back to 0 at the end, since the count outlives the page.
    FeedbackUtils::unreadCount = 3;
    FeedbackPage *page = open();
    QWidget *history = page->findChild<QWidget *>(QStringLiteral("historyIcon"));
    QVERIFY(history);
    auto *badge = history->findChild<SerialNumberImage *>();
    QVERIFY(badge);
    QTRY_COMPARE(badge->count(), 3);
    QCOMPARE(badge->size(), QSize(26, 26));
    QCOMPARE(badge->badgeSize(), 12.0);
    QCOMPARE(badge->fontSize(), 10.0);
    FeedbackUtils::unreadCount = 0;
}

// The addresses in a reply are links: the mail address opens a mail to it, the web address
// its page, each through the link check of every other page.
void TestFeedback::messageLinksOpenAsWhatTheyAre()
{
    _f.service.setResponder([](const ServiceStandIn::Received &r) -> std::optional<ServiceStandIn::Reply> {
        if (r.path != QLatin1String("/label/feedback/listAllMessage"))
            return std::nullopt;
        // One message holding a mail address, a web address with an & in its query, and markup
        // that must not take effect.
        const QByteArray body = R"({"code":0,"message":"ok","data":[{"feedbackId":1,"roleType":1,"type":0,"id":21,)"
                                R"("createTime":1700000600000,"content":"Write to help@shop.test or read )"
                                R"(https://shop.test/help?a=1&b=2 <b>soon</b>"}]})";
        return ServiceStandIn::Reply{200, "OK", "application/json", body, false};
    });
    QList<QUrl> opened;
    LaunchLink::setUrlOpener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    // A failed check returns from the test early; the guard still removes the opener, which refers
    // to the local list. Declared after that list, it runs before the list is destroyed.
    auto restore = qScopeGuard([this] {
        LaunchLink::setUrlOpener({});
        _f.service.setResponder({});
    });
    FeedbackPage *page = open();
    page->showHistory();
    QTRY_COMPARE(page->loadState(), PageLoadState::content);
    page->selectIssue(0);
    QTRY_COMPARE(page->messages().size(), 1);
    QLabel *text = nullptr;
    QTRY_VERIFY((text = page->findChild<QLabel *>(QStringLiteral("messageText"))) != nullptr);
    // The reply's own markup must not reach the label as a tag, though the label does carry links.
    QVERIFY2(!text->text().contains(QLatin1String("<b>")), qPrintable(text->text()));
    // As a keyboard user would: the focus moves from link to link, Enter opens one.
    _f.window->activateWindow();
    // Key focus needs an active window, so the test waits for it before giving the label the
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(_f.window.get()));
    text->setFocus(Qt::TabFocusReason);
    for (int link = 0; link < 2; ++link) {
        QTest::keyClick(text, Qt::Key_Tab);
        QTest::keyClick(text, Qt::Key_Return);
    }
    // Order matters: the first Tab and Enter open the mail address, the second the web page. The &
    // must come back plain, not as an escaped entity.
    QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:help@shop.test")),
                                   QUrl(QStringLiteral("https://shop.test/help?a=1&b=2"))}));
}

#include "tst_feedback.moc"
