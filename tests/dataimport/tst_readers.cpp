/*
 * Tests how spreadsheet files become rows of cells: CSV text, XLSX archives, XLS files passed to a
 * parse request, and the JSON reply of that request. Helper functions first make input files,
 * either through an outside writer program or by assembling the ZIP parts by hand, so that a part
 * can also be malformed, cut short or huge. The tests then read the files through the import page,
 * or call the reader's own entry points, and compare rows flattened to text lines. Where there are
 * two ways to read the same bytes, a fast scanner and a general XML reader, both run on one input
 * and must agree on rows and on error text. The last test also measures the process's peak memory
 * around a read. The tests share one temporary directory, and each writes what it needs before
 * reading it.
 */
#include "dataimport/CsvParser.h"
#include "dataimport/ExcelBudget.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/XlsxReader.h"
#include "dataimport/XlsxSharedStrings.h"

#include "TestPaths.h"
#include "XlsxFixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <QTime>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <fstream>
#include <string>

// Lets a test data column hold an optional list, since QTest keeps column values as QVariant. An
// empty optional in such a column stands for a read that must fail.
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// A sheet as lines of cells joined by "|", an absent cell written as "~".
QStringList render(const ExcelSheet &sheet)
{
    // The flattening loses some detail: a row with no cells and a row with one empty cell both
    // give "", and a cell whose text is "~" looks like an absent one. Tests that depend on such a
    // difference check the cell count or the cell itself instead.
    QStringList lines;
    for (const ExcelRow &row : sheet.rows) {
        QStringList cells;
        for (const auto &c : row.rowCells)
            cells << (c ? *c : QStringLiteral("~"));
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // The short-circuit skips the write when the open fails, and a short write counts as failure.
    // The file closes when f goes out of scope, so callers can read it back at once.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    // A file that can't be opened gives an empty array, the same as an empty file, so a caller
    // that needs content has to check for emptiness.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A copy of a ZIP archive with one part replaced.
bool replacePart(const QString &from, const QString &to, const QString &partName, const QByteArray &bytes)
{
    // The archive is rebuilt entry by entry, because a compressed part can't be exchanged in place
    // when its size changes. If no entry has the name partName, the result is a plain copy and the
    // function still returns true.
    QuaZip in(from), out(to);
    if (!in.open(QuaZip::mdUnzip) || !out.open(QuaZip::mdCreate))
        return false;
    for (bool more = in.goToFirstFile(); more; more = in.goToNextFile()) {
        const QString name = in.getCurrentFileName();
        QuaZipFile src(&in);
        if (!src.open(QIODevice::ReadOnly))
            return false;
        // The replacement is chosen by the exact entry name, and entries keep their order. The
        // other entries are inflated here and compressed again on writing.
        const QByteArray data = name == partName ? bytes : src.readAll();
        src.close();
        QuaZipFile dst(&out);
        if (!dst.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || dst.write(data) != data.size())
            return false;
        // An entry has to be closed before the next one begins, since the archive takes one open
        // entry at a time.
        dst.close();
    }
    // Closing writes the central directory, so the error code is asked for after it. Asked before,
    // a failure in that last step would go unseen.
    out.close();
    return out.getZipError() == 0;
}

// A workbook whose sheets all show one part holding the given bytes, with the given shared
// strings part, written without a spreadsheet writer so that the parts can take any form.
QByteArray workbookWithSheetPart(const QByteArray &sheet, const QByteArray &sharedStrings = {}, int sheets = 1)
{
    // The archive is built in memory through a QBuffer. Any failure gives an empty array, and so
    // does a failed close.
    QByteArray archive;
    QBuffer buffer(&archive);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return {};
    QByteArray sheetList;
    // Each sheet has its own name and id but the same relationship, rId1. With sheets = 3 the list
    // holds S1, S2 and S3, which all lead to the one worksheet part, so many sheets cost hardly
    // any bytes.
    for (int i = 1; i <= sheets; ++i)
        sheetList += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i)
            + "\" r:id=\"rId1\"/>";
    // The parts go into the archive in this order. The sheet bytes are stored exactly as given,
    // with no check that they are well-formed.
    std::vector<std::pair<const char *, QByteArray>> parts = {
        {"xl/workbook.xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
         R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
         + sheetList + R"(</sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
         R"(Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    // Without shared strings the part is left out altogether instead of being written empty. No
    // relationship names it, so its path is all a reader has to find it by.
    if (!sharedStrings.isEmpty())
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    for (const auto &[name, bytes] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name))) || file.write(bytes) != bytes.size())
            return {};
        file.close();
    }
    // As in replacePart, the directory is written by the close, so archive holds a complete ZIP
    // file only after this line.
    zip.close();
    return zip.getZipError() == 0 ? archive : QByteArray();
}

// Starts with a UTF-8 byte-order mark and binds the prefix x to the same namespace as the default
// one, so that <x:c> and <c> are the same element to a reader that follows namespaces.
const QByteArray kSheetStart = QByteArrayLiteral(
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
const QByteArray kSheetEnd = QByteArrayLiteral("</sheetData></worksheet>");
// The same opening without the byte-order mark and without the x prefix; rows that use x: names
// need the other one.
const QByteArray kSheetStartPlain = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");

// Runs the fixture writer, a separate program built on libxlsxwriter.
using RowWidths = QList<QPair<int, int>>;

// This process's memory from its own counters (Linux): the peak since the last reset.
long long statusBytes(const char *key)
{
    // Finds the line that starts with the key and converts its figure from kB. For "VmHWM:   1234
    // kB", stoll skips the blanks, stops before "kB" and gives 1234, which becomes 1263616 bytes.
    // The key has to include the colon, since what follows it is parsed as the number. A missing
    // line or an unreadable file gives -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    return -1;
}

bool resetPeakMemory()
{
    // On Linux, writing 5 to this file sets the peak counter (VmHWM) back to the current resident
    // size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream buffers what it is given, so a refused write shows only once the close has
    // flushed it. The state is therefore returned after the close.
    clear.close();
    return bool(clear);
}

// A sheet part of the given rows of cells.
QByteArray sheetPart(const QByteArray &rows) { return kSheetStartPlain + rows + "</sheetData></worksheet>"; }

// One shared string of so many bytes, shown by the first `cells` rows of column A.
QByteArray sharedStringBomb(int stringBytes, int cells)
{
    // Each cell has the type "s" and the index 0, so all of them show the one string. With
    // 4,000,000 bytes and 20,000 cells, a copy for each cell would take 80 GB, while the run of
    // one letter compresses to very little in the file.
    QByteArray rows;
    for (int r = 1; r <= cells; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c></row>";
    }
    const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\"><si><t>"
        + QByteArray(stringBytes, 'A') + "</t></si></sst>";
    return workbookWithSheetPart(sheetPart(rows), strings);
}

// Cells at the sheet's first and last column in the first `rows` rows: a small part whose
// used range holds rows x 16384 cells, nearly all of them empty.
QByteArray emptyCellsBomb(int rows, int sheets)
{
    // Two short cells in a row span columns A to XFD, which is 24*676 + 6*26 + 4 = 16384. With
    // rows = 16 the used range is 16 x 16384 = 262,144 cells, of which 32 hold a text.
    QByteArray cells;
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        cells += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"XFD" + n
            + "\" t=\"inlineStr\"><is><t>z</t></is></c></row>";
    }
    return workbookWithSheetPart(sheetPart(cells), {}, sheets);
}

// A workbook written by openpyxl, which writes each cell's text into the sheet part (an
// inline string), so that a long text in many cells compresses to little.
bool writeWithOpenpyxl(const QString &path, int stringBytes, int cells)
{
    // The value goes in without the writer's per-cell character check, which would scan the
    // long text once more for every cell.
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.Workbook(); ws = wb.active; text = 'A' * int(sys.argv[2])\n"
        "for r in range(1, int(sys.argv[3]) + 1):\n"
        "    c = ws.cell(row=r, column=1); c._value = text; c.data_type = 's'\n"
        "wb.save(sys.argv[1])\n");
    // Path, text length and cell count reach the script as arguments, so nothing has to be quoted
    // into its source.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, path, QString::number(stringBytes), QString::number(cells)});
    // False covers a missing interpreter, a run longer than 60 seconds, a crash and a nonzero exit
    // code, for instance when the openpyxl import fails.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The archive with the named part stated to hold `extra` bytes more than it does, as when
