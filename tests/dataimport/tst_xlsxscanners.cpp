/*
 * Holds the in-place scanners of workbook parts to the general XML reader: both read the same
 * bytes and must give the same cells or strings, or errors that name the same place. The tests are
 * data-driven, so each test's _data slot fills a table and the slot of the same name runs once for
 * each row. Worksheet rows go through compareRoads(), which builds the part from a function, reads
 * it by both roads and cuts it into small pieces for the scanner. The other tests compare shared
 * strings, whole workbooks and single name letters in the same manner. An expected value stands in
 * most rows as well, so two readers that agree on a wrong result still fail.
 */
#include "dataimport/XlsxMarkupCheck.h"
#include "dataimport/XlsxReader.h"
#include "dataimport/XlsxSharedStrings.h"

#include "HostileWorkbooks.h"
#include "ReaderFixture.h"
#include "XlsxFixture.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <functional>
#include <optional>

Q_DECLARE_METATYPE(std::optional<QStringList>)
using Parts = std::vector<std::pair<QString, QByteArray>>;
// The alias has to come first: the macro would take the comma between the pair's types as a second
// argument. Both declarations let these types travel through a test table, whose cells are held as
// variants.
Q_DECLARE_METATYPE(Parts)

namespace {

// The prefix x is bound to the same namespace as the default one, so a row may write x:c for c and
// mean the same element. The text must go on ending in the ">" of the sheetData start tag, because
// sheetOfCells() cuts that one character off to put attributes there.
const QByteArray kSheetStart = QByteArrayLiteral(
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
const QByteArray kSheetEnd = QByteArrayLiteral("</sheetData></worksheet>");

// A part of a ZIP archive; empty when it holds none.
QByteArray partOf(const QString &path, const QString &name)
{
    QuaZip zip(path);
    // The archive's current file has to be chosen before the QuaZipFile below is opened, since
    // that object reads whichever entry is current. An archive that does not open, a missing part
    // and an entry that cannot be read all give the same empty result, so a caller must check for
    // it.
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Shared strings as texts, or the error that ended their read.
std::optional<QStringList> texts(const Result<XlsxSharedStrings::Strings> &read, QString &error)
{
    // Taken before the outcome is looked at, because sharedStringScannersAgree() compares the two
    // error texts for parts that read as well as for parts that fail.
    error = read.error();
    if (!read)
        return std::nullopt;
    QStringList l;
    for (size_t i = 0; i < (*read)->size(); ++i)
        l << QString::fromUtf8((*read)->at(i).toByteArray());
    return l;
}


// A sheet part as text lines, as render() gives a sheet.
QStringList lines(const std::vector<ExcelRow> &rows)
{
    // render() takes a whole sheet, so the rows are put into one that has no name; only the rows
    // matter to the comparison.
    ExcelSheet s;
    s.rows = rows;
    return render(s);
}

// A worksheet part of the given cells, with `onSheetData` as attributes of <sheetData>.
QByteArray sheetOfCells(const QByteArray &cells, const QByteArray &onSheetData = {})
{
    // The start tag is reopened by dropping its ">", then closed again after the attributes:
    // <sheetData plus a="1" gives <sheetData a="1">. Nothing here adds a blank, so onSheetData
    // must bring its own leading one or it would run into the element's name.
    return kSheetStart.chopped(1) + onSheetData + ">" + cells + kSheetEnd;
}

// Where an error stands: the part and line it names, before its reason.
QString placeOf(const QString &error) { return error.section(QStringLiteral(": "), 0, 0); }

// The scanner's refusal and the general reader's name the same place. That reader tells bytes
// that are not UTF-8 where it decodes them, ahead of the markup they stand in, and the end of
// a part on the line before a last line feed: there the part alone must agree.
bool samePlace(const QString &scanned, const QString &reference)
{
    if (scanned == reference || placeOf(scanned) == placeOf(reference))
        return true;
    // These are the ends of two messages of Qt's XML stream reader, and they are looked for in the
    // reference alone. The scanner's own wording can therefore not loosen the check.
    const bool loose = reference.endsWith(QLatin1String("Encountered incorrectly encoded content."))
        || reference.endsWith(QLatin1String("Premature end of document."));
    // Compares what stands before ", line". Where an error names no line, section() gives the
    // whole text back, and then the two must be equal in full.
    return loose && scanned.section(QStringLiteral(", line"), 0, 0) == reference.section(QStringLiteral(", line"), 0, 0);
}

// The part in UTF-16, in either byte order, with or without its byte-order mark.
QByteArray utf16(const QByteArray &utf8, bool bigEndian, bool mark)
{
    // The text goes through QString because its units are already UTF-16: a letter beyond the
    // Basic Multilingual Plane, such as an emoji, is a pair of surrogates there and comes out as
    // four bytes.
    const QString text = QString::fromUtf8(utf8);
    QByteArray out;
    if (mark)
        out += bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        // For é, U+00E9, high is 00 and low is E9: big-endian order writes 00 E9, little-endian E9
        // 00.
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

// The sheet part that `part` gives (with attributes on <sheetData> where asked) read by the
// general reader, and by the sheet's scanner alone in pieces as small as a byte, which cut
// every markup, reference and letter somewhere: the same rows, or errors at the same place.
// Where the part reads, the scanner also reads it with more attributes on an element than
// the general reader takes: it is never handed over.
void compareRoads(const std::function<QByteArray(const QByteArray &)> &part, const QStringList &expected)
{
    // The checks of Qt Test return from the function they stand in. A failed one here ends
    // compareRoads() but not the test slot that called it, which goes on with its next line.
    const QByteArray sheet = part({});
    const auto reference = XlsxReader::readSheetParts(sheet, {}, {}, XlsxReader::Scanner::reference);
    // An empty expected list means that the part must be refused. A sheet that reads as one empty
    // line is a list of one empty string, which is a different case.
    if (expected.isEmpty()) {
        QVERIFY2(!reference, "the general reader read the part");
    } else {
        QVERIFY2(reference, qPrintable(reference.error()));
        QCOMPARE(lines(*reference), expected);
    }
    // Piece 0 is tried for every part, the small pieces only for parts below 16384 bytes. A cell
    // of very many runs read byte by byte would cost far more time and cut no form of markup that
    // the short parts do not already cut.
    std::vector<qsizetype> pieces = {0};
    if (sheet.size() < 16384)
        pieces.insert(pieces.end(), {1, 2, 3, 7, 64});
    for (const qsizetype piece : pieces) {
        const auto fast = XlsxReader::readSheetParts(sheet, {}, {}, XlsxReader::Scanner::fast, piece);
        const QByteArray where = "pieces of " + QByteArray::number(piece) + " bytes";
        // The outcomes are compared before either result is opened: below this line both have rows
        // or both have an error, so one test of the reference is enough to choose the branch.
        QVERIFY2(bool(fast) == bool(reference), where.constData());
        if (!reference) {
            QVERIFY2(!fast.error().isEmpty(), where.constData());
            QVERIFY2(samePlace(fast.error(), reference.error()),
                     qPrintable(QStringLiteral("%1: %2 / %3").arg(QString::fromLatin1(where), fast.error(), reference.error())));
            // There are no rows to compare after an error, and taking them from a failed result
            // would not be valid.
            continue;
        }
        QCOMPARE(lines(*fast), expected);
    }
    if (expected.isEmpty())
        return;
    // One attribute more than XlsxMarkupCheck::kMaxAttributes makes the general reader refuse the
    // part, while the cells stay as they were. If the fast road handed parts over to that reader,
    // this part would fail too; its reading proves that the scanner did the work itself.
    const QByteArray crowded = part(HostileWorkbooks::manyAttributes(XlsxMarkupCheck::kMaxAttributes + 1));
    QVERIFY(!XlsxReader::readSheetParts(crowded, {}, {}, XlsxReader::Scanner::reference));
    const auto alone = XlsxReader::readSheetParts(crowded, {}, {}, XlsxReader::Scanner::fast);
    QVERIFY2(alone, qPrintable(alone.error()));
    QCOMPARE(lines(*alone), expected);
}

} // namespace

// Qt Test finds the tests as private slots and pairs each with its table by the suffix _data, so a
// slot renamed without its partner loses its rows.
class TestXlsxScanners : public QObject {
    Q_OBJECT

private slots:
    void scannersAgree_data();
    void scannersAgree();
    void encodedSheetsAgree_data();
    void encodedSheetsAgree();
    void sharedStringScannersAgree_data();
    void sharedStringScannersAgree();
    void largePartsReadPieceByPiece_data();
    void largePartsReadPieceByPiece();
    void workbookPartsAgree_data();
    void workbookPartsAgree();
    void namesBeyondAsciiAsTheGeneralReader();

private:
    // Holds the workbooks that libxlsxwriter writes for sharedStringScannersAgree(). Those rows
    // write to one file name in turn, and the directory goes away with the test object.
    QTemporaryDir _dir;
};

// The in-place scanner of worksheet parts and the general XML reader give the same rows, or
// errors at the same place, for every form a writer (or a damaged file) may give a part.
void TestXlsxScanners::scannersAgree_data()
{
    // The columns must be declared before the first row, and each row must stream its values in
    // this order and with exactly these types. QFETCH finds them again by name.
    QTest::addColumn<QByteArray>("cells");
    QTest::addColumn<QStringList>("expected"); // empty: an error

    // Each text is one line of the sheet as render() gives it, with "|" between cells. In the
    // expected lines "~" stands for a cell without a value and nothing at all for an empty text.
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
    // The row is numbered 2, so the result starts with a line for row 1, filled to the sheet's
    // width. In row 2 the cell A2 has no body and shows "~", while B2 has an empty v element and
    // shows as an empty text.
    QTest::newRow("empty elements and single quotes") << QByteArray(R"(<row r='2'><c r='A2'/><c r='B2'><v/></c><c r="C2" t='b'><v>1</v></c></row>)")
                                                      << rows({"~|~|~", "~||true"});
    QTest::newRow("comments and instructions inside a value") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>1<!-- x -->2<?pi y?>3</v></c></row>)")
                                                              << rows({"123"});
    // Text below rPh is reading help and is dropped. The t after the run still counts, although it
    // stands beside the runs and not in one: "yes" and "late" are joined.
    QTest::newRow("phonetic guide and runs") << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><rPh><t>no</t></rPh><r><rPr/><t>yes</t></r><t>late</t></is></c></row>)")
                                             << rows({"yeslate"});
    QTest::newRow("inline runs joined") << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>in</t></r><r><t>line</t></r></is></c>)"
                                                      R"(<c r="B1" t="inlineStr"><is><r><rPr><b/></rPr><t>a &amp;</t></r><rPh><t>no</t></rPh>)"
                                                      R"(<r><t xml:space="preserve"> b</t></r><r><t/></r><r><t>&#233;</t></r></is></c></row>)")
                                        << rows({"inline|a & bé"});
    // A formula shows its text only where the file holds no result (writers that do not
    // compute); a shared formula's other cells hold no text of their own.
    QTest::newRow("formulas' stored results, and their texts where none is stored")
        << QByteArray(R"(<row r="1"><c r="A1"><f t="shared" si="0"/></c><c r="B1"><f>SUM(B1:C1)</f><v>3</v></c><c r="C1"><f>B1*2</f></c>)"
                      R"(<c r="D1" t="n"><f>C1*2</f><v/></c><c r="E1" t="str"><f>"x"&amp;""</f><v></v></c><c r="F1" t="b"><f>TRUE()</f><v>1</v></c></row>)")
        << rows({"~|3|B1*2|C1*2||true"});
    QTest::newRow("CDATA") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[<b>]]></v></c></row>)")
                           << rows({"<b>"});
    QTest::newRow("CDATA in inline texts and runs")
        << QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[a & <b>]]></t></is></c>)"
                      R"(<c r="B1" t="inlineStr"><is><r><t>x</t></r><r><t><![CDATA[&y;]]></t></r></is></c></row>)")
        << rows({"a & <b>|x&y;"});
    // The first section ends at the last two of its four brackets, so its text is "ab]]"; the
    // second gives ">cd". A scanner that took the first "]]" for the end would lose two
    // characters.
    QTest::newRow("split CDATA sections") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[ab]]]]><![CDATA[>cd]]></v></c></row>)")
                                          << rows({"ab]]>cd"});
    // An entity is resolved only outside a section. The pieces are "&", then the five characters
    // "&amp;" as they stand, then "<", nothing for the empty section, "é" and "e".
    QTest::newRow("CDATA beside entities, comments and instructions")
        << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>&amp;<![CDATA[&amp;]]>&lt;<!-- c --><![CDATA[]]>&#233;<?pi x?>e</v></c></row>)")
        << rows({"&&amp;<ée"});
    // A section is only another way to write text, so the cell's type still decides what becomes
    // of it: 42.50 is parsed as a number and shows as 42.5, and 1 becomes true.
    QTest::newRow("a number, a formula and a boolean in CDATA")
        << QByteArray(R"(<row r="1"><c r="A1"><v><![CDATA[42.50]]></v></c><c r="B1"><f><![CDATA[A1*2]]></f></c>)"
                      R"(<c r="C1" t="b"><v><![CDATA[1]]></v></c></row>)")
        << rows({"42.5|A1*2|true"});
    // Line ends are made one line feed inside a section too. The carriage return after the section
    // is a line end of its own, which gives the second of the two line feeds at the end.
    QTest::newRow("line ends in CDATA") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[a\r\nb\rc\n]]>\r</v></c></row>")
                                        << rows({"a\nb\nc\n\n"});
    QTest::newRow("CDATA outside values is no text")
        << QByteArray(R"(<row r="1"><![CDATA[x]]><c r="A1"><![CDATA[y]]><v>1</v><is><![CDATA[z]]></is></c></row><![CDATA[w]]>)")
        << rows({"1"});
    // The reference has to be whole within one stretch of text. Markup between its letters breaks
    // it, unlike the end of a piece, which may fall in the same spot without any effect.
    QTest::newRow("a reference cut by CDATA") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>&am<![CDATA[x]]>p;</v></c></row>)")
                                              << QStringList();
    QTest::newRow("a reference cut by a comment") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>&am<!-- x -->p;</v></c></row>)")
                                                  << QStringList();
    QTest::newRow("unclosed CDATA") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v><![CDATA[a</v></c></row>)")
                                    << QStringList();
    // The reference &#65; is the letter A, so the cell stands at A1. Attribute values have to be
    // resolved before they are read as a position.
    QTest::newRow("reference in an attribute") << QByteArray(R"(<row r="1"><c r="&#65;1"><v>5</v></c></row>)")
                                               << rows({"5"});
    // A value's white space (a tab, a line end) reads as a blank; a reference stands as it is.
    QTest::newRow("references and white space in attribute values")
        << QByteArray("<row r=\"&#49;\"><c r=\"&#x42;1\" t=\"s&#116;r\" note=\"a&amp;b\tc\r\nd&#10;e&quot;\"><v>1</v></c>"
                      "<c r='C&#49;' t='str' other=\"'&apos;'\"><v>2</v></c><c r=\"D1\" t=\"str\" s=\"\t0\"><v>3</v></c></row>")
        << rows({"~|1|2|3"});
    QTest::newRow("an unknown entity in an attribute") << QByteArray(R"(<row r="1"><c r="A1" x="&nbsp;"><v>1</v></c></row>)")
                                                       << QStringList();
    QTest::newRow("a less-than sign in an attribute") << QByteArray(R"(<row r="1"><c r="A1" x="<"><v>1</v></c></row>)")
                                                      << QStringList();
    QTest::newRow("a document type inside the root") << QByteArray(R"(<!DOCTYPE x><row r="1"></row>)") << QStringList();
    QTest::newRow("a declaration inside the root") << QByteArray(R"(<?xml version="1.0"?><row r="1"></row>)") << QStringList();
    QTest::newRow("line ends in a value") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a\r\nb\rc</v></c></row>")
                                          << rows({"a\nb\nc"});
    // A cell's body in the forms writers give it is read at once; every other body, and one
    // that ends otherwise, markup by markup.
    QTest::newRow("cell bodies near the forms read at once")
        << QByteArray(R"(<row r="1"><c r="A1"><v>3</v><f>SUM(B1)</f></c><c r="B1" t="inlineStr"><is><t>a</t><r><t>b</t></r></is></c>)"
                      R"(<c r="C1"><v>1</v ></c><x:c r="D1"><v>2</v></x:c><c r="E1" t="inlineStr"><is><t>x&amp;y</t></is></c>)"
                      R"(<c r="F1"><v></v></c><c r="G1" t="inlineStr"><is><t></t></is></c></row>)")
        << rows({"3|ab|1|2|x&y||"});
    // The prefix x and the default namespace are the same, yet an end tag must repeat the start
    // tag's name letter for letter. Comparing namespace and local name alone would let this pass.
    QTest::newRow("a cell body closed by another element's end tag")
        << QByteArray(R"(<row r="1"><c r="A1"><v>1</v></x:c></row>)") << QStringList();
    // compareRoads() hands the readers no shared strings, so index 0 is already past the end. That
    // must be an error and not an empty cell.
    QTest::newRow("a cell naming a missing shared string")
        << QByteArray(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)") << QStringList();
    QTest::newRow("mismatched end tag") << QByteArray(R"(<row r="1"><c r="A1"><v>5</c></v></row>)") << QStringList();
    QTest::newRow("element inside a value") << QByteArray(R"(<row r="1"><c r="A1"><v>5<b/></v></c></row>)") << QStringList();
    QTest::newRow("unknown entity") << QByteArray(R"(<row r="1"><c r="A1" t="str"><v>&nbsp;</v></c></row>)") << QStringList();
    // The closing tags of sheetData and worksheet still follow these cells, so the fault shows as
    // an end tag that does not match the open cell and not as a part that ends early.
    QTest::newRow("unclosed") << QByteArray(R"(<row r="1"><c r="A1"><v>5</v>)") << QStringList();
    QTest::newRow("bad reference") << QByteArray(R"(<row r="1"><c r="!1"><v>1</v></c></row>)") << QStringList();
    // The cell without a reference after B2 lands on C2 and replaces the 3 set there earlier by 4,
    // so a later value wins. In row 4 the first cell has none before it and takes A4, while the
    // one that names A3 goes to row 3: a cell's own reference counts for more than the row it
    // stands in.
    QTest::newRow("cells out of order, a row coming back, cells without a reference")
        << QByteArray(R"(<row r="2"><c r="C2"><v>3</v></c><c r="A2"><v>1</v></c></row><row r="1"><c r="B1" t="str"><v>b</v></c></row>)"
                      R"(<row r="2"><c r="B2"><v>2</v></c><c><v>4</v></c></row><row r="4"><c><v>5</v></c><c r="A3"><v>6</v></c></row>)")
        << rows({"~|b|~", "1|2|4", "6|~|~", "5|~|~"}); // a cell without a reference follows the one before
    // The stated used range only makes room; the cells decide what the sheet holds.
    QTest::newRow("a used range stated far too large")
        << QByteArray(R"(<dimension ref="A1:XFD1048576"/><row r="2"><c r="B2"><v>1</v></c></row>)") << rows({"~|~", "~|1"});
    // Neither a range of one cell nor one that cannot be parsed may limit or fail the read. The
    // value in A3 gives three lines: "~" for row 1, an empty line for row 2, then the value.
    QTest::newRow("a used range stated too small or not at all")
        << QByteArray(R"(<dimension ref="A1"/><dimension ref="B:"/><row r="3"><c r="A3"><v>1</v></c></row>)")
        << rows({"~", "", "1"});
    // Each run joins the text so far: a reader that copies what came before at every run
    // takes time in the square of the runs.
    QTest::newRow("a cell of a million runs")
        << (QByteArray(R"(<row r="1"><c r="A1" t="inlineStr"><is>)") + manyRuns(kManyRuns)
            + QByteArray(R"(</is></c></row>)"))
        << QStringList{manyRunsText(kManyRuns)};
}

void TestXlsxScanners::scannersAgree()
{
    QFETCH(QByteArray, cells);
    QFETCH(QStringList, expected);
    // compareRoads() needs the part twice, once as it is and once with many attributes, so it gets
    // a function that builds the part and not the bytes.
    compareRoads([&cells](const QByteArray &onSheetData) { return sheetOfCells(cells, onSheetData); }, expected);
}

// A sheet in another encoding than UTF-8, as its byte-order mark, the shape of its first bytes
// or its declaration tells, reads as the general reader reads it.
void TestXlsxScanners::encodedSheetsAgree_data()
{
    QTest::addColumn<QByteArray>("declaration"); // before the root; empty for none
    // For the two UTF-16 forms the text is given in UTF-8, as the declaration is, and utf16()
    // converts the whole part at once. Only the form "bytes" takes these bytes into the part
    // unchanged.
    QTest::addColumn<QByteArray>("text");        // the one cell's text, in the part's encoding
    QTest::addColumn<QString>("form");           // "bytes", or UTF-16 "le"/"be" with "+mark" for its mark
    QTest::addColumn<QStringList>("expected");   // empty: an error

    const QByteArray utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    QTest::newRow("UTF-8 declared in other words") << QByteArray("<?xml version='1.0' encoding='utf8'?>")
                                                   << QByteArray("\xC3\xA9") << "bytes" << QStringList{"é"};
    QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << QByteArray("\xE9t\xE9")
                                << "bytes" << QStringList{"été"};
    // The bytes 80, 93 and 94 tell this encoding from ISO-8859-1, which has control characters
    // there and not the euro sign and the curly quotes.
    QTest::newRow("windows-1252") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>")
                                  << QByteArray("\x80 \x93q\x94") << "bytes" << QStringList{"€ “q”"};
    // The letter takes two bytes, 82 A0. The pieces of one byte cut it in half, so the decoder has
    // to keep its state from one piece to the next.
    QTest::newRow("Shift_JIS") << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>") << QByteArray("\x82\xA0")
                               << "bytes" << QStringList{"あ"};
    QTest::newRow("UTF-16LE with its mark") << QByteArray() << QByteArray("é€😀") << "le+mark" << QStringList{"é€😀"};
    QTest::newRow("UTF-16BE with its mark, declared") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")
                                                      << QByteArray("é€😀") << "be+mark" << QStringList{"é€😀"};
    // Without a mark the order must be told from the zero bytes: "<" is 3C 00 at the start of this
    // part and 00 3C in the big-endian row that follows.
    QTest::newRow("UTF-16LE without a mark") << QByteArray("<?xml version=\"1.0\"?>") << QByteArray("é") << "le"
                                             << QStringList{"é"};
    QTest::newRow("UTF-16BE without a mark") << QByteArray() << QByteArray("é") << "be" << QStringList{"é"};
    // Bytes an encoding has no letter for read as its decoder gives them, as the general reader
    // reads them.
    QTest::newRow("windows-1252 bytes it has no letter for") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
                                                             << QByteArray("a\x81") << "bytes" << QStringList{"a\xC2\x81"};
    QTest::newRow("UTF-7, with bytes it has no letter for")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?>") << QByteArray("a\xC3\xA9") << "bytes" << QStringList{"a\xEF\xBF\xBD\xEF\xBF\xBD"};
    // The whole part, its declaration included, is turned into UTF-16, so the declaration can be
    // read but contradicts the bytes it is written in. A declared name must not win silently over
    // the mark.
    QTest::newRow("UTF-16 told by a mark, UTF-8 declared") << utf8 << QByteArray("é") << "le+mark" << QStringList();
    QTest::newRow("a UTF-8 mark before another encoding declared")
        << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << QByteArray("\xE9") << "bytes"
        << QStringList();
    QTest::newRow("an encoding nobody has") << QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?>") << QByteArray("a")
                                            << "bytes" << QStringList();
    QTest::newRow("an encoding's name that is none") << QByteArray("<?xml version=\"1.0\" encoding=\"a b\"?>")
                                                     << QByteArray("a") << "bytes" << QStringList();
    // An XML declaration is one only at the very start of a part. After a blank it is an
    // instruction with a reserved name, which is refused.
    QTest::newRow("white space before the declaration") << QByteArray(" ") + utf8 << QByteArray("a") << "bytes"
                                                        << QStringList();
    // A declaration XML does not take is refused on every road, as the general reader refuses it.
    const QStringList cell{QStringLiteral("a")};
    // The cell's text is the plain letter "a", which has the same byte in the encodings named in
    // these rows. The declaration alone therefore decides whether the part reads.
    const auto declared = [&](const char *name, const char *declaration, const QStringList &expected) {
        QTest::newRow(name) << QByteArray(declaration) << QByteArray("a") << "bytes" << expected;
    };
    // Tabs and line ends between the parts, blanks around the equals signs and both kinds of
    // quotes are allowed. The rows after this one each break one rule of the declaration.
    declared("a declaration of every part, spaced", "<?xml \t version = '1.0'\r\n encoding = \"ISO-8859-1\"\n standalone='no' ?>", cell);
    declared("a version other than 1.0", "<?xml version=\"1.1\"?>", {});
    declared("no version", "<?xml encoding=\"UTF-8\"?>", {});
    declared("an encoding's name running onto the next line", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\n\"?>", {});
    declared("an encoding's name of a control character", "<?xml version=\"1.0\" encoding=\"U\x01TF-8\"?>", {});
    declared("an empty encoding's name", "<?xml version=\"1.0\" encoding=\"\"?>", {});
    declared("standalone other than yes or no", "<?xml version=\"1.0\" standalone=\"maybe\"?>", {});
    declared("standalone before the encoding", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>", {});
    declared("a pseudo-attribute XML has not", "<?xml version=\"1.0\" lang=\"en\"?>", {});
    declared("no space before the encoding", "<?xml version=\"1.0\"encoding=\"UTF-8\"?>", {});
    declared("quotes that do not pair", "<?xml version=\"1.0' encoding=\"UTF-8\"?>", {});
    QTest::newRow("text before the root") << QByteArray("x") << QByteArray("a") << "bytes" << QStringList();
}

void TestXlsxScanners::encodedSheetsAgree()
{
    QFETCH(QByteArray, declaration);
    QFETCH(QByteArray, text);
    QFETCH(QString, form);
    QFETCH(QStringList, expected);
    const auto part = [&](const QByteArray &onSheetData) {
        const QByteArray bytes = declaration + "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<sheetData" + onSheetData + "><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text
            + "</t></is></c></row></sheetData></worksheet>";
        if (form == QLatin1String("bytes"))
            return bytes;
        return utf16(bytes, form.startsWith(QLatin1String("be")), form.endsWith(QLatin1String("+mark")));
    };
    compareRoads(part, expected);
    // The part as a workbook holds it, whose encoding is told from the first bytes inflated.
    const auto read = XlsxReader::read(workbookWithSheetPart(part({})));
    // The same part goes through the ZIP archive as well, where the reader sees it only as it is
    // inflated. Its outcome is checked before the sheet is taken, as a failed read has none.
    QCOMPARE(bool(read), !expected.isEmpty());
    if (read)
        QCOMPARE(render(read->front()), expected);
}

// The in-place scanner of the shared strings part and the general XML reader give the same
// strings, or errors at the same place, for every form a writer (or a damaged file) may give
// the part, however the part is cut into pieces: the scanner reads every part itself.
void TestXlsxScanners::sharedStringScannersAgree_data()
{
    QTest::addColumn<QByteArray>("items");      // inside the root when they start with an item or a text
    QTest::addColumn<QStringList>("writer");    // libxlsxwriter's arguments, whose part is read instead
    // None has a second meaning in a row that names a writer: no list is given there, and the test
    // asks only that both roads read the same strings.
    QTest::addColumn<std::optional<QStringList>>("expected"); // none: an error

    const auto strings = [](std::initializer_list<const char *> list) {
        QStringList l;
        for (const char *s : list)
            l << QString::fromUtf8(s);
        return std::optional<QStringList>(l);
    };
    // An empty optional says that the part must fail, which differs from strings({}), a part that
    // reads well and holds no strings.
    const std::optional<QStringList> refused;
    const auto row = [](const char *name, const QByteArray &items, const std::optional<QStringList> &expected) {
        QTest::newRow(name) << items << QStringList() << expected;
    };
    row("plain", "<si><t>a</t></si><si><t>b c</t></si>", strings({"a", "b c"}));
    // Leading zeros and small hexadecimal digits are allowed in a reference: &#0065; is "A" and
    // &#x1f600; one emoji. The tab from &#9; stays in the text.
    row("entities and character references",
        "<si><t>&amp;&lt;&gt;&quot;&apos; &#233;&#x20AC;&#x1f600;&#0065;&#9;</t></si>",
        strings({"&<>\"' é€😀A\t"}));
    row("rich text runs", R"(<si><r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>bold </t></r>)"
                          R"(<r><t xml:space="preserve"> plain</t></r></si>)", strings({"bold  plain"}));
    // A guide is left out with the t inside it. The second item's guide is an empty element and
    // must be over at once, or the skipping would run on and swallow the "b" after it.
    row("phonetic guides are skipped",
        "<si><t>\xE6\xBC\xA2\xE5\xAD\x97</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x81\x8B\xE3\x82\x93</t></rPh>"
        "<phoneticPr fontId=\"1\" type=\"noConversion\"/></si><si><rPh/><t>b</t></si>",
        strings({"漢字", "b"}));
    row("white space kept inside a text, dropped between elements",
        "<si>\n  <t xml:space=\"preserve\">  two  spaces \t</t>\n</si><si><t> </t></si>",
        strings({"  two  spaces \t", " "}));
    // Each empty item still counts as a string. Cells name strings by their position, so leaving
    // one out would shift all the later ones.
    row("empty items and texts", "<si/><si></si><si><t/></si><si><t></t></si>", strings({"", "", "", ""}));
    row("CDATA inside and outside a text",
        "<si><t><![CDATA[<b> & ]]]]></t></si><si><![CDATA[gone]]><t>a<![CDATA[]]>b</t></si>",
        strings({"<b> & ]]", "ab"}));
    // A carriage return written as &#13; is kept, while one that stands in the part itself becomes
    // a line feed. The order matters: line ends are joined first and references resolved after.
    row("line ends", "<si><t>a\r\nb\rc\n\r\nd&#13;</t></si><si><t><![CDATA[e\r\nf\rg]]></t></si>",
        strings({"a\nb\nc\n\nd\r", "e\nf\ng"}));
    row("UTF-8 letters of every length", "<si><t>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xC2\x85</t></si>",
        strings({"é€😀\uFFFD\u0085"}));
    // The literals are split after \x89 and \xA0 because the letters b and c are hexadecimal
    // digits and would otherwise be read as part of the escape before them.
    row("thin and no-break spaces and a joined emoji kept as they stand",
        "<si><t>a\xE2\x80\x89" "b\xC2\xA0" "c \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7</t></si>",
        strings({"a\u2009b\u00A0c \U0001F468\u200D\U0001F469\u200D\U0001F467"}));
    row("a greater-than sign and single brackets in a text", "<si><t>a > b ] ]] c</t></si>", strings({"a > b ] ]] c"}));
    // Text counts when it is in a t within an item, at whatever depth: "x" and "deep" join, "junk"
    // and "more" drop out. The first t has no item around it, and an item within a guide is still
    // a string.
    row("texts outside an item and outside a text are not strings",
        "<t>no</t><si>junk<t>x</t>more<foo><t>deep</t></foo></si><rPh><si><t>in a guide</t></si></rPh>",
        strings({"xdeep", "in a guide"}));
    row("declared prefixes of attributes",
        R"(<?xml version='1.0' encoding='utf-8' standalone='no' ?><sst xmlns="urn:a" xmlns:mc="urn:mc" mc:Ignorable="x" )"
        R"(count="1"><si><t mc:x="1" xml:lang="en">p</t></si></sst>)", strings({"p"}));
    row("no declaration", "<sst><si><t>a</t></si></sst>\n", strings({"a"}));
    // An item of one text is read at once; the others, and one that ends otherwise, markup by markup.
    row("items near the form read at once", "<si><t>a</t><t>b</t></si><si><t>c</t><rPh><t>x</t></rPh></si><si><t>d</t></si >",
        strings({"ab", "c", "d"}));
    row("the count the root states makes room only",
        R"(<sst uniqueCount="1"><si><t>a</t></si><si><t>b</t></si></sst>)", strings({"a", "b"}));
    // The count is too large for 64 bits. It must neither fail the read nor decide how much memory
    // is asked for.
    row("a count far beyond the part", R"(<sst uniqueCount="99999999999999999999"><si><t>a</t></si></sst>)",
        strings({"a"}));
    // Left to the general reader, which reads them.
    row("a comment inside a text", "<si><t>a<!-- c -->b</t></si>", strings({"ab"}));
    row("prefixed element names", R"(<x:sst xmlns:x="urn:a"><x:si><x:t>p</x:t></x:si></x:sst>)", strings({"p"}));
    row("an instruction", "<si><t>a<?pi x?>b</t></si>", strings({"ab"}));
    // The expected result is two strings, both "b": each of the two end tags gives one, and
    // neither "a" nor "c" is left. It fixes what the general reader does with such a part, so that
    // the scanner does the same.
    row("an item inside an item", "<si><t>a</t><si><t>b</t></si><t>c</t></si>", strings({"b", "b"}));
    row("a reference in an attribute", R"(<si><t a="&amp;">x</t></si>)", strings({"x"}));
    row("another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sst><si><t>\xE9</t></si></sst>",
        strings({"é"}));
    // The three attributes share the local name a, but stand in the namespaces of p and q and in
    // none. They are no duplicates, so a check for repeated names has to look at the namespace and
    // not only at the local name.
    row("namespaces declared inside, attributes of two namespaces with one name",
        R"(<sst xmlns:p="urn:p"><si xmlns:q="urn:q"><q:t p:a="1" q:a="2" a="3">x</q:t></si><si><t>y</t></si></sst>)",
        strings({"x", "y"}));
    // The sequence "]]>" is forbidden in text, as a later row shows, but allowed in an attribute's
    // value.
    row("many attributes, and \"]]>\" in one", R"(<sst a1="1" a2="2" a3="3" a4="4" a5="5" a6="6" a7="7" a8="8" a9="9">)"
        R"(<si><t b="]]>" c="&#233;&lt;">x</t></si></sst>)", strings({"x"}));
    row("comments and instructions after the root", "<sst><si><t>a</t></si></sst><!-- end --><?writer done?>\n",
        strings({"a"}));
    row("a comment with \"--\" inside", "<si><t>a<!-- b -- c -->d</t></si>", refused);
    row("a control character in a comment", "<si><t>a<!-- \x01 -->b</t></si>", refused);
    row("a declaration inside the root", R"(<si><t>a<?xml version="1.0"?>b</t></si>)", refused);
    row("names of letters beyond ASCII", "<sst xmlns:\xC3\xA9=\"u\"><?\xE6\xBC\xA2 x?><si><\xC3\xA9:t>a</\xC3\xA9:t><t>b</t></si></sst>",
        strings({"ab"}));
    row("a name of a sign that is no letter", "<sst><?count\xEF\xBF\xBD x?><si><t>a</t></si></sst>", refused);
    row("an instruction whose target runs into its text", "<?xmlish=\"1\"?><sst><si><t>a</t></si></sst>", refused);
    row("an instruction whose target holds a colon", "<?x:y z?><sst><si><t>a</t></si></sst>", refused);
    // A prefix is bound only within the element that declares it. The first item closes before q:t
    // comes, so q is unknown there again.
    row("a prefix past its element", R"(<sst><si xmlns:q="urn:q"><t>a</t></si><si><q:t>b</q:t></si></sst>)", refused);
    // Both prefixes stand for "u", so p:a and q:a are one and the same attribute although they are
    // spelled differently.
    row("one attribute under two prefixes of a namespace", R"(<sst xmlns:p="u" xmlns:q="u"><si><t p:a="1" q:a="2">x</t></si></sst>)",
        refused);
    // Expected to read, unlike an ordinary attribute given twice. The rule of this table is
    // agreement with the general reader, even where that reader is more lenient than XML.
    row("a namespace declared twice on an element", R"(<sst xmlns="u" xmlns="v" xmlns:p="u" xmlns:p="w"><si><p:t>x</p:t></si></sst>)",
        strings({"x"}));
    row("a declaration of the prefix xmlns", R"(<sst xmlns:xmlns="u"><si><t>x</t></si></sst>)", refused);
    row("CDATA after the root", "<sst><si><t>a</t></si></sst><![CDATA[b]]>", refused);
    row("a document type is refused", "<!DOCTYPE sst><sst><si><t>a</t></si></sst>", refused);
    // The length has to be given, since the text holds zero bytes and would otherwise end at the
    // first. It counts 2 bytes of mark and 6 letters of 2 bytes each. The root is empty, so the
    // part reads as no strings at all.
    row("a UTF-16 part", QByteArray("\xFF\xFE<\0s\0s\0t\0/\0>\0", 14), strings({}));
    // Faults: the general reader's message.
    row("mismatched end tag", "<si><t>a</si></t>", refused);
    row("an element inside a text", "<si><t>a<b/></t></si>", refused);
    row("an unknown entity", "<si><t>&nbsp;</t></si>", refused);
    row("cut short", "<sst><si><t>a</t>", refused);
    row("cut short inside a name", "<sst><si><t>a</t></s", refused);
    row("]]> in a text", "<si><t>a]]>b</t></si>", refused);
    row("a control character", "<si><t>a\x01</t></si>", refused);
    row("a lone UTF-8 lead byte", "<si><t>a\xC3</t></si>", refused);
    row("an overlong UTF-8 form", "<si><t>\xC0\x80</t></si>", refused);
    // The three bytes would be U+D800. Surrogates have no place in UTF-8, so the form is refused
    // although its bit pattern is regular.
    row("a UTF-8 surrogate", "<si><t>\xED\xA0\x80</t></si>", refused);
    row("references to no character", "<si><t>&#0;</t></si>", refused);
    row("a reference to a surrogate", "<si><t>&#xD800;</t></si>", refused);
    // The last code point is U+10FFFF, so this value is the first one beyond it.
    row("a reference beyond Unicode", "<si><t>&#x110000;</t></si>", refused);
    row("an unterminated reference", "<si><t>&amp</t></si>", refused);
    row("text after the root", "<sst><si><t>a</t></si></sst>x", refused);
    row("two roots", "<sst/><sst/>", refused);
    row("a repeated attribute", R"(<sst><si><t a="1" a="2">x</t></si></sst>)", refused);
    row("an undeclared prefix", R"(<sst><si><t p:a="1">x</t></si></sst>)", refused);
    row("a less-than sign in an attribute", R"(<sst><si><t a="<">x</t></si></sst>)", refused);
    // The part is only white space and gets no root from the test, so the readers come to its end
    // without finding an element.
    row("no root", " \n", refused);
    row("white space before the declaration", " <?xml version=\"1.0\"?><sst/>", refused);
    // Written by libxlsxwriter.
    QTest::newRow("libxlsxwriter: texts of every kind")
        << QByteArray() << QStringList{"cells", "A1", "a & b <c> \"q\" 'a'", "A2", "  lead and trail  ", "A3", "two\nlines",
                                       "A4", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE6\xBC\xA2", "A5", "]]>", "A6", "tab\there"}
        << strings({"a & b <c> \"q\" 'a'", "  lead and trail  ", "two\nlines", "é€😀 漢", "]]>", "tab\there"});
    QTest::newRow("libxlsxwriter: rich text") << QByteArray() << QStringList{"main"}
                                              << strings({"name", "last, \"quoted\"", "bold plain", "x"});
    // The list stays open: with a writer named, the test checks that more than 300 strings are
    // read and that the scanner agrees with the general reader.
    QTest::newRow("libxlsxwriter: a product list") << QByteArray() << QStringList{"rows-shared", "300"}
                                                   << std::optional<QStringList>();
}

