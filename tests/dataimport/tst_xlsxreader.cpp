/*
 * Tests reading .xlsx workbooks, from bytes through XlsxReader and from disk through
 * ExcelImportPage. Most tests let writeXlsx produce a sound workbook in the shared temporary
 * directory, some then damage or replace parts of it, and the result is compared as rendered rows
 * or as an error text. Two helpers do the altering: replacePart rebuilds an archive with one part
 * exchanged, and withPartStatedLonger patches the sizes in the ZIP headers.
 */
#include "dataimport/ExcelBudget.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/XlsxReader.h"

#include "ReaderFixture.h"
#include "TestPaths.h"
#include "XlsxFixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QList>
#include <QPair>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// A copy of a ZIP archive with one part replaced.
bool replacePart(const QString &from, const QString &to, const QString &partName, const QByteArray &bytes)
{
    // Works through the entries in their order and compresses each anew. A partName that matches
    // no entry still gives true and a plain copy.
    QuaZip in(from), out(to);
    if (!in.open(QuaZip::mdUnzip) || !out.open(QuaZip::mdCreate))
        return false;
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        const QString name = in.getCurrentFileName();
        QuaZipFile src(&in);
        if (!src.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = name == partName ? bytes : src.readAll();
        src.close();
        QuaZipFile dst(&out);
        if (!dst.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || dst.write(data) != data.size())
            return false;
        dst.close();
    }
    out.close();
    // The central directory is written on close, so a failure there shows up only now.
    return out.getZipError() == 0;
}

using RowWidths = QList<QPair<int, int>>;

// The archive with the named part stated to hold `extra` bytes more than it does, as when
// its bytes are cut short; both the entry's local header and the central directory say so.
QByteArray withPartStatedLonger(QByteArray zip, const QByteArray &name, quint32 extra)
{
    // Widened to qsizetype so that the length read can be used directly in position sums.
    const auto u16 = [&zip](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(zip.constData() + at)); };
    // Finds each header by its signature and compares the name stored in it, so other entries stay
    // as they are. For "xl/worksheets/sheet1.xml" the length field must give 24 for the names to
    // match. zip is the function's own copy, so the caller's bytes do not change.
    const auto patch = [&](const char *signature, int sizeAt, int nameLengthAt, int nameAt) {
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + nameAt, u16(at + nameLengthAt)) != name)
                continue;
            const quint32 size = qFromLittleEndian<quint32>(zip.constData() + at + sizeAt);
            if (size != 0) // a writer that gives the sizes after the bytes leaves them 0 here
                qToLittleEndian<quint32>(size + extra, zip.data() + at + sizeAt);
        }
    };
    // Offsets from the ZIP format: uncompressed size, name length and name, first in the local
    // header, then in the central directory record.
    patch("PK\3\4", 22, 26, 30);
    patch("PK\1\2", 24, 28, 46);
    return zip;
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

private slots:
    void xlsxCellTexts_data();
    void xlsxCellTexts();
    void customNumberFormatStaysNumber();
    void damagedWorkbooks_data();
    void damagedWorkbooks();
    void partsCutShortEndTheRead_data();
    void partsCutShortEndTheRead();
    void fallbackReadsWorksheetParts();
    void formulasErrorsAnd1904Dates();
    void sheetsStaySparse_data();
    void sheetsStaySparse();

private:
    // Shared by all tests. Names such as good.xlsx recur from one data row to the next and are
    // written afresh before each use.
    QTemporaryDir _dir;
};