// its bytes are cut short; both the entry's local header and the central directory say so.
QByteArray withPartStatedLonger(QByteArray zip, const QByteArray &name, quint32 extra)
{
    // Reads a little-endian 16-bit number at an offset, whatever the machine's byte order. The
    // lambda refers to the by-value parameter zip, so the caller's array stays as it was.
    const auto u16 = [&zip](qsizetype at) { return qsizetype(qFromLittleEndian<quint16>(zip.constData() + at)); };
    // Finds each record with the given signature and raises its stated uncompressed size when its
    // name matches. The three offsets count from the signature, and they differ between the two
    // kinds of record.
    const auto patch = [&](const char *signature, int sizeAt, int nameLengthAt, int nameAt) {
        // The search goes on four bytes past each hit, behind the signature. A hit inside
        // compressed data is passed over because the bytes at its name position don't match the
        // wanted name.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + nameAt, u16(at + nameLengthAt)) != name)
                continue;
            // Only the uncompressed size changes; the compressed size and the data stay. Inflating
            // therefore yields `extra` bytes fewer than the entry promises, which is how a part
            // that ends early looks to a reader.
            const quint32 size = qFromLittleEndian<quint32>(zip.constData() + at + sizeAt);
            if (size != 0) // a writer that gives the sizes after the bytes leaves them 0 here
                qToLittleEndian<quint32>(size + extra, zip.data() + at + sizeAt);
        }
    };
    // Both kinds of record are patched so that they agree with each other. A reader that compares
    // them finds no contradiction and gets as far as the data.
    patch("PK\3\4", 22, 26, 30);
    patch("PK\1\2", 24, 28, 46);
    return zip;
}

// A part of a ZIP archive; empty when it holds none.
QByteArray partOf(const QString &path, const QString &name)
{
    // Also empty when the archive can't be opened or the part itself is empty; callers that need
    // the part check for that.
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shared strings as texts, or the error that ended their read.
std::optional<QStringList> texts(const Result<XlsxSharedStrings::Strings> &read, QString &error)
{
    // The error is copied on success too, so a text left over from an earlier call can't stay in
    // the caller's variable.
    error = read.error();
    if (!read)
        return std::nullopt;
    QStringList l;
    // The strings are held as UTF-8 bytes and are turned into QString one by one here, so results
    // of different scanners compare as plain lists.
    for (size_t i = 0; i < (*read)->size(); ++i)
        l << QString::fromUtf8((*read)->at(i).toByteArray());
    return l;
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot with the ending _data
// fills a table first, and the slot of the same name then runs once for each row of it. The rows
// of one test run within the same object, so whatever a test changes outside its own variables has
// to be put back before it ends.
class TestReaders : public QObject {
    Q_OBJECT

private slots:
    void csvRows_data();
    void csvRows();
    void roadsByExtension_data();
    void roadsByExtension();
    void xlsxCellTexts_data();
    void xlsxCellTexts();
    void customNumberFormatStaysNumber();
    void damagedWorkbooks_data();
    void damagedWorkbooks();
    void partsCutShortEndTheRead_data();
    void partsCutShortEndTheRead();
    void fallbackReadsWorksheetParts();
    void formulasErrorsAnd1904Dates();
    void numberAndDateTexts_data();
    void numberAndDateTexts();
    void datesAgreeWithTheCalendar();
    void parseReply_data();
    void parseReply();
    void xlsServiceRoad_data();
    void xlsServiceRoad();
    void sheetsStaySparse_data();
    void sheetsStaySparse();
    void scannersAgree_data();
    void scannersAgree();
    void sharedStringScannersAgree_data();
    void sharedStringScannersAgree();
    void largePartsReadPieceByPiece_data();
    void largePartsReadPieceByPiece();
    void cellsKeepTheirTexts_data();
    void cellsKeepTheirTexts();
    void numbersReadFromTheirBytes();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();

private:
    // Shared by the tests and removed with the object. Files stay until then, so tests either use
    // different names or write a file again before they read it.
    QTemporaryDir _dir;
};

void TestReaders::csvRows_data()
{
    // The expected rows are written as render() gives them. An empty optional means that the whole
    // file has to be refused, not just the faulty row.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<QStringList>>("rows");
    using L = QStringList;
    auto rows = [](L l) { return std::optional<QStringList>(l); };

    QTest::newRow("comma inside quotes, doubled quotes, CR LF then LF")
        << QByteArray("a,\"b,c\"\r\n\"say \"\"hi\"\"\",d\n") << rows(L{"a|b,c", "say \"hi\"|d"});
    // A line break ends a row, and two in a row leave one with a single empty cell. A break at the
    // very end opens no further row: "a\rb\r" below is two rows, not three.
    QTest::newRow("empty line between two lines is a row of one empty cell")
        << QByteArray("x\n\ny") << rows(L{"x", "", "y"});
    QTest::newRow("line breaks inside a quoted field")
        << QByteArray("\"l1\nl2\r\nl3\",z") << rows(L{"l1\nl2\r\nl3|z"});
    QTest::newRow("CR alone ends a row") << QByteArray("a\rb\r") << rows(L{"a", "b"});
    // Blanks belong to a plain field, so "  a" and "c " keep theirs. Around a quoted field they
    // are dropped: the space before the quote and the blank and tab behind it are gone from "b".
    QTest::newRow("blanks before a plain field stay, around a quoted field go")
        << QByteArray("  a, \"b\"\t ,c ") << rows(L{"  a|b|c "});
    QTest::newRow("empty cells") << QByteArray("a,,c\n,\n") << rows(L{"a||c", "|"});
    // An empty file is no error: it gives one row with one empty cell, as an empty line does.
    QTest::newRow("empty file is one empty cell") << QByteArray() << rows(L{""});
    // The literal is split in two because a hex escape takes as many hex digits as follow it;
    // joined, "\xBF" would run on into the letter a.
    QTest::newRow("byte-order mark is dropped") << QByteArray("\xEF\xBB\xBF" "a,b") << rows(L{"a|b"});
    QTest::newRow("UTF-8 letters") << QByteArray("caf\xC3\xA9,\xE4\xB8\xAD") << rows(L{"café|中"});
    QTest::newRow("quote inside an unquoted field") << QByteArray("ok\nab\"c,d\n") << std::optional<QStringList>();
    QTest::newRow("text after a closing quote") << QByteArray("\"a\"b,c") << std::optional<QStringList>();
    QTest::newRow("quoted field never closed") << QByteArray("\"abc,d\n") << std::optional<QStringList>();
    // The byte E9 is an é in Latin-1, but in UTF-8 it opens a three-byte letter, and the comma
    // can't continue it. The file is refused, not read with wrong letters.
    QTest::newRow("legacy code page letters") << QByteArray("caf\xE9,x") << std::optional<QStringList>();
}

void TestReaders::csvRows()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QStringList>, rows);
    const QString path = _dir.filePath(QStringLiteral("t.csv"));
    // Each data row writes over the same file, so no content is left from the row before.
    QVERIFY(writeBytes(path, bytes));
    const auto data = ExcelImportPage::readExcelFromFile(path);
    // Success is compared first, since the sheets may be looked at only when there is a result.
    QCOMPARE(data.has_value(), rows.has_value());
    if (!rows)
        return;
    QCOMPARE(data->sheets.size(), size_t(1));
    QCOMPARE(data->sheets[0].name, QStringLiteral("Sheet1"));
    QCOMPARE(render(data->sheets[0]), *rows);
    // The reader leaves both fields empty; filling in the file's name and path is left to its
    // caller.
    QVERIFY(data->fileName.isEmpty() && data->path.isEmpty());
}

void TestReaders::roadsByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    // The three rows hold the same bytes, so the different outcomes come from the file name's
    // ending alone. The first two also show that capitals in the ending make no difference.
    QTest::newRow("capital .CSV takes the CSV road") << "A.CSV" << QByteArray("1,2") << true;
    QTest::newRow("capital .XLS is never read here") << "B.XLS" << QByteArray("1,2") << false;
    QTest::newRow("other ending takes the XLSX road and fails") << "c.txt" << QByteArray("1,2") << false;
}

void TestReaders::roadsByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    const QString path = _dir.filePath(name);
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(ExcelImportPage::readExcelFromFile(path).has_value(), read);
    // A path with no file behind it gives an empty result as well.
    QVERIFY(!ExcelImportPage::readExcelFromFile(_dir.filePath(QStringLiteral("missing.csv"))));
}

void TestReaders::xlsxCellTexts_data()
{
    QTest::addColumn<bool>("constantMemory");
    QTest::newRow("shared strings") << false;
    QTest::newRow("inline strings") << true;
}