void TestXlsxScanners::sharedStringScannersAgree()
{
    QFETCH(QByteArray, items);
    QFETCH(QStringList, writer);
    QFETCH(std::optional<QStringList>, expected);
    QByteArray part = items;
    // A part comes from one of three places: written by libxlsxwriter, wrapped in a root when the
    // items start with an item or a text, or taken as it stands. Items that bring their own root
    // or declaration must not start with "<si" or "<t>", or they would be wrapped once more.
    if (!writer.isEmpty()) {
        const QString path = _dir.filePath(QStringLiteral("strings.xlsx"));
        QVERIFY(writeXlsx(writer.front(), path, writer.mid(1)));
        part = partOf(path, QStringLiteral("xl/sharedStrings.xml"));
        QVERIFY(!part.isEmpty());
    } else if (part.startsWith("<si") || part.startsWith("<t>")) {
        part = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + part + "</sst>";
    }
    // A QBuffer works on the array it is pointed at and does not own it, so the array must be a
    // named variable that outlives the read.
    QByteArray whole = part;
    QBuffer general(&whole);
    QVERIFY(general.open(QIODevice::ReadOnly));
    QString referenceError;
    const auto reference = texts(XlsxSharedStrings::read(general), referenceError);
    if (expected) {
        QVERIFY2(reference, qPrintable(referenceError));
        QCOMPARE(*reference, *expected);
    } else if (writer.isEmpty()) {
        QVERIFY(!reference);
    } else {
        // Reached only by the writer rows that give no list. The lower limit keeps the comparison
        // below from passing on two results that are equal but nearly empty.
        QVERIFY2(reference && reference->size() > 300, qPrintable(referenceError));
    }
    // Pieces as small as one byte cut every markup, reference and letter somewhere.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(64),
                                  XlsxSharedStrings::kPieceBytes}) {
        // A new buffer for each piece size, so that every scan starts at the first byte.
        QBuffer device(&part);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QString error;
        const auto fast = texts(XlsxSharedStrings::scan(device, piece), error);
        // Both messages go into one call of arg(), which fills their places in a single pass. In a
        // chain of calls, a percent sign with a digit in the first message would be taken for a
        // place to fill.
        const QString where = QStringLiteral("piece of %1 bytes: %2 / %3").arg(piece).arg(error, referenceError);
        QVERIFY2(bool(fast) == bool(reference), qPrintable(where));
        QVERIFY2(samePlace(error, referenceError), qPrintable(where));
        // Compared with the general reader's strings and not with the expected ones, which covers
        // the rows without a list as well. Two failed reads are two empty optionals and so equal.
        QCOMPARE(fast, reference);
    }
}

