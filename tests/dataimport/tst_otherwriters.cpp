// Workbooks in the shapes other programs write (exporters, ERP systems, older Excel versions),
// written byte by byte here: each reads as a spreadsheet shows it, or is refused at once.
#include "dataimport/ExcelImportPage.h"
#include "dataimport/XlsxReader.h"

#include "ReaderFixture.h"
#include "TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Data-driven tests that assemble workbook XML as byte strings, pack it into an .xlsx file in a
// temporary directory and read it back through ExcelImportPage::readFile. The first test compares
// the rendered rows with literal expected text, or the error with a fragment of its reason, then
// feeds the same raw parts to XlsxReader::readSheetParts with the reference scanner. The second
// has no literal expectations: a Python process reads the same file with openpyxl, and the two
// results must agree. Each test takes its rows from the _data function of the same name, so column
// names there and in QFETCH must match.
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// Has to be the first bytes of a part: XML allows nothing, not even white space, before the
// declaration.
const QByteArray kDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

// The rows go in verbatim, so the caller supplies well-formed row and cell elements and escapes
// any markup characters in the text.
QByteArray sheetOf(const QByteArray &rows)
{
    return kDeclaration + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

// A shared-string cell names its item by zero-based position, so the order of the si elements here
// decides what the cells in the sheet read as.
QByteArray stringsOf(const QByteArray &items)
{
    return kDeclaration + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
}

// Cell styles 1 to 7: built-in 46 ([h]:mm:ss), custom "[h]:mm:ss", built-in 21 (hh:mm:ss),
// built-in 45 (mm:ss), custom "[mm]:ss", custom "[h]:mm" and custom "[ss].00".
QByteArray elapsedStyles()
{
    // A cell's s attribute is a zero-based index into cellXfs, so the plain format at 0 makes
    // eight entries for seven styles. Worked values: 3.14159 days is 75 h 23 min 53 s, shown as
    // 75:23:53 by [h]:mm:ss but as 03:23:53 by format 21, which drops the three whole days.
    // Likewise -0.25 is -6:00:00 elapsed and 18:00:00 as a time of day, and 0.5 is 720:00 in
    // [mm]:ss. 0.99999999 rounds up to 24:00:00.
    return kDeclaration
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"4\">"
          "<numFmt numFmtId=\"164\" formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"165\" formatCode=\"[mm]:ss\"/>"
          "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/><numFmt numFmtId=\"167\" formatCode=\"[ss].00\"/></numFmts>"
          "<cellXfs count=\"8\"><xf numFmtId=\"0\"/><xf numFmtId=\"46\"/><xf numFmtId=\"164\"/><xf numFmtId=\"21\"/>"
          "<xf numFmtId=\"45\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/></cellXfs></styleSheet>";
}

// Entities that expand to nothing, each ten of the one before, `levels` deep: nothing to hold,
// but ten to the power of `levels` expansions to make.
QByteArray emptyEntities(int levels, const QByteArray &root)
{
    QByteArray dtd = "<!DOCTYPE " + root + " [\n<!ENTITY e0 \"\">\n";
    // Starts at 1 because e0 is declared above. With two levels, e2 holds ten references to e1 and
    // each of those ten to e0, a hundred in all. The text grows by only one short line per level,
    // and nothing is expanded until content refers to the last entity.
    for (int i = 1; i <= levels; ++i) {
        const QByteArray before = "&e" + QByteArray::number(i - 1) + ";";
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"" + before.repeated(10) + "\">\n";
    }
    return dtd + "]>\n";
}

// The same with parameter entities, which a reader would expand inside the document type itself.
QByteArray emptyParameterEntities(int levels, const QByteArray &root)
{
    QByteArray dtd = "<!DOCTYPE " + root + " [\n<!ENTITY % p0 \"\">\n";
    for (int i = 1; i <= levels; ++i) {
        const QByteArray before = "%p" + QByteArray::number(i - 1) + ";";
        dtd += "<!ENTITY % p" + QByteArray::number(i) + " \"" + before.repeated(10) + "\">\n";
    }
    // The closing reference to the last entity stands inside the internal subset, so it asks for
    // expansion before the root element is reached. General entities differ: theirs is asked for
    // only in the content.
    return dtd + "%p" + QByteArray::number(levels) + ";\n]>\n";
}

QByteArray entityStrings(int levels)
{
    // The letter before the reference gives the item real text: a reader that did expand the
    // entities would end with just "a" after all that work.
    return kDeclaration + emptyEntities(levels, "sst")
        + "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a&e"
        + QByteArray::number(levels) + ";</t></si></sst>";
}

using Parts = std::vector<std::pair<QString, QByteArray>>;

// The workbook as openpyxl reads it (data/openpyxl_cells.py), or none with the reason.
Result<ExcelData> readByOpenpyxl(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {testDataPath(QStringLiteral("/openpyxl_cells.py")), QStringLiteral("read"), path});
    // waitForFinished is false both when Python cannot be started and when a minute runs out; a
    // crash and a non-zero exit code are told apart from these by the other two checks. Whichever
    // it is, the caller gets an error and no output is parsed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return Error{QStringLiteral("openpyxl could not read it: ") + QString::fromUtf8(p.readAllStandardError())};
    // Standard output has to be JSON alone, in the form ExcelData::fromJson takes; anything else
    // the script has to say belongs on standard error.
    return ExcelData::fromJson(Json::parse(p.readAllStandardOutput().toStdString()));
}

} // namespace