void TestReaders::xlsxCellTexts()
{
    QFETCH(bool, constantMemory);
    // The flag is part of the name, so the two variants don't share a file.
    const QString path = _dir.filePath(QStringLiteral("main%1.xlsx").arg(constantMemory));
    QVERIFY(writeXlsx(constantMemory ? QStringLiteral("main-inline") : QStringLiteral("main"), path));
    { // the two fixtures must really differ in how they hold strings
        // Without this check, a writer that held strings the same way in both modes would make one
        // of the two rows repeat the other unnoticed.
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

    // The rich text cell is expected only from the shared strings variant. In the inline variant
    // the same place is an absent cell, while the row keeps its width of five.
    const QString rich = constantMemory ? QStringLiteral("~") : QStringLiteral("bold plain");
    // Rows with a value are filled up with absent cells to the sheet's width, five here, and the
    // blank row holds none. The formula cell shows its formula text, SUM(B1:C1), not the stored
    // sum 42 + 42.5 = 84.5.
    QCOMPARE(render(data->sheets[0]), (QStringList{
        "name|42|42.5|true|false",
        "2024-03-01T00:00:00.000|2024-03-01T09:05:00.000|09:05:00|SUM(B1:C1)|~",
        "", // a blank row holds no cells
        "~|~|last, \"quoted\"|~|" + rich,
    }));
    // The used range is A1 to C3, so the first row gets three cells although only A1 has a text,
    // and the row between the values stays without cells.
    QCOMPARE(render(data->sheets[1]), (QStringList{"x|~|~", "", "~|~|7"}));
    QVERIFY(data->sheets[2].rows.empty());
}

void TestReaders::customNumberFormatStaysNumber()
{
    const QString path = _dir.filePath(QStringLiteral("price.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("price"), path));
    const auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    // Taken for a count of days, the same 12.5 would come out as 1900-01-11T12:00:00.000, so this
    // text shows that the cell's format was read as that of a number.
    QCOMPARE(render(data->sheets[0]), QStringList{"12.5"});
}

void TestReaders::damagedWorkbooks_data()
{
    QTest::addColumn<QString>("damage");
    // Three kinds of damage that strike at different depths: the archive's structure, the
    // compressed data of an entry, and an archive that opens without trouble but holds no
    // workbook.
    QTest::newRow("cut in half") << "truncate";
    QTest::newRow("bytes of a sheet overwritten") << "scramble";
    QTest::newRow("a ZIP archive that is no workbook") << "foreign";
}

void TestReaders::damagedWorkbooks()
{
    QFETCH(QString, damage);
    const QString good = _dir.filePath(QStringLiteral("good.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    QByteArray bytes = readBytes(good);
    const QString bad = _dir.filePath(QStringLiteral("bad-%1.xlsx").arg(damage));
    if (damage == QLatin1String("truncate")) {
        // The directory of a ZIP file lies at its end, so half a file has lost it and the entries
        // can't be listed.
        bytes.truncate(bytes.size() / 2);
        QVERIFY(writeBytes(bad, bytes));
    } else if (damage == QLatin1String("scramble")) {
        // Sheet data lies in the middle of the archive: break its compressed bytes.
        for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 400; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        // XOR with a nonzero constant changes each of the 400 bytes, so no part of the stretch
        // stays as it was by chance.
        QVERIFY(writeBytes(bad, bytes));
    } else {
        // The result is a valid archive with one text file in it. Opening it works, so the failure
        // has to come from the lack of workbook parts.
        QuaZip zip(bad);
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("notes.txt"))));
        f.write("hello");
        f.close();
        zip.close();
    }
    // Of the two entry points only readFile gives a reason. readExcelFromFile reports the same
    // failure as an empty optional.
    const auto result = ExcelImportPage::readFile(bad);
    QVERIFY(!result.ok());
    QVERIFY2(!result.error().isEmpty(), "a failure names its reason");
    QVERIFY(!ExcelImportPage::readExcelFromFile(bad));
}

// Parts whose bytes end before their archive entry says (broken compressed bytes, or fewer
// bytes than stated) end the read with the part named as damaged, on both ways of finding
// the sheets; the first two are what fuzzing found, which once kept the read going forever.
void TestReaders::partsCutShortEndTheRead_data()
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

void TestReaders::partsCutShortEndTheRead()
{
    QFETCH(QString, source);
    QFETCH(QString, damaged);
    QByteArray bytes;
    // Tells the two meanings of the column apart: a name ending in .xlsx is a stored sample file,
    // anything else is the part to cut short in a freshly written workbook.
    if (source.endsWith(QLatin1String(".xlsx"))) {
        bytes = readBytes(testSourcePath(QStringLiteral("/fuzz/corpus/xlsx/") + source));
    } else {
        const QString good = _dir.filePath(QStringLiteral("whole.xlsx"));
        QVERIFY(writeXlsx(QStringLiteral("main"), good));
        const QByteArray whole = readBytes(good);
        // The workbook has to read well before it is altered. Otherwise the failure expected below
        // could have another cause than the changed size.
        QVERIFY(XlsxReader::read(whole));
        bytes = withPartStatedLonger(whole, source.toUtf8(), 100);
        // If withPartStatedLonger found no record to change, because the name is missing or the
        // sizes are 0, the bytes would come back the same and the test would be run on a good
        // file.
        QVERIFY(bytes != whole);
    }
    QVERIFY(!bytes.isEmpty());
    // The two modes find the sheets in different ways, and both come upon the damaged part. The
    // error has to name that part and also contain the word "damaged".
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

void TestReaders::fallbackReadsWorksheetParts()
{
    const QString good = _dir.filePath(QStringLiteral("fb.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    const QString broken = _dir.filePath(QStringLiteral("fb-broken.xlsx"));
    // The replacement breaks off inside a tag, so the list of sheets can't be read, while the
    // worksheet parts stay as they were.
    QVERIFY(replacePart(good, broken, QStringLiteral("xl/workbook.xml"), "<workbook><sheets><sheet"));

    // Shows that reading by the workbook part fails for this file, so the good result below must
    // come from the second way of finding sheets.
    QVERIFY(!XlsxReader::read(readBytes(broken), XlsxReader::Mode::Workbook).ok());
    const auto data = ExcelImportPage::readExcelFromFile(broken);
    QVERIFY(data);
    QCOMPARE(data->sheets.size(), size_t(3));
    // The sheet names stand in the broken workbook part, so a sheet is now called after its part,
    // sheet1, and not "Données" as in the whole file.
    QCOMPARE(data->sheets[0].name, QStringLiteral("sheet1"));
    // This decoder gives the stored result of a formula.
    QCOMPARE(render(data->sheets[0])[1],
             QStringLiteral("2024-03-01T00:00:00.000|2024-03-01T09:05:00.000|09:05:00|84.5|~"));
    QCOMPARE(render(data->sheets[1]), (QStringList{"x|~|~", "", "~|~|7"}));
}

void TestReaders::formulasErrorsAnd1904Dates()
{
    // Parts as other writers make them: shared formulas, formula texts, errors and the
    // 1904 date system, put into a workbook that libxlsxwriter wrote.
    const QString good = _dir.filePath(QStringLiteral("f.xlsx"));
    QVERIFY(writeXlsx(QStringLiteral("main"), good));
    QByteArray book;
    {
        // The inner scope closes the archive before replacePart opens the same file again.
        QuaZip zip(good);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        QVERIFY(zip.setCurrentFile(QStringLiteral("xl/workbook.xml")));
        QuaZipFile f(&zip);
        QVERIFY(f.open(QIODevice::ReadOnly));
        book = f.readAll();
    }
    // Checks that there is something to replace. A replace without a match changes nothing, and
    // the dates would then be counted from the ordinary day zero.
    QVERIFY(book.contains("<workbookPr"));
    book.replace("<workbookPr", "<workbookPr date1904=\"1\"");
    // replacePart exchanges one part per call, so the second change starts from the result of the
    // first and needs a file in between.
    const QString step = _dir.filePath(QStringLiteral("f1.xlsx"));
    QVERIFY(replacePart(good, step, QStringLiteral("xl/workbook.xml"), book));
    const QByteArray sheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><f>B1*2</f><v>4</v></c><c r="B1"><v>2</v></c></row>
<row r="2"><c r="A2"><f t="shared" ref="A2:A3" si="0">B2*2</f><v>6</v></c><c r="B2"><v>3</v></c></row>
<row r="3"><c r="A3"><f t="shared" si="0"/><v>8</v></c><c r="B3" s="1"><v>0.5</v></c><c r="C3" t="str"><f>"x"&amp;"y"</f><v>xy</v></c><c r="D3" t="e"><v>#DIV/0!</v></c></row>
</sheetData></worksheet>)";
    const QString path = _dir.filePath(QStringLiteral("f2.xlsx"));
    // The new sheet is read with the other parts of the fixture, so the style index s="1" of cell
    // B3 refers to that workbook's styles, where it has to be a date format.
    QVERIFY(replacePart(step, path, QStringLiteral("xl/worksheets/sheet1.xml"), sheet));

    const auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    // A1 and A2 show their formula text. A3 belongs to the shared formula but has no text of its
    // own, so its stored result 8 is shown. C3 has a formula and the type "str", and shows its
    // stored text xy. B3 is half a day after 1904-01-01, hence noon.
    QCOMPARE(render(data->sheets[0]), (QStringList{
        "B1*2|2|~|~",
        "B2*2|3|~|~",
        "8|1904-01-01T12:00:00.000|xy|#DIV/0!",
    }));
}

void TestReaders::numberAndDateTexts_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    // The date column reads the same number as days after 1899-12-30: 2 days lead to 1 January
    // 1900 and the other 40 to 10 February. The part after the point is the time of day, so 0.1 is
    // 2 hours 24 minutes.
    QTest::newRow("integer") << "42" << "42" << "1900-02-10T00:00:00.000";
    // The text tells a stored integer from a stored real: 42 stays "42", while 42.0 and 1E3 keep a
    // fraction digit and read "42.0" and "1000.0".
    QTest::newRow("stored 42.0 keeps its fraction") << "42.0" << "42.0" << "1900-02-10T00:00:00.000";
    QTest::newRow("shortest real") << "0.1" << "0.1" << "1899-12-30T02:24:00.000";
    QTest::newRow("exponent") << "1E3" << "1000.0" << "1902-09-26T00:00:00.000";
    // The day is rounded down, not toward zero. -2.5 lies in the day that starts at -3,
    // 1899-12-27, and is half a day into it.
    QTest::newRow("negative") << "-2.5" << "-2.5" << "1899-12-27T12:00:00.000";
    QTest::newRow("noon on 2024-03-01") << "45352.5" << "45352.5" << "2024-03-01T12:00:00.000";
}

void TestReaders::numberAndDateTexts()
{
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QCOMPARE(XlsxReader::numberText(stored), number);
    QCOMPARE(XlsxReader::dateText(stored.toDouble()), date);
}

// Day counts across the years a date shows (and past them) read as Qt's calendar reads them,
// from both day zeros.
void TestReaders::datesAgreeWithTheCalendar()
{
    for (const bool date1904 : {false, true}) {
        const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
        // A step of 997 days gives about 3,900 samples for each day zero, spread over months, leap
        // years and centuries, without trying each day.
        for (qint64 day = -800000; day < 3100000; day += 997) {
            // Picks a time of day that differs from sample to sample. C++ keeps the sign in a
            // remainder, so one full day is added and the remainder taken again. For day -800000
            // the first remainder is -28000000, which becomes 58400000 ms, or 16:13:20.
            const int ms = int((day * 7919) % 86400000 + 86400000) % 86400000;
            const double days = double(day) + double(ms) / 86400000.0;
            // Adding the fraction to a large day number loses its last bits, so the instant is
            // rounded back to whole milliseconds. Near day 3,100,000 neighbouring doubles lie
            // about 0.04 ms apart, which is fine enough to hit the right one.
            const qint64 exact = qint64(std::llround(days * 86400000.0));
            // Division rounded down, since C++ rounds toward zero. For -1 ms the second branch
            // gives -((1 + 86399999) / 86400000) = -1, and the rest, 86399999 ms, is 23:59:59.999
            // of the day before.
            const qint64 whole = exact >= 0 ? exact / 86400000 : -((-exact + 86399999) / 86400000);
            const QString expected = base.addDays(whole).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
                + QTime::fromMSecsSinceStartOfDay(int(exact - whole * 86400000)).toString(QStringLiteral("HH:mm:ss.zzz"));
            QCOMPARE(XlsxReader::dateText(days, date1904), expected);
        }
    }
}

void TestReaders::parseReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("sheets"); // "name:" then the rendered rows
    // null among the cells is an absent cell, an empty list is a row without cells, and the
    // unknown key x is passed over.
    QTest::newRow("one sheet of two rows")
        << QByteArray(R"({"sheets":[{"name":"S","rows":[{"rowCells":["a",null,"c"]},{"rowCells":[]}]}],"x":1})")
        << true << QStringList{"S:", "a|~|c", ""};
    // A missing name gives an empty one, and null in place of a list counts as an empty list, as
    // it also does for the sheets below.
    QTest::newRow("sheet without name, row with null cells")
        << QByteArray(R"({"sheets":[{"rows":[{"rowCells":null}]}]})") << true << QStringList{":", ""};
    QTest::newRow("null sheets") << QByteArray(R"({"sheets":null})") << true << QStringList{};
    // A value of the wrong type makes the whole reply fail. The number 1 is not turned into the
    // text "1".
    QTest::newRow("number among the cells") << QByteArray(R"({"sheets":[{"rows":[{"rowCells":[1]}]}]})")
                                            << false << QStringList{};
    QTest::newRow("object where a list belongs") << QByteArray(R"({"sheets":{"name":"S"}})") << false << QStringList{};
    QTest::newRow("number as sheet name") << QByteArray(R"({"sheets":[{"name":3}]})") << false << QStringList{};
}

void TestReaders::parseReply()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QStringList, sheets);
    const auto parsed = parseJson(json);
    // Each sample is valid JSON, so a failure expected in this test has to come from the
    // conversion to sheets and not from the parser.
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

void TestReaders::xlsServiceRoad_data()
{
    QTest::addColumn<QByteArray>("replyData"); // JSON data, or "error"
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");
    // The number of sheets handed to the callback, where -1 means that it got no workbook. An
    // empty list of sheets is still a workbook, so it is 0.
    QTest::addColumn<int>("sheets");
    QTest::newRow("reply with a workbook") << QByteArray(R"({"sheets":[{"name":"A"}]})") << qint64(10) << true
                                           << QString() << 1;
    QTest::newRow("reply without data") << QByteArray("null") << qint64(10) << true << "toastFileReadFail" << -1;
    QTest::newRow("malformed reply") << QByteArray(R"({"sheets":[{"rows":[{"rowCells":[5]}]}]})") << qint64(10)
                                     << true << "toastFileReadFail" << -1;
    QTest::newRow("request error passes its message") << QByteArray("error") << qint64(10) << true
                                                      << "Connecting Server timeout" << -1;
    // 307200 bytes are 300 x 1024. The limit itself still passes, and one byte more is turned away
    // before any request is made.
    QTest::newRow("exactly the limit is sent") << QByteArray(R"({"sheets":[]})") << qint64(307200) << true
                                               << QString() << 0;
    QTest::newRow("above the limit is never sent") << QByteArray("null") << qint64(307201) << false
                                                   << "xlsLimitTip" << -1;
}

void TestReaders::xlsServiceRoad()
{
    QFETCH(QByteArray, replyData);
    QFETCH(qint64, fileSize);
    QFETCH(bool, sent);
    QFETCH(QString, message);
    QFETCH(int, sheets);
    const QString path = _dir.filePath(QStringLiteral("w.xls"));
    QVERIFY(writeBytes(path, QByteArray(fileSize, 'x')));

    QString sentPath;
    // Takes the place of the real request. The function refers to local variables of this test, so
    // it has to be taken out again before the test ends.
    ExcelImportPage::setXlsParseRequest([&](const QString &p, auto onData, auto onError) {
        sentPath = p;
        if (replyData == "error")
            onError(-1, QStringLiteral("Connecting Server timeout"));
        else
            onData(*parseJson(replyData));
    });
    // Counts the calls instead of keeping a flag, so a callback made twice by the time of the
    // check is seen too.
    int calls = 0;
    std::optional<ExcelData> got;
    QString gotMessage;
    ExcelImportPage::readXlsExcelFromServer(path, [&](std::optional<ExcelData> d, const QString &m) {
        ++calls;
        got = std::move(d);
        gotMessage = m;
    });
    // Runs the event loop until the count is right or the wait times out, so the callback may
    // arrive at once or later.
    QTRY_COMPARE(calls, 1);
    QCOMPARE(sentPath.isEmpty(), !sent);
    QCOMPARE(gotMessage, message);
    QCOMPARE(got ? int(got->sheets.size()) : -1, sheets);
    if (got)
        QVERIFY(got->fileName.isEmpty() && got->path.isEmpty());
    ExcelImportPage::setXlsParseRequest({});
}

void TestReaders::sheetsStaySparse_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("rows");
    // Row number (from 0) and the number of cells it holds.
    QTest::addColumn<RowWidths>("widths");
    using W = RowWidths;
    // The used range from A1 to this corner is 16384 x 1048576 cells, more than 17 thousand
    // million, though the file holds one value.
    QTest::newRow("one cell at the far corner is refused") << QStringList{"XFD1048576", "x"} << true << 0 << W{};
    QTest::newRow("a far cell within the limit leaves the rows between it empty")
        << QStringList{"A1", "a", "C200000", "z"} << false << 200000 << W{{0, 3}, {1000, 0}, {199999, 3}};
    // The used range is A1 to E5. Row 0 holds no value, yet as the first row it spans all five
    // columns. Row 2 is the first with a value, row 4 has one too, and rows 1 and 3 stay without
    // cells.
    QTest::newRow("the first row and the first row with a value span every used column")
        << QStringList{"A3", "a", "E5", "e"} << false << 5 << W{{0, 5}, {1, 0}, {2, 5}, {3, 0}, {4, 5}};
}

