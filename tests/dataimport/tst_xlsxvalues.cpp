/*
 * Checks the text XlsxReader gives for numbers stored in a worksheet: as a plain number, as a date
 * and time, or as a time of day or elapsed hours when the cell's format code asks for it. The
 * first tests call numberText and dateText directly with tables of stored values. Later ones build
 * small style and sheet XML in memory and pass it through readSheetParts, so that the style index,
 * the format and the value meet as they do in a workbook. The last test then holds the cells that
 * readSheetParts returns against numberText and dateText themselves.
 */
#include "dataimport/XlsxReader.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>
#include <QTime>

#include <cmath>

// Qt Test finds the private slots by name. A slot ending in _data is no test of its own: it fills
// the table for the slot with the same name without that ending, which then runs once per row.
// Renaming one of a pair without the other cuts the test off from its rows.
class TestXlsxValues : public QObject {
    Q_OBJECT

private slots:
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    void shortestNumberTexts_data();
    void shortestNumberTexts();
    void formatCodesOfDatesAndTimes_data();
    void formatCodesOfDatesAndTimes();
    void datesAgreeWithTheCalendar();
    void numbersOutsideTheCalendarReadAsNumbers_data();
    void numbersOutsideTheCalendarReadAsNumbers();
    void numbersReadFromTheirBytes();
};

void TestXlsxValues::numberAndDateTexts_data()
{
    // The column names and types must match the QFETCH lines of the test slot, since they are
    // looked up by name at run time and not checked by the compiler.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::newRow("integer") << "42" << "42" << "1900-02-10T00:00:00.000";
    QTest::newRow("stored 42.0 keeps its fraction") << "42.0" << "42.0" << "1900-02-10T00:00:00.000";
    QTest::newRow("shortest real") << "0.1" << "0.1" << "1899-12-30T02:24:00.000";
    // A number stored with an exponent is written out again and gains a fraction, so 1E3 becomes
    // 1000.0, while the integer 42 above stays without one.
    QTest::newRow("exponent") << "1E3" << "1000.0" << "1902-09-26T00:00:00.000";
    // Days before the day zero count downwards but the time still runs forwards: -2.5 is three
    // whole days before 1899-12-30, which is 1899-12-27, plus half a day, giving noon.
    QTest::newRow("negative") << "-2.5" << "-2.5" << "1899-12-27T12:00:00.000";
    QTest::newRow("noon on 2024-03-01") << "45352.5" << "45352.5" << "2024-03-01T12:00:00.000";
}

void TestXlsxValues::numberAndDateTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QCOMPARE(XlsxReader::numberText(stored), number);
    // dateText takes the number and numberText the stored text, because the text's own form
    // decides whether 42 or 42.0 is shown, while a date depends only on the value.
    QCOMPARE(XlsxReader::dateText(stored.toDouble()), date);
}

// A real number reads as the shortest digits that read back as it, in plain digits from 1e-6
// up to 1e16 and with an exponent of no leading zeros beyond, as spreadsheets show them.
void TestXlsxValues::shortestNumberTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::newRow("20 digits stored with an exponent (openpyxl)") << "1.23456789012346e+19" << "1.23456789012346e+19";
    // Neighbouring doubles lie 128 apart at this size, so the stored 691234567890119900 and the
    // shorter 691234567890120000, only 100 apart, can name the same double, and the shorter digits
    // are expected.
    QTest::newRow("18 digits stored with an exponent") << "6.912345678901199e+17" << "6.9123456789012e+17";
    QTest::newRow("an exponent of three digits (LibreOffice)") << "1.23456789012346E+019" << "1.23456789012346e+19";
    QTest::newRow("a power of ten past the plain digits") << "1E16" << "1e+16";
    QTest::newRow("the largest plain power of ten") << "1E15" << "1000000000000000.0";
    QTest::newRow("15 digits and a fraction") << "12345678901234.5" << "12345678901234.5";
    QTest::newRow("below the plain digits") << "0.0000001" << "1e-7";
    QTest::newRow("a small exponent (openpyxl)") << "1.5e-08" << "1.5e-8";
    QTest::newRow("a small exponent (LibreOffice)") << "-2.5E-007" << "-2.5e-7";
    QTest::newRow("21 digits for 1e-7 (Gnumeric)") << "9.99999999999999999985e-08" << "1e-7";
    QTest::newRow("the smallest plain number") << "1E-6" << "0.000001";
    QTest::newRow("17 digits where 17 are needed") << "0.30000000000000004" << "0.30000000000000004";
    QTest::newRow("past the largest double's digits") << "1.7976931348623157e308" << "1.7976931348623157e+308";
    // The smallest double is about 4.94e-324. One digit is enough to read back as it, so 5e-324 is
    // the shortest text although it looks larger than the stored one.
    QTest::newRow("the smallest double") << "4.9e-324" << "5e-324";
    // Negative zero equals zero when compared as a number, so only the comparison of the texts can
    // show that the sign was kept.
    QTest::newRow("negative zero") << "-0.0" << "-0.0";
}

