#include "dataimport/ExcelBudget.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/XlsxReader.h"

#include "HostileWorkbooks.h"
#include "ReaderFixture.h"
#include "XlsxFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <string>

namespace {

const QByteArray kSheetStartPlain = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");

// This process's memory from its own counters (Linux): the peak since the last reset.
long long statusBytes(const char *key)
{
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
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear);
}

// A sheet part of the given rows of cells.
QByteArray sheetPart(const QByteArray &rows) { return kSheetStartPlain + rows + "</sheetData></worksheet>"; }

// One shared string of so many bytes, shown by the first `cells` rows of column A.
QByteArray sharedStringBomb(int stringBytes, int cells)
{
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
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script, path, QString::number(stringBytes), QString::number(cells)});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A cell of many runs beside a CDATA value (which once sent the sheet to the general reader):
// some 30 KB that expand to a part of 15 MB within every budget.
QByteArray manyRunsWorkbook(int runs)
{
    return workbookWithSheetPart(sheetPart(R"(<row r="1"><c r="A1" t="inlineStr"><is>)" + manyRuns(runs)
                                           + R"(</is></c><c r="B1" t="str"><v><![CDATA[<note>]]></v></c></row>)"));
}

// The same runs in a shared string, after an instruction (which once sent the part to the
// general reader).
QByteArray manySharedRunsWorkbook(int runs)
{
    const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?writer x?><sst xmlns=\"http://"
                               "schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>"
        + manyRuns(runs) + "</si></sst>";
    return workbookWithSheetPart(sheetPart(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), strings);
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void manyAttributesAreRefusedBeforeTheyAreExpanded_data();
    void manyAttributesAreRefusedBeforeTheyAreExpanded();
    void sheetsNamingOnePartReadItOnce_data();
    void sheetsNamingOnePartReadItOnce();
    void textIsCountedOnceBesideACdataValue_data();
    void textIsCountedOnceBesideACdataValue();
    void encryptedWorkbooksAreToldAsSuch_data();
    void encryptedWorkbooksAreToldAsSuch();

private:
    QTemporaryDir _dir;
};

// Small files that expand to far more than they hold, and files that are no spreadsheet:
// each read ends in its error (or reads, where sharing keeps it small), and the process's
// peak memory stays near the file's own size.
void TestHostileFiles::hostileFilesAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome"); // "too large", "unreadable", "read" or "runs joined"
    QTest::addColumn<int>("peakMB");      // what the read may add to the process's peak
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
    QTest::newRow("a 4 MB shared string in 50 cells is held once")
        << "shared 50" << "shared.xlsx" << "read" << 64;
    QTest::newRow("10 M empty cells between two columns (libxlsxwriter)")
        << "empty cells" << "empty.xlsx" << "too large" << 64;
    QTest::newRow("40 sheets showing one part of 262,144 cells (by hand)")
        << "many sheets" << "sheets.xlsx" << "too large" << 64;
    // Small files that take long where runs are joined badly: the read ends, with every run.
    QTest::newRow("a cell of a million runs beside a CDATA value (by hand)")
        << "many runs" << "runs.xlsx" << "runs joined" << 96;
    QTest::newRow("a shared string of a million runs after an instruction (by hand)")
        << "many shared runs" << "shared-runs.xlsx" << "runs joined" << 96;
    // Every open element is held: a few bytes each, by the million.
    QTest::newRow("elements nested ten million deep in a sheet (by hand)") << "deep sheet" << "deep.xlsx" << "unreadable" << 64;
    QTest::newRow("elements nested ten million deep in the shared strings (by hand)")
        << "deep strings" << "deep-strings.xlsx" << "unreadable" << 64;
    QTest::newRow("a 20 MB CSV of commas") << "commas" << "commas.csv" << "too large" << 96;
    QTest::newRow("a CSV of two million empty lines") << "lines" << "lines.csv" << "too large" << 160;
    QTest::newRow("no spreadsheet behind an XLSX name") << "noise" << "noise.xlsx" << "unreadable" << 16;
    QTest::newRow("no text behind a CSV name") << "binary" << "binary.csv" << "unreadable" << 16;
}