// Declared through the alias because the comma inside the pair type would split the macro's
// argument in two. It stands outside the unnamed namespace because the macro specialises a Qt
// template and needs global scope.
Q_DECLARE_METATYPE(Parts)

class TestOtherWriters : public QObject {
    Q_OBJECT

private slots:
    void workbooksReadAsTheirSheetShows_data();
    void workbooksReadAsTheirSheetShows();
    void placedAsOpenpyxlPlacesThem_data();
    void placedAsOpenpyxlPlacesThem();

private:
    // Shared by both tests and removed with the object. Rows run one after another and reuse one
    // file name per test, so no row may rely on a file from an earlier one.
    QTemporaryDir _dir;
};

void TestOtherWriters::workbooksReadAsTheirSheetShows_data()
{
    // The values streamed into each row below must follow this order of columns and have exactly
    // these types.
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<Parts>("more");
    QTest::addColumn<std::optional<QStringList>>("rows"); // none: refused
    QTest::addColumn<QString>("refusal");                  // what the reason says
    // Wraps the list so that the streamed value has the column's type; a bare QStringList would
    // not match std::optional<QStringList>.
    const auto rows = [](QStringList l) { return std::optional<QStringList>(l); };
    const std::optional<QStringList> refused;
    // Fills the refusal column of rows that are expected to be read; the test looks at that column
    // only when no rows are expected.
    const QString read;
    const QString documentType = QStringLiteral("document type");
    const QByteArray oneString = stringsOf("<si><t>s</t></si>");

    // A cell without a reference is in the column after the cell before it, held or not.
    QTest::newRow("cells without references after an empty styled cell (an exporter)")
        << sheetOf(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" s="1"/>)"
                   R"(<c t="inlineStr"><is><t>c</t></is></c><c><v>4</v></c></row>)"
                   R"(<row r="2"><c><v>1</v></c><c s="1"/><c s="1"></c><c t="s"><v>0</v></c></row>)"
                   R"(<row r="3"><c r="C3"><v>x</v></c><c t="str"><v>y</v></c></row>)")
        << oneString << Parts{} << rows({"a|~|c|4", "1|~|~|s", "~|~|x|y"}) << read;
    // The second row has one cell but reads as "3|~", since rows are filled out to the width of
    // the widest.
    QTest::newRow("cells without references at all, the rows numbered by their order")
        << sheetOf("<row><c/><c><v>2</v></c></row><row><c><v>3</v></c></row>") << QByteArray() << Parts{}
        << rows({"~|2", "3|~"}) << read;

    // Escapes of characters XML cannot carry, in shared and inline strings alike.
    QTest::newRow("escapes in shared strings")
        << sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
                   R"(<c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c></row>)")
        << stringsOf("<si><t>Rich Text_x000D_</t></si>"
                     "<si><r><t>a_x0009_</t></r><r><t>b_x000a_c</t></r></si>"
                     "<si><t>_x005F_x000D_ stays as written</t></si>"
                     "<si><t>_xD83D__xDE00_ and _x20AC_</t></si>"
                     "<si><t>_x12_ _xZZZZ_ _x0041 x0041_</t></si>")
        << Parts{}
        << rows({"Rich Text\r|a\tb\nc|_x000D_ stays as written|\U0001F600 and \u20AC|_x12_ _xZZZZ_ _x0041 x0041_"}) << read;
    // In B1 the first run gives a plain underscore and the second gives "xA", 0041 being the
    // letter A. The underscore so made must not join the x of the next run to start a new escape,
    // so the cell reads "_xA".
    QTest::newRow("escapes in inline strings")
        << sheetOf(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Rich Text_x000D_</t></is></c>)"
                   R"(<c r="B1" t="inlineStr"><is><r><t>_x005F_</t></r><r><t>x_x0041_</t></r></is></c></row>)")
        << QByteArray() << Parts{} << rows({"Rich Text\r|_xA"}) << read;

    // Elapsed hours, minutes and seconds count whole units; formats 21 and 45 keep the time of
    // day.
    QTest::newRow("elapsed time against the time of day")
        << sheetOf(R"(<row r="1"><c r="A1" s="1"><v>3.14159</v></c><c r="B1" s="2"><v>3.14159</v></c>)"
                   R"(<c r="C1" s="3"><v>3.14159</v></c><c r="D1" s="4"><v>3.14159</v></c></row>)"
                   R"(<row r="2"><c r="A2" s="1"><v>-0.25</v></c><c r="B2" s="2"><v>0.25</v></c>)"
                   R"(<c r="C2" s="3"><v>-0.25</v></c><c r="D2" s="1"><v>0</v></c></row>)"
                   R"(<row r="3"><c r="A3" s="5"><v>0.5</v></c><c r="B3" s="6"><v>1.26041666666667</v></c>)"
                   R"(<c r="C3" s="7"><v>0.000173611111111111</v></c><c r="D3" s="1"><v>0.99999999</v></c></row>)")
        << QByteArray() << Parts{{QStringLiteral("xl/styles.xml"), elapsedStyles()}}
        << rows({"75:23:53|75:23:53|03:23:53|03:23:53", "-6:00:00|6:00:00|18:00:00|0:00:00",
                 "720:00|30:15|15.00|24:00:00"}) << read;

    // An empty value names no string.
    QTest::newRow("empty values of shared-string cells (an ERP export)")
        << sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v/></c><c r="C1" t="s"><v></v></c>)"
                   R"(<c r="D1" t="s"><v>0</v></c></row><row r="2"><c r="E2" t="s"><v/></c></row>)")
        << oneString << Parts{} << rows({"s|~|~|s"}) << read;
    // The table holds one item, index 0, so index 1 points past its end. Unlike an empty value,
    // which leaves the cell empty, a wrong index must fail the whole read.
    QTest::newRow("a value naming a string the part lacks is still refused")
        << sheetOf(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)") << oneString << Parts{} << refused << QStringLiteral("names a missing shared string");

    // A document type in any part is refused before anything in it is expanded.
    QTest::newRow("shared strings of empty entities nested ten deep")
        << sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)") << entityStrings(10) << Parts{} << refused << documentType;
    // The XML reader refuses a parameter entity's reference where it meets it, inside the document type.
    QTest::newRow("shared strings of empty parameter entities nested ten deep")
        << sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")
        << (kDeclaration + emptyParameterEntities(10, "sst") + "<sst><si><t>a</t></si></sst>") << Parts{} << refused
        << QString();
    // Here the document type is in the sheet part itself and the reference sits in an inline
    // string, so the refusal cannot depend on the shared strings being read.
    QTest::newRow("a sheet of empty entities")
        << (kDeclaration + emptyEntities(10, "worksheet")
            + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
              "<c r=\"A1\" t=\"inlineStr\"><is><t>&e10;</t></is></c></row></sheetData></worksheet>")
        << QByteArray() << Parts{} << refused << documentType;
    // This document type declares no entities and the only cell uses no style, so its mere
    // presence in the part must be enough for the refusal.
    QTest::newRow("a styles part with a document type")
        << sheetOf(R"(<row r="1"><c r="A1"><v>1</v></c></row>)") << QByteArray()
        << Parts{{QStringLiteral("xl/styles.xml"),
                  kDeclaration + "<!DOCTYPE styleSheet><styleSheet xmlns=\"http://schemas.openxmlformats.org/"
                                 "spreadsheetml/2006/main\"/>"}}
        << refused << documentType;
}

