#include "CanvasTab.h"

#include "canvas/ElCustomContent.h"
#include "canvas/TableActions.h"

#include "elements/ElDataFactory.h"
#include "elements/ElTableViewState.h"
#include "elements/ExtendedTextField.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"

#include <QTest>

namespace {

ElTableStyle &styleOf(const ElDataPtr &table) { return *table->styleAs<ElTableStyle>(); }
ElDataPtr gridCell(const ElTableStyle &s, int row, int col) { return s.cells[size_t(col + row * s.colCount)]; }

void setText(const ElDataPtr &cell, const QString &text)
{
    Content c = Content::fromText(text);
    c.list = std::vector<CustomData>{CustomData::typed(text)};
    cell->content = ElContent(c);
}

// A 3 × 3 table whose cells hold their place as text ("00" to "22"), the middle one in
// a font of its own.
ElDataPtr threeByThree()
{
    ElDataPtr table = ElDataFactory::table(0, 0);
    ElTableStyle &s = styleOf(table);
    ElTableViewState::addEndColumn(s, table->frame);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            setText(gridCell(s, r, c), QStringLiteral("%1%2").arg(r).arg(c));
    gridCell(s, 1, 1)->styleAs<ElTableCellStyle>()->fontSize = 36;
    return table;
}

void select(ElTableStyle &s, const QList<QPoint> &cells)
{
    for (const ElDataPtr &c : s.selectedCells)
        c->state.isSelected = false;
    s.selectedCells.clear();
    for (const QPoint &rc : cells) {
        ElDataPtr c = gridCell(s, rc.x(), rc.y());
        if (const auto id = c->styleAs<ElTableCellStyle>()->combineId)
            for (const ElDataPtr &m : s.mergedCells)
                if (m->id == id)
                    c = m;
        c->state.isSelected = true;
        s.selectedCells.push_back(c);
    }
}

// One step as the table panel takes it: "merge r,c r,c …", "split r,c", "addRow",
// "addCol", "delRow", "delCol".
void run(ElData &table, const QString &step)
{
    ElTableStyle &s = *table.styleAs<ElTableStyle>();
    QStringList words = step.split(QLatin1Char(' '));
    const QString verb = words.takeFirst();
    QList<QPoint> cells;
    for (const QString &w : words)
        cells << QPoint(w.section(QLatin1Char(','), 0, 0).toInt(), w.section(QLatin1Char(','), 1, 1).toInt());
    if (verb == QLatin1String("merge")) {
        select(s, cells);
        ElTableViewState::combineCells(s);
    } else if (verb == QLatin1String("split")) {
        select(s, cells);
        QVERIFY(ElTableViewState::splitCell(s, s.selectedCells.front()));
    } else if (verb == QLatin1String("addRow")) {
        ElTableViewState::addEndRow(s, table.frame);
    } else if (verb == QLatin1String("addCol")) {
        ElTableViewState::addEndColumn(s, table.frame);
    } else if (verb == QLatin1String("delRow")) {
        ElTableViewState::removeEndRow(s, table.frame);
    } else if (verb == QLatin1String("delCol")) {
        ElTableViewState::removeEndColumn(s, table.frame);
    }
}

// What the table shows, row by row: each place's text, a covered place its merged cell's.
QString shown(const ElTableStyle &s)
{
    QStringList rows;
    for (int r = 0; r < s.rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < s.colCount; ++c) {
            ElDataPtr cell = gridCell(s, r, c);
            if (const auto id = cell->styleAs<ElTableCellStyle>()->combineId)
                for (const ElDataPtr &m : s.mergedCells)
                    if (m->id == id)
                        cell = m;
            cells << cell->content.currentText().trimmed();
        }
        rows << cells.join(QLatin1Char(' '));
    }
    return rows.join(QStringLiteral(" / "));
}

