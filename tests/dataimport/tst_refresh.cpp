/*
 * Runs the refresh of elements bound to spreadsheet columns against small CSV and XLSX files
 * written for the purpose, and compares pages, bindings, report and message with what is expected.
 * A test writes a file, builds a template and elements pointing at its path, and hands them to
 * run(), which starts the refresh, waits for its callback and returns what was reported. The
 * elements are shared pointers, so the test reads the results from the same objects the refresh
 * changed. Data functions supply the cases row by row. The files share one temporary folder, so a
 * test has to write its file before it calls run().
 */
#include "dataimport/ExcelRefresh.h"

#include "EnglishTable.h"
#include "RawWorkbook.h"
#include "XlsxFixture.h"
#include "dataimport/ExcelRefreshPath.h"

#include "model/ElTextStyle.h"
#include "model/TemplateSet.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An element bound to a column of a sheet, showing one old row.
ElDataPtr bound(qint64 id, const QString &path, std::optional<int> sheet, std::optional<int> column)
{
    auto e = std::make_shared<ElData>(id, ElementType::text);
    auto list = std::make_shared<ElContent::ContentList>();
    // The page carries its text twice, as plain content and as one typed entry in its list. A
    // refilled page is expected to have the same shape, with one entry, which refill() checks.
    list->push_back(std::make_shared<Content>(Content{QStringLiteral("old"), std::vector<CustomData>{CustomData::typed(QStringLiteral("old"))}}));
    // The content takes over this very list, and tests later compare its address to see that a
    // refresh filled it in place.
    e->content = ElContent::adopt(list);
    e->style = std::make_unique<ElTextStyle>();
    e->style->sheetIndex = sheet;
    e->style->excelIndex = column;
    // The element's path decides whether it belongs to a run: it has to equal the template's path,
    // or the refresh finds no element to fill.
    e->excelPath = path;
    e->state.sourceType = 1;
    return e;
}

QStringList texts(const ElDataPtr &e)
{
    QStringList out;
    for (const auto &c : *e->content.contents)
        out << c->content.value_or(QStringLiteral("<none>"));
    return out;
}

// A workbook of goods as the import met it, and the three elements bound to its columns.
const QString kGoods = QStringLiteral("Goods:Name,Code,Price;Tea,4001,1.50;Milk,4002,0.99|Notes:Note;x");
// The titles and the lists below share their index, which is the column's index in the sheet: 1
// gives "Code" and the pages "4001", "4002".
const QStringList kTitles{"Name", "Code", "Price"};
// Held by column, not by row, because one element shows one column and has one page per data row.
const QList<QStringList> kImported{{"Tea", "Milk"}, {"4001", "4002"}, {"1.50", "0.99"}};

// A template bound to the file at path, its first row the titles.
Template boundTo(const QString &path)
{
    Template templ;
    templ.excelPath = path;
    templ.excelFirstRowAsHeader = true;
    return templ;
}

// What an element's binding kept besides the indexes: stored before names and titles were
// kept, the sheet "Goods" by name, its name and the column's title too, or all that the
// import keeps today (also the title row, the first row of its pages and the sheet's width).
enum class Kept { indexes, sheetName, sheetAndTitle, everything };

// Elements with ids from firstId bound to the first count columns of the sheet at index,
// each showing the rows the import gave it.
TemplateUtils::ElDataList boundColumns(qint64 firstId, const QString &path, int sheet, int count, Kept kept)
{
    // Ids run on from firstId, so a call with 20 and 3 gives the elements 20, 21 and 22 for
    // columns 0, 1 and 2.
    TemplateUtils::ElDataList elements;
    for (int c = 0; c < count; ++c) {
        elements.push_back(bound(firstId + c, path, sheet, c));
        ElData &el = *elements.back();
        // Columns past the three of the goods sheet keep the single page "old" from bound(). The
        // test with ten elements relies on this: its first three show goods and the other seven
        // show "old".
        if (c < kImported.size()) {
            el.content.contents->clear();
            for (const QString &text : kImported[c])
                el.content.contents->push_back(
                    std::make_shared<Content>(Content{text, std::vector<CustomData>{CustomData::typed(text)}}));
            // The pages were just replaced, so the current page has to be chosen again from the
            // new ones.
            el.content.setPageIndex(0);
        }
        if (kept != Kept::indexes)
            el.style->sheetName = QStringLiteral("Goods");
        if (kept == Kept::sheetAndTitle || kept == Kept::everything)
            el.style->excelTitle = kTitles.value(c);
        if (kept == Kept::everything) {
            el.style->excelTitleRow = true;
            // Rows count from 0: the titles are row 0 and the pages began at row 1.
            el.style->excelFirstRow = 1;
            el.style->sheetColumns = 3;
        }
    }
    return elements;
}