void TestXlsxReader::xlsxCellTexts_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TestXlsxReader::xlsxCellTexts()
{
    QFETCH(bool, constantMemory);
    const QString path = _dir.filePath(QStringLiteral("main%1.xlsx").arg(constantMemory));
    QVERIFY(writeXlsx(constantMemory ? QStringLiteral("main-inline") : QStringLiteral("main"), path));
    { // the two fixtures must really differ in how they hold strings
        // The block closes the archive before the reader opens the same file. setCurrentFile gives
        // false when the part is absent, which is expected for inline strings.
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QCOMPARE(zip.setCurrentFile(QStringLiteral("xl/sharedStrings.xml")), !constantMemory);
    }

    const auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    QCOMPARE(data->sheets.size(), size_t(3));
    QCOMPARE(data->sheets[0].name, QStringLiteral("Données"));
    QCOMPARE(data->sheets[1].name, QStringLiteral("Second"));
    QCOMPARE(data->sheets[2].name, QStringLiteral("Empty"));

    // The rich text cell is the one place where the expected rows differ: its runs are joined to
    // "bold plain" from shared strings, but it counts as empty in the inline fixture.
    const QString rich = constantMemory ? QStringLiteral("~") : QStringLiteral("bold plain");
    QCOMPARE(render(data->sheets[0]), (QStringList{
        "name|42|42.5|true|false",
        "2024-03-01T00:00:00.000|2024-03-01T09:05:00.000|09:05:00|84.5|~",
        "", // a blank row holds no cells
        "~|~|last, \"quoted\"|~|" + rich,
    }));
    // The first row holds only "x" but is padded to three cells, because the 7 in the third row
    // makes column C the last used one.
    QCOMPARE(render(data->sheets[1]), (QStringList{"x|~|~", "", "~|~|7"}));
    QVERIFY(data->sheets[2].rows.empty());
}

void TestXlsxReader::customNumberFormatStaysNumber()
{
    const QString path = _dir.filePath(QStringLiteral("price.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("price"), path));
    const auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    // A custom format must neither turn the number into a date nor into formatted text.
    QCOMPARE(render(data->sheets[0]), QStringList{"12.5"});
}

void TestXlsxReader::damagedWorkbooks_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("cut in half") << "truncate";
    QTest::newRow("bytes of a sheet overwritten") << "scramble";
    QTest::newRow("a ZIP archive that is no workbook") << "foreign";
}

void TestXlsxReader::damagedWorkbooks()
{
    QFETCH(QString, damage);
    const QString good = _dir.filePath(QStringLiteral("good.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    QByteArray bytes = readBytes(good);
    const QString bad = _dir.filePath(QStringLiteral("bad-%1.xlsx").arg(damage));
    if (damage == QLatin1String("truncate")) {
        // A ZIP archive keeps its central directory at the end, so the first half alone has no
        // list of entries.
        bytes.truncate(bytes.size() / 2);
        QVERIFY(writeBytes(bad, bytes));
    } else if (damage == QLatin1String("scramble")) {
        // Sheet data lies in the middle of the archive: break its compressed bytes.
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 400; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        // XOR with a non-zero byte changes each of the 400 bytes. The range fits only if the
        // archive has at least 600 bytes.
        QVERIFY(writeBytes(bad, bytes));
    } else {
        // This archive opens without trouble, so the refusal has to come from the missing workbook
        // parts.
        QuaZip zip(bad);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("notes.txt"))));
        f.write("hello");
        f.close();
        zip.close();
    }
    const auto result = ExcelImportPage::readFile(bad);
    QVERIFY(!result.ok());
    QVERIFY2(!result.error().isEmpty(), "a failure names its reason");
    QVERIFY(!ExcelImportPage::readExcelFromFile(bad));
}

// Parts whose bytes end before their archive entry says (broken compressed bytes, or fewer
// bytes than stated) end the read with the part named as damaged, on both ways of finding
// the sheets; the first two are what fuzzing found, which once kept the read going forever.
void TestXlsxReader::partsCutShortEndTheRead_data()
{
    QTest::addColumn<QString>("source"); // a file under fuzz/corpus/xlsx, or the part to cut short
    QTest::addColumn<QString>("damaged");
    QTest::newRow("shared strings whose compressed bytes break off (fuzzing)")
        << "xlsx-slow-from-plain-seeds.xlsx" << "xl/sharedStrings.xml";
    QTest::newRow("shared strings shorter than stated (fuzzing)")
        << "xlsx-slow-shared-strings.xlsx" << "xl/sharedStrings.xml";
    QTest::newRow("shared strings shorter than stated (libxlsxwriter, cut by hand)")
        << "xl/sharedStrings.xml" << "xl/sharedStrings.xml";
    QTest::newRow("a sheet shorter than stated (libxlsxwriter, cut by hand)")
        << "xl/worksheets/sheet1.xml" << "xl/worksheets/sheet1.xml";
}

