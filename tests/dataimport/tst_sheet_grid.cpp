/*
 * Drives the spreadsheet import grid through real widgets with Qt Test and checks selection, sheet
 * tabs, column widths, painting and the elements an import produces. Small builders turn joined
 * strings into sheets and a workbook, and the Grid fixture shows a page over that workbook, sends
 * it mouse clicks at the rectangles the page reports, and catches what its callback delivers. Some
 * tests start instead from a CSV on disk, and one goes through the whole import dialog. The event
 * bus, the translator, the error reporter and the dialog's list of imported elements are shared by
 * the process, so tests that touch them set or clear them themselves.
 */
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/TemplateUtils.h"

#include "model/I18n.h"
#include "model/events/Events.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QScrollBar>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>

namespace {

// Rows of "|"-joined cells, "~" for a cell the file does not hold.
ExcelSheet sheet(const QString &name, const QStringList &rows)
{
    // An empty string gives a row with no cells at all, while "|||" gives four cells that each
    // hold an empty string. Tests rely on the difference between a row without cells, a cell
    // without a value ("~") and a cell holding "".
    ExcelSheet s{name, {}};
    for (const QString &line : rows) {
        ExcelRow row;
        if (!line.isEmpty())
            for (const QString &cell : line.split(QLatin1Char('|')))
                row.rowCells.push_back(cell == QLatin1String("~") ? std::nullopt : std::optional<QString>(cell));
        s.rows.push_back(row);
    }
    return s;
}

// Wraps the sheets in a workbook with a fixed file name and path. No such file is opened; the two
// strings only have to come back unchanged on the imported elements.
ExcelData book(std::vector<ExcelSheet> sheets)
{
    ExcelData d;
    d.sheets = std::move(sheets);
    d.fileName = QStringLiteral("list.csv");
    d.path = QStringLiteral("/data/list.csv");
    return d;
}

// A products sheet: A to C, four rows.
ExcelData products()
{
    // The first row is the headings, so there are five rows in all. The "|4003|" row has a value
    // in the middle column only, which makes it blank for a selection in A or C but not for one
    // that includes B.
    return book({sheet(QStringLiteral("Sheet1"), {"Name|Code|Price", "Tea|4001|2.5", "Milk|4002|1.2", "|4003|", "Salt|4004|0.9"})});
}

// Three full columns: a sheet whose every row stays whichever column is painted alone.
const QStringList kShelfColumns[3] = {{"Name", "Tea", "Milk", "Rice", "Salt"},
                                      {"Code", "4001", "4002", "4003", "4004"},
                                      {"Price", "2.5", "1.2", "3.1", "0.9"}};

// Turns the column lists into joined rows, so the same lists serve both as the grid's input and as
// the expected cells of each column.
ExcelData shelf()
{
    QStringList rows;
    for (int r = 0; r < int(kShelfColumns[0].size()); ++r)
        rows << QStringList{kShelfColumns[0][r], kShelfColumns[1][r], kShelfColumns[2][r]}.join(u'|');
    return book({sheet(QStringLiteral("Sheet1"), rows)});
}

QStringList texts(const ExcelElement &e)
{
    QStringList out;
    for (const Content &c : e.contents)
        out << c.content.value_or(QStringLiteral("<none>"));
    return out;
}

// The callback captures this, so a Grid has to stay where it was built. The page is declared after
// the result and is therefore destroyed first, while the result it may write to still exists.
struct Grid {
    // Three outcomes in layers: the outer optional is empty until the callback runs, the inner one
    // is empty when the user cancels, and the vector may itself be empty when an import fails.
    std::optional<std::optional<std::vector<ExcelElement>>> result;
    std::unique_ptr<ExcelDetailPage> page;

    // Mode 0 shows one chosen column and mode 1 shows all of them side by side. The page is shown
    // at a fixed size because the clicks, the number of columns in view and the painted images
    // depend on its layout.
    Grid(ExcelData data, int mode = 1)
    {
        page = std::make_unique<ExcelDetailPage>(mode, ElementType::text, 99, std::move(data),
                                                 [this](std::optional<std::vector<ExcelElement>> r) { result = std::move(r); });
        page->resize(900, 600);
        page->show();
    }