// Worksheet parts are inflated and scanned a piece at a time: markup, references and UTF-8
// letters cut at a piece's end must read as the general reader reads the whole part, and a
// fault be placed where it places it.
void TestXlsxScanners::largePartsReadPieceByPiece_data()
{
    QTest::addColumn<QByteArray>("middle"); // placed after the first piece's end
    // A value below zero stands for as many shifts as one dense row has bytes, so that the end of
    // a piece falls on each of them once.
    QTest::addColumn<int>("shifts");        // piece ends tried, one byte apart

    QTest::newRow("every form across the end of a piece") << QByteArray() << -1;
    // At 600000 bytes the comment is longer than two pieces of 262144, so at least one piece lies
    // wholly inside it and holds neither its start nor its end.
    QTest::newRow("a comment longer than a piece")
        << (QByteArray("<!--") + QByteArray(600000, 'c') + QByteArray("-->")) << 1;
    QTest::newRow("CDATA after the first piece")
        << QByteArray(R"(<row><c t="str"><v><![CDATA[<b>]]></v></c></row>)") << 1;
    QTest::newRow("a fault after the first piece") << QByteArray(R"(<row><c><v>5</c></v></row>)") << 1;
}

void TestXlsxScanners::largePartsReadPieceByPiece()
{
    QFETCH(QByteArray, middle);
    QFETCH(int, shifts);
    // One row of every form the in-place scanner takes.
    const QByteArray dense = QByteArray(
        R"(<row><c t="inlineStr"><is><t>a &amp; b &#233;&#x20AC; )" "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" R"(</t></is></c>)"
        R"(<c t='str'><v>1<!-- note -->2<?pi x?>3</v></c>)"
        R"(<x:c t="inlineStr"><x:is><x:rPh><x:t>no</x:t></x:rPh><x:r><x:t>run</x:t></x:r></x:is></x:c>)"
        R"(<c><f>SUM(A1:B1)</f><v>3</v></c><c><f>A1*2</f></c><c><v> 42.50 </v></c><c t="b"><v>1</v></c><c/>)"
        R"(<c t="inlineStr"><is><r><t>in</t></r><r><rPr/><t>li&amp;ne</t></r><rPh><t>x</t></rPh><r><t>s</t></r></is></c>)"
        "<c   t = \"str\" ><v>line\r\nend</v></c></row>\n");
    // The shifts below aim at the end of a piece of this size. If the reader's pieces had another
    // size the test would still pass, but it would no longer move that end across the dense row.
    constexpr qsizetype kPiece = 256 * 1024;
    if (shifts < 0)
        shifts = int(dense.size());
    // The comment that moves the piece's end changes no cell, so one reading by the general
    // reader is the expected result of every shift. The comment at the end makes the next
    // piece overwrite the whole first one, so nothing can be read from a stale piece.
    std::optional<QStringList> expected;
    QString expectedError;
    // Makes the first piece end inside the copies of dense. With a dense row of 1000 bytes, the 7
    // bytes of the comment's signs put the end 2993 bytes into the six copies at shift 0 and 1994
    // bytes at shift 999, so each offset within a row is hit exactly once.
    const qsizetype lead = kPiece - 3 * dense.size() - kSheetStart.size();
    for (int shift = 0; shift < shifts; ++shift) {
        QByteArray part = kSheetStart + "<!--" + QByteArray(lead + shift, 'x') + "-->";
        for (int i = 0; i < 6; ++i)
            part += dense;
        // The middle stands after all six copies and therefore past the first piece. The dense row
        // after it shows that the scanner finds its way back into ordinary cells.
        part += middle + dense + "<!--" + QByteArray(kPiece, 'y') + "-->" + kSheetEnd;

        if (shift == 0) {
            const auto reference = XlsxReader::readSheetParts(part, {}, {}, XlsxReader::Scanner::reference);
            if (reference) {
                ExcelSheet whole;
                whole.rows = *reference;
                expected = render(whole);
                // Checks the general reader itself, so that a shared mistake does not pass. The
                // ninth cell joins "in", "li&ne" and "s" without the guide's "x", " 42.50 " loses
                // its blanks and its last zero, and the cell without a body shows "~".
                QCOMPARE(expected->last(), QStringLiteral("a & b é€ é€😀|123|run|3|A1*2|42.5|true|~|inli&nes|line\nend"));
            } else {
                expectedError = reference.error();
                QVERIFY(!expectedError.isEmpty());
            }
        }
        // The part goes in as an entry of a ZIP archive, because the pieces under test are those
        // the reader inflates.
        const auto read = XlsxReader::read(workbookWithSheetPart(part));
        QCOMPARE(bool(read), bool(expected));
        if (!read) {
            QVERIFY2(samePlace(read.error(), expectedError), qPrintable(read.error()));
            continue;
        }
        QCOMPARE(render(read->front()), *expected);
    }
}