void TestXlsxReader::partsCutShortEndTheRead()
{
    QFETCH(QString, source);
    QFETCH(QString, damaged);
    QByteArray bytes;
    if (source.endsWith(QLatin1String(".xlsx"))) {
        bytes = readBytes(testSourcePath(QStringLiteral("/fuzz/corpus/xlsx/") + source));
    } else {
        const QString good = _dir.filePath(QStringLiteral("whole.xlsx"));
        QVERIFY(writeXlsx(QStringLiteral("main"), good));
        const QByteArray whole = readBytes(good);
        // The untouched workbook must read well, so that the failure below can only come from the
        // patched size.
        QVERIFY(XlsxReader::read(whole));
        bytes = withPartStatedLonger(whole, source.toUtf8(), 100);
        // The helper returns its input unchanged when the name is not found or the sizes are 0;
        // the test would then prove nothing.
        QVERIFY(bytes != whole);
    }
    // Empty input would fail for a reason of its own and hide what is tested here.
    QVERIFY(!bytes.isEmpty());
    for (const auto mode : {XlsxReader::Mode::Workbook, XlsxReader::Mode::Tables}) {
        const auto read = XlsxReader::read(bytes, mode);
        QVERIFY(!read);
        QVERIFY2(read.error().contains(damaged) && read.error().contains(QLatin1String("damaged")),
                 qPrintable(read.error()));
    }
    // The import shows the reason, not the too-large message; the re-read road gives none.
    const QString path = _dir.filePath(QStringLiteral("cut.xlsx"));
    QVERIFY(writeBytes(path, bytes));
    const auto data = ExcelImportPage::readFile(path);
    QVERIFY(!data);
    QVERIFY2(data.error().contains(damaged) && !ExcelBudget::isTooLarge(data.error()), qPrintable(data.error()));
    QVERIFY(!ExcelImportPage::readExcelFromFile(path));
}