    // Clicks the centre of the cell in the body's own coordinates; row and column count from zero.
    // The modifiers travel with the mouse event, without any key event being sent.
    void click(int row, int column, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(page->body(), Qt::LeftButton, mods, page->cellRect(row, column).center());
    }
    void clickColumn(int column, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(page->columnHeader(), Qt::LeftButton, mods, page->columnHeaderRect(column).center());
    }
    void clickRow(int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(page->rowHeader(), Qt::LeftButton, mods, page->rowHeaderRect(row).center());
    }
    // Names cells as a spreadsheet does, in the order the selection yields them: row 1, column 2
    // becomes "C2". One letter is used per column, so this suits only the first 26 columns.
    QStringList selected() const
    {
        QStringList out;
        for (const auto &c : page->selection().selectedCells())
            out << QStringLiteral("%1%2").arg(QChar('A' + c.column)).arg(c.row + 1);
        return out;
    }
    // The cell from which Shift ranges are measured, or "-" when the selection has none, which the
    // page reports as a negative row.
    QString start() const
    {
        const auto &s = page->selection();
        return s.startRow() < 0 ? QStringLiteral("-") : QStringLiteral("%1%2").arg(QChar('A' + s.startColumn())).arg(s.startRow() + 1);
    }
    // Clears the previous result first, so an import that never calls back cannot be mistaken for
    // an earlier one. No callback, a cancel and an empty import all come back as an empty vector;
    // tests that must tell them apart look at the result itself.
    std::vector<ExcelElement> import()
    {
        result.reset();
        page->addExcelElement();
        return result && *result ? **result : std::vector<ExcelElement>{};
    }
};

// The inside of a column's cells as the body paints them, borders left out (a neighbour
// shares them).
QImage paintedColumn(ExcelDetailPage *page, int column)
{
    const QImage body = page->body()->grab().toImage();
    // Starts from a null rectangle and unites the cells of every shown row, which gives the whole
    // column as one block. Two pixels are then cut from each side to drop the borders.
    QRect cells;
    for (int r = 0; r < page->rowCount(); ++r)
        cells |= page->cellRect(r, column);
    return body.copy(cells.adjusted(2, 2, -2, -2));
}

// The same rows holding only the one column, painted alone.
QImage paintedAlone(const QStringList &column, int mode)
{
    // The mode has to match that of the grid compared with, since the default width differs: 268
    // in mode 0 and 134 in mode 1. In this one-column sheet the column is always number 0.
    Grid alone(book({sheet(QStringLiteral("Sheet1"), column)}), mode);
    return paintedColumn(alone.page.get(), 0);
}

// Sends a key state straight over the event bus, as a substitute for a key press in the dialog,
// then runs pending events so that queued work is done before the next check.
void fireKey(ExcelState s)
{
    EventBusExt::getDefault().fire(ExcelShortKeyEvent(s));
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs each private slot as a test, in the order declared here. A slot with the suffix
// _data is not a test: it runs before its namesake and supplies the rows that one fetches.
class TestSheetGrid : public QObject {
    Q_OBJECT

private slots:
    void shapeOfASheet();
    void sheetTabsAndTheTabKey();
    void manySheetTabsKeepTheirNames();
    void titleRow();
    void clickShiftAndToggle();
    void dragDrawsARectangle();
    void rowsColumnsAndSelectAll();
    void columnResizeStopsAt80();
    void singleColumnMode();
    void theChosenColumnIsTheOneShown_data();
    void theChosenColumnIsTheOneShown();
    void everyColumnIsShownSideBySide();
    void keysFromTheDialog();
    void columnNamesInTheLanguagesOwnOrder_data();
    void columnNamesInTheLanguagesOwnOrder();
    void elementsFromSelections_data();
    void elementsFromSelections();
    void cellBeyondTheLastColumnFails();
    void emptyCellsGiveEmptyContents();
    void nothingSelected();
    void columnsBecomeDataPages();
    void aWideSheetHoldsChoosersForTheColumnsInViewOnly();
};

void TestSheetGrid::shapeOfASheet()
{
    // Of the five rows only "a|b|c" and "x|~" stay: the others have no cells, cells without
    // values, or empty strings only. The blank row of four cells does not widen the grid, which
    // keeps three columns.
    Grid g(book({sheet(QStringLiteral("S"), {"a|b|c", "", "~|~|~", "x|~", "|||"})}));
    QCOMPARE(g.page->rowCount(), 2); // blank rows are not shown
    QCOMPARE(g.page->columns().size(), size_t(3));
    QCOMPARE(g.page->columnLabel(0), QStringLiteral("1")); // no translations loaded
    QCOMPARE(g.page->columns()[0].width, 134.0);
    QCOMPARE(g.page->cellText(1, 0), QStringLiteral("x"));
    QCOMPARE(g.page->cellText(1, 1), QString()); // none shows as ""
    // A cell without a value still belongs to its row and can be selected; a place past the end of
    // the row cannot, so the click on it below selects nothing.
    QVERIFY(g.page->selection().hasCell(1, 1));
    QVERIFY(!g.page->selection().hasCell(1, 2)); // the row has no third cell
    g.click(1, 2);
    QVERIFY(g.selected().isEmpty());
}

void TestSheetGrid::sheetTabsAndTheTabKey()
{
    Grid g(book({sheet(QStringLiteral("One"), {"1"}), sheet(QStringLiteral("Two"), {"2|2"}), sheet(QStringLiteral("Three"), {"3|3|3"})}));
    QCOMPARE(g.page->sheetNames(), (QStringList{"One", "Two", "Three"}));
    // Tabs are found by object name, numbered from zero, so "sheetTab2" is the third sheet.
    auto *third = g.page->findChild<QPushButton *>(QStringLiteral("sheetTab2"));
    QVERIFY(third);
    QTest::mouseClick(third, Qt::LeftButton);
    QCOMPARE(g.page->sheetIndex(), 2);
    QCOMPARE(g.page->columns().size(), size_t(3));
    // Widens a column of the third sheet before leaving it. The Tab key wraps from the last sheet
    // to the first, and two more presses return to the third, where the default width is back.
    g.page->resizeColumn(0, 300);
    fireKey(ExcelState::tab);
    QCOMPARE(g.page->sheetIndex(), 0);
    QCOMPARE(g.page->cellText(0, 0), QStringLiteral("1"));
    fireKey(ExcelState::tab);
    fireKey(ExcelState::tab);
    QCOMPARE(g.page->columns()[0].width, 134.0); // widths do not survive a sheet switch
}

// A workbook of many sheets: each tab keeps room for its name, those past the grid's width
// are scrolled to, and the sheet the Tab key shows brings its tab into view.
void TestSheetGrid::manySheetTabsKeepTheirNames()
{
    std::vector<ExcelSheet> sheets;
    // Sheet names and cell texts count from 1 while tabs and sheet indexes count from 0, so the
    // sheet at index 28 is the one whose cell reads "29".
    for (int i = 1; i <= 30; ++i)
        sheets.push_back(sheet(QStringLiteral("Sheet %1").arg(i), {QString::number(i)}));
    Grid g(book(std::move(sheets)));
    QVERIFY(QTest::qWaitForWindowExposed(g.page.get()));
    QCoreApplication::processEvents();
    // The tabs do not make the grid wider than the dialog gives it.
    QVERIFY(g.page->minimumSizeHint().width() <= 900);
    QCOMPARE(g.page->width(), 900);
    const auto tab = [&g](int i) { return g.page->findChild<QPushButton *>(QStringLiteral("sheetTab%1").arg(i)); };
    // Where a tab shows inside the page, clipped by what holds it.
    const auto shownPart = [&g](QWidget *w) {
        QRect r = w->rect();
        for (QWidget *p = w; p != g.page.get(); p = p->parentWidget())
            r = QRect(p->mapToParent(r.topLeft()), r.size()) & p->parentWidget()->rect();
        return r;
    };
    for (int i = 0; i < 30; ++i) {
        QVERIFY(tab(i));
        QVERIFY2(tab(i)->width() >= tab(i)->sizeHint().width(), qPrintable(QStringLiteral("tab %1").arg(i)));
        QVERIFY(tab(i)->height() >= tab(i)->sizeHint().height());
    }
    QCOMPARE(shownPart(tab(0)).size(), tab(0)->size());
    QVERIFY(shownPart(tab(29)).isEmpty());
    // From index 0, 29 presses reach index 29, the last sheet, without wrapping round.
    for (int i = 0; i < 29; ++i)
        fireKey(ExcelState::tab);
    QCOMPARE(g.page->sheetIndex(), 29);
    // These checks retry because layout and scrolling may settle only after further events. The
    // tab must keep its full size as well as come into view.
    QTRY_VERIFY(tab(29)->width() >= tab(29)->sizeHint().width() && tab(29)->height() >= tab(29)->sizeHint().height());
    QTRY_COMPARE(shownPart(tab(29)).size(), tab(29)->size());
    QTest::mouseClick(tab(28), Qt::LeftButton);
    QCOMPARE(g.page->sheetIndex(), 28);
    QCOMPARE(g.page->cellText(0, 0), QStringLiteral("29"));
}

void TestSheetGrid::titleRow()
{
    // With a single row, using it as the title leaves no data to show, hence the empty sheet.
    // Switching the option off brings the row back.
    Grid g(book({sheet(QStringLiteral("S"), {"Only|Row"})}));
    QVERIFY(!g.page->isEmptySheetShown());
    g.page->setFirstRowAsTitle(true);
    QVERIFY(g.page->isEmptySheetShown());
    g.page->setFirstRowAsTitle(false);
    QVERIFY(!g.page->isEmptySheetShown());
    QCOMPARE(g.page->rowCount(), 1);

    Grid t(products());
    t.page->setFirstRowAsTitle(true);
    QCOMPARE(t.page->columnLabel(1), QStringLiteral("Code"));
    // Shown rows are counted after the title, so row 0 is now "Tea" and no longer "Name".
    QCOMPARE(t.page->cellText(0, 0), QStringLiteral("Tea"));
}

void TestSheetGrid::clickShiftAndToggle()
{
    Grid g(products());
    g.click(0, 0);
    // Shift selects the rectangle between the start cell and the clicked one, here A1 to C3, nine
    // cells, and leaves the start at A1 for the next Shift click.
    g.click(2, 2, Qt::ShiftModifier);
    QCOMPARE(g.selected(), (QStringList{"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3", "C3"}));
    QCOMPARE(g.start(), QStringLiteral("A1"));

    g.click(1, 1); // a plain click replaces the selection
    QCOMPARE(g.selected(), QStringList{"B2"});
    g.click(1, 1); // a second click on the only selected start cell clears it
    QVERIFY(g.selected().isEmpty());
    QCOMPARE(g.start(), QStringLiteral("-"));

    g.click(0, 0, Qt::ControlModifier);
    g.click(2, 1, Qt::ControlModifier);
    g.click(4, 2, Qt::ControlModifier);
    QCOMPARE(g.selected().size(), 3);
    QCOMPARE(g.start(), QStringLiteral("A1"));
    g.click(0, 0, Qt::ControlModifier); // deselecting the start moves it
    QCOMPARE(g.selected(), (QStringList{"B3", "C5"}));
    // Either remaining cell will do as the new start; the test fixes only that it is one still
    // selected.
    QVERIFY(g.start() == QStringLiteral("B3") || g.start() == QStringLiteral("C5"));
}

void TestSheetGrid::dragDrawsARectangle()
{
    Grid g(products());
    // Selects A5 first, so the result also shows that a plain drag replaces what was selected
    // before.
    g.click(4, 0);
    QTest::mousePress(g.page->body(), Qt::LeftButton, {}, g.page->cellRect(1, 1).center());
    QTest::mouseMove(g.page->body(), g.page->cellRect(2, 1).center());
    QTest::mouseMove(g.page->body(), g.page->cellRect(3, 2).center());
    QTest::mouseRelease(g.page->body(), Qt::LeftButton, {}, g.page->cellRect(3, 2).center());
    QCOMPARE(g.selected(), (QStringList{"B2", "C2", "B3", "C3", "B4", "C4"}));
    QCOMPARE(g.start(), QStringLiteral("B2"));

    // With Shift the rectangle runs from the existing start.
    QTest::mousePress(g.page->body(), Qt::LeftButton, Qt::ShiftModifier, g.page->cellRect(0, 0).center());
    QTest::mouseRelease(g.page->body(), Qt::LeftButton, Qt::ShiftModifier, g.page->cellRect(0, 0).center());
    QCOMPARE(g.selected(), (QStringList{"A1", "B1", "A2", "B2"}));
}

void TestSheetGrid::rowsColumnsAndSelectAll()
{
    Grid g(products());
    g.clickRow(1);
    QCOMPARE(g.selected(), (QStringList{"A2", "B2", "C2"}));
    QCOMPARE(g.start(), QStringLiteral("A2"));
    // Shift on a row header extends from the start row: rows 2 to 4 with three cells each make
    // nine.
    g.clickRow(3, Qt::ShiftModifier);
    QCOMPARE(g.selected().size(), 9);
    g.clickColumn(1);
    QCOMPARE(g.selected(), (QStringList{"B1", "B2", "B3", "B4", "B5"}));
    // Control adds a whole column of five cells to the five already selected, and the same click
    // again takes only those five away.
    g.clickColumn(2, Qt::ControlModifier);
    QCOMPARE(g.selected().size(), 10);
    g.clickColumn(2, Qt::ControlModifier); // toggles off again
    QCOMPARE(g.selected().size(), 5);

    g.page->selectAllPressed();
    QVERIFY(g.page->selection().checkAllCellSelected());
    QCOMPARE(g.start(), QStringLiteral("A1"));
    g.page->selectAllPressed(); // all selected: the button clears
    QVERIFY(g.selected().isEmpty());
}

void TestSheetGrid::columnResizeStopsAt80()
{
    Grid g(products());
    const QRect header = g.page->columnHeaderRect(0);
    // Two pixels inside the right edge, where a press grabs the column border and does not select
    // the column.
    const QPoint edge(header.right() - 2, header.center().y());
    QTest::mousePress(g.page->columnHeader(), Qt::LeftButton, {}, edge);
    // Dragging 100 pixels left would bring the default 134 down to 34, so the lower limit of 80
    // applies.
    QTest::mouseMove(g.page->columnHeader(), edge - QPoint(100, 0));
    QTest::mouseRelease(g.page->columnHeader(), Qt::LeftButton, {}, edge - QPoint(100, 0));
    QCOMPARE(g.page->columns()[0].width, 80.0);
    QVERIFY(g.selected().isEmpty()); // resizing selects nothing
    g.page->resizeColumn(0, 150);
    // A column begins where the widths before it end, so the second one starts at the first one's
    // new width.
    QCOMPARE(g.page->columnX(1), 150.0);
}

void TestSheetGrid::singleColumnMode()
{
    Grid g(products(), 0);
    QCOMPARE(g.page->columns()[0].width, 268.0);
    g.click(1, 0);
    QCOMPARE(g.selected(), QStringList{"A2"});
    // Changing the shown column drops the selection, so no cell of a column that is out of sight
    // stays selected.
    g.page->setShownColumn(2);
    QVERIFY(g.selected().isEmpty());
    g.clickRow(1); // row numbers do not react
    QVERIFY(g.selected().isEmpty());
    g.click(1, 0); // the body shows only the chosen column
    QCOMPARE(g.selected(), QStringList{"C2"});
    g.page->selectAllPressed();
    QCOMPARE(g.selected(), (QStringList{"C1", "C2", "C3", "C4", "C5"}));
    const auto elements = g.import();
    QCOMPARE(elements.size(), size_t(1));
    QCOMPARE(elements[0].column, 2);
    // The fourth row has no price, and C is the only column selected, so that row counts as blank
    // and is left out: five cells are selected but four texts come back. The heading is included
    // because it is not set as the title.
    QCOMPARE(texts(elements[0]), (QStringList{"Price", "2.5", "1.2", "0.9"}));
}

void TestSheetGrid::theChosenColumnIsTheOneShown_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("cells");
    // One test row per column, named after its heading, with the column's five cells as the
    // expected import.
    for (int c = 0; c < 3; ++c)
        QTest::newRow(qPrintable(kShelfColumns[c].front())) << c << kShelfColumns[c];
}

// The column picked in the chooser is the one painted, and Import binds it.
void TestSheetGrid::theChosenColumnIsTheOneShown()
{
    QFETCH(int, column);
    QFETCH(QStringList, cells);
    Grid g(shelf(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(g.page.get()));
    auto *chooser = g.page->columnHeader()->findChild<QComboBox *>();
    QVERIFY(chooser);
    chooser->setFocus();
    QTest::keyClick(chooser, Qt::Key_End); // away from the first, so every row picks its own
    // End leaves the chooser on index 2, so 2 minus column steps up reach the wanted one: two for
    // column 0, none for column 2.
    for (int c = 2; c > column; --c)
        QTest::keyClick(chooser, Qt::Key_Up);
    QCOMPARE(g.page->shownColumn(), column);
    QCOMPARE(chooser->currentIndex(), column);

    // Compares pixels with a grid that holds just this column, so a body painting another column's
    // text fails even if the page reports the right index.
    QCOMPARE(paintedColumn(g.page.get(), column), paintedAlone(cells, 0));

    auto *selectAll = g.page->findChild<QToolButton *>();
    QVERIFY(selectAll);
    QTest::mouseClick(selectAll, Qt::LeftButton);
    g.result.reset();
    // Uses the button a user would press instead of the fixture's import, so the button's
    // connection is covered too.
    QTest::mouseClick(g.page->findChild<QPushButton *>(QStringLiteral("importButton")), Qt::LeftButton);
    QVERIFY(g.result && *g.result);
    QCOMPARE((*g.result)->size(), size_t(1));
    QCOMPARE((*g.result)->front().column, column);
    QCOMPARE(texts((*g.result)->front()), cells);
}

void TestSheetGrid::everyColumnIsShownSideBySide()
{
    Grid g(shelf(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(g.page.get()));
    // Each column of the full grid must look exactly as it does alone in the same mode, which
    // catches text painted under the wrong heading.
    for (int c = 0; c < 3; ++c)
        QCOMPARE(paintedColumn(g.page.get(), c), paintedAlone(kShelfColumns[c], 1));
}

// The keys reach the grid through the import dialog, as the user presses them.
void TestSheetGrid::keysFromTheDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.csv"));
    {
        // The file object lives in its own block so that it is closed, and its data written out,
        // before the dialog reads the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,Code,Price\nTea,4001,2.5\nMilk,4002,1.2\n,4003,\nSalt,4004,0.9\n");
    }
    // The list is static and outlives any dialog; emptying it makes the single element found at
    // the end the one imported here.
    ExcelImportPage::excelList.clear();
    ExcelImportPage dialog(1, ElementType::text, 99);
    dialog.resize(900, 600);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.setFocus();
    dialog.openExcelFile(path);
    QTRY_VERIFY(dialog.detailPage());
    ExcelDetailPage *page = dialog.detailPage();
    auto selected = [page] { return page->selection().selectedCells().size(); };
    // Passes no modifiers with the click. Whether Shift or Control is held must therefore reach
    // the grid through the key events sent to the dialog.
    auto click = [page](int row, int column) {
        QTest::mouseClick(page->body(), Qt::LeftButton, {}, page->cellRect(row, column).center());
    };
    QTest::keyClick(&dialog, Qt::Key_A, Qt::ControlModifier);
    // Five rows of three cells. The row with only a code is not blank, so its two empty cells
    // count as well.
    QTRY_COMPARE(selected(), size_t(15));
    QTest::keyClick(&dialog, Qt::Key_D, Qt::ControlModifier);
    QTRY_COMPARE(selected(), size_t(0));
    click(0, 0);
    QTest::keyPress(&dialog, Qt::Key_Shift);
    QCoreApplication::processEvents();
    // With Shift held, A1 to B2 gives four cells; the Control click further down adds C5 as the
    // fifth.
    click(1, 1);
    QTest::keyRelease(&dialog, Qt::Key_Shift);
    QCoreApplication::processEvents();
    QCOMPARE(selected(), size_t(4));
    QTest::keyPress(&dialog, Qt::Key_Control);
    QCoreApplication::processEvents();
    click(4, 2);
    QTest::keyRelease(&dialog, Qt::Key_Control);
    QCoreApplication::processEvents();
    QCOMPARE(selected(), size_t(5));
    // A plain click leaves one cell selected, which shows that the releases of both keys were
    // noticed.
    click(3, 1);
    QCOMPARE(selected(), size_t(1));
    // Escape goes back to the files, Enter on the selected file opens it again.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTRY_VERIFY(!dialog.detailPage());
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTRY_VERIFY(dialog.detailPage());
    // The pointer is fetched again because the detail page went away with Escape. The two lambdas
    // above hold a copy of the old pointer and must not be used from here on.
    page = dialog.detailPage();
    QTest::mouseClick(page->body(), Qt::LeftButton, {}, page->cellRect(3, 1).center());
    QTest::keyClick(&dialog, Qt::Key_Return);
    QTRY_COMPARE(ExcelImportPage::excelList.size(), size_t(1));
    QCOMPARE(ExcelImportPage::excelList.front().column, 1);
    QVERIFY(!dialog.isVisible());
}

void TestSheetGrid::columnNamesInTheLanguagesOwnOrder_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("name");
    // The words and the number are joined by single spaces, and an empty word adds none: "" and
    // "열" give "1 열", without a leading space.
    QTest::newRow("a word before the number") << "Column" << "" << "Column 1";
    QTest::newRow("words around the number") << "第" << "列" << "第 1 列";
    QTest::newRow("a word after the number") << "" << "열" << "1 열";
}

void TestSheetGrid::columnNamesInTheLanguagesOwnOrder()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, name);
    I18n::setTranslator([&](const QString &key) {
        // Answers only the two keys for the words before and after the number; any other key gets
        // a null string.
        return key == QLatin1String("colF") ? before : key == QLatin1String("colE") ? after : QString();
    });
    Grid g(products(), 1);
    QCOMPARE(g.page->columnLabel(0), name);
    Grid single(products(), 0);
    auto *box = single.page->findChild<QComboBox *>();
    QVERIFY(box);
    // The chooser of the single-column mode must name a column just as the header of the full grid
    // does.
    QCOMPARE(box->itemText(0), name);
    I18n::setTranslator({});
}