void TestReaders::sheetsStaySparse()
{
    QFETCH(QStringList, cells);
    QFETCH(bool, refused);
    QFETCH(int, rows);
    // The alias is needed here: the type written out has a comma in it, which would split the
    // macro's argument in two.
    QFETCH(RowWidths, widths);
    // The row's name becomes part of the file name, so each row has its own file, and blanks are
    // turned into hyphens.
    const QString path = _dir.filePath(QStringLiteral("sparse-%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(writeXlsx(QStringLiteral("cells"), path, cells));
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    if (refused) {
        QVERIFY(!data);
        QVERIFY2(XlsxReader::isTooLarge(data.error()), qPrintable(data.error()));
        return;
    }
    QVERIFY2(data, qPrintable(data.error()));
    const ExcelSheet &sheet = data->sheets.front();
    QCOMPARE(int(sheet.rows.size()), rows);
    // Only the listed rows are looked at. A few at the edges and between the values show the
    // pattern without going through 200,000 rows.
    for (const auto &[row, width] : widths)
        QCOMPARE(int(sheet.rows[size_t(row)].rowCells.size()), width);
}

// The in-place scanner of worksheet parts and the general XML reader give the same rows, or
// the same error, for every form a writer (or a damaged file) may give a part.
void TestReaders::scannersAgree_data()
{
    QTest::addColumn<QByteArray>("cells");
    // An empty list stands for an error, so this table can't expect a sheet with no rows.
    QTest::addColumn<QStringList>("expected"); // empty: an error

    const auto rows = [](std::initializer_list<const char *> lines) {
        QStringList l;
        for (const char *line : lines)
            l << QString::fromUtf8(line);
        return l;
    };
    QTest::newRow("plain") << QByteArray(R"(<row r="1"><c r="A1"><v>7</v></c><c r="B1" t="inlineStr"><is><t>x</t></is></c></row>)")
                           << rows({"7|x"});
    QTest::newRow("entities") << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a &amp; b &lt;c&gt; &#233;&#x20AC;&quot;&apos;</t></is></c></row>)")
                              << rows({"a & b <c> é€\"'"});
    QTest::newRow("prefixed names") << QByteArray(R"(<x:row r="1"><x:c r="B1" t="str"><x:v>é</x:v></x:c></x:row>)")
                                    << rows({"~|é"});
    // The row starts at number 2, so a first row of absent cells comes before it. <c r='A2'/> has
    // no value and is absent, whereas an empty <v/> gives an empty text: "~||true".
    QTest::newRow("empty elements and single quotes") << QByteArray(R"(<row r='2'><c r='A2'/><c r='B2'><v/></c><c r="C2" t='b'><v>1</v></c></row>)")
                                                      << rows({"~|~|~", "~||true"});
    QTest::newRow("comments and instructions inside a value") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>1<!-- x -->2<?pi y?>3</v></c></row>)")
                                                              << rows({"123"});
    // The guide's text is left out, and so is the text behind the run, which leaves "yes".
    QTest::newRow("phonetic guide and runs") << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><rPh><t>no</t></rPh><r><rPr/><t>yes</t></r><t>late</t></is></c></row>)")
                                             << rows({"yes"});
    QTest::newRow("formula text") << QByteArray(R"(<row r="1"><c r="A1"><f>SUM(B1:C1)</f><v>3</v></c></row>)")
                                  << rows({"SUM(B1:C1)"});
    QTest::newRow("CDATA") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[<b>]]></v></c></row>)")
                           << rows({"<b>"});
    // &#65; is the letter A, so the reference reads A1 once the attribute has been decoded.
    QTest::newRow("reference in an attribute") << QByteArray(R"(<row r="1"><c r="&#65;1"><v>5</v></c></row>)")
                                               << rows({"5"});
    // XML turns CR LF and a lone CR into one LF before the text is used, so a scanner that works
    // on the raw bytes has to do the same.
    QTest::newRow("line ends in a value") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc</v></c></row>")
                                          << rows({"a\nb\nc"});
    QTest::newRow("mismatched end tag") << QByteArray(R"(<row r="1"><c r="A1"><v>5</c></v></row>)") << QStringList();
    QTest::newRow("element inside a value") << QByteArray(R"(<row r="1"><c r="A1"><v>5<b/></v></c></row>)") << QStringList();
    QTest::newRow("unknown entity") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>&nbsp;</v></c></row>)") << QStringList();
    QTest::newRow("unclosed") << QByteArray(R"(<row r="1"><c r="A1"><v>5</v>)") << QStringList();
    QTest::newRow("bad reference") << QByteArray(R"(<row r="1"><c r="!1"><v>1</v></c></row>)") << QStringList();
    // Cells are placed by their own reference. The second <row r="2"> adds to the first, and its
    // cell without a reference goes to D, behind the row's last used column, not to C behind B2.
    // In row 4 the cell without a reference takes column A, while A3 goes to row 3 although it
    // stands inside row 4.
    QTest::newRow("cells out of order, a row coming back, cells without a reference")
        << QByteArray(R"(<row r="2"><c r="C2"><v>3</v></c><c r="A2"><v>1</v></c></row><row r="1"><c r="B1" t="str"><v>b</v></c></row>)"
                      R"(<row r="2"><c r="B2"><v>2</v></c><c><v>4</v></c></row><row r="4"><c><v>5</v></c><c r="A3"><v>6</v></c></row>)")
        << rows({"~|b|~|~", "1|2|3|4", "6|~|~|~", "5|~|~|~"});
    // The stated used range only makes room; the cells decide what the sheet holds.
    QTest::newRow("a used range stated far too large")
        << QByteArray(R"(<dimension ref="A1:XFD1048576"/><row r="2"><c r="B2"><v>1</v></c></row>)") << rows({"~|~", "~|1"});
    // Neither A1 nor the half range "B:" keeps the cell A3 out, and "B:" is no error either.
    QTest::newRow("a used range stated too small or not at all")
        << QByteArray(R"(<dimension ref="A1"/><dimension ref="B:"/><row r="3"><c r="A3"><v>1</v></c></row>)")
        << rows({"~", "", "1"});
}

