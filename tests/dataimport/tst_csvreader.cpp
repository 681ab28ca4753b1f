#include "dataimport/ExcelImportPage.h"

#include "ReaderFixture.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestCsvReader : public QObject {
    Q_OBJECT

private slots:
    void csvRows_data();
    void csvRows();
    void roadsByExtension_data();
    void roadsByExtension();

private:
    QTemporaryDir _dir;
};

void TestCsvReader::csvRows_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QStringList>>("rows");
    using L = QStringList;
    auto rows = [](L l) { return std::optional<QStringList>(l); };

    QTest::newRow("comma inside quotes, doubled quotes, CR LF then LF")
        << QByteArray("a,\"b,c\"\r\n\"say \"\"hi\"\"\",d\n") << rows(L{"a|b,c", "say \"hi\"|d"});
    QTest::newRow("empty line between two lines is a row of one empty cell")
        << QByteArray("x\n\ny") << rows(L{"x", "", "y"});
    QTest::newRow("line breaks inside a quoted field")
        << QByteArray("\"l1\nl2\r\nl3\",z") << rows(L{"l1\nl2\r\nl3|z"});
    QTest::newRow("CR alone ends a row") << QByteArray("a\rb\r") << rows(L{"a", "b"});
    QTest::newRow("blanks before a plain field stay, around a quoted field go")
        << QByteArray("  a, \"b\"\t ,c ") << rows(L{"  a|b|c "});
    QTest::newRow("empty cells") << QByteArray("a,,c\n,\n") << rows(L{"a||c", "|"});
    QTest::newRow("empty file is one empty cell") << QByteArray() << rows(L{""});
    QTest::newRow("byte-order mark is dropped") << QByteArray("\xEF\xBB\xBF" "a,b") << rows(L{"a|b"});
    QTest::newRow("UTF-8 letters") << QByteArray("caf\xC3\xA9,\xE4\xB8\xAD") << rows(L{"café|中"});
    QTest::newRow("quote inside an unquoted field") << QByteArray("ok\nab\"c,d\n") << std::optional<QStringList>();
    QTest::newRow("text after a closing quote") << QByteArray("\"a\"b,c") << std::optional<QStringList>();
    QTest::newRow("quoted field never closed") << QByteArray("\"abc,d\n") << std::optional<QStringList>();
    QTest::newRow("legacy code page letters") << QByteArray("caf\xE9,x") << std::optional<QStringList>();
}

void TestCsvReader::csvRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QStringList>, rows);
    const QString path = _dir.filePath(QStringLiteral("t.csv"));
    QVERIFY(writeBytes(path, bytes));
    const auto data = ExcelImportPage::readExcelFromFile(path);
    QCOMPARE(data.has_value(), rows.has_value());
    if (!rows)
        return;
    QCOMPARE(data->sheets.size(), size_t(1));
    QCOMPARE(data->sheets[0].name, QStringLiteral("Sheet1"));
    QCOMPARE(render(data->sheets[0]), *rows);
    QVERIFY(data->fileName.isEmpty() && data->path.isEmpty());
}

void TestCsvReader::roadsByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::newRow("capital .CSV takes the CSV road") << "A.CSV" << QByteArray("1,2") << true;
    QTest::newRow("capital .XLS is never read here") << "B.XLS" << QByteArray("1,2") << false;
    QTest::newRow("other ending takes the XLSX road and fails") << "c.txt" << QByteArray("1,2") << false;
}

void TestCsvReader::roadsByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    const QString path = _dir.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(ExcelImportPage::readExcelFromFile(path).has_value(), read);
    QVERIFY(!ExcelImportPage::readExcelFromFile(_dir.filePath(QStringLiteral("missing.csv"))));
}

QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_csvreader.moc"