void TestSheetGrid::elementsFromSelections_data()
{
    QTest::addColumn<QStringList>("cells"); // Ctrl-clicked cells, "B2" style
    QTest::addColumn<QStringList>("expected"); // per element: "col:texts joined by ,"
    // C4 is empty, yet its row stays because B4 holds 4003, so the second element ends with an
    // empty text and both keep three contents.
    QTest::newRow("rectangle B2:C4") << QStringList{"B2", "B3", "B4", "C2", "C3", "C4"}
                                     << QStringList{"1:4001,4002,4003", "2:2.5,1.2,"};
    QTest::newRow("B2 and B5 drop the rows between") << QStringList{"B2", "B5"} << QStringList{"1:4001,4004"};
    // Row 2 is selected only in B, so column C gets an empty text there. That keeps 1.2 on the
    // same line as 4002.
    QTest::newRow("gap in a column is an empty content") << QStringList{"B2", "B3", "C3"}
                                                        << QStringList{"1:4001,4002", "2:,1.2"};
    QTest::newRow("rows blank in every column go") << QStringList{"A2", "A4", "A5"} << QStringList{"0:Tea,Salt"};
}

void TestSheetGrid::elementsFromSelections()
{
    QFETCH(QStringList, cells);
    QFETCH(QStringList, expected);
    Grid g(products());
    // "B2" becomes row 1, column 1. Control toggles, so a cell listed twice in a data row would
    // end up unselected.
    for (const QString &c : cells)
        g.click(c.mid(1).toInt() - 1, c[0].unicode() - 'A', Qt::ControlModifier);
    const auto elements = g.import();
    QStringList got;
    std::set<qint64> ids;
    size_t parts = 0;
    for (const ExcelElement &e : elements) {
        got << QStringLiteral("%1:").arg(e.column) + texts(e).join(QLatin1Char(','));
        QCOMPARE(e.fileName, QStringLiteral("list.csv"));
        QCOMPARE(e.path, QStringLiteral("/data/list.csv"));
        QCOMPARE(e.sheetIndex, 0);
        for (const Content &c : e.contents) {
            // Each content carries exactly one typed part that repeats its text, also where the
            // text is empty.
            QVERIFY(c.list && c.list->size() == 1);
            QCOMPARE(c.list->front().from, std::optional<int>(CustomData::kTyped));
            QCOMPARE(c.list->front().content, c.content.value_or(QString()));
            ids.insert(*c.list->front().id);
            ++parts;
        }
    }
    QCOMPARE(got, expected);
    // Only the six-cell rectangle is checked: two columns of three contents give six parts, and so
    // six different ids.
    if (cells.size() == 6)
        QCOMPARE(ids.size(), parts); // ids are unique across the import
}

