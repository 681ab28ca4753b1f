/*
 * Tests the road an .xls file takes through a parsing service, from both ends. One test feeds
 * reply JSON to ExcelData::fromJson and compares the rendered sheets; the other runs
 * readXlsExcelFromServer against a handler installed through setXlsParseRequest, so no network is
 * needed. Each test fetches the rows its _data partner fills in.
 */
#include "dataimport/ExcelImportPage.h"
#include "model/Json.h"

#include "ReaderFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

class TestXlsRoute : public QObject {
    Q_OBJECT

private slots:
    void parseReply_data();
    void parseReply();
    void xlsServiceRoad_data();
    void xlsServiceRoad();

private:
    QTemporaryDir _dir;
};

void TestXlsRoute::parseReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("sheets"); // "name:" then the rendered rows
    // Cells are joined with "|" and a null cell shows as "~", so ["a",null,"c"] gives "a|~|c",
    // while an empty rowCells gives an empty line. The extra key "x" must not make the reply fail.
    QTest::newRow("one sheet of two rows")
        << QByteArray(R"({"sheets":[{"name":"S","rows":[{"rowCells":["a",null,"c"]},{"rowCells":[]}]}],"x":1})")
        << true << QStringList{"S:", "a|~|c", ""};
    QTest::newRow("sheet without name, row with null cells")
        << QByteArray(R"({"sheets":[{"rows":[{"rowCells":null}]}]})") << true << QStringList{":", ""};
    QTest::newRow("null sheets") << QByteArray(R"({"sheets":null})") << true << QStringList{};
    // Null is accepted where a list belongs, but a value of the wrong type refuses the whole reply
    // instead of being converted or skipped.
    QTest::newRow("number among the cells") << QByteArray(R"({"sheets":[{"rows":[{"rowCells":[1]}]}]})")
                                            << false << QStringList{};
    QTest::newRow("object where a list belongs") << QByteArray(R"({"sheets":{"name":"S"}})") << false << QStringList{};
    QTest::newRow("number as sheet name") << QByteArray(R"({"sheets":[{"name":3}]})") << false << QStringList{};
}

void TestXlsRoute::parseReply()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, sheets);
    const auto parsed = parseJson(json);
    // The JSON itself has to parse, so that a refusal below comes from fromJson and not from bad
    // syntax.
    QVERIFY(parsed);
    const auto data = ExcelData::fromJson(*parsed);
    QCOMPARE(data.ok(), ok);
    if (!ok)
        return;
    QStringList lines;
    for (const ExcelSheet &s : data->sheets)
        lines << s.name + QLatin1Char(':') << render(s);
    QCOMPARE(lines, sheets);
}

void TestXlsRoute::xlsServiceRoad_data()
{
    QTest::addColumn<QByteArray>("replyData"); // JSON data, or "error"
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");
    // -1 means no workbook arrived, which differs from 0, a workbook without sheets.
    QTest::addColumn<int>("sheets");
    QTest::newRow("reply with a workbook") << QByteArray(R"({"sheets":[{"name":"A"}]})") << qint64(10) << true
                                           << QString() << 1;
    QTest::newRow("reply without data") << QByteArray("null") << qint64(10) << true << "toastFileReadFail" << -1;
    QTest::newRow("malformed reply") << QByteArray(R"({"sheets":[{"rows":[{"rowCells":[5]}]}]})") << qint64(10)
                                     << true << "toastFileReadFail" << -1;
    QTest::newRow("request error passes its message") << QByteArray("error") << qint64(10) << true
                                                      << "Connecting Server timeout" << -1;
    // The limit is inclusive: 307200 bytes (300 * 1024) go out, and one byte more stops the file
    // before the request.
    QTest::newRow("exactly the limit is sent") << QByteArray(R"({"sheets":[]})") << qint64(307200) << true
                                               << QString() << 0;
    QTest::newRow("above the limit is never sent") << QByteArray("null") << qint64(307201) << false
                                                   << "xlsLimitTip" << -1;
}

void TestXlsRoute::xlsServiceRoad()
{
    QFETCH(QByteArray, replyData);
    QFETCH(qint64, fileSize);
    QFETCH(bool, sent);
    QFETCH(QString, message);
    QFETCH(int, sheets);
    const QString path = _dir.filePath(QStringLiteral("w.xls"));
    // The content is mere filler, since the handler below looks at the path alone; only the size
    // matters.
    QVERIFY(writeBytes(path, QByteArray(fileSize, 'x')));

    QString sentPath;
    // The handler answers before it returns, with either the error or the parsed data. It refers
    // to locals of this call, hence the reset at the end.
    ExcelImportPage::setXlsParseRequest([&](const QString &p, auto onData, auto onError) {
        sentPath = p;
        if (replyData == "error")
            onError(-1, QStringLiteral("Connecting Server timeout"));
        else
            onData(*parseJson(replyData));
    });
    int calls = 0;
    std::optional<ExcelData> got;
    QString gotMessage;
    ExcelImportPage::readXlsExcelFromServer(path, [&](std::optional<ExcelData> d, const QString &m) {
        ++calls;
        got = std::move(d);
        gotMessage = m;
    });
    // Runs the event loop while waiting, so the result may come at once or later.
    QTRY_COMPARE(calls, 1);
    // sentPath is filled by the handler alone, so an empty one proves that no request was made.
    QCOMPARE(sentPath.isEmpty(), !sent);
    QCOMPARE(gotMessage, message);
    QCOMPARE(got ? int(got->sheets.size()) : -1, sheets);
    // The reply carries sheets only; file name and path are left for the caller to fill.
    if (got)
        QVERIFY(got->fileName.isEmpty() && got->path.isEmpty());
    ExcelImportPage::setXlsParseRequest({});
}

QTEST_GUILESS_MAIN(TestXlsRoute)
#include "tst_xlsroute.moc"
