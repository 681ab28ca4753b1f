/*
 * Checks how the text of a label element is put together from parts: typed text, serial numbers
 * that change from page to page, and quotations of other elements by id. updateContentAndSN()
 * works out the parts for a page, getUnionContent() then fills in the quoted texts, and
 * getDisplayContent() returns the joined result. The other tests cover which contents count as
 * volatile, what a copy keeps, and how elements and templates report whether serial numbers can be
 * remembered. The helpers build parts in memory, so no files and no application object are needed.
 */
#include "model/Content.h"
#include "model/TElement.h"
#include "model/Template.h"

#include <QtTest>

namespace {

// The value on a page is the start plus (transType 1) or minus (transType 2) transNum for every
// full `period` of pages, padded with zeros to `length` digits. Pages count from 0, so page 0
// shows the start itself.
CustomData serial(const QString &start, int transType, qint64 transNum, int length, int period = 1)
{
    CustomData p = CustomData::create();
    p.from = CustomData::kSerial;
    p.content = start;
    p.transType = transType;
    p.transNum = transNum;
    p.length = length;
    p.transPeriod = period;
    return p;
}

// The ids are decimal numbers separated by commas, as in "11,22". Their order is the order in
// which the quoted texts are joined.
CustomData quote(const QString &ids)
{
    CustomData p = CustomData::create();
    p.from = CustomData::kQuote;
    p.content = ids;
    return p;
}

TElement textElement(qint64 id, const QString &text)
{
    TElement e;
    e.type = int(ElementType::text);
    e.id = id;
    e.contents.push_back(Content::fromText(text));
    return e;
}

// The list is present even when `parts` is empty. That differs from a Content without a list, and
// copies() relies on it.
Content withParts(std::vector<CustomData> parts)
{
    Content c;
    c.list = std::move(parts);
    return c;
}

} // namespace

class TestContent : public QObject {
    Q_OBJECT

private slots:
    void serialNumbers_data();
    void serialNumbers();
    void composedText();
    void quotations();
    void quoteTests();
    void copies();
    void memorySN();
};

void TestContent::serialNumbers_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("transType");
    QTest::addColumn<qint64>("transNum");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("period");
    QTest::addColumn<qint64>("page");
    QTest::addColumn<QString>("expected");

    QTest::newRow("default part, page 0") << "0000" << 1 << qint64(1) << 4 << 1 << qint64(0) << "0000";
    QTest::newRow("default part, page 3") << "0000" << 1 << qint64(1) << 4 << 1 << qint64(3) << "0003";
    QTest::newRow("period 2, page 1") << "0000" << 1 << qint64(1) << 4 << 2 << qint64(1) << "0000";
    QTest::newRow("period 2, page 2") << "0000" << 1 << qint64(1) << 4 << 2 << qint64(2) << "0001";
    // The page is divided by the period as a whole number, 3 / 2 = 1, so pages 2 and 3 share one
    // number.
    QTest::newRow("period 2, page 3") << "0000" << 1 << qint64(1) << 4 << 2 << qint64(3) << "0001";
    QTest::newRow("counting down, page 0") << "5" << 2 << qint64(2) << 3 << 1 << qint64(0) << "005";
    QTest::newRow("counting down, page 2") << "5" << 2 << qint64(2) << 3 << 1 << qint64(2) << "001";
    // 5 - 2 * 3 = -1. The sign is not counted in the length: three digits follow it.
    QTest::newRow("counting down below zero") << "5" << 2 << qint64(2) << 3 << 1 << qint64(3) << "-001";
    QTest::newRow("start not a number counts as 0") << "abc" << 1 << qint64(1) << 4 << 1 << qint64(2) << "0002";
    // The length is a minimum; a longer number is shown whole, because cutting it would give two
    // labels the same number.
    QTest::newRow("long start is not cut") << "123456" << 1 << qint64(1) << 4 << 1 << qint64(0) << "123456";
    // Blanks around the number and a leading plus are accepted and not shown again: 7 + 10 = 17.
    QTest::newRow("blanks and sign") << " +7 " << 1 << qint64(10) << 2 << 1 << qint64(1) << "17";
    // Hexadecimal is only a way to write the start. 0x10 is 16, one step makes 17, and the result
    // is decimal with zeros in front.
    QTest::newRow("hexadecimal start") << "0x10" << 1 << qint64(1) << 4 << 1 << qint64(1) << "0017";
    // This is 16 to the power of 40, far beyond 64 bits. Page 0 adds nothing, so the row checks
    // the conversion to decimal alone.
    QTest::newRow("hexadecimal across limbs") << "0x10000000000000000000000000000000000000000" << 1 << qint64(1) << 1
                                              << 1 << qint64(0) << "1461501637330902918203684832716283019655932542976";
    // Twenty f digits are 2 to the power of 80 less one, which ends in 175; adding 2 has to carry
    // through all the bits and ends in 177.
    QTest::newRow("hexadecimal, mixed case, carry") << "0xfffffFFFFFFFFFFFFFFF" << 1 << qint64(2) << 1 << 1
                                                   << qint64(1) << "1208925819614629174706177";
    // The digits 0xff make 255, padded to "0255", with the sign put in front afterwards.
    QTest::newRow("hexadecimal leading zeros") << "-0x00ff" << 1 << qint64(1) << 4 << 1 << qint64(0) << "-0255";
    // A period of 0 cannot be divided by, so it is treated as 1: five pages make five steps.
    QTest::newRow("period 0 acts as 1") << "0000" << 1 << qint64(1) << 4 << 0 << qint64(5) << "0005";
    QTest::newRow("19-digit start carries over") << "9999999999999999999" << 1 << qint64(1) << 4 << 1
                                                 << qint64(1) << "10000000000000000000";
    // The start is the largest signed 64-bit value, so adding 3 in that type would overflow.
    QTest::newRow("19-digit start beyond 64 bits") << "9223372036854775807" << 1 << qint64(3) << 1 << 1
                                                   << qint64(1) << "9223372036854775810";
    QTest::newRow("24-digit article number") << "400638133393100000000001" << 1 << qint64(1) << 1 << 1
                                             << qint64(9) << "400638133393100000000010";
    // The step fits in 64 bits but three of them do not: 12 * 10^18 is above the limit of about
    // 9.2 * 10^18. The product, and not only the sum, needs the wider arithmetic.
    QTest::newRow("huge step down") << "0" << 2 << qint64(4000000000000000000) << 1 << 1 << qint64(3)
                                    << "-12000000000000000000";
}