void TestSheetGrid::cellBeyondTheLastColumnFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ragged.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The first line has two cells and the second three, which leaves the grid with two columns
    // and one row that is longer.
    f.write("a,b\nc,d,e\n");
    f.close();
    auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    QString reportName, reportDetail;
    // Catches the report in local strings, so the test can check both that one was made and how
    // its text begins.
    setExcelErrorReporter([&](const QString &n, const QString &d) { reportName = n; reportDetail = d; });
    Grid g(*data);
    g.clickRow(1);
    QCOMPARE(g.selected().size(), 3); // the third cell is in the row, beyond the columns
    g.result.reset();
    g.page->addExcelElement();
    // A failed import still calls back, with an empty vector. The result is read directly here
    // because the fixture's import would return the same for a cancel.
    QVERIFY(g.result && *g.result);
    QVERIFY((*g.result)->empty());
    QVERIFY(!reportName.isEmpty());
    QVERIFY2(reportDetail.startsWith(QLatin1String("cell col=2 row=1,selectCells=3,maxRow =1,minRow=1,rowCount=1.elementsMap=\n")),
             qPrintable(reportDetail));
    setExcelErrorReporter({});
}

void TestSheetGrid::emptyCellsGiveEmptyContents()
{
    Grid g(products());
    // A4 and C4 are both empty, so their row is blank in every selected column and is dropped. An
    // element for each column remains all the same, without contents.
    g.click(3, 0);
    g.click(3, 2, Qt::ControlModifier);
    g.page->setColumnKind(2, ElementType::qr);
    const auto elements = g.import();
    QCOMPARE(elements.size(), size_t(2));
    QVERIFY(elements[0].contents.empty() && elements[1].contents.empty());
    // The kind set on the column replaces the page's default type, while the code type 99 is still
    // the one given to the page.
    QCOMPARE(elements[1].elementType, ElementType::qr);
    QCOMPARE(elements[1].codeType, 99);
}