void TestReaders::scannersAgree()
{
    QFETCH(QByteArray, cells);
    QFETCH(QStringList, expected);
    const QByteArray sheet = QByteArrayLiteral("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                               "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                               "<sheetData>")
        + cells + QByteArrayLiteral("</sheetData></worksheet>");
    const auto fast = XlsxReader::readSheetParts(sheet, {}, {}, XlsxReader::Mode::Workbook, XlsxReader::Scanner::fast);
    const auto reference = XlsxReader::readSheetParts(sheet, {}, {}, XlsxReader::Mode::Workbook,
                                                      XlsxReader::Scanner::reference);
    // Compared before anything else, since rows may be looked at only when both reads succeeded.
    QCOMPARE(bool(fast), bool(reference));
    if (!reference) {
        QVERIFY(expected.isEmpty());
        // The message has to be the same too, so that what a user is told doesn't depend on which
        // scanner came upon the fault.
        QCOMPARE(fast.error(), reference.error());
        return;
    }
    const auto lines = [](const std::vector<ExcelRow> &rows) {
        ExcelSheet s;
        s.rows = rows;
        return render(s);
    };
    // The reference is checked first: a failure here points to the expected rows or the general
    // reader, a failure on the next line alone to the fast scanner.
    QCOMPARE(lines(*reference), expected);
    QCOMPARE(lines(*fast), expected);
}