void TestOtherWriters::workbooksReadAsTheirSheetShows()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, strings);
    QFETCH(Parts, more);
    QFETCH(std::optional<QStringList>, rows);
    QFETCH(QString, refusal);
    const QString path = _dir.filePath(QStringLiteral("book.xlsx"));
    QVERIFY(writeBytes(path, workbookWithSheetPart(sheet, strings, 1, more)));
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    // Refused rows end here, so the reference scanner below is compared only on workbooks that are
    // read.
    if (!rows) {
        QVERIFY(!data);
        QVERIFY2(data.error().contains(refusal), qPrintable(data.error()));
        return;
    }
    QVERIFY2(data, qPrintable(data.error()));
    // A failed QCOMPARE returns from the function, which keeps the indexing of the first sheet
    // below within range.
    QCOMPARE(data->sheets.size(), size_t(1));
    QCOMPARE(render(data->sheets[0]), *rows);

    // The general reader, which takes the parts the fast scanners leave, reads them alike.
    QByteArray styles;
    // readSheetParts takes the styles as an argument of its own, so they are picked out of the
    // extra parts by package path; with no such part the bytes stay empty.
    for (const auto &[name, bytes] : more)
        if (name == QLatin1String("xl/styles.xml"))
            styles = bytes;
    const auto general = XlsxReader::readSheetParts(sheet, strings, styles, XlsxReader::Scanner::reference);
    QVERIFY2(general, qPrintable(general.error()));
    // Wrapped in a nameless sheet so that the same render function serves both readers; only the
    // cells count in the comparison.
    QCOMPARE(render(ExcelSheet{QString(), *general}), *rows);
}