void TestXlsxValues::shortestNumberTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QCOMPARE(XlsxReader::numberText(stored), number);
    QCOMPARE(number.toDouble(), stored.toDouble()); // reads back as the stored number
}

// A number whose format code shows date or time letters (outside quotes, escapes and
// brackets) reads as a date, or as a time of day when the code shows no date letter; the
// format ids are those of custom formats, as each writer numbers them.
void TestXlsxValues::formatCodesOfDatesAndTimes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("text");
    // The ten digits of the fraction overshoot 13:45 slightly: 0.5729166667 of 86400000 ms is
    // 49500000.00288 ms. Rounding to whole milliseconds is what yields the .000 expected below.
    const QString moment = QStringLiteral("45659.5729166667"); // 2025-01-02 13:45
    const QString dateTime = QStringLiteral("2025-01-02T13:45:00.000");
    QTest::newRow("date and time") << "yyyy-mm-dd h:mm:ss" << moment << dateTime;
    QTest::newRow("date and time, escaped (LibreOffice)") << R"(YYYY\-MM\-DD\ HH:MM:SS)" << moment << dateTime;
    // The format code decides only whether the value reads as a date or a time, not how it is laid
    // out: this code shows the day first and no time, yet the text is still the full ISO moment.
    QTest::newRow("day first") << "dd.mm.yyyy" << moment << dateTime;
    QTest::newRow("month name in a locale") << "[$-409]mmmm d, yyyy;@" << moment << dateTime;
    // The letter m is ambiguous. Alone it means the month and makes a date, while beside h or s,
    // as in the hh:mm and mm:ss rows, it means minutes and leaves a time.
    QTest::newRow("month alone") << "m" << moment << dateTime;
    QTest::newRow("quoted letters beside a date") << R"(yyyy"年"m"月"d"日")" << moment << dateTime;
    QTest::newRow("hours and minutes") << "hh:mm" << moment << "13:45:00";
    // 0.00872685185185185 of 86400 seconds is 754 seconds, which is 12 minutes and 34 seconds; the
    // hours are shown although the code names none.
    QTest::newRow("minutes and seconds") << "mm:ss" << "0.00872685185185185" << "00:12:34";
    QTest::newRow("twelve-hour clock") << "h:mm AM/PM" << moment << "13:45:00";
    QTest::newRow("short twelve-hour clock") << "h:mm a/p" << moment << "13:45:00";
    // 1.26041666666667 days are 30.25 hours, so elapsed hours give 30:15 with no wrap at 24. The
    // next row has the same value and drops the whole day, leaving 06:15:00.
    QTest::newRow("elapsed hours count whole hours") << "[h]:mm" << "1.26041666666667" << "30:15";
    QTest::newRow("a clock's half of the day beside elapsed hours keeps the time of day")
        << "[h]:mm AM/PM" << "1.26041666666667" << "06:15:00";
    QTest::newRow("quoted letters beside a time") << R"(h"時"mm"分")" << moment << "13:45:00";
    QTest::newRow("General") << "General" << "12.5" << "12.5";
    // From here on the codes hold letters such as d, y, m or s only where they are literal text or
    // a colour name, or hold none, so the value must come back as a number.
    QTest::newRow("date letters in quotes") << R"(0.0" days")" << "12.5" << "12.5";
    QTest::newRow("date letters in a colour") << "[Red]0.00;[Blue]-0.00" << "12.5" << "12.5";
    QTest::newRow("an escaped letter") << R"(0\d)" << "12.5" << "12.5";
    QTest::newRow("padding and fill") << R"(_-* #,##0.00\ [$€-407]_-;\-* #,##0.00_-)" << "12.5" << "12.5";
    QTest::newRow("exponent") << "0.00E+00" << "1234.5" << "1234.5";
    QTest::newRow("percentage") << "0.0%" << "0.125" << "0.125";
    QTest::newRow("text") << "@" << "12.5" << "12.5";
}