// Where an element is bound: sheet name, sheet and column indexes, column title.
QString bindingOf(const ElData &e)
{
    // An index that is not set shows as -1 and a name that is not set as "-". A Code element with
    // everything kept gives "Goods 0:1 Code", one kept by indexes gives "- 0:1 -".
    return QStringLiteral("%1 %2:%3 %4")
        .arg(e.style->sheetName.value_or(QStringLiteral("-")))
        .arg(e.style->sheetIndex.value_or(-1))
        .arg(e.style->excelIndex.value_or(-1))
        .arg(e.style->excelTitle.value_or(QStringLiteral("-")));
}

// False when the file cannot be opened or takes fewer bytes than given. The file is closed as the
// function returns, so its contents are on disk before the caller starts a refresh.
bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The cells are the sheet's name followed by pairs of a cell reference and its text, such as
// "Goods", "A1", "Name". The inner call has three arguments and so goes to the fixture's function.
bool writeXlsx(const QString &path, const QStringList &cells) { return writeXlsx(QStringLiteral("cells"), path, cells); }

// What one refresh reported through its callback. The type stays empty and calls stays 0 until the
// callback has run; calls is a count rather than a flag so that a second report would show up as
// 2.
struct Outcome {
    std::optional<RefreshExcelType> type;
    TemplateUtils::RefreshReport report;
    QString message;
    int calls = 0;
};

} // namespace

// Lets a Kept value travel through QFETCH and addColumn. It has to stand at global scope, outside
// the unnamed namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(Kept)

class TestRefresh : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // A member rather than a local of run(), so it outlives the wait for a refresh that reports
    // late.
    QObject _owner;

    // Starts a refresh and turns its callback into a return value. The callback may come during
    // the call itself, in which case the loop below is not entered, or later from the event loop,
    // which qWait keeps turning. After 300 waits of 10 ms, about three seconds, it gives up and
    // returns an Outcome with calls at 0.
    Outcome run(Template &templ, const TemplateUtils::ElDataList &elements, TemplateUtils::RefreshOptions options = {})
    {
        // Shared with the callback, which holds its own reference: a report that arrives after the
        // wait has ended still writes to a live object and not to a stack frame that is gone.
        auto outcome = std::make_shared<Outcome>();
        TemplateUtils::refreshExcelData(
            &_owner, templ, elements,
            [outcome](RefreshExcelType type, const QString &message, const TemplateUtils::RefreshReport &report) {
                outcome->type = type;
                outcome->message = message;
                outcome->report = report;
                ++outcome->calls;
            },
            options);
        // Large files are read after a pause.
        for (int i = 0; i < 300 && outcome->calls == 0; ++i)
            QTest::qWait(10);
        // A copy, so a later report cannot change what the test is comparing.
        return *outcome;
    }

