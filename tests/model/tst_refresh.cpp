/*
 * Checks how contents that depend on the printed page, the clock or other elements are renewed.
 * Small helpers build elements with plain text, serials or quotations; the slots put them into a
 * Template or use them alone, run a refresh for a page index and compare the text shown. The last
 * slot refreshes two copies of one template over the same pages, one through Template and one
 * through PageRefresh, and wants the same text from both.
 */
#include "model/ElDateStyle.h"
#include "model/PageRefresh.h"
#include "model/Template.h"
#include "model/TimeUtils.h"

#include <QtTest>

namespace {

// An empty style leaves the field as TElement made it instead of storing an empty string, so a
// data row with "" tests an element that was given no style.
TElement element(ElementType type, qint64 id, const QString &style = {})
{
    TElement e;
    e.type = int(type);
    e.id = id;
    if (!style.isEmpty())
        e.style = style;
    return e;
}

// The start value is text because its width counts: "0100" on page 4 has to give "0104", with the
// leading zero kept.
Content serialContent(const QString &start = QStringLiteral("0000"))
{
    CustomData p = CustomData::create();
    p.from = CustomData::kSerial;
    p.content = start;
    Content c;
    c.list = std::vector<CustomData>{p};
    return c;
}

Content quoteContent(const QString &ids)
{
    CustomData p = CustomData::create();
    p.from = CustomData::kQuote;
    p.content = ids;
    Content c;
    c.list = std::vector<CustomData>{p};
    return c;
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs volatility_data with
// volatility by name. Renaming just one of them would leave volatility without rows to fetch.
class TestRefresh : public QObject {
    Q_OBJECT

private slots:
    void volatility_data();
    void volatility();
    void serialsPerPage();
    void datesFollowTheClock();
    void quotationsFollowTheirSources();
    void tablesRefreshTheirCells();
    void pageRefreshShowsTheSame();
};

void TestRefresh::volatility_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("sourceType");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("isVolatile");
    QTest::newRow("plain text") << 1 << "" << 0 << false << false;
    QTest::newRow("bound to a sheet") << 1 << "" << 1 << false << true;
    QTest::newRow("derived") << 3 << "" << 2 << false << true;
    QTest::newRow("serial text") << 1 << "" << 0 << true << true;
    QTest::newRow("clock date") << 5 << "timeType:0;versions:5.0;" << 0 << false << true;
    QTest::newRow("date without style follows the clock") << 5 << "" << 0 << false << true;
    QTest::newRow("fixed date") << 5 << "timeType:1;versions:5.0;" << 0 << false << false;
    QTest::newRow("template QR") << 4 << "qrCodeType:4;versions:3.0;" << 0 << false << true;
    QTest::newRow("plain QR") << 4 << "versions:3.0;" << 0 << false << false;
}

// Asks the element first and then a template that holds nothing else, so the template's answer can
// come from this one element alone.
void TestRefresh::volatility()
{
    QFETCH(int, type);
    QFETCH(QString, style);
    QFETCH(int, sourceType);
    QFETCH(bool, serial);
    QFETCH(bool, isVolatile);
    TElement e = element(ElementType(type), 1, style);
    e.sourceType = sourceType;
    if (serial)
        e.contents = {serialContent()};
    QCOMPARE(e.isVolatile(), isVolatile);
    Template t = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    t.elements = {e};
    QCOMPARE(t.needUpdateBeforePrint(), isVolatile);
}

void TestRefresh::serialsPerPage()
{
    Template t = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    TElement sn = element(ElementType::text, 1);
    sn.contents = {serialContent(QStringLiteral("0100"))};
    t.elements = {sn};

    // Page -1 gives the serial an empty text rather than 0099. The pages refreshed after it have
    // to recover from that.
    t.elements[0].updateContentAndSN(-1);
    QCOMPARE(t.elements[0].contents[0].list->at(0).changeContent, QString());

    // The serial text changes nothing in step 1 but is a volatile element with parts.
    QVERIFY(t.updateIfNecessary(4));
    QCOMPARE(t.elements[0].contents[0].getDisplayContent(), QStringLiteral("0104"));
    // Counted from the start value, not from the text of the page before: 100 + 9 = 109, whereas
    // adding to 0104 would show 0113.
    t.upDataContentForSN(9);
    QCOMPARE(t.elements[0].contents[0].getDisplayContent(), QStringLiteral("0109"));

    Template plain = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    plain.elements = {element(ElementType::text, 2)};
    QVERIFY(!plain.updateIfNecessary(0));
}

void TestRefresh::datesFollowTheClock()
{
    TElement date = element(ElementType::date, 1, QStringLiteral("time:0;timeType:0;dateFormat:yyyy-MM-dd;timeFormat:4;versions:5.0;"));
    date.contents = {Content::fromText(QStringLiteral("1970"))};
    // The return value tells whether the element was renewed: true here, where timeType:0 replaces
    // 1970 by today, and false below, where timeType:1 keeps the stored text.
    QVERIFY(date.updateContentIfVolatile(0));
    QCOMPARE(*date.contents[0].content, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));

    TElement fixed = element(ElementType::date, 2, QStringLiteral("time:0;timeType:1;versions:5.0;"));
    fixed.contents = {Content::fromText(QStringLiteral("x"))};
    QVERIFY(!fixed.updateContentIfVolatile(0));
    QCOMPARE(*fixed.contents[0].content, QStringLiteral("x"));
}