void TestHostileFiles::hostileFilesAreRefused()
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
        QVERIFY(writeBytes(path, sharedStringBomb(int(ExcelBudget::kMaxTextBytes) + (8 << 20), 1)));
    } else if (kind == QLatin1String("shared 50")) {
        QVERIFY(writeBytes(path, sharedStringBomb(kBig, 50)));
    } else if (kind == QLatin1String("empty cells")) {
        QVERIFY(writeXlsx(QStringLiteral("cells"), path, {"A1", "a", "XFD611", "z"}));
    } else if (kind == QLatin1String("many sheets")) {
        QVERIFY(writeBytes(path, emptyCellsBomb(16, 40)));
    } else if (kind == QLatin1String("many runs")) {
        QVERIFY(writeBytes(path, manyRunsWorkbook(kManyRuns)));
    } else if (kind == QLatin1String("many shared runs")) {
        QVERIFY(writeBytes(path, manySharedRunsWorkbook(kManyRuns)));
    } else if (kind == QLatin1String("deep sheet") || kind == QLatin1String("deep strings")) {
        // Opened only: the part stays within what a small file may inflate.
        const QByteArray nested = QByteArray("<a>").repeated(10'000'000);
        if (kind == QLatin1String("deep sheet")) {
            QVERIFY(writeBytes(path, workbookWithSheetPart(kSheetStartPlain + "</sheetData>" + nested)));
        } else {
            const QByteArray strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas."
                                       "openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t>" + nested;
            QVERIFY(writeBytes(path, workbookWithSheetPart(sheetPart(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), strings)));
        }
    } else if (kind == QLatin1String("commas")) {
        QByteArray line(999, ',');
        line += '\n';
        QVERIFY(writeBytes(path, line.repeated(20000)));
    } else if (kind == QLatin1String("lines")) {
        QVERIFY(writeBytes(path, QByteArray(2'000'000, '\n')));
    } else if (kind == QLatin1String("noise") || kind == QLatin1String("binary")) {
        QByteArray noise(300000, '\0');
        QRandomGenerator random(7);
        for (char &c : noise)
            c = char(random.bounded(256));
        QVERIFY(writeBytes(path, noise));
    }
    QVERIFY2(QFileInfo(path).size() < 25 * 1024 * 1024, "the hostile files themselves are small");

    if (!resetPeakMemory())
        QSKIP("this system does not let a process reset its peak memory counter");
    const long long before = statusBytes("VmRSS:");
    {
        const Result<ExcelData> data = ExcelImportPage::readFile(path);
        const long long peak = statusBytes("VmHWM:");
        QVERIFY(before > 0 && peak > 0);
        const long long added = (peak - before) / (1024 * 1024);
        QVERIFY2(added <= peakMB, qPrintable(QStringLiteral("the read added %1 MB to the peak").arg(added)));
        if (outcome == QLatin1String("read")) {
            QVERIFY2(data, qPrintable(data.error()));
            const ExcelSheet &sheet = data->sheets.front();
            QCOMPARE(sheet.rows.size(), size_t(50));
            for (const ExcelRow &row : sheet.rows) {
                const auto text = row.rowCells.bytesAt(0);
                QVERIFY(text && text->size() == kBig && text->front() == 'A' && text->back() == 'A');
            }
            QCOMPARE(sheet.rows.back().rowCells[0]->size(), kBig);
        } else if (outcome == QLatin1String("runs joined")) {
            QVERIFY2(data, qPrintable(data.error()));
            const ExcelSheet &sheet = data->sheets.front();
            QCOMPARE(sheet.rows.size(), size_t(1));
            QCOMPARE(sheet.rows.front().rowCells[0], std::optional<QString>(manyRunsText(kManyRuns)));
            if (kind == QLatin1String("many runs"))
                QCOMPARE(sheet.rows.front().rowCells[1], std::optional<QString>(QStringLiteral("<note>")));
        } else {
            QVERIFY(!data);
            QVERIFY2(ExcelBudget::isTooLarge(data.error()) == (outcome == QLatin1String("too large")),
                     qPrintable(data.error()));
        }
    }
    // The same file on the re-read road gives none, as any unreadable file does.
    if (outcome != QLatin1String("read") && outcome != QLatin1String("runs joined"))
        QVERIFY(!ExcelImportPage::readExcelFromFile(path));
}

using HostileWorkbooks::Carrier;

