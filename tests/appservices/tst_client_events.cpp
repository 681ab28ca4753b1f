/*
 * Exercises the client event reporter, which queues events, waits until three seconds pass without
 * a new one and then hands the queue to a sender as one JSON batch. Before each test, init resets
 * the shared ClientEventReporter instance and gives it a fake clock and a sender that records
 * batches in _batches. Tests report events, move the clock, then look at pending(), uploadedKeys()
 * and the recorded batches. The sender's answer decides what follows: true moves the events' keys
 * to the uploaded ones, false puts the events back in the queue. The last test replaces the
 * recording sender with a real HTTP post.
 */
#include "appservices/Application.h"
#include "appservices/ClientEvents.h"

#include "../cloud/ServiceStandIn.h"

#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"

#include <QDir>
#include <QtTest>

namespace {

// Time moves only when the test says so.
class FakeClock : public ReportClock {
public:
    qint64 now = 0;
    // Absolute time at which the callback is owed; empty means no timer is running, which is all
    // that active() looks at.
    std::optional<qint64> due;
    std::function<void()> fired;

    qint64 nowMs() const override { return now; }
    // A second start() overwrites the first, so one timer exists at a time and its wait counts
    // from the latest call. The burst test depends on this restart.
    void start(int ms, std::function<void()> f) override
    {
        due = now + ms;
        fired = std::move(f);
    }
    void cancel() override { due.reset(); }
    bool active() const override { return due.has_value(); }
    // Adds the whole step before checking, so the callback sees the time after the jump, not the
    // due time, and runs at most once per call. With due at 7000, moving from 4000 by 2999 gives
    // 6999 and does nothing; one more millisecond fires it.
    void advance(qint64 ms)
    {
        now += ms;
        if (due && *due <= now) {
            // Cleared before the call, so active() is already false inside the callback and a
            // start() made there is not wiped afterwards.
            due.reset();
            fired();
        }
    }
};

QString lines(int n)
{
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QStringLiteral("line %1").arg(i);
    return l.join(QLatin1Char('\n'));
}

} // namespace

class TestClientEvents : public QObject {
    Q_OBJECT

private slots:
    void init();

    void burstGoesOutOnceAfterTheLastEvent();
    void duplicatesAreDropped();
    void failedBatchReturnsWithTheNextOne();
    void layoutOverflowNeverReported();
    void cutting_data();
    void cutting();
    void jsonFormAndPrivacy();
    void sentryReports();
    void postsToTheService();

private:
    // Not owned: the reporter holds the clock through the unique_ptr given to setClock, so this
    // pointer is good only until another clock is set.
    FakeClock *_clock = nullptr;
    std::vector<Json> _batches;
    bool _accept = true;
    std::vector<std::function<void(bool)>> _answers;
    bool _answerAtOnce = true;
};

void TestClientEvents::init()
{
    // The reporter is a singleton, so without the reset here, events and uploaded keys from one
    // test would make later reports look like duplicates.
    ClientEventReporter &r = ClientEventReporter::instance();
    r.reset();
    auto clock = std::make_unique<FakeClock>();
    _clock = clock.get();
    r.setClock(std::move(clock));
    _batches.clear();
    _answers.clear();
    _accept = true;
    _answerAtOnce = true;
    // Answers inside the call, so by the time advance() returns the reporter has already dealt
    // with the outcome and tests can check it without an event loop.
    r.setSender([this](const Json &events, std::function<void(bool)> done) {
        _batches.push_back(events);
        if (_answerAtOnce)
            done(_accept);
        else
            _answers.push_back(std::move(done));
    });
    // Removes the secrets source that the privacy test installs, which would otherwise stay active
    // in the tests after it.
    r.setSecrets({});
}

void TestClientEvents::burstGoesOutOnceAfterTheLastEvent()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    r.uploadedLabelClient("a", "detail a");
    _clock->advance(2000);
    r.uploadedLabelClient("b", "detail b");
    _clock->advance(2000);
    r.uploadedLabelClient("c", "detail c");
    // The events come at 0, 2000 and 4000 ms. Each one restarts the three second wait, so the
    // batch is due at 4000 + 3000 = 7000 and not at 3000.
    _clock->advance(2999); // 6.999 s
    QVERIFY(_batches.empty());
    _clock->advance(1); // 7 s
    QCOMPARE(_batches.size(), std::size_t(1));
    QCOMPARE(_batches[0].size(), std::size_t(3));
    QCOMPARE(_batches[0][0]["eventName"], "a");
    // The time of the report, not of the sending: the third event was made at 4000 and sent at
    // 7000.
    QCOMPARE(_batches[0][2]["createTime"], 4000);
    QVERIFY(r.pending().empty());
    QCOMPARE(r.uploadedKeys().size(), 3);
}