void TestXlsxValues::formatCodesOfDatesAndTimes()
{
    QFETCH(QString, code);
    QFETCH(QString, stored);
    QFETCH(QString, text);
    for (const int id : {100, 164, 170}) { // Gnumeric's first, the first custom id, a later one
        // The cell below uses style 1, the second xf, which carries the id under test; the first
        // xf is there only to fill index 0. The code is escaped because some codes contain quotes,
        // which would otherwise end the formatCode attribute early.
        const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
            "spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"" + QByteArray::number(id)
            + "\" formatCode=\"" + code.toHtmlEscaped().toUtf8() + "\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
            "<xf numFmtId=\"" + QByteArray::number(id) + "\"/></cellXfs></styleSheet>";
        const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>" + stored.toUtf8() + "</v></c></row></sheetData></worksheet>";
        const auto rows = XlsxReader::readSheetParts(sheet, {}, styles);
        // The condition in the message keeps error() from being asked for when the result holds
        // rows.
        QVERIFY2(rows, rows ? "" : qPrintable(rows.error()));
        QCOMPARE((*rows)[0].rowCells[0], std::optional<QString>(text));
    }
}

// Day counts across the years a date shows read as Qt's calendar reads them, from both day
// zeros; past the years 1 to 9999 a count names no date.
void TestXlsxValues::datesAgreeWithTheCalendar()
{
    for (const bool date1904 : {false, true}) {
        // The two day zeros lie 1462 days apart, so the same count names different dates depending
        // on date1904.
        const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        // The range runs past both ends of the calendar on purpose: from 1899-12-30, year 1 begins
        // at -693593 and year 9999 ends at 2958465. The step of 997 days keeps the run short while
        // moving through months and weekdays.
        for (qint64 day = -800000; day < 3100000; day += 997) {
            // Gives each day a different but repeatable time. The remainder of a negative number
            // is negative in C++, so one day is added before the second remainder: day -800000
            // leaves -28000000, which becomes 58400000 ms.
            const int ms = int((day * 7919) % 86400000 + 86400000) % 86400000;
            const double days = double(day) + double(ms) / 86400000.0;
            // The milliseconds are taken back from the double, not from day and ms, so that the
            // expected text rests on the same rounded value that dateText receives.
            const qint64 exact = qint64(std::llround(days * 86400000.0));
            // Divides rounding down, where plain integer division would round towards zero. For
            // -2.5 days, exact is -216000000 and whole becomes -3, which leaves 43200000 ms, or
            // noon, as a time that is not negative.
            const qint64 whole = exact >= 0 ? exact / 86400000 : -((-exact + 86399999) / 86400000);
            const QDate date = base.addDays(whole);
            const std::optional<QString> expected = date.year() >= 1 && date.year() <= 9999
                ? std::optional<QString>(date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
                                         + QTime::fromMSecsSinceStartOfDay(int(exact - whole * 86400000))
                                               .toString(QStringLiteral("HH:mm:ss.zzz")))
                : std::nullopt;
            QCOMPARE(XlsxReader::dateText(days, date1904), expected);
        }
    }
}

// A number under a date or time format whose count lies outside the calendar (before the year
// 1, after 9999) reads as the number it is stored as: a 13-digit code in a date column is no
// date. The edges of the calendar still read as the moments they are.
void TestXlsxValues::numbersOutsideTheCalendarReadAsNumbers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("text");
    // One stored value with the text expected under a date format and the text expected under a
    // time format; name only labels the row.
    struct Value {
        const char *name, *stored, *date, *time;
    };
    // The two fractions of the last day sit on either side of a rounding edge. 0.99999999 of a day
    // is 86399999.136 ms and stays in 9999, while 0.999999995 is 86399999.568 ms, rounds up to a
    // full day and so leaves the calendar. The time text drops the milliseconds rather than
    // rounding them up. A count outside the calendar reads as a number under a time format too,
    // though a time shows no date.
    const Value values[] = {
        {"a 13-digit count", "1000000000000", "1000000000000", "1000000000000"},
        {"a negative 13-digit count", "-1000000000000", "-1000000000000", "-1000000000000"},
        {"1e300", "1E+300", "1e+300", "1e+300"},
        {"the day after 9999-12-31", "2958466", "2958466", "2958466"},
        {"the last millisecond of 9999", "2958465.99999999", "9999-12-31T23:59:59.999", "23:59:59"},
        {"a millisecond that rounds into 10000", "2958465.999999995", "2958465.999999995", "2958465.999999995"},
        {"0001-01-01", "-693593", "0001-01-01T00:00:00.000", "00:00:00"},
        {"the day before 0001-01-01", "-693594", "-693594", "-693594"},
    };
    for (const Value &v : values) {
        // These are built-in format ids, so the styles made by the test need no numFmt entries.
        // Only 21 is a pure time; 14 and 22 share the date column.
        for (const int format : {14, 21, 22}) {
            const bool time = format == 21;
            QTest::addRow("%s under format %d", v.name, format)
                << QString::fromLatin1(v.stored) << format << QString::fromLatin1(time ? v.time : v.date);
        }
    }
}

