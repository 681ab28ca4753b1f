#include "account/NoticeUtil.h"
#include "storage/SpUtils.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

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

} // namespace

class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SpUtils::init(_prefs.path()).ok()); }
    void displayRules_data();
    void displayRules();
    void noLongerShowSurvivesAFetchOfTheSameNotice();

private:
    QTemporaryDir _prefs;
};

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
    const QByteArray twoEn = R"([{"lang":"en","title":"E1"},"junk",{"lang":"en","title":"E2"}])";
    QTest::newRow("German system outside China takes de") << enDe << QStringLiteral("de") << false << -1LL << -1LL << 1 << QStringLiteral("D");
    QTest::newRow("only English falls back to the last en") << twoEn << QStringLiteral("de") << false << -1LL << -1LL << 1 << QStringLiteral("E2");
    QTest::newRow("mainland English takes en") << enDe << QStringLiteral("en") << true << -1LL << -1LL << 1 << QStringLiteral("E");
    QTest::newRow("mainland without its language shows nothing")
        << QByteArray(R"([{"lang":"de","title":"D"}])") << QStringLiteral("en") << true << -1LL << -1LL << 1 << QStringLiteral("");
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
    const NoticeEntity n = notice(entries.constData(), start < 0 ? std::nullopt : std::optional<qint64>(start),
                                  end < 0 ? std::nullopt : std::optional<qint64>(end), type);
    std::optional<Json> entry;
    const bool may = NoticeUtil::canShowNotice(n, lang, mainland, 1000, &entry);
    QCOMPARE(may, !shown.isEmpty());
    if (may)
        QCOMPARE(fromStd((*entry)["title"].get<std::string>()), shown);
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
    NoticeUtil::saveNoticeToLocal(again);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, true);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->notices, again.notices);
    NoticeEntity other = again;
    other.id = QStringLiteral("n2");
    NoticeUtil::saveNoticeToLocal(other);
    QCOMPARE(NoticeUtil::getNoticeFromLocal()->noLongerShow, false);
    QVERIFY(NoticeUtil::toString(other).startsWith(QStringLiteral("NoticeEntity(id: n2, name: null, type: 1")));
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
