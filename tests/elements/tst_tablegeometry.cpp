#include "elements/ElDataFactory.h"
#include "elements/ElTableViewState.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"

#include <QtTest>

namespace {

constexpr double kMm = 8; // display pixels per millimetre on the canvas at zoom 1

ElDataPtr newTable()
{
    ElDataPtr table = ElDataFactory::table(0, 0);
    return table;
}

ElTableStyle &styleOf(const ElDataPtr &table) { return *table->styleAs<ElTableStyle>(); }

ElDataPtr cellAt(const ElTableStyle &s, int row, int col) { return s.cells[size_t(col + row * s.colCount)]; }

// A 3 × 3 table's selection of grid cells, given as (row, col) pairs.
void selectCells(ElTableStyle &s, const QList<QPoint> &cells)
{
    for (const ElDataPtr &c : s.selectedCells)
        c->state.isSelected = false;
    s.selectedCells.clear();
    for (const QPoint &rc : cells) {
        const ElDataPtr c = cellAt(s, rc.x(), rc.y());
        c->state.isSelected = true;
        s.selectedCells.push_back(c);
    }
}

} // namespace

class TstTableGeometry : public QObject {
    Q_OBJECT

private slots:
    void init() { ScreenUtils::init1MM(kMm, 1, 8); }

    // 2 columns of 10 mm, 3 rows of 5 mm, 4-dot lines: 21.5 × 17 mm, first cell selected.
    void newTableSize()
    {
        const ElDataPtr table = newTable();
        const ElTableStyle &s = styleOf(table);
        QCOMPARE(table->frame.width, 21.5 * kMm);
        QCOMPARE(table->frame.height, 17 * kMm);
        QCOMPARE(s.selectedCells.size(), size_t(1));
        QCOMPARE(s.selectedCells.front(), s.cells.front());
        QVERIFY(s.cells.front()->state.isSelected);
        // A line of 4.9 dots counts as 4.
        ElTableStyle thick = s;
        thick.lineWidth = 4.9;
        QCOMPARE(ElTableViewState::calculateTotalWidth(thick), 21.5 * kMm);
    }