// 100,000 attributes on an element of each part the general XML reader reads, which takes the
// square of their number over them: the part is refused before it is given them. A workbook
// whose workbook part or its relations are refused is still read by the second road, which
// looks for worksheet parts by name; the sheet's own scanner takes them in linear time, also in
// a sheet holding CDATA, which it once handed to the general reader.
void TestHostileFiles::manyAttributesAreRefusedBeforeTheyAreExpanded_data()
{
    QTest::addColumn<int>("carrier");
    QTest::addColumn<QString>("part");  // the part named by the refusal; empty when the file reads
    QTest::addColumn<QString>("why");   // a word of the refusal
    QTest::addColumn<QString>("sheet"); // the name of the sheet read
    QTest::addColumn<QString>("rows");  // its one row
    QTest::newRow("styles, on <fonts>") << int(Carrier::styles) << "xl/styles.xml" << "attributes" << "" << "";
    QTest::newRow("shared strings, on the root")
        << int(Carrier::sharedStrings) << "xl/sharedStrings.xml" << "attributes" << "" << "";
    QTest::newRow("shared strings, on a text") << int(Carrier::sharedText) << "xl/sharedStrings.xml" << "attributes" << "" << "";
    QTest::newRow("workbook, on <sheets>: read by part names") << int(Carrier::workbook) << "" << "" << "sheet1" << "a";
    QTest::newRow("workbook relations, on the root: read by part names")
        << int(Carrier::relations) << "" << "" << "sheet1" << "a";
    QTest::newRow("a sheet with a CDATA value, on <sheetData>") << int(Carrier::cdataSheet) << "" << "" << "S1" << "a|<b>";
    QTest::newRow("a sheet with a CDATA value, on a cell") << int(Carrier::cdataCell) << "" << "" << "S1" << "a|<b>";
    // The scanner does not look namespaces up; it holds open elements, so many nested ones go.
    QTest::newRow("100,000 nested namespace declarations in a sheet with a CDATA value")
        << int(Carrier::nestedNamespaces) << "xl/worksheets/sheet1.xml" << "deep" << "" << "";
    QTest::newRow("a sheet the scanner reads, on <sheetData>") << int(Carrier::scannedSheet) << "" << "" << "S1" << "a";
}

void TestHostileFiles::manyAttributesAreRefusedBeforeTheyAreExpanded()
{
    QFETCH(int, carrier);
    QFETCH(QString, part);
    QFETCH(QString, why);
    QFETCH(QString, sheet);
    QFETCH(QString, rows);
    const QString path = _dir.filePath(QStringLiteral("attributes-%1.xlsx").arg(carrier));
    QVERIFY(writeBytes(path, HostileWorkbooks::workbookWithManyAttributes(Carrier(carrier))));
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    if (!part.isEmpty()) {
        QVERIFY2(!data, "the workbook was read");
        QVERIFY2(data.error().contains(part) && data.error().contains(why), qPrintable(data.error()));
        return;
    }
    QVERIFY2(data, qPrintable(data.error()));
    QCOMPARE(data->sheets.size(), size_t(1));
    QCOMPARE(data->sheets[0].name, sheet);
    QCOMPARE(render(data->sheets[0]), QStringList{rows});
}

// Sheets that all name one part read it once, each showing its rows (read for each, 200 parts
// of 32 MiB would pass what the file may inflate); what a workbook's parts inflate to is
// bounded, with room for a large workbook in a large file, and a small file that expands past
// it is refused as too large, before the part past it is inflated.
void TestHostileFiles::sheetsNamingOnePartReadItOnce_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("partMB");
    QTest::addColumn<bool>("shared"); // all sheets name one part, or each its own
    QTest::addColumn<bool>("read");
    QTest::newRow("200 sheets naming one part of 32 MiB") << 200 << 32 << true << true;
    QTest::newRow("200 sheets naming one part of 100 MiB, a file of 100 KB") << 200 << 100 << true << false;
    QTest::newRow("40 sheets naming one part of 200 MiB") << 40 << 200 << true << false;
    QTest::newRow("200 sheets with parts of their own of 1 MiB") << 200 << 1 << false << false;
    QTest::newRow("50 sheets with parts of their own of 1 MiB") << 50 << 1 << false << true;
}

void TestHostileFiles::sheetsNamingOnePartReadItOnce()
{
    QFETCH(int, sheets);
    QFETCH(int, partMB);
    QFETCH(bool, shared);
    QFETCH(bool, read);
    const QString path = _dir.filePath(QStringLiteral("parts-%1-%2-%3.xlsx").arg(sheets).arg(partMB).arg(shared));
    const qsizetype bytes = qsizetype(partMB) << 20;
    QVERIFY(writeBytes(path, shared ? HostileWorkbooks::sheetsNamingOnePart(sheets, bytes)
                                    : HostileWorkbooks::sheetsOfTheirOwn(sheets, bytes)));
    QVERIFY(QFileInfo(path).size() < 1024 * 1024);
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    if (!read) {
        QVERIFY2(!data, "the workbook was read");
        QVERIFY2(XlsxReader::isInflatedTooFar(data.error()), qPrintable(data.error()));
        QVERIFY(ExcelBudget::isTooLarge(data.error()));
        return;
    }
    QVERIFY2(data, qPrintable(data.error()));
    QCOMPARE(data->sheets.size(), size_t(sheets));
    for (int i = 0; i < sheets; ++i) {
        QCOMPARE(data->sheets[size_t(i)].name, QStringLiteral("S%1").arg(i + 1));
        QCOMPARE(render(data->sheets[size_t(i)]), QStringList{QStringLiteral("a")});
    }
}