// The shapes openpyxl reads too: it places cells without a reference, leaves an empty value
// empty and counts elapsed hours as its own code does.
void TestOtherWriters::placedAsOpenpyxlPlacesThem_data()
{
    // One column is enough, because openpyxl supplies the expected values when the test runs.
    QTest::addColumn<QByteArray>("workbook");
    // Style 1 is the built-in elapsed format 46; the empty cells with s="1" carry it without
    // having a value.
    const QByteArray styles = kDeclaration
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"2\">"
          "<xf numFmtId=\"0\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>";
    // The last row has no number and follows row 2, so it counts as row 3. In row 2 the two empty
    // styled cells take columns B and C, which puts "Pear" in D and 4 in E.
    QTest::newRow("cells without references after empty styled cells")
        << workbookWithSheetPart(
               sheetOf(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Code</t></is></c><c r="B1" s="1"/>)"
                       R"(<c t="inlineStr"><is><t>Product</t></is></c><c t="inlineStr"><is><t>Price</t></is></c></row>)"
                       R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c s="1"/><c s="1"></c><c t="s"><v>1</v></c>)"
                       R"(<c><v>4</v></c></row><row><c/><c><v>2</v></c></row>)"),
               stringsOf("<si><t>P-1</t></si><si><t>Pear</t></si>"), 1, {{QStringLiteral("xl/styles.xml"), styles}});
    QTest::newRow("empty values of shared-string cells")
        << workbookWithSheetPart(sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v/></c>)"
                                         R"(<c r="C1" t="s"><v></v></c><c r="D1" t="s"><v>0</v></c></row>)"),
                                 stringsOf("<si><t>s</t></si>"));
    // The values cover more than a day, a negative time and zero: 1.26041666666667 days is 30 h 15
    // min, and -0.25 is six hours below zero.
    QTest::newRow("elapsed hours of built-in format 46")
        << workbookWithSheetPart(sheetOf(R"(<row r="1"><c r="A1" s="1"><v>3.14159</v></c><c r="B1" s="1"><v>-0.25</v></c>)"
                                         R"(<c r="C1" s="1"><v>1.26041666666667</v></c><c r="D1" s="1"><v>0</v></c></row>)"),
                                 {}, 1, {{QStringLiteral("xl/styles.xml"), styles}});
}

void TestOtherWriters::placedAsOpenpyxlPlacesThem()
{
    QFETCH(QByteArray, workbook);
    const QString path = _dir.filePath(QStringLiteral("oracle.xlsx"));
    QVERIFY(writeBytes(path, workbook));
    // Python with openpyxl is a requirement of this test: if either is absent the row fails with
    // the process's error text and is not skipped.
    const Result<ExcelData> expected = readByOpenpyxl(path);
    QVERIFY2(expected, qPrintable(expected.error()));
    const Result<ExcelData> read = ExcelImportPage::readFile(path);
    QVERIFY2(read, qPrintable(read.error()));
    QCOMPARE(read->sheets.size(), expected->sheets.size());
    QCOMPARE(shown(read->sheets[0]), shown(expected->sheets[0]));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOtherWriters)
#include "tst_otherwriters.moc"