// The in-place scanner of the shared strings part and the general XML reader give the same
// strings, or the same error, for every form a writer (or a damaged file) may give the part,
// however the part is cut into pieces; the scanner leaves what it does not take to the general
// reader, and takes the forms writers give.
void TestReaders::sharedStringScannersAgree_data()
{
    QTest::addColumn<QByteArray>("items");      // inside the root when they start with an item or a text
    QTest::addColumn<QStringList>("writer");    // libxlsxwriter's arguments, whose part is read instead
    QTest::addColumn<std::optional<QStringList>>("expected"); // none: an error
    // Whether the scanner takes the part itself. False covers both a form left to the general
    // reader and a fault; the expected column tells those two apart.
    QTest::addColumn<bool>("scanned");

    const auto strings = [](std::initializer_list<const char *> list) {
        QStringList l;
        for (const char *s : list)
            l << QString::fromUtf8(s);
        return std::optional<QStringList>(l);
    };
    const std::optional<QStringList> refused;
    // Shortens the rows given as raw items, which leave the writer column empty.
    const auto row = [](const char *name, const QByteArray &items, const std::optional<QStringList> &expected, bool scanned) {
        QTest::newRow(name) << items << QStringList() << expected << scanned;
    };
    row("plain", "<si><t>a</t></si><si><t>b c</t></si>", strings({"a", "b c"}), true);
    row("entities and character references",
        "<si><t>&amp;&lt;&gt;&quot;&apos; &#233;&#x20AC;&#x1f600;&#0065;&#9;</t></si>",
        strings({"&<>\"' é€😀A\t"}), true);
    row("rich text runs", R"(<si><r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>bold </t></r>)"
                          R"(<r><t xml:space="preserve"> plain</t></r></si>)", strings({"bold  plain"}), true);
    row("phonetic guides are skipped",
        "<si><t>\xE6\xBC\xA2\xE5\xAD\x97</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x81\x8B\xE3\x82\x93</t></rPh>"
        "<phoneticPr fontId=\"1\" type=\"noConversion\"/></si><si><rPh/><t>b</t></si>",
        strings({"漢字", "b"}), true);
    row("white space kept inside a text, dropped between elements",
        "<si>\n  <t xml:space=\"preserve\">  two  spaces \t</t>\n</si><si><t> </t></si>",
        strings({"  two  spaces \t", " "}), true);
    row("empty items and texts", "<si/><si></si><si><t/></si><si><t></t></si>", strings({"", "", "", ""}), true);
    // The first text ends in "]]" because the last two of the four brackets belong to the closing
    // mark. CDATA straight inside an item, outside a text, is dropped.
    row("CDATA inside and outside a text",
        "<si><t><![CDATA[<b> & ]]]]></t></si><si><![CDATA[gone]]><t>a<![CDATA[]]>b</t></si>",
        strings({"<b> & ]]", "ab"}), true);
    // Line ends written as bytes become LF, also inside CDATA, but &#13; is a reference and stays
    // a CR.
    row("line ends", "<si><t>a\r\nb\rc\n\r\nd&#13;</t></si><si><t><![CDATA[e\r\nf\rg]]></t></si>",
        strings({"a\nb\nc\n\nd\r", "e\nf\ng"}), true);
    // The letters take two, three, four, three and two bytes. The last two are characters a
    // scanner might trip over: the replacement character and U+0085, which has to stay as it is
    // and not become a line end.
    row("UTF-8 letters of every length", "<si><t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xC2\x85</t></si>",
        strings({"é€😀\uFFFD\u0085"}), true);
    row("a greater-than sign and single brackets in a text", "<si><t>a > b ] ]] c</t></si>", strings({"a > b ] ]] c"}), true);
    // Text counts only within a <t> that is somewhere inside an item, so "junk" and "more" are
    // dropped and "x" and "deep" join up. The item within the guide is still an item of its own.
    row("texts outside an item and outside a text are not strings",
        "<t>no</t><si>junk<t>x</t>more<foo><t>deep</t></foo></si><rPh><si><t>in a guide</t></si></rPh>",
        strings({"xdeep", "in a guide"}), true);
    row("declared prefixes of attributes",
        R"(<?xml version='1.0' encoding='utf-8' standalone='no' ?><sst xmlns="urn:a" xmlns:mc="urn:mc" mc:Ignorable="x" )"
        R"(count="1"><si><t mc:x="1" xml:lang="en">p</t></si></sst>)", strings({"p"}), true);
    row("no declaration", "<sst><si><t>a</t></si></sst>\n", strings({"a"}), true);
    // Left to the general reader, which reads them.
    row("a comment inside a text", "<si><t>a<!-- c -->b</t></si>", strings({"ab"}), false);
    row("prefixed element names", R"(<x:sst xmlns:x="urn:a"><x:si><x:t>p</x:t></x:si></x:sst>)", strings({"p"}), false);
    row("an instruction", "<si><t>a<?pi x?>b</t></si>", strings({"ab"}), false);
    // Two items end, so there are two strings, and both read "b": neither the "a" before the inner
    // item nor the "c" after it shows up.
    row("an item inside an item", "<si><t>a</t><si><t>b</t></si><t>c</t></si>", strings({"b", "b"}), false);
    row("a reference in an attribute", R"(<si><t a="&amp;">x</t></si>)", strings({"x"}), false);
    row("another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE9</t></si></sst>",
        strings({"é"}), false);
    row("a document type", "<!DOCTYPE sst><sst><si><t>a</t></si></sst>", strings({"a"}), false);
    // The length is given because each second byte is zero and the array would otherwise end at
    // the first of them. The part is an empty root element in UTF-16 with its byte-order mark, so
    // it reads as no strings.
    row("a UTF-16 part", QByteArray("\xFF\xFE<\0s\0s\0t\0/\0>\0", 14), strings({}), false);
    // Faults: the general reader's message.
    row("mismatched end tag", "<si><t>a</si></t>", refused, false);
    row("an element inside a text", "<si><t>a<b/></t></si>", refused, false);
    row("an unknown entity", "<si><t>&nbsp;</t></si>", refused, false);
    row("cut short", "<sst><si><t>a</t>", refused, false);
    row("cut short inside a name", "<sst><si><t>a</t></s", refused, false);
    row("]]> in a text", "<si><t>a]]>b</t></si>", refused, false);
    row("a control character", "<si><t>a\x01</t></si>", refused, false);
    row("a lone UTF-8 lead byte", "<si><t>a\xC3</t></si>", refused, false);
    row("an overlong UTF-8 form", "<si><t>\xC0\x80</t></si>", refused, false);
    row("a UTF-8 surrogate", "<si><t>\xED\xA0\x80</t></si>", refused, false);
    row("references to no character", "<si><t>&#0;</t></si>", refused, false);
    row("a reference to a surrogate", "<si><t>&#xD800;</t></si>", refused, false);
    row("a reference beyond Unicode", "<si><t>&#x110000;</t></si>", refused, false);
    row("an unterminated reference", "<si><t>&amp</t></si>", refused, false);
    row("text after the root", "<sst><si><t>a</t></si></sst>x", refused, false);
    row("two roots", "<sst/><sst/>", refused, false);
    row("a repeated attribute", R"(<sst><si><t a="1" a="2">x</t></si></sst>)", refused, false);
    row("an undeclared prefix", R"(<sst><si><t p:a="1">x</t></si></sst>)", refused, false);
    row("a less-than sign in an attribute", R"(<sst><si><t a="<">x</t></si></sst>)", refused, false);
    row("no root", " \n", refused, false);
    row("white space before the declaration", " <?xml version=\"1.0\"?><sst/>", refused, false);
    // Written by libxlsxwriter.
    QTest::newRow("libxlsxwriter: texts of every kind")
        << QByteArray() << QStringList{"cells", "A1", "a & b <c> \"q\" 'a'", "A2", "  lead and trail  ", "A3", "two\nlines",
                                       "A4", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE6\xBC\xA2", "A5", "]]>", "A6", "tab\there"}
        << strings({"a & b <c> \"q\" 'a'", "  lead and trail  ", "two\nlines", "é€😀 漢", "]]>", "tab\there"}) << true;
    // The table serves the whole workbook, so "x", which belongs to the second sheet, follows the
    // strings of the first.
    QTest::newRow("libxlsxwriter: rich text") << QByteArray() << QStringList{"main"}
                                              << strings({"name", "last, \"quoted\"", "bold plain", "x"}) << true;
    // No list is expected for this one. The test then checks the number of strings and that both
    // readers agree on them.
    QTest::newRow("libxlsxwriter: a product list") << QByteArray() << QStringList{"rows-shared", "300"}
                                                   << std::optional<QStringList>() << true;
}

void TestReaders::sharedStringScannersAgree()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, writer);
    QFETCH(std::optional<QStringList>, expected);
    QFETCH(bool, scanned);
    QByteArray part = items;
    if (!writer.isEmpty()) {
        const QString path = _dir.filePath(QStringLiteral("strings.xlsx"));
        QVERIFY(writeXlsx(writer.front(), path, writer.mid(1)));
        part = partOf(path, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(!part.isEmpty());
    } else if (part.startsWith("<si") || part.startsWith("<t>")) {
        // Items alone get a declaration and a root around them. Anything that starts otherwise is
        // taken as the whole part, which lets a row test the declaration, the root or what comes
        // after it.
        part = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + part + "</sst>";
    }
    // The general reader sees the whole part at once, and its result and message are what each
    // piecewise scan is compared with.
    QXmlStreamReader xml(part);
    QString referenceError;
    const auto reference = texts(XlsxSharedStrings::read(xml), referenceError);
    if (expected) {
        QVERIFY2(reference, qPrintable(referenceError));
        QCOMPARE(*reference, *expected);
    } else if (writer.isEmpty()) {
        QVERIFY(!reference);
    } else {
        // A writer's part without an expected list still has to read and to hold more than 300
        // strings, so an empty result on both sides can't pass for agreement.
        QVERIFY2(reference && reference->size() > 300, qPrintable(referenceError));
    }
    // Pieces as small as one byte cut every markup, reference and letter somewhere.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(64),
                                  XlsxSharedStrings::kPieceBytes}) {
        // A new device for each piece size, since a scan reads it from the start and leaves it
        // used up.
        QBuffer device(&part);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // The answer has two layers: the outer one is empty when the scanner leaves the part to
        // the general reader, and the inner one holds the strings or an error.
        const auto read = XlsxSharedStrings::scan(device, piece);
        // The decision must not depend on the piece size, so it is checked for each one, down to
        // single bytes.
        QVERIFY2(bool(read) == scanned, qPrintable(QStringLiteral("piece of %1 bytes").arg(piece)));
        if (!read)
            continue;
        QString error;
        const auto fast = texts(*read, error);
        QCOMPARE(error, referenceError);
        QCOMPARE(fast, reference);
    }
}