    // Columns keep their shares and stay within 3 and 100 mm; the frame takes the totals and
    // the change of its size comes back. A turned table takes its frame's height as width.
    void rescale_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<double>("askedMm"); // along the table's own width
        QTest::addColumn<double>("columnDots");
        QTest::addColumn<double>("frameMm");
        QTest::addColumn<double>("changeMm");
        QTest::newRow("wider") << 0 << 43.0 << 166.0 << 43.0 << 21.5;
        QTest::newRow("past 100 mm") << 0 << 300.0 << 800.0 << 201.5 << 180.0;
        QTest::newRow("below 3 mm") << 0 << 5.0 << 24.0 << 7.5 << -14.0;
        QTest::newRow("turned: the frame's height") << 90 << 43.0 << 166.0 << 43.0 << 21.5;
    }
    void rescale()
    {
        QFETCH(int, rotation);
        QFETCH(double, askedMm);
        QFETCH(double, columnDots);
        QFETCH(double, frameMm);
        QFETCH(double, changeMm);
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        s.rotation = rotation;
        ElTableViewState::fitFrame(s, table->frame);
        const double rows = rotation ? table->frame.width : table->frame.height;
        (rotation ? table->frame.height : table->frame.width) = askedMm * kMm;
        const QPointF change = ElTableViewState::calculateCellsSize(s, table->frame);
        QCOMPARE(s.colWidths, (QList<double>{columnDots, columnDots}));
        QCOMPARE(s.rowHeights, (QList<double>{40, 40, 40}));
        QCOMPARE(rotation ? table->frame.height : table->frame.width, frameMm * kMm);
        QCOMPARE(rotation ? table->frame.width : table->frame.height, rows);
        QCOMPARE(rotation ? change.y() : change.x(), changeMm * kMm);
        QCOMPARE(rotation ? change.x() : change.y(), 0.0);
    }

    // Sizes that sum to nothing have no shares: the room is split evenly instead of the
    // sizes turning into NaN.
    void rescaleZeroTotal()
    {
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        s.colWidths = {0, 0};
        ElTableViewState::fitFrame(s, table->frame);
        table->frame.width = 43 * kMm;
        const QPointF change = ElTableViewState::calculateCellsSize(s, table->frame);
        QCOMPARE(s.colWidths, (QList<double>{166, 166}));
        QCOMPARE(table->frame.width, 43 * kMm);
        QVERIFY(std::isfinite(change.x()));
    }

    // Cells lie line middle to line middle; a merged cell spans its range, and the cells
    // under it have no place of their own.
    void layoutAndPicking()
    {
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        selectCells(s, {{1, 0}, {2, 1}});
        ElTableViewState::combineCells(s);
        const double p = 1, L = 4 * p; // a dot is a pixel at 8 pixels per mm
        const auto placed = ElTableViewState::layoutCells(s);
        QCOMPARE(placed.size(), size_t(3)); // the merged cell, then the uncovered cells
        QCOMPARE(placed[0].cell, s.mergedCells.front());
        QCOMPARE(placed[0].box, QRectF(L / 2, L / 2 + 40 + L, 2 * (80 + L), 2 * (40 + L)));
        QCOMPARE(placed[2].box, QRectF(L / 2 + 80 + L, L / 2, 80 + L, 40 + L));
        QCOMPARE(ElTableViewState::cellAt(s, QPointF(150, 100)), s.mergedCells.front());
        QCOMPARE(ElTableViewState::cellAt(s, QPointF(150, 20)), cellAt(s, 0, 1));
        QVERIFY(!ElTableViewState::cellAt(s, QPointF(500, 20)));
    }

    // Multiple selection adds and removes cells but never the last one; single selection
    // takes the pressed cell alone, and a cell of another table clears this table's.
    void pressingCells()
    {
        const ElDataPtr table = newTable(), other = newTable();
        ElTableStyle &s = styleOf(table);
        s.isMultiSelect = true;
        const ElDataPtr first = cellAt(s, 0, 0), second = cellAt(s, 1, 1);
        ElTableViewState::pressCell(s, first);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{first}));
        ElTableViewState::pressCell(s, second);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{first, second}));
        ElTableViewState::pressCell(s, first);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{second}));
        QVERIFY(!first->state.isSelected && second->state.isSelected);
        s.isMultiSelect = false;
        ElTableViewState::pressCell(s, first);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{first}));
        QVERIFY(!second->state.isSelected);
        const ElDataPtr foreign = styleOf(other).cells.back();
        foreign->id += 1000; // tables made in one millisecond share ids; the canvas renumbers
        ElTableViewState::pressCell(s, foreign);
        QVERIFY(s.selectedCells.empty() && !first->state.isSelected);
        // Selected again, the table's default is the merged cell over its first cell.
        selectCells(s, {{0, 0}, {0, 1}});
        ElTableViewState::combineCells(s);
        ElTableViewState::cleanSelectedCells(s, false);
        QVERIFY(s.selectedCells.empty());
        ElTableViewState::cleanSelectedCells(s, true);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{s.mergedCells.front()}));
    }

    // The conflict test on a 3 × 3 table with a merged cell over rows 0–1 of column 0.
    void mergeConflict_data()
    {
        QTest::addColumn<QList<QPoint>>("selection"); // (row, col)
        QTest::addColumn<bool>("conflict");
        QTest::newRow("column 1 only") << QList<QPoint>{{1, 1}, {2, 1}} << false;
        QTest::newRow("cuts the merged cell in half") << QList<QPoint>{{1, 1}, {2, 0}} << true;
        QTest::newRow("holds it whole") << QList<QPoint>{{0, 1}, {2, 0}} << false;
        QTest::newRow("one cell") << QList<QPoint>{{2, 2}} << false;
    }
    void mergeConflict()
    {
        QFETCH(QList<QPoint>, selection);
        QFETCH(bool, conflict);
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        ElTableViewState::addEndColumn(s, table->frame);
        selectCells(s, {{0, 0}, {1, 0}});
        ElTableViewState::combineCells(s);
        selectCells(s, selection);
        QCOMPARE(ElTableViewState::haveMergeConflict(s), conflict);
    }

    // Only a merged cell of the table splits.
    void splitRefusesOtherCells()
    {
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        const int cells = int(s.cells.size());
        QVERIFY(!ElTableViewState::splitCell(s, cellAt(s, 0, 0)));
        QVERIFY(!ElTableViewState::splitCell(s, nullptr));
        QCOMPARE(int(s.cells.size()), cells);
        QCOMPARE(s.selectedCells.front(), s.cells.front());
    }

    // A merged cell stays one across a save and a load, though its flag is not stored.
    void mergedCellsSurviveSaving()
    {
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        selectCells(s, {{0, 0}, {0, 1}});
        ElTableViewState::combineCells(s);
        const std::optional<TElement> stored = table->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
        QVERIFY(stored);
        QCOMPARE(stored->combineCells.size(), size_t(1));
        QVERIFY(!stored->combineCells.front().style->contains(QStringLiteral("combined")));
        Result<ElDataPtr> loaded = ElData::fromElement(*stored);
        QVERIFY(loaded.ok());
        ElTableStyle &back = styleOf(loaded.value());
        QCOMPARE(back.mergedCells.size(), size_t(1));
        const auto *ms = back.mergedCells.front()->styleAs<ElTableCellStyle>();
        QVERIFY(ms->combined);
        QCOMPARE(ms->maxCol, 1);
        const auto placed = ElTableViewState::layoutCells(back);
        QCOMPARE(placed.front().box.width(), 2 * (80.0 + 4));
    }

    // A copied table's cells name the copy's merged cells, so the copy's merge still splits.
    void copiedMergeStillSplits()
    {
        const ElDataPtr table = newTable();
        ElTableStyle &s = styleOf(table);
        selectCells(s, {{0, 0}, {1, 1}});
        ElTableViewState::combineCells(s);
        const ElDataPtr copy = table->copyElData(1);
        QVERIFY(copy);
        ElTableStyle &c = styleOf(copy);
        QCOMPARE(c.mergedCells.size(), size_t(1));
        const qint64 mergedId = c.mergedCells.front()->id;
        QVERIFY(mergedId != s.mergedCells.front()->id);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(c.cells[size_t(k)]->styleAs<ElTableCellStyle>()->combineId, mergedId);
        QVERIFY(ElTableViewState::splitCell(c, c.mergedCells.front()));
        for (const ElDataPtr &cell : c.cells)
            QCOMPARE(cell->styleAs<ElTableCellStyle>()->combineId, qint64(0));
        QCOMPARE(s.cells.front()->styleAs<ElTableCellStyle>()->combineId, s.mergedCells.front()->id);
    }
};

QTEST_MAIN(TstTableGeometry)
#include "tst_tablegeometry.moc"