// A text of 1 MiB shown by 150 cells comes to 150 MiB of text, within the budget, with a CDATA
// value after them too (which once had the sheet read again by the general reader, on top of
// what the scanner had counted).
void TestHostileFiles::textIsCountedOnceBesideACdataValue_data()
{
    QTest::addColumn<bool>("cdata");
    QTest::newRow("without CDATA") << false;
    QTest::newRow("with a CDATA value after the texts") << true;
}

void TestHostileFiles::textIsCountedOnceBesideACdataValue()
{
    QFETCH(bool, cdata);
    constexpr int kCells = 150;
    constexpr int kText = 1 << 20;
    QByteArray rows;
    for (int r = 1; r <= kCells; ++r) {
        const QByteArray n = QByteArray::number(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c></row>";
    }
    if (cdata)
        rows += R"(<row r="151"><c r="A151" t="str"><v><![CDATA[<b>]]></v></c></row>)";
    const QByteArray strings = HostileWorkbooks::kDeclaration + "<sst " + HostileWorkbooks::kMain + "><si><t>"
        + QByteArray(kText, 'A') + "</t></si></sst>";
    const QString path = _dir.filePath(QStringLiteral("text-%1.xlsx").arg(cdata));
    QVERIFY(writeBytes(path, workbookWithSheetPart(sheetPart(rows), strings)));
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    QVERIFY2(data, qPrintable(data.error()));
    const ExcelSheet &sheet = data->sheets.front();
    QCOMPARE(sheet.rows.size(), size_t(cdata ? kCells + 1 : kCells));
    for (int r = 0; r < kCells; ++r)
        QCOMPARE(sheet.rows[size_t(r)].rowCells.bytesAt(0)->size(), kText);
    if (cdata)
        QCOMPARE(sheet.rows.back().rowCells[0], std::optional<QString>(QStringLiteral("<b>")));
}

// A password-protected workbook, also one under Excel's default password, is a compound file
// holding the encrypted package: it is refused as encrypted (a reason the user can act on),
// not as a file that is no workbook. msoffcrypto-tool tells that the files are encrypted
// packages as office programs write them.
void TestHostileFiles::encryptedWorkbooksAreToldAsSuch_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("agile encryption (a password)") << int(HostileWorkbooks::Encryption::agile);
    QTest::newRow("standard encryption (Excel 2007, its default password)") << int(HostileWorkbooks::Encryption::standard);
}

void TestHostileFiles::encryptedWorkbooksAreToldAsSuch()
{
    QFETCH(int, kind);
    const QString path = _dir.filePath(QStringLiteral("encrypted-%1.xlsx").arg(kind));
    QVERIFY(writeBytes(path, HostileWorkbooks::encryptedPackage(HostileWorkbooks::Encryption(kind))));
    QProcess tool;
    tool.start(QStringLiteral("/usr/bin/msoffcrypto-tool"), {QStringLiteral("--test"), path});
    QVERIFY2(tool.waitForFinished(60000), "msoffcrypto-tool did not run");
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, tool.readAllStandardError().constData());

    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    QVERIFY(!data);
    QVERIFY2(XlsxReader::isEncrypted(data.error()), qPrintable(data.error()));
    QVERIFY(!ExcelImportPage::readExcelFromFile(path));
    // A compound file that holds no encrypted package (an old workbook renamed) is no workbook.
    const QString old = _dir.filePath(QStringLiteral("old-%1.xlsx").arg(kind));
    QVERIFY(writeBytes(old, HostileWorkbooks::CompoundFile::write({{QStringLiteral("Workbook"), QByteArray(4096, 'w')}})));
    const Result<ExcelData> other = ExcelImportPage::readFile(old);
    QVERIFY(!other);
    QVERIFY2(!XlsxReader::isEncrypted(other.error()), qPrintable(other.error()));
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