// Everything undo must give back: the grid, every cell's place, cover, text, font and
// selection flag, the merged cells with their ranges, the selection and the frame.
QString grid(const ElData &table)
{
    const ElTableStyle &s = *table.styleAs<ElTableStyle>();
    QStringList out{QStringLiteral("%1x%2 line %3 frame %4x%5").arg(s.rowCount).arg(s.colCount).arg(s.lineWidth)
                        .arg(table.frame.width).arg(table.frame.height)};
    QStringList sizes;
    for (double w : s.colWidths)
        sizes << QString::number(w, 'g', 17);
    sizes << QStringLiteral("|");
    for (double h : s.rowHeights)
        sizes << QString::number(h, 'g', 17);
    out << sizes.join(QLatin1Char(' '));
    const auto describe = [](const ElDataPtr &c) {
        const auto *cs = c->styleAs<ElTableCellStyle>();
        return QStringLiteral("%1:%2,%3 [%4-%5,%6-%7] m%8 in%9 '%10' f%11 s%12")
            .arg(c->id).arg(cs->row).arg(cs->col).arg(cs->minRow).arg(cs->maxRow).arg(cs->minCol).arg(cs->maxCol)
            .arg(cs->combined).arg(cs->combineId).arg(c->content.currentText()).arg(cs->fontSize)
            .arg(c->state.isSelected);
    };
    for (const ElDataPtr &c : s.cells)
        out << describe(c);
    for (const ElDataPtr &m : s.mergedCells)
        out << QStringLiteral("merged ") + describe(m);
    QStringList selected;
    for (const ElDataPtr &c : s.selectedCells)
        selected << QString::number(c->id);
    out << QStringLiteral("selected ") + selected.join(QLatin1Char(' '));
    return out.join(QLatin1Char('\n'));
}

// An editor tab's canvas over a set with a table.
struct TableTab : CanvasTab {
    using CanvasTab::CanvasTab;
    ElDataPtr table() const
    {
        for (const ElDataPtr &el : canvas->elements())
            if (el->type == ElementType::table)
                return el;
        return nullptr;
    }
    // The middle of a grid cell's box on the screen.
    QPoint cellCentre(int row, int col) const
    {
        const ElDataPtr t = table();
        ElTableStyle &s = styleOf(t);
        ElTableViewState::layoutCells(s);
        const ElFrame &c = gridCell(s, row, col)->frame;
        return at(QPointF(t->frame.x + c.x + c.width / 2, t->frame.y + c.y + c.height / 2));
    }
};

// A label of 50 × 30 mm holding one new table at (4, 4) mm.
TemplateSet tableSet()
{
    ScreenUtils::initialize();
    ElDataPtr table = ElDataFactory::table(32, 32);
    const std::optional<TElement> stored = table->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
    TemplateSet set = TemplateSet::create(81, QStringLiteral("table"), 400, 240, 0, 0);
    if (set.templates.empty())
        set.templates.push_back(Template::create(81, 400, 240, std::nullopt, std::nullopt));
    set.templates.front().elements = {*stored};
    return set;
}

} // namespace

class TstTables : public QObject {
    Q_OBJECT

private slots:
    void init() { ScreenUtils::initialize(); }