void TestContent::serialNumbers()
{
    QFETCH(QString, start);
    QFETCH(int, transType);
    QFETCH(qint64, transNum);
    QFETCH(int, length);
    QFETCH(int, period);
    QFETCH(qint64, page);
    QFETCH(QString, expected);
    Content c = withParts({serial(start, transType, transNum, length, period)});
    c.updateContentAndSN(page);
    QCOMPARE(c.getDisplayContent(), expected);
    // The result is also stored in the content itself, and it must equal the text put together
    // from the parts.
    QCOMPARE(*c.content, expected);
}

void TestContent::composedText()
{
    // A typed prefix followed by a default serial part.
    Content c = withParts({CustomData::typed(QStringLiteral("A-")), serial(QStringLiteral("0000"), 1, 1, 4)});
    c.updateContentAndSN(1);
    QCOMPARE(c.getDisplayContent(), QStringLiteral("A-0001"));

    // The placeholder computes to "" and then falls back to the part's own text.
    Content p = withParts({CustomData::typed(QString::fromUtf8(Content::kPlaceholderZh))});
    p.updateContentAndSN(0);
    // The computed text is present but empty, and the display must still not be empty.
    QCOMPARE(p.list->at(0).changeContent, QString());
    QCOMPARE(p.getDisplayContent(), QString::fromUtf8(Content::kPlaceholderZh));

    // Without parts the text is the content itself, and never absent.
    Content plain;
    QCOMPARE(plain.getDisplayContent(), QString());
    Content typed = Content::fromText(QStringLiteral("abc"));
    typed.updateContentAndSN(4);
    QCOMPARE(typed.getDisplayContent(), QStringLiteral("abc"));

    // A stored part without step, width or direction uses the values of a new part.
    CustomData bare = serial(QStringLiteral("7"), 1, 1, 4);
    // With these three values gone, page 2 must give 7 + 2 * 1, four digits wide: "0009". A new
    // part therefore counts upwards by 1 with length 4.
    bare.transNum.reset();
    bare.length.reset();
    bare.transType.reset();
    Content b = withParts({bare});
    b.updateContentAndSN(2);
    QCOMPARE(b.getDisplayContent(), QStringLiteral("0009"));
}

void TestContent::quotations()
{
    std::vector<TElement> elements{textElement(11, QStringLiteral("eleven")),
                                   textElement(33, QStringLiteral("thirty-three"))};
    TElement twoPages = textElement(44, QStringLiteral("p1"));
    // The second content is what rules element 44 out as a source; with one content it would be
    // quoted like 11 and 33.
    twoPages.contents.push_back(Content::fromText(QStringLiteral("p2")));
    elements.push_back(twoPages);

    // 22 is gone and 44 has several contents: both are dropped.
    Content c = withParts({CustomData::typed(QStringLiteral("[")), quote(QStringLiteral("11,22,44,33")),
                           CustomData::typed(QStringLiteral("]"))});
    // The parts are computed for the page first, and the quoted texts are filled in afterwards.
    c.updateContentAndSN(0);
    c.getUnionContent(elements);
    QCOMPARE(c.getDisplayContent(), QStringLiteral("[eleventhirty-three]"));
    // The dropped ids are also removed from the part itself, so "11,22,44,33" becomes "11,33" with
    // the order kept.
    QCOMPARE(c.list->at(1).content, QStringLiteral("11,33"));

    // A quotation whose elements are all gone contributes nothing.
    Content gone = withParts({quote(QStringLiteral("99"))});
    gone.getUnionContent(elements);
    QCOMPARE(gone.getDisplayContent(), QString());
    QCOMPARE(gone.list->at(0).content, QString());

    // No elements: the parts are left as they are.
    Content untouched = withParts({quote(QStringLiteral("11"))});
    // An empty element list is not read as "all sources are gone". If it were, the ids would be
    // erased as in the case above, and the quotation would be lost.
    untouched.getUnionContent({});
    QCOMPARE(untouched.list->at(0).content, QStringLiteral("11"));
}