void TestClientEvents::duplicatesAreDropped()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    // The two names differ and the details match, so this shows that the detail alone decides what
    // counts as a duplicate.
    r.uploadedLabelClient("first", "same");
    _clock->advance(1000);
    r.uploadedLabelClient("second", "same");
    QCOMPARE(r.pending().size(), std::size_t(1));
    // Reaches 4000, which is late enough whether or not the dropped duplicate restarted the wait;
    // this test does not settle that.
    _clock->advance(3000);
    QCOMPARE(_batches.size(), std::size_t(1));
    // Accepted in this run: never again.
    r.uploadedLabelClient("third", "same");
    QVERIFY(r.pending().empty());
    QVERIFY(!r.timerActive());
    _clock->advance(10000);
    QCOMPARE(_batches.size(), std::size_t(1));
}

void TestClientEvents::failedBatchReturnsWithTheNextOne()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    _accept = false;
    r.uploadedLabelClient("a", "one");
    r.uploadedLabelClient("b", "two");
    _clock->advance(3000);
    QCOMPARE(_batches.size(), std::size_t(1));
    // A refused batch goes back whole, and its keys must not count as uploaded, or the events
    // could not be sent again.
    QCOMPARE(r.pending().size(), std::size_t(2));
    QVERIFY(!r.timerActive()); // no timer of their own
    _clock->advance(600000);
    QCOMPARE(_batches.size(), std::size_t(1));
    // A returned event is still deduplicated against later reports.
    r.uploadedLabelClient("again", "one");
    QVERIFY(!r.timerActive());
    _accept = true;
    // A new detail is what starts the timer again. The returned events travel with it and come
    // first, so the batch is a, b, c in the order of the original reports.
    r.uploadedLabelClient("c", "three");
    _clock->advance(3000);
    QCOMPARE(_batches.size(), std::size_t(2));
    QCOMPARE(_batches[1].size(), std::size_t(3));
    QCOMPARE(_batches[1][0]["eventName"], "a");
    QCOMPARE(_batches[1][2]["eventName"], "c");
    QCOMPARE(r.uploadedKeys().size(), 3);
}

void TestClientEvents::layoutOverflowNeverReported()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    // The detail is ordinary text, so it is the event name that has to get the report discarded
    // before it is queued or a timer starts.
    r.uploadedLabelClient("A row overflowed by 12 pixels on the right", lines(3));
    QVERIFY(r.pending().empty());
    QVERIFY(!r.timerActive());
}

void TestClientEvents::cutting_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QStringList all81, all200;
    for (int i = 0; i < 81; ++i)
        all81 << QStringLiteral("line %1").arg(i);
    for (int i = 0; i < 200; ++i)
        if (i < 50 || i >= 169)
            all200 << QStringLiteral("line %1").arg(i);
    QTest::newRow("80 lines unchanged") << 80 << lines(80);
    QTest::newRow("81 lines rebuilt with a leading break") << 81 << QStringLiteral("\n") + all81.join('\n');
    QTest::newRow("200 lines keep 0-49 and 169-199") << 200 << QStringLiteral("\n") + all200.join('\n');
}

void TestClientEvents::cutting()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    ClientEventReporter::instance().uploadedLabelClient("e", lines(count));
    // front() is this row's event because init, with its reset, runs before each data row.
    const LabelClientEventEntity &e = ClientEventReporter::instance().pending().front();
    // The uncut detail feeds the key, so two long texts that differ only in the removed middle
    // still count as different events.
    QCOMPARE(*e.eventDetail, expected);
    // The key is of the whole detail, as lower-case hex.
    QCOMPARE(*e.md5Key, QString::fromLatin1(QCryptographicHash::hash(lines(count).toUtf8(), QCryptographicHash::Md5).toHex()));
    QCOMPARE(e.md5Key->size(), 32);
}