    // Each structure edit gives the table shown; its undo gives back the exact table before
    // (cells, texts, fonts, merged cells, sizes, selection, frame) and its redo the exact one after.
    void structureEditsUndoRedo_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("result");
        QTest::newRow("merge two of a row") << QStringList{} << "merge 0,0 0,1"
                                            << "00 00 02 / 10 11 12 / 20 21 22";
        QTest::newRow("merge two corners: all nine") << QStringList{} << "merge 0,0 2,2"
                                                     << "00 00 00 / 00 00 00 / 00 00 00";
        QTest::newRow("merge takes in a merged cell") << QStringList{"merge 0,0 0,1"} << "merge 0,0 0,2"
                                                      << "00 00 00 / 10 11 12 / 20 21 22";
        QTest::newRow("merge holding a merged cell wholly") << QStringList{"merge 1,1 2,1"} << "merge 0,0 2,2"
                                                            << "00 00 00 / 00 00 00 / 00 00 00";
        QTest::newRow("split") << QStringList{"merge 1,1 1,2"} << "split 1,1" << "00 01 02 / 10 11  / 20 21 22";
        QTest::newRow("add a row") << QStringList{} << "addRow" << "00 01 02 / 10 11 12 / 20 21 22 /   ";
        QTest::newRow("add a column") << QStringList{"merge 0,0 1,0"} << "addCol"
                                      << "00 01 02  / 00 11 12  / 20 21 22 ";
        QTest::newRow("remove the last row") << QStringList{} << "delRow" << "00 01 02 / 10 11 12";
        QTest::newRow("remove the last column") << QStringList{} << "delCol" << "00 01 / 10 11 / 20 21";
        QTest::newRow("remove a row a merged cell reaches into")
            << QStringList{"merge 1,0 2,1"} << "delRow" << "00 01 02 / 10 10 12";
        QTest::newRow("remove a column holding a merged cell")
            << QStringList{"merge 0,2 1,2"} << "delCol" << "00 01 / 10 11 / 20 21";
    }
    void structureEditsUndoRedo()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        const ElDataPtr table = threeByThree();
        for (const QString &step : setup)
            run(*table, step);
        const QString before = grid(*table);
        const ElTableStyle beforeCopy = TableAttributesAction::saveCopy(styleOf(table));
        run(*table, edit);
        QCOMPARE(shown(styleOf(table)), result);
        TableAttributesAction action(table, beforeCopy, TableAttributesAction::saveCopy(styleOf(table)));
        const QString after = grid(*table);
        QVERIFY(after != before);
        // The frame always holds the table's totals.
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalWidth(styleOf(table)));
        QCOMPARE(table->frame.height, ElTableViewState::calculateTotalHeight(styleOf(table)));
        action.undoAction();
        QCOMPARE(grid(*table), before);
        action.doAction();
        QCOMPARE(grid(*table), after);
        action.undoAction();
        QCOMPARE(grid(*table), before);
    }

    // A merge keeps the top-left text, blanks the others and selects the merged cell; the
    // split gives the merged cell's text and font back to the top-left cell alone.
    void mergeAndSplitTexts()
    {
        const ElDataPtr table = threeByThree();
        ElTableStyle &s = styleOf(table);
        run(*table, "merge 1,1 2,2");
        QCOMPARE(s.mergedCells.size(), size_t(1));
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{s.mergedCells.front()}));
        QCOMPARE(gridCell(s, 1, 1)->content.currentText(), QStringLiteral("11"));
        QCOMPARE(gridCell(s, 2, 2)->content.currentText(), QStringLiteral(" "));
        setText(s.mergedCells.front(), QStringLiteral("big"));
        s.isMultiSelect = true;
        QVERIFY(ElTableViewState::splitCell(s, s.mergedCells.front()));
        QVERIFY(!s.isMultiSelect);
        QCOMPARE(shown(s), QStringLiteral("00 01 02 / 10 big  / 20  "));
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{gridCell(s, 1, 1)}));
        for (const QPoint &rc : {QPoint(1, 2), QPoint(2, 1), QPoint(2, 2)})
            QCOMPARE(gridCell(s, rc.x(), rc.y())->styleAs<ElTableCellStyle>()->fontSize, 36.0);
    }

    // A removal on the last row keeps the frame and the grid as they were.
    void removingTheLastRowChangesNothing()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        ElTableStyle &s = styleOf(table);
        run(*table, "delRow");
        run(*table, "delRow");
        const QString one = grid(*table);
        table->frame.width += 3; // a frame the remove must not touch
        run(*table, "delRow");
        table->frame.width -= 3;
        QCOMPARE(grid(*table), one);
        QCOMPARE(s.rowCount, 1);
    }

    // A column width set through a merged cell over columns 1–2 changes column 1 only; line
    // width and sizes are undone and redone to the exact dots; a turned table grows down.
    void sizeActions()
    {
        const ElDataPtr table = threeByThree();
        ElTableStyle &s = styleOf(table);
        run(*table, "merge 0,1 0,2");
        const ElDataPtr merged = s.mergedCells.front();
        TableColWidthIAction::apply(*table, merged, 96);
        TableColWidthIAction wider(table, 96, 80, merged);
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        wider.undoAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 80, 80}));
        wider.doAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalWidth(s));

        s.rotation = 90;
        const double height = table->frame.width;
        TableRowHeightIAction taller(table, 48, 40, gridCell(s, 2, 0));
        taller.doAction();
        QCOMPARE(s.rowHeights, (QList<double>{40, 40, 48}));
        QCOMPARE(table->frame.height, height); // turned: rows run across, the width follows them
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalHeight(s));

        s.rotation = 0;
        TableLineWidthIAction line(table, 6, 4);
        line.doAction();
        QCOMPARE(table->frame.width, 4 * 6 + (80 + 96 + 80) * ScreenUtils::widgetRatio());
        line.undoAction();
        QCOMPARE(s.lineWidth, 4.0);
        QCOMPARE(table->frame.width, 4 * 4 * ScreenUtils::widgetRatio() + (80 + 96 + 80) * ScreenUtils::widgetRatio());
    }

    // On the canvas: a press picks the cell, a double click edits it in place, the typed text
    // lands in that cell and is one undo entry.
    void typeIntoACell()
    {
        TableTab tab(tableSet());
        QTRY_VERIFY(tab.table());
        const ElDataPtr table = tab.table();
        ElTableStyle &s = styleOf(table);
        tab.clickAt(tab.cellCentre(1, 1));
        QTest::qWait(350); // so the next two clicks make the double click
        QVERIFY(table->state.isSelected);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{gridCell(s, 1, 1)}));
        QVERIFY(!s.cells.front()->state.isSelected);

        const QPoint at = tab.cellCentre(1, 1);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        tab.settle();
        QVERIFY(tab.canvas->textEditor());
        QVERIFY(!gridCell(s, 1, 1)->state.isVisible);
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Box 7"));
        QCOMPARE(gridCell(s, 1, 1)->content.currentText(), QStringLiteral("Box 7"));
        const int stacked = tab.stack.size();
        tab.clickAt(QPoint(5, 5));
        QVERIFY(!tab.canvas->textEditor());
        QVERIFY(gridCell(s, 1, 1)->state.isVisible);
        QCOMPARE(tab.stack.size(), stacked + 1);
        QCOMPARE(gridCell(s, 0, 0)->content.currentText(), QStringLiteral(" "));
        tab.stack.undoAction();
        QCOMPARE(gridCell(s, 1, 1)->content.currentText(), QStringLiteral(" "));
        tab.stack.doAction();
        QCOMPARE(gridCell(s, 1, 1)->content.currentText(), QStringLiteral("Box 7"));

        // A reload (after a save or a print) keeps the history: the entry follows the new cell.
        tab.canvas->reload(EditCanvas::Reload::keepHistory);
        tab.settle();
        const ElDataPtr reloaded = tab.table();
        QVERIFY(reloaded && reloaded != table);
        QCOMPARE(tab.stack.size(), stacked + 1);
        ElTableStyle &r = styleOf(reloaded);
        QCOMPARE(gridCell(r, 1, 1)->content.currentText(), QStringLiteral("Box 7"));
        tab.stack.undoAction();
        QCOMPARE(gridCell(r, 1, 1)->content.currentText(), QStringLiteral(" "));
    }

    // An empty cell shows its stored space as nothing: what is typed into it in place is all
    // it holds, as through the content panel.
    void anEmptyCellTakesOnlyWhatIsTyped()
    {
        TableTab tab(tableSet());
        QTRY_VERIFY(tab.table());
        ElTableStyle &s = styleOf(tab.table());
        QCOMPARE(gridCell(s, 0, 1)->content.currentText(), QStringLiteral(" "));
        tab.clickAt(tab.cellCentre(0, 1));
        QTest::qWait(350);
        const QPoint at = tab.cellCentre(0, 1);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        tab.settle();
        QVERIFY(tab.canvas->textEditor());
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        QCOMPARE(field->text(), QString());
        QTest::keyClicks(field, QStringLiteral("Qty"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("Units"));
        tab.clickAt(QPoint(5, 5));
        QVERIFY(!tab.canvas->textEditor());
        const Content &stored = *gridCell(s, 0, 1)->content.current;
        QCOMPARE(stored.displayText(), QStringLiteral("Qty\nUnits"));
        QCOMPARE(stored.list->size(), size_t(1));
        QCOMPARE(stored.list->front().content, QStringLiteral("Qty\nUnits"));
    }

    // Emptied in place, a cell stores its one space again, as the content panel does, and
    // the editor shows it empty when it opens on it.
    void aCellEmptiedInPlaceStoresItsSpace()
    {
        TableTab tab(tableSet());
        QTRY_VERIFY(tab.table());
        ElTableStyle &s = styleOf(tab.table());
        const QPoint at = tab.cellCentre(0, 1);
        const auto editCell = [&] {
            tab.clickAt(at);
            QTest::qWait(350);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
            tab.settle();
            return tab.canvas->textEditor() ? tab.canvas->textEditor()->field() : nullptr;
        };
        ExtendedTextField *field = editCell();
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("Qty"));
        tab.clickAt(QPoint(5, 5));
        QCOMPARE(gridCell(s, 0, 1)->content.currentText(), QStringLiteral("Qty"));
        field = editCell();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Qty"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        tab.clickAt(QPoint(5, 5));
        QVERIFY(!tab.canvas->textEditor());
        const Content &stored = *gridCell(s, 0, 1)->content.current;
        QCOMPARE(stored.displayText(), QStringLiteral(" "));
        QCOMPARE(stored.list->size(), size_t(1));
        QCOMPARE(stored.list->front().content, QStringLiteral(" "));
        field = editCell();
        QVERIFY(field);
        QCOMPARE(field->text(), QString());
    }

    // A resize by the right handle down past 3 mm per column: the columns stop at 3 mm, the
    // left edge stays; undo gives back the exact widths (refitting would not) and redo the cut ones.
    void resizeByHandleUndoesExactly()
    {
        TableTab tab(tableSet());
        QTRY_VERIFY(tab.table());
        const ElDataPtr table = tab.table();
        ElTableStyle &s = styleOf(table);
        s.colWidths = {40, 120}; // 5 and 15 mm: the narrow one hits 3 mm first
        ElTableViewState::fitFrame(s, table->frame);
        tab.clickAt(tab.cellCentre(0, 0));
        const ElFrame start = table->frame;
        const QPoint handle = tab.canvas->canvasToWidget(QPointF(start.x + start.width, start.y + start.height / 2)).toPoint();
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, handle);
        QTest::mouseMove(tab.canvas.get(), handle - QPoint(20, 0));
        QTest::mouseMove(tab.canvas.get(), handle - QPoint(int(start.width * tab.scale.value() * 0.6), 0));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, handle - QPoint(int(start.width * tab.scale.value() * 0.6), 0));
        tab.settle();
        QCOMPARE(s.colWidths.front(), 24.0);
        QCOMPARE(table->frame.x, start.x);
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalWidth(s));
        const QList<double> cut = s.colWidths;
        QCOMPARE(tab.stack.size(), 1);
        tab.stack.undoAction();
        QCOMPARE(s.colWidths, (QList<double>{40, 120}));
        QCOMPARE(table->frame.width, start.width);
        tab.stack.doAction();
        QCOMPARE(s.colWidths, cut);
    }
};

QTEST_MAIN(TstTables)
#include "tst_tables.moc"
