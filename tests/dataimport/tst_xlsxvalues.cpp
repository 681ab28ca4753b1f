#include "dataimport/XlsxReader.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>
#include <QTime>

#include <cmath>

class TestXlsxValues : public QObject {
    Q_OBJECT

private slots:
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    void datesAgreeWithTheCalendar();
    void numbersReadFromTheirBytes();
};

void TestXlsxValues::numberAndDateTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::newRow("integer") << "42" << "42" << "1900-02-10T00:00:00.000";
    QTest::newRow("stored 42.0 keeps its fraction") << "42.0" << "42.0" << "1900-02-10T00:00:00.000";
    QTest::newRow("shortest real") << "0.1" << "0.1" << "1899-12-30T02:24:00.000";
    QTest::newRow("exponent") << "1E3" << "1000.0" << "1902-09-26T00:00:00.000";
    QTest::newRow("negative") << "-2.5" << "-2.5" << "1899-12-27T12:00:00.000";
    QTest::newRow("noon on 2024-03-01") << "45352.5" << "45352.5" << "2024-03-01T12:00:00.000";
}

void TestXlsxValues::numberAndDateTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QCOMPARE(XlsxReader::numberText(stored), number);
    QCOMPARE(XlsxReader::dateText(stored.toDouble()), date);
}

// Day counts across the years a date shows (and past them) read as Qt's calendar reads them,
// from both day zeros.
void TestXlsxValues::datesAgreeWithTheCalendar()
{
    for (const bool date1904 : {false, true}) {
        const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        for (qint64 day = -800000; day < 3100000; day += 997) {
            const int ms = int((day * 7919) % 86400000 + 86400000) % 86400000;
            const double days = double(day) + double(ms) / 86400000.0;
            const qint64 exact = qint64(std::llround(days * 86400000.0));
            const qint64 whole = exact >= 0 ? exact / 86400000 : -((-exact + 86399999) / 86400000);
            const QString expected = base.addDays(whole).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
                + QTime::fromMSecsSinceStartOfDay(int(exact - whole * 86400000)).toString(QStringLiteral("HH:mm:ss.zzz"));
            QCOMPARE(XlsxReader::dateText(days, date1904), expected);
        }
    }
}

// Numbers, dates, references and style indexes are read from their bytes where their form
// allows; every other form takes the general way. Both must give the same text.
void TestXlsxValues::numbersReadFromTheirBytes()
{
    QStringList values{QStringLiteral("0"), QStringLiteral("-0"), QStringLiteral("7"), QStringLiteral("007"),
                       QStringLiteral("-7"), QStringLiteral("+7"), QStringLiteral("123456789012345678"),
                       QStringLiteral("-123456789012345678"), QStringLiteral("1234567890123456789"),
                       QStringLiteral("99999999999999999999"), QStringLiteral("1.5"), QStringLiteral("-0.0"),
                       QStringLiteral("0.1"), QStringLiteral("1e5"), QStringLiteral("1E-7"), QStringLiteral("1.25e+21"),
                       QStringLiteral("2.5E300"), QStringLiteral("1e400"), QStringLiteral("4.9e-324"),
                       QStringLiteral(" 12 "), QStringLiteral("12 "), QStringLiteral("0x10"), QStringLiteral("1."),
                       QStringLiteral(".5"), QStringLiteral("1e"), QStringLiteral("-"), QStringLiteral("nan"),
                       QStringLiteral("inf"), QStringLiteral("1,5"), QStringLiteral("٤٢"), QStringLiteral("45292.75"),
                       QStringLiteral("-1.5"), QStringLiteral("2958465.9999999"), QStringLiteral("0.000001"),
                       QStringLiteral("-0.0000015"), QStringLiteral("0.0000001"), QStringLiteral("12345678901234.5"),
                       QStringLiteral("123456789012345.5"), QStringLiteral("0.100000000000001"),
                       QStringLiteral("0.1000000000000001"), QStringLiteral("0.30000000000000004"),
                       QStringLiteral("10.50"), QStringLiteral("05.5"), QStringLiteral("100.25")};
    QRandomGenerator random(20261216);
    const QString alphabet = QStringLiteral("0123456789-+.eE ");
    for (int i = 0; i < 3000; ++i) {
        QString v;
        for (int n = 1 + int(random.bounded(14)); n > 0; --n)
            v += alphabet[int(random.bounded(alphabet.size()))];
        values << v;
    }
    // Style 1 is a plain number, style 2 a date.
    const QByteArray styles = QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    QByteArray cells;
    for (int i = 0; i < values.size(); ++i) {
        const QByteArray v = values[i].toHtmlEscaped().toUtf8();
        const QByteArray row = QByteArray::number(i + 1);
        cells += "<row r=\"" + row + "\"><c r=\"A" + row + "\" s=\"1\"><v>" + v + "</v></c><c r=\"b" + row
            + "\" s=\"2\"><v>" + v + "</v></c><c r=\"C" + row + "\" s=\" 2\"><v>" + v + "</v></c></row>";
    }
    const QByteArray sheet = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                               "<sheetData>")
        + cells + QByteArrayLiteral("</sheetData></worksheet>");
    const auto rows = XlsxReader::readSheetParts(sheet, {}, styles);
    QVERIFY2(rows, rows ? "" : qPrintable(rows.error()));
    QCOMPARE(rows->size(), size_t(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const QString &v = values[i];
        const ExcelCells &c = (*rows)[size_t(i)].rowCells;
        QCOMPARE(c.size(), size_t(3));
        bool ok = false;
        const double days = v.toDouble(&ok);
        const QString date = ok ? XlsxReader::dateText(days) : XlsxReader::numberText(v);
        QVERIFY2(c[0] == XlsxReader::numberText(v), qPrintable(v));
        QVERIFY2(c[1] == date, qPrintable(v));
        QVERIFY2(c[2] == date, qPrintable(v));
    }

    // References in other forms than letters and digits still place their cells.
    const QByteArray odd = QByteArrayLiteral("<worksheet><sheetData><row r=\"0003\"><c r=\"ab3\"><v>1</v></c>"
                                             "<c r=\"XFD3\"><v>2</v></c></row></sheetData></worksheet>");
    const auto placed = XlsxReader::readSheetParts(odd, {}, {});
    const auto reference = XlsxReader::readSheetParts(odd, {}, {}, XlsxReader::Mode::Workbook, XlsxReader::Scanner::reference);
    QVERIFY(placed && reference);
    QCOMPARE(placed->size(), size_t(3));
    QCOMPARE((*placed)[2].rowCells[27], std::optional<QString>(QStringLiteral("1")));
    QCOMPARE((*placed)[2].rowCells[16383], std::optional<QString>(QStringLiteral("2")));
    QCOMPARE((*reference)[2].rowCells[27], (*placed)[2].rowCells[27]);
    const QByteArray beyond = QByteArrayLiteral("<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>");
    QVERIFY(!XlsxReader::readSheetParts(beyond, {}, {}));
}

QTEST_GUILESS_MAIN(TestXlsxValues)
#include "tst_xlsxvalues.moc"