// Worksheet parts are inflated and scanned a piece at a time: markup, references and UTF-8
// letters cut at a piece's end must read as the general reader reads the whole part.
void TestReaders::largePartsReadPieceByPiece_data()
{
    QTest::addColumn<QByteArray>("middle"); // placed after the first piece's end
    QTest::addColumn<int>("shifts");        // piece ends tried, one byte apart

    // -1 stands for the length of one dense row, which isn't known until the test has built it.
    QTest::newRow("every form across the end of a piece") << QByteArray() << -1;
    // 600,000 bytes are more than two pieces of 262,144, so at least one piece lies wholly inside
    // the comment.
    QTest::newRow("a comment longer than a piece")
        << (QByteArray("<!--") + QByteArray(600000, 'c') + QByteArray("-->")) << 1;
    QTest::newRow("CDATA after the first piece")
        << QByteArray(R"(<row><c t="str"><v><![CDATA[<b>]]></v></c></row>)") << 1;
    QTest::newRow("a fault after the first piece") << QByteArray(R"(<row><c><v>5</c></v></row>)") << 1;
}

void TestReaders::largePartsReadPieceByPiece()
{
    QFETCH(QByteArray, middle);
    QFETCH(int, shifts);
    // One row of every form the in-place scanner takes.
    const QByteArray dense = QByteArray(
        R"(<row><c t="inlineStr"><is><t>a &amp; b &#233;&#x20AC; )" "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" R"(</t></is></c>)"
        R"(<c t='str'><v>1<!-- note -->2<?pi x?>3</v></c>)"
        R"(<x:c t="inlineStr"><x:is><x:rPh><x:t>no</x:t></x:rPh><x:r><x:t>run</x:t></x:r></x:is></x:c>)"
        R"(<c><f>SUM(A1:B1)</f><v>3</v></c><c><v> 42.50 </v></c><c t="b"><v>1</v></c><c/>)"
        "<c   t = \"str\" ><v>line\r\nend</v></c></row>\n");
    // The cuts fall where this test means them to only as long as the reader works in pieces of
    // the same size.
    constexpr qsizetype kPiece = 256 * 1024;
    if (shifts < 0)
        shifts = int(dense.size());
    // The comment that moves the piece's end changes no cell, so one reading by the general
    // reader is the expected result of every shift. The comment at the end makes the next
    // piece overwrite the whole first one, so nothing can be read from a stale piece.
    std::optional<QStringList> expected;
    QString expectedError;
    // Makes the first piece end within the third dense row. The opening, the comment with its 7
    // bytes of marks and three rows come to one piece plus 7 bytes, so with shift 0 the cut is 7
    // bytes before the end of row three. Each further shift moves it one byte back, and a row's
    // length of shifts tries each position once.
    const qsizetype lead = kPiece - 3 * dense.size() - kSheetStart.size();
    for (int shift = 0; shift < shifts; ++shift) {
        QByteArray part = kSheetStart + "<!--" + QByteArray(lead + shift, 'x') + "-->";
        for (int i = 0; i < 6; ++i)
            part += dense;
        // The middle part comes after six rows, well behind the cut in the third, and one more
        // dense row shows that reading goes on properly after it.
        part += middle + dense + "<!--" + QByteArray(kPiece, 'y') + "-->" + kSheetEnd;

        // The general reader runs just once, as it would be slow to repeat it for each shift.
        if (shift == 0) {
            const auto reference = XlsxReader::readSheetParts(part, {}, {}, XlsxReader::Mode::Workbook,
                                                              XlsxReader::Scanner::reference);
            if (reference) {
                ExcelSheet whole;
                whole.rows = *reference;
                expected = render(whole);
                // Pins the last row down, so that the two readers can't agree on something wrong.
                // The value " 42.50 " reads as 42.5, and <c/> without a reference takes up no
                // column, which leaves seven texts from eight cells.
                QCOMPARE(expected->last(), QStringLiteral("a & b é€ é€😀|123|run|SUM(A1:B1)|42.5|true|line\nend"));
            } else {
                expectedError = reference.error();
                QVERIFY(!expectedError.isEmpty());
            }
        }
        // Goes through a real archive, unlike the reference, because the cutting into pieces
        // belongs to the inflating of an entry.
        const auto read = XlsxReader::read(workbookWithSheetPart(part));
        QCOMPARE(bool(read), bool(expected));
        if (!read) {
            QCOMPARE(read.error(), expectedError);
            continue;
        }
        QCOMPARE(render(read->front()), *expected);
    }
}

// A row keeps each cell's text exactly, whatever its length, and tells an absent cell from an
// empty one.
void TestReaders::cellsKeepTheirTexts_data()
{
    QTest::addColumn<int>("length");
    // The lengths lie on both sides of 2^7 and 2^14, next to the empty text, a single letter and
    // one far beyond those marks.
    for (int length : {0, 1, 126, 127, 128, 16383, 16384, 300000})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(length))) << length;
}

void TestReaders::cellsKeepTheirTexts()
{
    QFETCH(int, length);
    QString text;
    // Running through the alphabet makes a text that was cut or moved by a few letters differ from
    // the right one.
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + i % 26);
    // Absent cells, empty texts and letters of several bytes stand between the long texts, so a
    // wrong length for one cell would also spoil the cells behind it. The last text mixes one-byte
    // letters with a three-byte one.
    const std::vector<std::optional<QString>> cells = {
        std::nullopt, text, QString(), QStringLiteral("é😀"), std::nullopt, text + QStringLiteral("€"),
    };
    ExcelCells row;
    for (const auto &c : cells)
        row.push_back(c);
    // Adds two absent cells; the loop below expects them behind the six given ones.
    row.padTo(cells.size() + 2);
    QCOMPARE(row.size(), cells.size() + 2);
    size_t i = 0;
    for (const std::optional<QString> &c : row) {
        const std::optional<QString> want = i < cells.size() ? cells[i] : std::nullopt;
        // Walking through the row and asking for a cell by its number are two ways in, and both
        // have to give the same cell.
        QCOMPARE(c, want);
        QCOMPARE(row[i], want);
        ++i;
    }
    QCOMPARE(i, cells.size() + 2);
    QVERIFY(row.holdsText());
    // An empty text followed by absent cells: the row has four cells and still counts as holding
    // no text.
    ExcelCells blank;
    blank.push_back(QString());
    blank.appendAbsent(3);
    QVERIFY(!blank.holdsText());
    QCOMPARE(blank[3], std::optional<QString>());
    // A number past the end gives an absent cell, so callers may ask for a column that the row
    // doesn't have.
    QCOMPARE(blank[9], std::optional<QString>());
}

// Makes a main function without a GUI application, so the tests run without a display. The
// generated file included after it is needed because the class with Q_OBJECT is declared in a
// source file, not a header.
QTEST_GUILESS_MAIN(TestReaders)
#include "tst_readers.moc"