void TestSheetGrid::nothingSelected()
{
    Grid g(products());
    g.page->addExcelElement();
    // Import without a selection does not call back at all. Cancel does, with the inner optional
    // empty.
    QVERIFY(!g.result);
    auto *cancel = g.page->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(g.result && !*g.result);
}

void TestSheetGrid::columnsBecomeDataPages()
{
    // From a file on disk through the grid to composed data pages.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("labels.csv"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Covers Windows line ends, a blank line and a comma inside quotes. After the title is taken
    // off, three records remain, one per page below.
    f.write("Name,Code,Price\r\nTea,4001,2.50\r\n\r\n\"Milk, fresh\",4002,1.20\r\nSalt,4004,0.90\r\n");
    f.close();
    auto data = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(data);
    data->fileName = QStringLiteral("labels.csv");
    data->path = path;

    Grid g(*data);
    g.page->setFirstRowAsTitle(true);
    g.clickColumn(0);
    g.clickColumn(1, Qt::ControlModifier);
    g.page->setColumnKind(1, ElementType::barcode);
    const auto elements = g.import();
    QCOMPARE(elements.size(), size_t(2));
    QVERIFY(elements[0].firstRowAsTitle);
    QCOMPARE(elements[1].elementType, ElementType::barcode);

    // As the canvas makes them: one element per column, bound to the file, plus a text
    // that quotes both and numbers the pages.
    TemplateUtils::ElDataList page;
    qint64 id = 1000;
    // The ids 1000 and 1001 follow the order of the elements, columns 0 and 1, and the quoting
    // text below refers to them by these numbers.
    for (const ExcelElement &e : elements) {
        auto el = std::make_shared<ElData>(id++, e.elementType);
        auto list = std::make_shared<ElContent::ContentList>();
        for (const Content &c : e.contents)
            list->push_back(std::make_shared<Content>(Content::copyContent(c)));
        el->content = ElContent::adopt(list);
        el->state.sourceType = 1;
        el->excelName = e.fileName;
        el->excelPath = e.path;
        page.push_back(el);
    }
    // The summary has three parts: a quote of both columns, the typed " #", and a serial number
    // starting at 1 and padded to three digits. On the second page that gives "Milk, fresh",
    // "4002", " #" and "002" in a row.
    CustomData q = CustomData::create();
    q.from = CustomData::kQuote;
    q.content = QStringLiteral("1000,1001");
    CustomData sn = CustomData::create();
    sn.from = CustomData::kSerial;
    sn.content = QStringLiteral("1");
    sn.length = 3;
    auto summary = std::make_shared<ElData>(2000, ElementType::text);
    summary->content = ElContent(Content{QString(), std::vector<CustomData>{q, CustomData::typed(QStringLiteral(" #")), sn}});
    page.push_back(summary);

    QStringList pages;
    for (int p = 0; p < 3; ++p) {
        // Composing a page sets the current content of the elements in place, so the texts must be
        // collected before the next page is composed.
        TemplateUtils::composePage(page, p);
        pages << page[0]->content.current->getDisplayContent() + QLatin1Char('|') + page[1]->content.current->getDisplayContent()
                + QLatin1Char('|') + summary->content.current->getDisplayContent();
    }
    QCOMPARE(pages, (QStringList{"Tea|4001|Tea4001 #001", "Milk, fresh|4002|Milk, fresh4002 #002", "Salt|4004|Salt4004 #003"}));
}