private slots:
    // Qt Test runs this before the other tests and skips them when it fails. The English table has
    // to be in place first because later tests compare whole English messages.
    void initTestCase() { QVERIFY(useEnglishTable()); }

    void refill_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<bool>("title");
        QTest::addColumn<QList<int>>("columns"); // one bound element per column; -1 has no index
        QTest::addColumn<RefreshExcelType>("type");
        QTest::addColumn<QStringList>("first");    // the first element's contents after
        QTest::addColumn<int>("missing");          // how many were not found
        QTest::newRow("three rows with a title give two pages")
            << QByteArray("Name,Price\nTea,1\nMilk,2\n") << true << QList<int>{0, 1} << RefreshExcelType::success
            << QStringList{"Tea", "Milk"} << 0;
        QTest::newRow("a title alone leaves no data")
            << QByteArray("Name\n") << true << QList<int>{0} << RefreshExcelType::excelDataNull << QStringList{"old"} << 0;
        QTest::newRow("the same row without a title is one page")
            << QByteArray("Name\n") << false << QList<int>{0} << RefreshExcelType::success << QStringList{"Name"} << 0;
        // The first row has four cells, so the valid indexes are 0 to 3 and 4 is lost. The element
        // on column 0 could be filled, yet it still shows "old": the columns are checked before
        // pages are written.
        QTest::newRow("a column past the first row's last stops the run before any element changes")
            << QByteArray("a,b,c,d\n1,2,3,4\n") << false << QList<int>{0, 4} << RefreshExcelType::lostColumns
            << QStringList{"old"} << 1;
        QTest::newRow("no element found its column")
            << QByteArray("a\n1\n") << false << QList<int>{3, 4} << RefreshExcelType::lostColumns << QStringList{"old"} << 2;
        // The row ",x" has text in its second cell, so it counts as a row and gives column 0 a
        // page without text. Compare the blank lines below, which give none.
        QTest::newRow("an empty cell gives a page without text; a short row too")
            << QByteArray("a,b\n,x\n1\n") << false << QList<int>{0} << RefreshExcelType::success
            << QStringList{"a", "<none>", "1"} << 0;
        // The index -1 becomes an element with neither sheet nor column index. It counts as
        // nothing to do, not as a lost column, so missing is 0.
        QTest::newRow("elements without indexes are left alone and the run succeeds")
            << QByteArray("a\n") << false << QList<int>{-1} << RefreshExcelType::success << QStringList{"old"} << 0;
        // A line holding just a comma has two empty cells and is as blank as an empty line, so
        // four lines give two pages.
        QTest::newRow("blank lines make no pages, as in the import")
            << QByteArray("a\n\n,\nb\n") << false << QList<int>{0} << RefreshExcelType::success << QStringList{"a", "b"} << 0;
        // The quote before b is not closed by the end of the file, which makes the whole file fail
        // instead of giving a guessed cell.
        QTest::newRow("an unreadable file") << QByteArray("a,\"b\n") << false << QList<int>{0}
                                            << RefreshExcelType::fileFailure << QStringList{"old"} << 0;
    }
    void refill()
    {
        QFETCH(QByteArray, csv);
        QFETCH(bool, title);
        QFETCH(QList<int>, columns);
        QFETCH(RefreshExcelType, type);
        QFETCH(QStringList, first);
        QFETCH(int, missing);
        const QString path = _dir.filePath(QStringLiteral("refill.csv"));
        QVERIFY(write(path, csv));
        Template templ;
        templ.excelPath = path;
        templ.excelFirstRowAsHeader = title;
        TemplateUtils::ElDataList elements;
        for (int c : columns) {
            elements.push_back(bound(100 + c, path, c < 0 ? std::nullopt : std::optional<int>(0),
                                     c < 0 ? std::nullopt : std::optional<int>(c)));
            // Bound as the import binds today: its pages need not be in the file.
            elements.back()->style->excelTitleRow = title;
        }
        // Taken before the run, to be compared by address afterwards.
        const ElContent::ContentList *list = elements.front()->content.contents.get();
        const Outcome outcome = run(templ, elements);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(*outcome.type, type);
        QCOMPARE(texts(elements.front()), first);
        QCOMPARE(int(outcome.report.lost.size()), missing);
        // The page list stays the one the canvas and its history hold.
        QCOMPARE(elements.front()->content.contents.get(), list);
        // The row whose element has no indexes succeeds with its page still "old". Its pages were
        // not rebuilt, so it is left out here.
        if (type == RefreshExcelType::success && first != QStringList{"old"}) {
            QCOMPARE(elements.front()->content.pageIndex, 0);
            QCOMPARE(elements.front()->content.current->content, elements.front()->content.contents->front()->content);
            QCOMPARE(int(elements.front()->content.current->list->size()), 1);
        }
    }

    // The goods workbook changed in a spreadsheet program, read again. Each element follows
    // its sheet by name and its column by title; what it cannot find once stops the run with
    // nothing changed. Elements stored before names and titles were kept go by their indexes
    // while their pages confirm them, and are named as maybe moved when they do not.
    void followsItsSheetAndColumns_data()
    {
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<Kept>("kept");
        QTest::addColumn<RefreshExcelType>("type");
        QTest::addColumn<QStringList>("pages");   // per element, its pages after
        QTest::addColumn<QStringList>("bindings"); // per element, its binding after
        QTest::addColumn<QStringList>("lost");    // what each lost element looked for
        QTest::addColumn<QStringList>("unsure");  // where each element that may have moved would be read
        QTest::addColumn<QStringList>("moved");   // the lines telling what was followed

        // Each entry is one element's pages joined by a space, so "Tea Milk" stands for two pages.
        const QStringList refilled{"Tea Milk", "4001 4002", "1.50 0.99"};
        // The elements already show these rows before the run, so in many cases the pages alone
        // cannot tell a refill from no change. The bindings, the report and the unset excelName
        // show the difference.
        const QStringList old = refilled;
        // The bindings before the run when everything is kept. A case that expects them again
        // after a stop shows that found columns were not written back either.
        const QStringList kept{"Goods 0:0 Name", "Goods 0:1 Code", "Goods 0:2 Price"};
        const QStringList byIndex{"- 0:0 -", "- 0:1 -", "- 0:2 -"};
        const QStringList none;
        QTest::newRow("unchanged") << kGoods << Kept::everything << RefreshExcelType::success << refilled << kept
                                   << none << none << none;
        // Bindings count from 0 and messages from 1: "Name" goes from index 0 to index 1, which
        // the message calls column 2.
        QTest::newRow("a column put in front: each follows its title")
            << "Goods:Id,Name,Code,Price;1,Tea,4001,1.50;2,Milk,4002,0.99|Notes:Note;x" << Kept::everything
            << RefreshExcelType::success << refilled
            << QStringList{"Goods 0:1 Name", "Goods 0:2 Code", "Goods 0:3 Price"} << none << none
            << QStringList{"column \"Name\" is now column 2", "column \"Code\" is now column 3",
                           "column \"Price\" is now column 4"};
        // Price stays at index 2, so it gets no line: what has not moved is not reported.
        QTest::newRow("two columns swapped")
            << "Goods:Code,Name,Price;4001,Tea,1.50;4002,Milk,0.99|Notes:Note;x" << Kept::everything
            << RefreshExcelType::success << refilled
            << QStringList{"Goods 0:1 Name", "Goods 0:0 Code", "Goods 0:2 Price"} << none << none
            << QStringList{"column \"Name\" is now column 2", "column \"Code\" is now column 1"};
        // The sheet moves from index 0 to 1, told once as sheet 2 although three elements follow
        // it. Its columns kept their places inside the sheet, so they add no lines.
        QTest::newRow("a sheet put in front: the bound one found by its name")
            << "Summary:Other;zzz|" + kGoods << Kept::everything << RefreshExcelType::success << refilled
            << QStringList{"Goods 1:0 Name", "Goods 1:1 Code", "Goods 1:2 Price"} << none << none
            << QStringList{"sheet \"Goods\" is now sheet 2"};
        // The template remembers the sheets Goods and Notes. Notes is still second and the number
        // of sheets is the same, so the unknown sheet at index 0 is taken as Goods renamed.
        QTest::newRow("the sheet renamed in place, the others as they were: read there, the new name kept")
            << "Stock:Name,Code,Price;Tea,4001,1.50;Milk,4002,0.99|Notes:Note;x" << Kept::everything
            << RefreshExcelType::success << refilled
            << QStringList{"Stock 0:0 Name", "Stock 0:1 Code", "Stock 0:2 Price"} << none << none
            << QStringList{"sheet \"Goods\" is now read from sheet \"Stock\""};
        // Stock is first accepted as the renamed sheet, and then Code is not among its titles. The
        // run stops, so the bindings go on saying Goods.
        QTest::newRow("the sheet renamed and a column removed: the column is what is missing")
            << "Stock:Name,Price;Tea,1.50;Milk,0.99|Notes:Note;x" << Kept::everything << RefreshExcelType::lostColumns
            << old << kept << QStringList{"\"Code\""} << none << none;
        // The file has one sheet where two were remembered, so the sheet at index 0 is not certain
        // to be the old one. Its places go to unsure instead of lost, even though titles and rows
        // agree.
        QTest::newRow("the sheet renamed and another removed: may be another sheet, nothing changes")
            << "Stock:Name,Code,Price;Tea,4001,1.50" << Kept::everything << RefreshExcelType::lostColumns << old
            << kept << none << QStringList{"0:0", "0:1", "0:2"} << none;
        // Notes is one of the remembered names and so is known to be a different sheet. Matching
        // titles do not outweigh that, and the elements are lost rather than unsure.
        QTest::newRow("the bound sheet deleted, one with its titles now at its place: lost, nothing changes")
            << "Notes:Name,Code,Price;Pen,7001,3.00" << Kept::everything << RefreshExcelType::lostColumns << old
            << kept << QStringList{"\"Goods\"", "\"Goods\"", "\"Goods\""} << none << none;
        // The same file as in the case before, but without remembered sheet names nothing tells
        // that Notes is another sheet, so its columns are offered as unsure.
        QTest::newRow("the bound sheet gone, sheets kept before names of the file: may be the one at its place")
            << "Notes:Name,Code,Price;Pen,7001,3.00" << Kept::sheetAndTitle << RefreshExcelType::lostColumns << old
            << kept << none << QStringList{"0:0", "0:1", "0:2"} << none;
        // Index 1 now holds Price. The element must not fall back on its index when its title is
        // missing, or it would show prices as codes.
        QTest::newRow("a bound column removed: nothing changes, the lost one named")
            << "Goods:Name,Price;Tea,1.50;Milk,0.99|Notes:Note;x" << Kept::everything << RefreshExcelType::lostColumns
            << old << kept << QStringList{"\"Code\""} << none << none;
        // Code stands at indexes 0 and 2 while the element was bound to 1, so neither copy can be
        // preferred. Name and Price were found, but a run that stops reports no moves.
        QTest::newRow("a title found twice away from its place: nothing changes")
            << "Goods:Code,Name,Code,Price;4001,Tea,4001,1.50" << Kept::everything << RefreshExcelType::lostColumns
            << old << kept << QStringList{"\"Code\""} << none << none;
        // The copy at the old index 1 holds 9999 and the one beside it holds the old value 4001.
        // Position does not settle which is meant, so the title counts as lost.
        QTest::newRow("a title found twice, one copy at its place: nothing changes")
            << "Goods:Name,Code,Code,Price;Tea,9999,4001,1.50|Notes:Note;x" << Kept::everything
            << RefreshExcelType::lostColumns << old << kept << QStringList{"\"Code\""} << none << none;
        QTest::newRow("a header renamed is a column lost")
            << "Goods:Product,Code,Price;Tea,4001,1.50" << Kept::everything << RefreshExcelType::lostColumns << old
            << kept << QStringList{"\"Name\""} << none << none;
        QTest::newRow("the bound sheet gone: each element names it")
            << "Notes:Note;x" << Kept::everything << RefreshExcelType::lostColumns << old << kept
            << QStringList{"\"Goods\"", "\"Goods\"", "\"Goods\""} << none << none;
        // The old pages are found at the old indexes, which confirms the binding. It then gains
        // its names: "- 0:0 -" becomes "Goods 0:0 Name", and the next refresh can follow the
        // title.
        QTest::newRow("stored without names, unchanged: by index, the titles kept from now on")
            << kGoods << Kept::indexes << RefreshExcelType::success << refilled << kept << none << none << none;
        // The pages Tea and Milk are now in column 1, so the place is offered as 0:1. It is a
        // guess from the contents, so the run stops and leaves the binding for the user to settle.
        QTest::newRow("stored without names: a column put in front is found by its pages, nothing changes")
            << "Goods:Id,Name,Code,Price;1,Tea,4001,1.50;2,Milk,4002,0.99" << Kept::indexes
            << RefreshExcelType::lostColumns << old << byIndex << none << QStringList{"0:1", "0:2", "0:3"} << none;
        QTest::newRow("stored without names: a sheet in front, the pages found on the next one")
            << "Summary:Other;zzz|" + kGoods << Kept::indexes << RefreshExcelType::lostColumns << old << byIndex << none
            << QStringList{"1:0", "1:1", "1:2"} << none;
        // Oats matches no earlier page at the old index or elsewhere, so the places offered are
        // the old indexes themselves.
        QTest::newRow("stored without names: new rows throughout cannot confirm the columns")
            << "Goods:Name,Code,Price;Oats,5001,2.10" << Kept::indexes << RefreshExcelType::lostColumns << old
            << byIndex << none << QStringList{"0:0", "0:1", "0:2"} << none;
    }
    void followsItsSheetAndColumns()
    {
        QFETCH(QString, rewritten);
        QFETCH(Kept, kept);
        QFETCH(RefreshExcelType, type);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, bindings);
        QFETCH(QStringList, lost);
        QFETCH(QStringList, unsure);
        QFETCH(QStringList, moved);
        const QString path = _dir.filePath(QStringLiteral("goods.xlsx"));
        QVERIFY(RawWorkbook::write(path, rewritten));
        Template templ = boundTo(path);
        // Only the fullest kind of binding comes with the remembered sheet names. The cases for
        // the other kinds depend on this list being unset.
        if (kept == Kept::everything)
            templ.excelSheetNames = QStringList{"Goods", "Notes"};
        const TemplateUtils::ElDataList elements = boundColumns(20, path, 0, 3, kept);
        const Outcome outcome = run(templ, elements);
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(*outcome.type, type);
        QStringList pagesAfter, bindingsAfter, lostAfter, unsureAfter;
        for (const ElDataPtr &el : elements) {
            pagesAfter << texts(el).join(u' ');
            bindingsAfter << bindingOf(*el);
        }
        for (const TemplateUtils::LostColumn &l : outcome.report.lost)
            lostAfter << l.sought;
        for (const TemplateUtils::UnsureColumn &u : outcome.report.unsure)
            unsureAfter << QStringLiteral("%1:%2").arg(u.sheet).arg(u.column);
        QCOMPARE(pagesAfter, pages);
        QCOMPARE(bindingsAfter, bindings);
        QCOMPARE(lostAfter, lost);
        QCOMPARE(unsureAfter, unsure);
        QCOMPARE(outcome.report.moved, moved);
        // A run that stops leaves the file it was bound to, and every element as it was.
        if (type != RefreshExcelType::success)
            for (const ElDataPtr &el : elements)
                QVERIFY(!el->excelName);
    }

    // After the user has seen what is lost: the others take their rows. The lost one keeps
    // its pages and binding while the rows are the ones it was read with; when they have
    // changed, its pages would sit beside other rows' data, so it shows nothing instead.
    void goingAheadKeepsOrEmptiesTheLost_data()
    {
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<QStringList>("lostPages");
        QTest::addColumn<QString>("heading");
        // The columns have changed places, but Tea is still before Milk, so the codes 4001 and
        // 4002 still belong beside the rows the others now show.
        QTest::newRow("the same rows: kept") << QStringLiteral("Goods:Price,Name;1.50,Tea;0.99,Milk")
                                             << QStringList{"4001", "4002"}
                                             << QStringLiteral("These elements kept their earlier data:");
        // The same cells in another order count as changed: page 1 is now Milk, and the old code
        // on page 1 belongs to Tea.
        QTest::newRow("rows sorted: emptied") << QStringLiteral("Goods:Price,Name;0.99,Milk;1.50,Tea")
                                              << QStringList{""}
                                              << QStringLiteral("The rows have changed, so these elements show no data now:");
        QTest::newRow("a row removed: emptied") << QStringLiteral("Goods:Price,Name;1.50,Tea")
                                                << QStringList{""}
                                                << QStringLiteral("The rows have changed, so these elements show no data now:");
    }
    void goingAheadKeepsOrEmptiesTheLost()
    {
        QFETCH(QString, rewritten);
        QFETCH(QStringList, lostPages);
        QFETCH(QString, heading);
        const QString path = _dir.filePath(QStringLiteral("kept.xlsx"));
        QVERIFY(RawWorkbook::write(path, rewritten));
        Template templ = boundTo(path);
        const TemplateUtils::ElDataList elements = boundColumns(30, path, 0, 3, Kept::everything);
        // The option lets the run go on past lost columns, so it ends in success while the report
        // still lists them.
        const Outcome outcome = run(templ, elements, TemplateUtils::RefreshOptions{true});
        QCOMPARE(*outcome.type, RefreshExcelType::success);
        QCOMPARE(texts(elements[1]), lostPages);
        // Index 1 now holds Name, yet the lost element keeps index 1 and the title Code: going
        // ahead does not rebind it to whatever stands there.
        QCOMPARE(bindingOf(*elements[1]), QStringLiteral("Goods 0:1 Code"));
        QCOMPARE(int(outcome.report.lost.size()), 1);
        QCOMPARE(outcome.report.lost.front().element, elements[1]);
        // The message names the element as the user knew it, with its earlier text.
        QVERIFY2(outcome.message.contains(heading + QStringLiteral("\nText \"4001\": column \"Code\" is not in the file")),
                 qPrintable(outcome.message));
        // Name went from index 0 to 1 and Price from 2 to 0; the lost Code is not counted as
        // moved.
        QCOMPARE(outcome.report.moved.size(), 2);
    }

    // Each element reads its rows as its own binding recorded them, whatever the template's
    // flag says (it is the last binding's): a titled column from the row after its title, a
    // column bound without titles from the row its pages began at, so the title row a
    // selection left out never becomes a label.
    void eachElementReadsTheRowsItWasBoundTo_data()
    {
        QTest::addColumn<bool>("templateTitled");
        QTest::newRow("the template says titles") << true;
        QTest::newRow("the template says none") << false;
    }
    void eachElementReadsTheRowsItWasBoundTo()
    {
        QFETCH(bool, templateTitled);
        const QString path = _dir.filePath(QStringLiteral("rows.csv"));
        QVERIFY(write(path, "Name,Code,Note\nTea,4001,a\nMilk,4002,b\n"));
        Template templ;
        templ.excelPath = path;
        templ.excelFirstRowAsHeader = templateTitled;
        // One element for each way of binding: row 0 known as titles, row 0 left out by the
        // selection, and row 0 shown as data. They share a file but not a column, so their pages
        // cannot be confused.
        const ElDataPtr titled = bound(1, path, 0, 0), skipped = bound(2, path, 0, 1), whole = bound(3, path, 0, 2);
        titled->style->excelTitleRow = true;
        titled->style->excelTitle = QStringLiteral("Name");
        titled->style->excelFirstRow = 1;
        skipped->style->excelTitleRow = false;
        skipped->style->excelTitle = QStringLiteral("Code");
        // With no title row but a first row of 1, "Code" in row 0 must not turn up as a page.
        skipped->style->excelFirstRow = 1;
        whole->style->excelTitleRow = false;
        // From row 0 the element has three pages, "Note", "a" and "b", one more than its
        // neighbours, also when the template says the file has titles.
        whole->style->excelFirstRow = 0;
        for (const ElDataPtr &el : {titled, skipped, whole})
            el->style->sheetColumns = 3;
        const Outcome outcome = run(templ, {titled, skipped, whole});
        QCOMPARE(*outcome.type, RefreshExcelType::success);
        QCOMPARE(texts(titled), (QStringList{"Tea", "Milk"}));
        QCOMPARE(texts(skipped), (QStringList{"4001", "4002"}));
        QCOMPARE(texts(whole), (QStringList{"Note", "a", "b"}));
        // A CSV file has one sheet, which is given the name Sheet1 in the bindings after the run.
        QCOMPARE(bindingOf(*skipped), QStringLiteral("Sheet1 0:1 Code"));
        // Row 0 is data for this element, so "Note" is not recorded as its title.
        QCOMPARE(bindingOf(*whole), QStringLiteral("Sheet1 0:2 -"));
    }

    // Ten elements lose their sheet: the message names eight and counts the rest.
    void aLongListIsCounted()
    {
        const QString path = _dir.filePath(QStringLiteral("long.xlsx"));
        QVERIFY(RawWorkbook::write(path, QStringLiteral("Other:a;b")));
        Template templ = boundTo(path);
        // Index 3 lies past the file's one sheet, and that sheet has another name, so neither the
        // name nor the index leads anywhere and the ten elements are lost.
        const TemplateUtils::ElDataList elements = boundColumns(40, path, 3, 10, Kept::sheetName);
        const Outcome outcome = run(templ, elements);
        QCOMPARE(*outcome.type, RefreshExcelType::lostColumns);
        const QStringList lines = outcome.message.split(u'\n');
        // One heading, eight named elements and the line with the count make ten lines.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[1], QStringLiteral("Text \"Tea\": sheet \"Goods\" is not in the file"));
        QCOMPARE(lines.back(), QStringLiteral("and 2 more"));
    }

    void checksComeInOrder_data()
    {
        QTest::addColumn<QString>("bound");   // the template's bound path; "-" none
        QTest::addColumn<QString>("element"); // the element's bound path
        QTest::addColumn<RefreshExcelType>("type");
        const QString there = _dir.filePath(QStringLiteral("there.csv"));
        const QString gone = _dir.filePath(QStringLiteral("gone.csv"));
        // Each case passes the checks before its own: here the element's file exists, but the
        // template has no path. Next the template has one that no element shares, and last the two
        // agree on a file that is not there.
        QTest::newRow("no bound file") << QStringLiteral("-") << there << RefreshExcelType::noPath;
        QTest::newRow("no element bound to it") << there << gone << RefreshExcelType::noExcelData;
        QTest::newRow("the file is gone") << gone << gone << RefreshExcelType::noFoundFile;
    }
    void checksComeInOrder()
    {
        QFETCH(QString, bound);
        QFETCH(QString, element);
        QFETCH(RefreshExcelType, type);
        QVERIFY(write(_dir.filePath(QStringLiteral("there.csv")), "a\n"));
        Template templ;
        if (bound != QLatin1String("-"))
            templ.excelPath = bound;
        // The :: is needed because the fetched string named bound hides the function here.
        const Outcome outcome = run(templ, {::bound(1, element, 0, 0)});
        QCOMPARE(*outcome.type, type);
    }

    // A workbook written by another program, changed on disk: the rows that are there now.
    void workbookChangedOnDisk()
    {
        const QString path = _dir.filePath(QStringLiteral("goods.xlsx"));
        QVERIFY(writeXlsx(path, {"Goods", "A1", "Name", "B1", "Code", "A2", "Tea", "B2", "4001"}));
        Template templ;
        templ.excelPath = path;
        templ.excelFirstRowAsHeader = true;
        const ElDataPtr code = bound(7, path, 0, 1);
        // Marks the binding as one of today's kind. Without it the page "old", which is not in the
        // file, would have to confirm the column.
        code->style->excelTitleRow = true;
        QCOMPARE(*run(templ, {code}).type, RefreshExcelType::success);
        QCOMPARE(texts(code), QStringList{"4001"});
        // Row 4 has no cells and gives no page, so 4004 from row 5 comes straight after 4002.
        QVERIFY(writeXlsx(path, {"Goods", "A1", "Name", "B1", "Code", "A2", "Tea", "B2", "4001", "A3", "Milk", "B3",
                                 "4002", "B5", "4004"}));
        QCOMPARE(*run(templ, {code}).type, RefreshExcelType::success);
        QCOMPARE(texts(code), (QStringList{"4001", "4002", "4004"}));
        // A run that succeeds records the file's name without its folder. Tests of failed runs
        // check that this is still unset.
        QCOMPARE(code->excelName.value_or(QString()), QStringLiteral("goods.xlsx"));
    }

    // A title-only sheet fails the run wherever its element stands in the list, and the
    // elements before it keep their pages: a failed refresh changes nothing.
    void aFailedRefreshChangesNoElement_data()
    {
        QTest::addColumn<QList<int>>("sheets"); // one element per sheet, bound to its first column
        // With the good sheet first, a refresh that wrote as it went would already have filled
        // element 10 before it met the empty sheet.
        QTest::newRow("the empty sheet's element last") << QList<int>{0, 2};
        QTest::newRow("the empty sheet's element first") << QList<int>{2, 0};
    }
    void aFailedRefreshChangesNoElement()
    {
        QFETCH(QList<int>, sheets);
        const QString path = _dir.filePath(QStringLiteral("sheets.xlsx"));
        QVERIFY(writeXlsx(QStringLiteral("main"), path)); // "Données" with rows, "Second", "Empty"
        Template templ = boundTo(path);
        TemplateUtils::ElDataList elements;
        for (int sheet : sheets)
            elements.push_back(bound(10 + sheet, path, sheet, 0));
        QCOMPARE(*run(templ, elements).type, RefreshExcelType::excelDataNull);
        for (const ElDataPtr &el : elements) {
            QCOMPARE(texts(el), QStringList{"old"});
            QVERIFY(!el->excelName);
        }
    }

    void alternateFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        // Both large files have the same size, so the pair shows that the limit depends on the
        // kind of file.
        QTest::newRow("an old workbook over its limit") << QStringLiteral("big.xls") << 400000 << false;
        QTest::newRow("a text file of the same size") << QStringLiteral("big.csv") << 400000 << true;
        QTest::newRow("a file that is not there") << QStringLiteral("-") << 0 << false;
    }
    void alternateFile()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(bool, taken);
        const QString old = _dir.filePath(QStringLiteral("old.csv"));
        QVERIFY(write(old, "a\n"));
        const QString path = _dir.filePath(name == QLatin1String("-") ? QStringLiteral("none.csv") : name);
        if (name != QLatin1String("-"))
            QVERIFY(write(path, QByteArray(size, 'x')));
        TemplateSet set = TemplateSet::create(5, QStringLiteral("S"), 400, 240, 5, 5);
        set.templates.push_back(Template::create(5, 400, 240, 5, 5));
        // Set before the page is built, because the page shows this path from the start.
        set.templates.front().excelPath = old;
        // The second element is bound to a different file and must keep its path whether or not
        // the new file is taken.
        const ElDataPtr a = bound(1, old, 0, 0), other = bound(2, QStringLiteral("/elsewhere.csv"), 0, 0);
        ExcelRefreshPath page(set, {a, other});
        QCOMPARE(page.pathBox()->text(), old);
        QCOMPARE(page.changeFile(path), taken);
        // The box, the template and the bound element have to agree: after a refusal the three
        // still name the old file, otherwise the three name the new one.
        const QString now = taken ? path : old;
        QCOMPARE(page.pathBox()->text(), now);
        QCOMPARE(set.templates.front().excelPath.value_or(QString()), now);
        QCOMPARE(a->excelPath.value_or(QString()), now);
        QCOMPARE(other->excelPath.value_or(QString()), QStringLiteral("/elsewhere.csv"));
        // The contents wait for Refresh.
        QCOMPARE(texts(a), QStringList{"old"});
    }
};

// Supplies main() with the application object whose event loop run() waits on. The moc include
// after it is needed because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestRefresh)
#include "tst_refresh.moc"