// Numbers, dates, references and style indexes are read from their bytes where their form
// allows; every other form takes the general way. Both must give the same text.
void TestReaders::numbersReadFromTheirBytes()
{
    // Forms at the edges of what can be read straight from bytes: signs, leading zeros, integers
    // of 18, 19 and 20 digits, exponents beyond the range of a double, blanks, digits of another
    // script and texts that are no numbers.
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
    // The fixed seed gives the same 3,000 texts on each run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    const QString alphabet = QStringLiteral("0123456789-+.eE ");
    for (int i = 0; i < 3000; ++i) {
        QString v;
        // Lengths run from 1 to 14. The letters all occur in numbers, so many texts come close to
        // a number without being one.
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
        // Escaped because the text goes into XML; in UTF-8 because the part declares that
        // encoding.
        const QByteArray v = values[i].toHtmlEscaped().toUtf8();
        const QByteArray row = QByteArray::number(i + 1);
        // The same value goes into three cells: a number with style 1, and a date twice. The
        // second has its column letter in lower case and the third a blank in its style index, so
        // the less usual forms of both attributes have to lead to the same result.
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
        // A value that is no number can't be a date, so the date cells are then expected to show
        // the same text as the number cell. "1,5" is one such value.
        const QString date = ok ? XlsxReader::dateText(days) : XlsxReader::numberText(v);
        QVERIFY2(c[0] == XlsxReader::numberText(v), qPrintable(v));
        QVERIFY2(c[1] == date, qPrintable(v));
        QVERIFY2(c[2] == date, qPrintable(v));
    }

    // References in other forms than letters and digits still place their cells.
    const QByteArray odd = QByteArrayLiteral("<worksheet><sheetData><row r=\"0003\"><c r=\"ab3\"><v>1</v></c>"
                                             "<c r=\"XFD3\"><v>2</v></c></row></sheetData></worksheet>");
    // "ab3" is column 1*26 + 2 = 28, so index 27, and XFD is column 16384, index 16383. The row
    // number "0003" means 3, which puts two rows without values before it.
    const auto placed = XlsxReader::readSheetParts(odd, {}, {});
    const auto reference = XlsxReader::readSheetParts(odd, {}, {}, XlsxReader::Mode::Workbook, XlsxReader::Scanner::reference);
    QVERIFY(placed && reference);
    QCOMPARE(placed->size(), size_t(3));
    QCOMPARE((*placed)[2].rowCells[27], std::optional<QString>(QStringLiteral("1")));
    QCOMPARE((*placed)[2].rowCells[16383], std::optional<QString>(QStringLiteral("2")));
    QCOMPARE((*reference)[2].rowCells[27], (*placed)[2].rowCells[27]);
    // XFE is column 16385, one beyond the last. The cell is refused with the whole part instead of
    // being dropped or moved.
    const QByteArray beyond = QByteArrayLiteral("<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>");
    QVERIFY(!XlsxReader::readSheetParts(beyond, {}, {}));
}

// Small files that expand to far more than they hold, and files that are no spreadsheet:
// each read ends in its error (or reads, where sharing keeps it small), and the process's
// peak memory stays near the file's own size.
void TestReaders::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome"); // "too large", "unreadable" or "read"
    QTest::addColumn<int>("peakMB");      // what the read may add to the process's peak
    // A copy of the string for each cell would take 80 GB. The bound of 64 MB therefore holds only
    // if the size is counted before copies are made.
    QTest::newRow("a 4 MB shared string in 20,000 cells (by hand)")
        << "shared bomb" << "bomb.xlsx" << "too large" << 64;
    QTest::newRow("the longest text a cell may hold, shared by 10,000 cells (libxlsxwriter)")
        << "libxlsxwriter bomb" << "bomb-lxw.xlsx" << "too large" << 64;
    // Inline texts are each the file's own, held until the budget is reached.
    QTest::newRow("a 1 MB inline text in 270 cells (openpyxl)")
        << "openpyxl bomb" << "bomb-openpyxl.xlsx" << "too large" << 320;
    // The strings themselves are read up to the budget, not a copy of them more.
    QTest::newRow("a shared strings part past the budget (by hand)")
        << "strings bomb" << "strings.xlsx" << "too large" << 300;
    // The same string in few enough cells to be read. Fifty copies would be 200 MB, far over the
    // bound of 64, so the rows have to share one.
    QTest::newRow("a 4 MB shared string in 50 cells is held once")
        << "shared 50" << "shared.xlsx" << "read" << 64;
    // 611 rows of 16384 columns are 10,010,624 cells in the used range, and just two of them hold
    // a text.
    QTest::newRow("10 M empty cells between two columns (libxlsxwriter)")
        << "empty cells" << "empty.xlsx" << "too large" << 64;
    // One sheet has 16 x 16384 = 262,144 cells, and forty of them 10,485,760. The count has to run
    // over the whole workbook, since each sheet by itself is small.
    QTest::newRow("40 sheets showing one part of 262,144 cells (by hand)")
        << "many sheets" << "sheets.xlsx" << "too large" << 64;
    // A line of 999 commas is 1000 empty cells, and 20,000 such lines make 20 million cells
    // without a single letter.
    QTest::newRow("a 20 MB CSV of commas") << "commas" << "commas.csv" << "too large" << 96;
    QTest::newRow("a CSV of two million empty lines") << "lines" << "lines.csv" << "too large" << 160;
    QTest::newRow("no spreadsheet behind an XLSX name") << "noise" << "noise.xlsx" << "unreadable" << 16;
    QTest::newRow("no text behind a CSV name") << "binary" << "binary.csv" << "unreadable" << 16;
}

void TestReaders::hostileFilesAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, outcome);
    QFETCH(int, peakMB);
    const QString path = _dir.filePath(name);
    constexpr int kBig = 4'000'000;
    if (kind == QLatin1String("shared bomb")) {
        QVERIFY(writeBytes(path, sharedStringBomb(kBig, 20000)));
    } else if (kind == QLatin1String("libxlsxwriter bomb")) {
        QVERIFY(writeXlsx(QStringLiteral("repeat"), path, {QStringLiteral("32767"), QStringLiteral("10000")}));
    } else if (kind == QLatin1String("openpyxl bomb")) {
        QVERIFY2(writeWithOpenpyxl(path, 1'000'000, 270), "openpyxl for /usr/bin/python3 wrote no workbook");
    } else if (kind == QLatin1String("strings bomb")) {
        // 8 MiB past the text budget and shown by one cell, so it is the strings part itself that
        // goes over and not the number of its uses.
        QVERIFY(writeBytes(path, sharedStringBomb(int(ExcelBudget::kMaxTextBytes) + (8 << 20), 1)));
    } else if (kind == QLatin1String("shared 50")) {
        QVERIFY(writeBytes(path, sharedStringBomb(kBig, 50)));
    } else if (kind == QLatin1String("empty cells")) {
        QVERIFY(writeXlsx(QStringLiteral("cells"), path, {"A1", "a", "XFD611", "z"}));
    } else if (kind == QLatin1String("many sheets")) {
        QVERIFY(writeBytes(path, emptyCellsBomb(16, 40)));
    } else if (kind == QLatin1String("commas")) {
        QByteArray line(999, ',');
        line += '\n';
        QVERIFY(writeBytes(path, line.repeated(20000)));
    } else if (kind == QLatin1String("lines")) {
        QVERIFY(writeBytes(path, QByteArray(2'000'000, '\n')));
    } else if (kind == QLatin1String("noise") || kind == QLatin1String("binary")) {
        QByteArray noise(300000, '\0');
        // The fixed seed makes the same bytes each time. The two kinds that share this noise
        // differ in the file's ending, so the XLSX and the CSV way each get it.
        QRandomGenerator random(7);
        for (char &c : noise)
            c = char(random.bounded(256));
        QVERIFY(writeBytes(path, noise));
    }
    // Guards the test itself: a large input would explain a high peak on its own.
    QVERIFY2(QFileInfo(path).size() < 25 * 1024 * 1024, "the hostile files themselves are small");

    // Without the reset, the peak of an earlier, larger test would still stand in the counter and
    // hide what this read adds. Where it can't be done, the rest of the row is skipped, outcome
    // included.
    if (!resetPeakMemory())
        QSKIP("this system does not let a process reset its peak memory counter");
    // The resident size right after the reset is the base, so memory already in use doesn't count
    // against the read.
    const long long before = statusBytes("VmRSS:");
    {
        const Result<ExcelData> data = ExcelImportPage::readFile(path);
        // Taken straight after the read, before the checks below use memory of their own. The
        // result is still alive here, and it is freed at the end of this scope, before the file is
        // read a second time.
        const long long peak = statusBytes("VmHWM:");
        QVERIFY(before > 0 && peak > 0);
        // Whole megabytes, rounded down, so 64.9 still counts as 64.
        const long long added = (peak - before) / (1024 * 1024);
        QVERIFY2(added <= peakMB, qPrintable(QStringLiteral("the read added %1 MB to the peak").arg(added)));
        if (outcome == QLatin1String("read")) {
            QVERIFY2(data, qPrintable(data.error()));
            const ExcelSheet &sheet = data->sheets.front();
            QCOMPARE(sheet.rows.size(), size_t(50));
            for (const ExcelRow &row : sheet.rows) {
                // Looks at the stored bytes without making a QString of them. Length, first and
                // last letter are enough to show that each row has the whole text.
                const auto text = row.rowCells.bytesAt(0);
                QVERIFY(text && text->size() == kBig && text->front() == 'A' && text->back() == 'A');
            }
            // One conversion to QString, for the last row only, shows that the text also comes out
            // whole that way.
            QCOMPARE(sheet.rows.back().rowCells[0]->size(), kBig);
        } else {
            QVERIFY(!data);
            // Works in both directions: a file beyond the budget has to say so, and noise must not
            // be reported as too large.
            QVERIFY2(ExcelBudget::isTooLarge(data.error()) == (outcome == QLatin1String("too large")),
                     qPrintable(data.error()));
        }
    }
    // The same file on the re-read road gives none, as any unreadable file does.
    if (outcome != QLatin1String("read"))
        QVERIFY(!ExcelImportPage::readExcelFromFile(path));
}