// The styles, the workbook part and its relations, read by the markup scanner as by the general
// reader, in every form a writer (or a damaged file) may give them: the same sheets, names and
// cells, or refusals at the same place.
void TestXlsxScanners::workbookPartsAgree_data()
{
    QTest::addColumn<QByteArray>("cells");
    QTest::addColumn<Parts>("parts");
    QTest::addColumn<QStringList>("expected"); // each sheet's name and rows; empty: an error

    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The four values after this one carry their own quotation marks, so that they can follow an
    // equals sign directly when the parts are put together.
    const QByteArray main = "\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray relationships = "\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray package = "\"http://schemas.openxmlformats.org/package/2006/relationships\"";
    const QByteArray worksheet = "\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"";
    const auto styles = [&](const QByteArray &body) {
        return Parts{{QStringLiteral("xl/styles.xml"), declaration + body}};
    };
    // An empty argument adds no part, which leaves that one to workbookWithSheetPart(). Each part
    // given here starts with the UTF-8 declaration, so a row that needs another encoding builds
    // its list by hand.
    const auto book = [&](const QByteArray &workbook, const QByteArray &rels) {
        Parts parts;
        if (!workbook.isEmpty())
            parts.push_back({QStringLiteral("xl/workbook.xml"), declaration + workbook});
        if (!rels.isEmpty())
            parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), declaration + rels});
        return parts;
    };
    const auto both = [](Parts a, const Parts &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The s of a cell is a position in cellXfs counted from 0: A1 takes the second xf and B1 the
    // third. C1 names none and stays the number 7. One set of cells thus shows which format each
    // style gave.
    const QByteArray dated = R"(<row r="1"><c r="A1" s="1"><v>1.5</v></c><c r="B1" s="2"><v>45000</v></c><c r="C1"><v>7</v></c></row>)";
    // The format [h] counts hours beyond a day, so 1.5 days are 36:00:00. In the UTF-16 row below,
    // the same value in format 21 shows only the time of day, 12:00:00.
    QTest::newRow("styles: custom formats, comments, an instruction, prefixes")
        << dated
        << styles("<?writer x?><x:styleSheet xmlns:x=" + main + "><!-- c --><x:numFmts count=\"1\"><x:numFmt numFmtId=\"164\" "
                  "formatCode=\"[h]:mm:ss\"/></x:numFmts><x:cellXfs count=\"3\"><x:xf numFmtId=\"0\"/><x:xf numFmtId=\"164\">"
                  "<x:alignment/></x:xf><x:xf numFmtId='14'/></x:cellXfs></x:styleSheet>")
        << QStringList{"S1: 36:00:00|2023-03-15T00:00:00.000|7"};
    // Once the references are resolved, the d of format 165 stands in quotes and is plain text, so
    // B1 stays the number 45000. Format 166 has a real year and month, and A1 becomes a date: 1 is
    // 1899-12-31 and the half is noon.
    QTest::newRow("styles: a format code of references, quotes and white space")
        << dated
        << styles("<styleSheet xmlns=" + main + "><numFmts><numFmt numFmtId=\"165\" formatCode=\"&quot;d&quot;&#9;0.0\"/>"
                  "<numFmt numFmtId=\"166\" formatCode='yyyy\tmm'/></numFmts><cellXfs><xf numFmtId=\"165\"/>"
                  "<xf numFmtId=\"166\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>")
        << QStringList{"S1: 1899-12-31T12:00:00.000|45000|7"};
    // A style's format number reads as the general reader's number text reads it (" 20" is 20).
    QTest::newRow("styles: an xf inside an xf is passed over, a format outside its list counts")
        << dated
        << styles("<styleSheet xmlns=" + main + "><cellXfs><xf numFmtId=\"14\"><xf numFmtId=\"0\"/></xf><xf numFmtId=\"0\"/>"
                  "<xf numFmtId=\" 20\"/></cellXfs><numFmt numFmtId=\"20\" formatCode=\"0\"/></styleSheet>")
        << QStringList{"S1: 1.5|00:00:00|7"};
    QTest::newRow("styles in UTF-16")
        << dated
        << Parts{{QStringLiteral("xl/styles.xml"),
                  utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><styleSheet xmlns=" + main + "><cellXfs><xf numFmtId=\"0\"/>"
                        "<xf numFmtId=\"21\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>", false, true)}}
        << QStringList{"S1: 12:00:00|2023-03-15T00:00:00.000|7"};
    QTest::newRow("styles: a tag that does not close") << dated << styles("<styleSheet xmlns=" + main + "><cellXfs></styleSheet>")
                                                       << QStringList();
    QTest::newRow("styles: a document type") << dated << styles("<!DOCTYPE styleSheet><styleSheet/>") << QStringList();
    QTest::newRow("styles: an unknown entity") << dated << styles("<styleSheet><numFmt formatCode=\"&nbsp;\"/></styleSheet>")
                                               << QStringList();
    const QByteArray plain = R"(<row r="1"><c r="A1" t="str"><v>a</v></c><c r="B1"><v>1</v></c></row>)";
    const QByteArray rels = "<Relationships xmlns=" + package + "><Relationship Id=\"rId1\" Type=" + worksheet
        + " Target=\"worksheets/sheet1.xml\"/></Relationships>";
    // With date1904 set, day 0 is 1904-01-01. The sheet's relation id is found by the namespace of
    // rel, so no particular prefix is needed for it.
    QTest::newRow("workbook: prefixes of its own, a name of references, the 1904 dates")
        << QByteArray(R"(<row r="1"><c r="A1" s="1"><v>0</v></c></row>)")
        << both(book("<w:workbook xmlns:w=" + main + " xmlns:rel=" + relationships + "><w:workbookPr date1904=\"true\"/>"
                 "<w:sheets><!-- the one --><w:sheet name=\"&#196; &amp; B\" sheetId=\"1\" rel:id=\"rId1\"/></w:sheets></w:workbook>",
                 rels),
                styles("<styleSheet xmlns=" + main + "><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"))
        << QStringList{"Ä & B: 1904-01-01T00:00:00.000"};
    // A target that starts with a slash is counted from the archive's root, others from the folder
    // of the workbook part. The attributes come in another order, and a relation of another type
    // stands first and must be passed over.
    QTest::newRow("relations: single quotes, an absolute target, others beside it")
        << plain
        << book({}, "<Relationships xmlns=" + package + "><Relationship Id='rId9' Type='x' Target='styles.xml'/>"
                    "<Relationship Type=" + worksheet + " Target='/xl/worksheets/sheet1.xml' Id='rId1'/></Relationships>")
        << QStringList{"S1: a|1"};
    // These parts are listed directly because book() would put a UTF-8 declaration before them.
    // The byte C9 is É in ISO-8859-1, and the relations need no declaration since their mark tells
    // the encoding.
    QTest::newRow("workbook and relations in other encodings")
        << plain
        << Parts{{QStringLiteral("xl/workbook.xml"),
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><workbook xmlns=" + main + " xmlns:r=" + relationships
                      + "><sheets><sheet name=\"\xC9t\xE9\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                 {QStringLiteral("xl/_rels/workbook.xml.rels"), utf16(rels, true, true)}}
        << QStringList{"Été: a|1"};
    // A default namespace does not reach attributes, so a bare id is in none and is not the
    // relation's id. The sheet then has no part to read, which is an error.
    QTest::newRow("workbook: a sheet whose id has no namespace")
        << plain << book("<workbook xmlns=" + main + "><sheets><sheet name=\"S\" sheetId=\"1\" id=\"rId1\"/></sheets></workbook>", {})
        << QStringList();
    QTest::newRow("workbook: an undeclared prefix")
        << plain << book("<workbook xmlns=" + main + "><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>", {})
        << QStringList();
    // The part ends within a start tag. For this message samePlace() compares only the part's name
    // where the lines differ.
    QTest::newRow("relations: cut short") << plain << book({}, "<Relationships xmlns=" + package + "><Relationship Id=\"rId1\"")
                                          << QStringList();
    QTest::newRow("relations: a document type") << plain << book({}, "<!DOCTYPE Relationships><Relationships/>") << QStringList();
}

void TestXlsxScanners::workbookPartsAgree()
{
    QFETCH(QByteArray, cells);
    QFETCH(Parts, parts);
    QFETCH(QStringList, expected);
    const QByteArray workbook = workbookWithSheetPart(sheetOfCells(cells), {}, 1, parts);
    // Puts each sheet into one text of its name and its rows with " / " between them, so that one
    // comparison covers the names, the order of the sheets and the cells.
    const auto shown = [](const std::vector<ExcelSheet> &sheets) {
        QStringList out;
        for (const ExcelSheet &s : sheets)
            out << s.name + QStringLiteral(": ") + render(s).join(QStringLiteral(" / "));
        return out;
    };
    const auto reference = XlsxReader::read(workbook, XlsxReader::Mode::Workbook, XlsxReader::Scanner::reference);
    const auto fast = XlsxReader::read(workbook, XlsxReader::Mode::Workbook, XlsxReader::Scanner::fast);
    if (expected.isEmpty()) {
        QVERIFY2(!reference, "the general reader read the workbook");
        QVERIFY2(!fast, "the scanners read the workbook");
        QVERIFY2(samePlace(fast.error(), reference.error()), qPrintable(fast.error() + QStringLiteral(" / ") + reference.error()));
        // Neither result holds sheets here, so the checks below, which open both, must not be
        // reached.
        return;
    }
    QVERIFY2(reference, qPrintable(reference.error()));
    QCOMPARE(shown(*reference), expected);
    QVERIFY2(fast, qPrintable(fast.error()));
    QCOMPARE(shown(*fast), expected);
}

// A letter beyond ASCII in a name is judged as the general reader judges an element's name,
// first in the name and after its first, for every letter of the Basic Multilingual Plane and
// letters beyond it.
void TestXlsxScanners::namesBeyondAsciiAsTheGeneralReader()
{
    // Differences are gathered and reported together at the end. A check that stopped at the first
    // would show one letter and hide whether a whole range is judged wrongly.
    QStringList differ;
    const auto judge = [&](char32_t code) {
        const QByteArray letter = QString::fromUcs4(&code, 1).toUtf8();
        for (const bool first : {true, false}) {
            // The letter stands in the name of an empty element beside an ordinary item. The rest
            // of the part is sound, so the name alone decides whether it reads. XML has separate
            // rules for the first letter of a name and the later ones, hence both positions.
            QByteArray part = "<sst><" + (first ? letter + "a" : "a" + letter) + "/><si><t>x</t></si></sst>";
            QByteArray copy = part;
            QBuffer whole(&copy);
            QBuffer device(&part);
            if (!whole.open(QIODevice::ReadOnly) || !device.open(QIODevice::ReadOnly))
                return;
            const bool read = bool(XlsxSharedStrings::read(whole));
            if (read != bool(XlsxSharedStrings::scan(device)))
                differ << QStringLiteral("U+%1 %2: the general reader %3").arg(qulonglong(code), 4, 16, QLatin1Char('0'))
                              .arg(first ? QStringLiteral("first") : QStringLiteral("after the first"),
                                   read ? QStringLiteral("reads it") : QStringLiteral("refuses it"));
        }
    };
    // Surrogates are left out because they are no letters by themselves and have no UTF-8 form,
    // U+FFFE and U+FFFF because XML allows them nowhere. That leaves 63358 letters, each tried in
    // two positions and read by both roads.
    for (char32_t code = 0x80; code < 0x10000; ++code)
        if ((code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF)
            judge(code);
    // Samples from the planes above, which take four bytes in UTF-8 and a surrogate pair in a
    // QString.
    for (const char32_t code : {0x10000U, 0x1D400U, 0x1F600U, 0x20000U, 0x2F800U, 0xE0100U, 0x10FFFDU})
        judge(code);
    // Only the first eight differences are written out, after their full number, since a wrong
    // range could hold thousands.
    QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("%1 differ, as %2").arg(differ.size()).arg(differ.mid(0, 8).join(u"; "))));
}

// The tests need no window system, so the main function is made without a GUI application. The moc
// file below has to be included because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestXlsxScanners)
#include "tst_xlsxscanners.moc"