// A sheet as wide as a workbook goes: the kind choosers are those of the columns in view,
// each showing and setting the kind of the column under it wherever the grid is scrolled.
void TestSheetGrid::aWideSheetHoldsChoosersForTheColumnsInViewOnly()
{
    constexpr int kColumns = 16384;
    QStringList titles, values;
    for (int c = 0; c < kColumns; ++c) {
        titles << QStringLiteral("T%1").arg(c);
        values << QStringLiteral("V%1").arg(c);
    }
    Grid g(book({sheet(QStringLiteral("Wide"), {titles.join(u'|'), values.join(u'|')})}));
    g.page->setFirstRowAsTitle(true);
    QCOMPARE(int(g.page->columns().size()), kColumns);
    // Maps each visible chooser to the column in its property and skips hidden ones. It is called
    // again after every scroll, because the box that serves a column may have changed.
    const auto choosers = [&g] {
        std::map<int, QComboBox *> byColumn;
        for (QComboBox *box : g.page->columnHeader()->findChildren<QComboBox *>())
            if (box->isVisible())
                byColumn[box->property("column").toInt()] = box;
        return byColumn;
    };
    // At the default width of 134, a 900 pixel page has room for about seven columns; the limit of
    // 12 leaves some slack but is far below one box per column.
    QVERIFY(choosers().size() < 12);
    QCOMPARE(choosers().begin()->first, 0);

    auto *area = qobject_cast<QAbstractScrollArea *>(g.page->body()->parentWidget());
    QVERIFY(area);
    const int far = 12000;
    // Scrolls by pixels to the left edge of the column, 12000 times 134, so its chooser must then
    // sit at 0.
    area->horizontalScrollBar()->setValue(int(g.page->columnX(far)));
    QCoreApplication::processEvents();
    auto shown = choosers();
    QCOMPARE(shown.begin()->first, far);
    QCOMPARE(shown.begin()->second->geometry().left(), 0);
    g.page->setColumnKind(far + 1, ElementType::qr);
    // The chooser's entries stand for text at 0, barcode at 1 and qr at 2, as the checks here
    // show.
    QCOMPARE(choosers().at(far + 1)->currentIndex(), 2);
    QComboBox *box = choosers().at(far);
    box->setCurrentIndex(1);
    // QComboBox sends activated only when the user picks an entry, so the signal is emitted by
    // hand after the index is set in code.
    emit box->activated(1);
    QCOMPARE(g.page->columns()[size_t(far)].kind.elementType, ElementType::barcode);
    // Cells and headers far right answer the pointer as those on the left do.
    g.click(0, far);
    QCOMPARE(g.page->selection().selectedCells().size(), size_t(1));
    QCOMPARE(g.page->selection().selectedCells().begin()->column, far);
    QVERIFY(g.page->selection().columnHasSelection(far));
    QVERIFY(!g.page->selection().columnHasSelection(far + 1));

    // Scrolling away and back shows that kinds are kept with the columns and not with the boxes:
    // column 0 is still text, and the two far columns get their own kinds back.
    area->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    QCOMPARE(choosers().at(0)->currentIndex(), 0);
    area->horizontalScrollBar()->setValue(int(g.page->columnX(far)));
    QCoreApplication::processEvents();
    QCOMPARE(choosers().at(far)->currentIndex(), 1);
    QCOMPARE(choosers().at(far + 1)->currentIndex(), 2);

    // Select all, then an import of every column in column order.
    g.page->selectAllPressed();
    QVERIFY(g.page->selection().checkAllCellSelected());
    QVERIFY(g.page->selection().columnHasSelection(kColumns - 1));
    const auto elements = g.import();
    QCOMPARE(int(elements.size()), kColumns);
    QCOMPARE(elements[size_t(far)].elementType, ElementType::barcode);
    QCOMPARE(elements[size_t(far + 1)].elementType, ElementType::qr);
    // The last element holds only "V16383", since the title row is not part of the data.
    QCOMPARE(texts(elements.back()), QStringList{QStringLiteral("V%1").arg(kColumns - 1)});
}

// Supplies main with an application object, which widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestSheetGrid)
#include "tst_sheet_grid.moc"