void TestXlsxValues::numbersOutsideTheCalendarReadAsNumbers()
{
    QFETCH(QString, stored);
    QFETCH(int, format);
    QFETCH(QString, text);
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"" + QByteArray::number(format)
        + "\"/></cellXfs></styleSheet>";
    const QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>" + stored.toUtf8() + "</v></c></row></sheetData></worksheet>";
    // Both the scanner and the general reader, which takes a sheet the scanner leaves.
    for (const auto scanner : {XlsxReader::Scanner::fast, XlsxReader::Scanner::reference}) {
        const auto rows = XlsxReader::readSheetParts(sheet, {}, styles, scanner);
        QVERIFY2(rows, rows ? "" : qPrintable(rows.error()));
        QCOMPARE((*rows)[0].rowCells[0], std::optional<QString>(text));
    }
}

// Numbers, dates, references and style indexes are read from their bytes where their form
// allows; every other form takes the general way. Both must give the same text.
void TestXlsxValues::numbersReadFromTheirBytes()
{
    // The list sits around the borders between forms: leading zeros and plus signs, 18 and 19
    // digits, an integer too large for 64 bits, exponents beyond a double's range, bare points and
    // signs, spaces, and texts that are no number in plain notation.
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
    // A fixed seed makes the same strings on every run, so a value named in a failure can be found
    // again.
    QRandomGenerator random(20261216);
    const QString alphabet = QStringLiteral("0123456789-+.eE ");
    for (int i = 0; i < 3000; ++i) {
        QString v;
        // Lengths run from 1 to 14 characters, since bounded leaves out its upper limit. Drawing
        // only from characters found in numbers makes many strings that are nearly, but not quite,
        // valid.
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
        // Rows are numbered from 1 without gaps, so that row i of the result belongs to values[i]
        // in the checks below.
        const QByteArray row = QByteArray::number(i + 1);
        // Each value is stored three times: under the number style, under the date style with a
        // lower-case column letter, and under the date style with a space before its index. The
        // last two must read alike.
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
        const auto asDate = ok ? XlsxReader::dateText(days) : std::nullopt;
        // A value that does not parse, such as 1,5, or that names no date falls back to its number
        // text, even in a cell with a date style.
        const QString date = asDate ? *asDate : XlsxReader::numberText(v);
        QVERIFY2(c[0] == XlsxReader::numberText(v), qPrintable(v));
        QVERIFY2(c[1] == date, qPrintable(v));
        QVERIFY2(c[2] == date, qPrintable(v));
    }

    // References in other forms than letters and digits still place their cells.
    const QByteArray odd = QByteArrayLiteral("<worksheet><sheetData><row r=\"0003\"><c r=\"ab3\"><v>1</v></c>"
                                             "<c r=\"XFD3\"><v>2</v></c></row></sheetData></worksheet>");
    const auto placed = XlsxReader::readSheetParts(odd, {}, {});
    const auto reference = XlsxReader::readSheetParts(odd, {}, {}, XlsxReader::Scanner::reference);
    QVERIFY(placed && reference);
    // Row 0003 is row 3, and the two rows absent before it still take their places, so the cells
    // are found at index 2.
    QCOMPARE(placed->size(), size_t(3));
    // Column letters count in base 26 with A as 1: ab is 1 * 26 + 2 = 28, which is index 27. XFD
    // is 24 * 676 + 6 * 26 + 4 = 16384, the last column of a sheet, at index 16383.
    QCOMPARE((*placed)[2].rowCells[27], std::optional<QString>(QStringLiteral("1")));
    QCOMPARE((*placed)[2].rowCells[16383], std::optional<QString>(QStringLiteral("2")));
    QCOMPARE((*reference)[2].rowCells[27], (*placed)[2].rowCells[27]);
    // XFE is one column past the last, and the whole read must fail instead of dropping or moving
    // the cell.
    const QByteArray beyond = QByteArrayLiteral("<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>");
    QVERIFY(!XlsxReader::readSheetParts(beyond, {}, {}));
}

// Supplies a main function without a GUI, which is enough since the tests open no window.
QTEST_GUILESS_MAIN(TestXlsxValues)
#include "tst_xlsxvalues.moc"