void TestClientEvents::jsonFormAndPrivacy()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    LabelClientEventEntity &client = r.labelClient();
    client.appId = QStringLiteral("Vm8LxQ4d#Website");
    client.platform = QStringLiteral("linux");
    client.locale = QStringLiteral("de_DE");
    r.setSecrets([] { return QStringList{QStringLiteral("tok-SECRET-123")}; });
    const QString home = QDir::homePath();
    r.uploadedLabelClient("open failed", home + QStringLiteral("/labels/a.xlsx token=tok-SECRET-123"));
    _clock->advance(3000);
    const Json e = _batches.at(0).at(0);
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it)
        keys.push_back(it.key());
    // Order is compared too, and it is not alphabetical, so Json has to keep insertion order. The
    // deduplication key stays out of what is sent.
    QCOMPARE(keys, (std::vector<std::string>{"appId", "appVersion", "platform", "deviceId", "username", "os",
                                             "eventType", "createTime", "locale", "eventName", "eventDetail"}));
    QCOMPARE(e["eventType"], 0);
    // An unset field is written as null rather than left out, which keeps the set of keys the
    // same.
    QVERIFY(e["username"].is_null());
    QCOMPARE(e["appId"], "Vm8LxQ4d#Website");
    const QString detail = fromStd(e["eventDetail"].get<std::string>());
    QCOMPARE(detail, QStringLiteral("~/labels/a.xlsx token=***"));
    // Looks through the whole event, not just the detail, for the home directory.
    QVERIFY(!fromStd(e.dump()).contains(home));
}

void TestClientEvents::sentryReports()
{
    ClientEventReporter &r = ClientEventReporter::instance();
    SentryUtils::setDeviceIdSource([] { return std::optional<QString>(); });
    // The two reports need different details, otherwise the second would be dropped as a duplicate
    // and back() would still show the first.
    SentryUtils::sendCreateFileErrorInfoToSentry("mkdir a", "mkdir b");
    QCOMPARE(*r.pending().back().eventName, QStringLiteral("文件创建失败!"));
    QCOMPARE(*r.pending().back().eventDetail, QStringLiteral("[mkdir a, mkdir b, deviceId获取失败！]"));
    // The line break at the end of the device id must not reach the detail.
    SentryUtils::setDeviceIdSource([] { return std::optional<QString>("abc\r\n"); });
    SentryUtils::sendCreateFileErrorInfoToSentry("x", "y");
    QCOMPARE(*r.pending().back().eventDetail, QStringLiteral("[x, y, abc]"));
    SentryUtils::sendGetFontErrorInfoToSentry("no fonts");
    QCOMPARE(*r.pending().back().eventName, QStringLiteral("获取系统字体失败!"));
    // The source is static and outlives this test, so it is put back to none.
    SentryUtils::setDeviceIdSource({});
}

void TestClientEvents::postsToTheService()
{
    ServiceStandIn service;
    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(service.baseAddress());
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    // Claims a connection whatever the machine's real state, so the request is made.
    env.networkReachable = [] { return true; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});
    ClientEventReporter &r = ClientEventReporter::instance();
    r.reset();
    // Replaces the clock from init, so this test drives the new one through f and leaves _clock
    // alone.
    auto fake = std::make_unique<FakeClock>();
    FakeClock *f = fake.get();
    r.setClock(std::move(fake));
    r.setSender([](const Json &events, std::function<void(bool)> done) {
        AppRequest::labelClientStatistic(events, [done](const Json &) { done(true); },
                                         [done](int, const QString &) { done(false); });
    });
    service.setReply(QStringLiteral("/label/labelPrintStatistic/trackClientEvents"), {500, "Server Error", "text/plain", "no", false});
    r.uploadedLabelClient("a", "x");
    f->advance(3000);
    // The HTTP answer arrives through the event loop, hence the QTRY form. The 500 must bring the
    // event back to the queue.
    QTRY_COMPARE(r.pending().size(), std::size_t(1));
    service.setReply(QStringLiteral("/label/labelPrintStatistic/trackClientEvents"), {200, "OK", "text/plain", "", false});
    r.uploadedLabelClient("b", "y");
    f->advance(3000);
    QTRY_COMPARE(r.uploadedKeys().size(), 2);
    QCOMPARE(service.received.size(), 2);
    // The second request carries the returned event as well as the new one, which makes two
    // entries.
    const Json body = Json::parse(service.received[1].body.toStdString());
    QCOMPARE(body.size(), std::size_t(2));
    QCOMPARE(service.received[1].method, QStringLiteral("POST"));
}

QTEST_MAIN(TestClientEvents)
#include "tst_client_events.moc"