void TestRefresh::quotationsFollowTheirSources()
{
    Template t = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    TElement source = element(ElementType::text, 11);
    source.contents = {Content::fromText(QStringLiteral("eleven"))};
    TElement quoting = element(ElementType::text, 12);
    quoting.contents = {quoteContent(QStringLiteral("11,22"))};
    // No element has the id 22, so the refresh has to drop it from the quotation's stored ids as
    // well as from the text shown.
    t.elements = {source, quoting};
    QVERIFY(t.updateIfNecessary(0));
    QCOMPARE(t.elements[1].contents[0].getDisplayContent(), QStringLiteral("eleven"));
    QCOMPARE(t.elements[1].contents[0].list->at(0).content, QStringLiteral("11")); // 22 is gone
}

void TestRefresh::tablesRefreshTheirCells()
{
    TElement table = element(ElementType::table, 1);
    TElement cell = element(ElementType::tableCell, 2);
    cell.contents = {serialContent()};
    TElement plainCell = element(ElementType::tableCell, 3);
    plainCell.contents = {Content::fromText(QStringLiteral("p"))};
    table.cells = {plainCell, cell};
    // One volatile cell makes the table volatile, even behind a plain one. The page index is
    // handed on to the cells, so the serial 0000 shows 0005 for page 5.
    QVERIFY(table.isVolatile());
    table.updateContentAndSN(5);
    QCOMPARE(table.cells[1].contents[0].getDisplayContent(), QStringLiteral("0005"));
    QVERIFY(table.updateContentIfDependOthers({}));

    TElement quiet = element(ElementType::table, 4);
    quiet.cells = {plainCell};
    QVERIFY(!quiet.isVolatile());
    QVERIFY(!quiet.updateContentIfDependOthers({}));
}

// The print run's refresh touches only the shown contents; every page must still show
// what the whole refresh gives, whatever the refreshes of the pages before left behind.
void TestRefresh::pageRefreshShowsTheSame()
{
    Template t = Template::create(1, 8, 8, std::nullopt, std::nullopt);
    // Plain texts and serials alternate, so the content shown can change in kind from page to
    // page.
    TElement merged = element(ElementType::text, 1);
    merged.sourceType = 1;
    merged.contents = {Content::fromText(QStringLiteral("a")), serialContent(QStringLiteral("0040")),
                       Content::fromText(QStringLiteral("c")), serialContent(QStringLiteral("0900"))};
    TElement sn = element(ElementType::text, 2);
    sn.contents = {serialContent(QStringLiteral("0007"))};
    TElement quoting = element(ElementType::text, 3);
    quoting.contents = {quoteContent(QStringLiteral("2,1,4"))};
    TElement date = element(ElementType::date, 4, QStringLiteral("time:0;timeType:0;dateFormat:yyyy-MM-dd;timeFormat:4;versions:5.0;"));
    date.contents = {Content::fromText(QStringLiteral("1970"))};
    // Quotations of a merged element follow its first content with parts only.
    TElement mergedQuote = element(ElementType::text, 5);
    mergedQuote.sourceType = 1;
    mergedQuote.contents = {Content::fromText(QStringLiteral("x")), quoteContent(QStringLiteral("2")),
                            quoteContent(QStringLiteral("4"))};
    TElement table = element(ElementType::table, 6);
    TElement cell = element(ElementType::tableCell, 7);
    cell.contents = {serialContent()};
    table.cells = {cell};
    TElement plain = element(ElementType::text, 8);
    plain.contents = {Content::fromText(QStringLiteral("p"))};
    // The quotation stands before its sources, so a single pass in list order would join their
    // texts from the page before.
    t.elements = {quoting, merged, sn, date, mergedQuote, table, plain};

    Template whole = t, paged = t;
    const PageRefresh refresh(paged);
    // The pages repeat, run backwards, include -1 and go past the four merged contents, so a text
    // left over from another page would show up as a difference.
    for (const qint64 page : {0, 1, 3, 2, 6, 0, -1, 5}) {
        whole.updateIfNecessary(page);
        refresh.apply(paged, page);
        for (size_t i = 0; i < t.elements.size(); ++i) {
            TElement &a = whole.elements[i], &b = paged.elements[i];
            // A negative index means that the element shows no content on this page, so contents
            // must not be indexed with it. Contents that aren't shown may differ between the
            // copies and are not compared.
            const qsizetype at = PageRefresh::shownContent(a, page);
            QCOMPARE(PageRefresh::shownContent(b, page), at);
            if (at >= 0)
                QCOMPARE(b.contents[size_t(at)].getDisplayContent(), a.contents[size_t(at)].getDisplayContent());
            for (size_t k = 0; k < a.cells.size(); ++k)
                QCOMPARE(b.cells[k].contents[0].getDisplayContent(), a.cells[k].contents[0].getDisplayContent());
        }
    }
    // The merged element has more than one content, so the quotation leaves it out.
    QCOMPARE(paged.elements[0].contents[0].getDisplayContent(),
             QStringLiteral("0012") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

QTEST_APPLESS_MAIN(TestRefresh)
#include "tst_refresh.moc"