void TestContent::quoteTests()
{
    const Content c = withParts({quote(QStringLiteral("11,22"))});
    QVERIFY(c.isByQuote(11));
    QVERIFY(c.isByQuote(22));
    QVERIFY(!c.isByQuote(1)); // "1" is inside "11" but is another element
    QVERIFY(!c.isByQuote(2));
    QVERIFY(c.isHaveQuote());
    QVERIFY(!c.isHaveSN());
    QVERIFY(c.isVolatile());

    const Content s = withParts({serial(QStringLiteral("1"), 1, 1, 1)});
    QVERIFY(s.isHaveSN());
    QVERIFY(s.isVolatile());
    // The part's own text is "1", but it is the start of a serial number and not an id; only
    // quoting parts are searched.
    QVERIFY(!s.isByQuote(1));

    const Content none = Content::fromText(QStringLiteral("x"));
    QVERIFY(!none.isVolatile());
    // A list without parts holds neither a serial number nor a quotation, so it is not volatile.
    QVERIFY(!withParts({}).isVolatile());
}

void TestContent::copies()
{
    Content empty = withParts({});
    // An empty list is not carried over: the copy has no list at all.
    QVERIFY(!Content::copyContent(empty).list.has_value());

    Content c = withParts({serial(QStringLiteral("9"), 2, 3, 5, 2)});
    // A known id, so that the check below can tell whether the copy received one of its own.
    c.list->at(0).id = 1;
    c.content = QStringLiteral("00009");
    const Content copy = Content::copyContent(c);
    QCOMPARE(copy.content, c.content);
    const CustomData &p = copy.list->at(0);
    QCOMPARE(p.content, QStringLiteral("9"));
    QCOMPARE(p.transType, std::optional<int>(2));
    QCOMPARE(p.transNum, std::optional<qint64>(3));
    QCOMPARE(p.length, std::optional<int>(5));
    QCOMPARE(p.transPeriod, 2);
    QVERIFY(p.id != std::optional<qint64>(1)); // a copy is a new part
    // The parts agree in all the values compared above and still count as different.
    QVERIFY(!(p == c.list->at(0)));

    // Contents compare by their text form.
    QVERIFY(Content::fromText(QStringLiteral("a")) == Content::fromText(QStringLiteral("a")));
    // The same visible text is not enough: one holds it as plain content, the other as a typed
    // part, so their text forms differ.
    QVERIFY(!(Content::fromText(QStringLiteral("a")) == withParts({CustomData::typed(QStringLiteral("a"))})));
}

void TestContent::memorySN()
{
    TElement sn = textElement(1, QString());
    sn.contents[0] = withParts({serial(QStringLiteral("1"), 1, 1, 1)});
    TElement plain = textElement(2, QStringLiteral("x"));
    TElement bound = textElement(3, QStringLiteral("x"));
    // A source type of 1 marks an element bound to outside data. It rules out remembering serial
    // numbers here and makes hasExcel() true at the end.
    bound.sourceType = 1;

    QCOMPARE(sn.getMemorySNType(), MemorySNType::IncludeSN);
    QCOMPARE(plain.getMemorySNType(), MemorySNType::NoIncludeSNSn);
    QCOMPARE(bound.getMemorySNType(), MemorySNType::NoMemorySN);

    TElement table;
    table.type = int(ElementType::table);
    TElement cell = sn;
    cell.type = int(ElementType::tableCell);
    // One cell with a serial number is enough for the whole table, whatever the other cells hold.
    table.cells = {plain, cell};
    QCOMPARE(table.getMemorySNType(), MemorySNType::IncludeSN);
    // A bound cell outranks a serial number, and the merged cells are searched as well as the
    // plain ones.
    table.combineCells = {bound};
    QCOMPARE(table.getMemorySNType(), MemorySNType::NoMemorySN);

    TElement image;
    image.type = int(ElementType::image);
    // The contents hold a serial part, but the type of the element decides: an image is not
    // searched for serial numbers.
    image.contents = sn.contents;
    QCOMPARE(image.getMemorySNType(), MemorySNType::NoIncludeSNSn);

    Template t = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    // A template without elements has no serial number to remember, so the answer is no.
    QVERIFY(!t.isSupportRememberSN());
    t.elements = {plain, sn};
    QVERIFY(t.isSupportRememberSN());
    // The same rule as for the table: one bound element switches remembering off, even beside a
    // serial number.
    t.elements = {sn, bound};
    QVERIFY(!t.isSupportRememberSN());
    t.elements = {plain};
    QVERIFY(!t.isSupportRememberSN());
    QVERIFY(!t.hasExcel());
    t.elements = {bound};
    QVERIFY(t.hasExcel());
}

// Runs without an application object, so tests added here must not need an event loop or widgets.
QTEST_APPLESS_MAIN(TestContent)
#include "tst_content.moc"