void TestXlsxReader::fallbackReadsWorksheetParts()
{
    const QString good = _dir.filePath(QStringLiteral("fb.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    const QString broken = _dir.filePath(QStringLiteral("fb-broken.xlsx"));
    // Only the workbook part is broken XML; the sheets, strings and styles are copied with their
    // content intact.
    QVERIFY(replacePart(good, broken, QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet"));

    // Shows that the normal way fails on this file, so the success that follows is owed to the
    // fallback.
    QVERIFY(!XlsxReader::read(readBytes(broken), XlsxReader::Mode::Workbook).ok());
    const auto data = ExcelImportPage::readExcelFromFile(broken);
    QVERIFY(data);
    QCOMPARE(data->sheets.size(), size_t(3));
    // The real names, such as "Données", stand in the broken part, so each sheet is named after
    // its worksheet part.
    QCOMPARE(data->sheets[0].name, QStringLiteral("sheet1"));
    // Dates and times still come out as such, so number formats apply on this way too.
    QCOMPARE(render(data->sheets[0])[1],
             QStringLiteral("2024-03-01T00:00:00.000|2024-03-01T09:05:00.000|09:05:00|84.5|~"));
    QCOMPARE(render(data->sheets[1]), (QStringList{"x|~|~", "", "~|~|7"}));
}

void TestXlsxReader::formulasErrorsAnd1904Dates()
{
    // Parts as other writers make them: shared formulas, formula texts, errors and the
    // 1904 date system, put into a workbook that libxlsxwriter wrote.
    const QString good = _dir.filePath(QStringLiteral("f.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    QByteArray book;
    {
        QuaZip zip(good);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QVERIFY(zip.setCurrentFile(QStringLiteral("xl/workbook.xml")));
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::ReadOnly));
        book = f.readAll();
    }
    // Without this tag the replace would do nothing and the dates would stay in the other system.
    QVERIFY(book.contains("<workbookPr"));
    book.replace("<workbookPr", "<workbookPr date1904=\"1\"");
    const QString step = _dir.filePath(QStringLiteral("f1.xlsx"));
    // replacePart exchanges one part at a time, so the file goes from f.xlsx over f1.xlsx to
    // f2.xlsx.
    QVERIFY(replacePart(good, step, QStringLiteral("xl/workbook.xml"), book));
    // Between them the cells cover a formula with a stored value, one without (C1), a shared
    // formula that A3 refers to only by its index, a text result and an error. B3 takes its date
    // format from style 1 of the styles part that was kept.
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><f>B1*2</f><v>4</v></c><c r="B1"><v>2</v></c><c r="C1"><f>B1*3</f></c></row>
<row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">B2*2</f><v>6</v></c><c r="B2"><v>3</v></c></row>
<row r="3"><c r="A3"><f t="shared" si="0"/><v>8</v></c><c r="B3" s="1"><v>0.5</v></c><c r="C3" t="str"><f>"x"&amp;"y"</f><v>xy</v></c><c r="D3" t="e"><v>#DIV/0!</v></c></row>
</sheetData></worksheet>)";
    const QString path = _dir.filePath(QStringLiteral("f2.xlsx"));
    QVERIFY(replacePart(step, path, QStringLiteral("xl/worksheets/sheet1.xml"), sheet));

    const auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    // A stored value wins over its formula, so A1 shows 4, while C1 has none and shows the text
    // B1*3. In the 1904 system day 0 is 1 January 1904, so 0.5 is noon of that day. D3 is the last
    // used column, so the first two rows are padded to four cells.
    QCOMPARE(render(data->sheets[0]), (QStringList{
        "4|2|B1*3|~",
        "6|3|~|~",
        "8|1904-01-01T12:00:00.000|xy|#DIV/0!",
    }));
}

void TestXlsxReader::sheetsStaySparse_data()
{
    // Alternates cell address and text, in the form that writeXlsx takes for "cells".
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("rows");
    // Row number (from 0) and the number of cells it holds.
    QTest::addColumn<RowWidths>("widths");
    using W = RowWidths;
    // XFD1048576 is the last cell of the grid. Filling the rectangle up to it would take 16384 *
    // 1048576 cells, about 17 billion, for a single text.
    QTest::newRow("one cell at the far corner is refused") << QStringList{"XFD1048576", "x"} << true << 0 << W{};
    // C200000 is row 199999 counted from 0, and column C makes the filled rows three cells wide.
    // Row 1000 is a sample from the gap and must hold no cells.
    QTest::newRow("a far cell within the limit leaves the rows between it empty")
        << QStringList{"A1", "a", "C200000", "z"} << false << 200000 << W{{0, 3}, {1000, 0}, {199999, 3}};
    // With A3 and E5 the used columns are A to E. Row 0 gets five cells though it has no value,
    // row 2 is widened from one cell to five, row 4 reaches E by itself, and rows 1 and 3 stay
    // empty.
    QTest::newRow("the first row and the first row with a value span every used column")
        << QStringList{"A3", "a", "E5", "e"} << false << 5 << W{{0, 5}, {1, 0}, {2, 5}, {3, 0}, {4, 5}};
}

void TestXlsxReader::sheetsStaySparse()
{
    QFETCH(QStringList, cells);
    QFETCH(bool, refused);
    QFETCH(int, rows);
    QFETCH(RowWidths, widths);
    const QString path = _dir.filePath(QStringLiteral("sparse-%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(writeXlsx(QStringLiteral("cells"), path, cells));
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    if (refused) {
        QVERIFY(!data);
        // Tells a refusal for size from any other failure to read.
        QVERIFY2(XlsxReader::isTooLarge(data.error()), qPrintable(data.error()));
        return;
    }
    QVERIFY2(data, qPrintable(data.error()));
    const ExcelSheet &sheet = data->sheets.front();
    // Has to come before the loop: a wrong count ends the test here, so the row numbers below are
    // not used on too short a list.
    QCOMPARE(int(sheet.rows.size()), rows);
    for (const auto &[row, width] : widths)
        QCOMPARE(int(sheet.rows[size_t(row)].rowCells.size()), width);
}

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
