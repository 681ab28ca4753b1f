// The table panel: its buttons, their refusals and pictures, and the cell sizes it records.
#include "AttributePanelFixture.h"

#include "panels/EditMenuPage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace AttributePanelTest;

namespace {
constexpr qint64 kSetId = 1765800000400;
} // namespace

class TestTablePanel : public QObject, AttributePanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- table ----

    // Every language's captions of the table's number fields show whole beside their fields
    // in the attribute column's width: a long one wraps, no word is cut.
    void tableCaptionsShowWhole_data()
    {
        QTest::addColumn<QString>("table");
        for (const char *name : {"de", "en", "es", "fr", "it", "ja", "ko", "pl", "pt", "ru", "th", "zh_CN", "zh_TW"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tableCaptionsShowWhole()
    {
        QFETCH(QString, table);
        QFile file(testSourcePath(QStringLiteral("/assets/i18n/%1.json").arg(table)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
        I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
        auto *panel = panelFor<TableAttributeMenu>(ElDataFactory::table(0, 0));
        I18n::setTranslator({});
        // The attribute column less its margins.
        panel->setFixedWidth(EditMenuPage::kWidth - 24);
        panel->adjustSize();
        QCoreApplication::processEvents();
        for (const char *key : {"templateTableLineWidth", "templateTableColWidth", "templateTableRowHeight"}) {
            const QString text = strings.value(QLatin1String(key)).toString();
            QLabel *caption = nullptr;
            for (QLabel *l : panel->findChildren<QLabel *>())
                if (l->text() == text)
                    caption = l;
            QVERIFY2(caption, key);
            const QFontMetrics metrics(caption->font());
            int longest = 0;
            for (const QString &word : text.split(QLatin1Char(' ')))
                longest = std::max(longest, metrics.horizontalAdvance(word));
            QVERIFY2(longest <= caption->width(), qPrintable(QStringLiteral("%1: %2 > %3").arg(text).arg(longest).arg(caption->width())));
            const bool whole = caption->wordWrap() ? caption->heightForWidth(caption->width()) <= caption->height()
                                                   : metrics.horizontalAdvance(text) <= caption->width();
            QVERIFY2(whole, qPrintable(text));
            QVERIFY(caption->parentWidget()->geometry().right() <= panel->width());
        }
    }

    // The merge button's refusals each toast and record nothing; a merge of a row's two
    // cells whose left one holds text asks nothing, records one entry and turns the button
    // into split; undo brings both texts back. Removing the last remaining row records nothing.
    void tableButtons_data()
    {
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QList<QPoint>>("selection"); // (row, col) of a 3 × 3 table
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("entries");
        using B = TableAttributeMenu::Button;
        QTest::newRow("merge one cell") << false << QList<QPoint>{{0, 0}} << int(B::mergeOrSplit)
                                        << "toastCombineError" << 0;
        QTest::newRow("merge one cell, multiple") << true << QList<QPoint>{{0, 0}} << int(B::mergeOrSplit)
                                                  << "toastCombineError2" << 0;
        QTest::newRow("merge cutting a merged cell") << true << QList<QPoint>{{1, 1}, {2, 0}} << int(B::mergeOrSplit)
                                                     << "toastCombineError3" << 0;
        QTest::newRow("merge two of a row") << true << QList<QPoint>{{0, 1}, {0, 2}} << int(B::mergeOrSplit)
                                            << QString() << 1;
        QTest::newRow("add a row") << false << QList<QPoint>{{0, 0}} << int(B::addRow) << QString() << 1;
        QTest::newRow("delete a column") << false << QList<QPoint>{{0, 0}} << int(B::delCol) << QString() << 1;
    }
    void tableButtons()
    {
        QFETCH(bool, multiple);
        QFETCH(QList<QPoint>, selection);
        QFETCH(int, button);
        QFETCH(QString, toast);
        QFETCH(int, entries);
        const ElDataPtr table = ElDataFactory::table(0, 0);
        auto &s = *table->styleAs<ElTableStyle>();
        ElTableViewState::addEndColumn(s, table->frame);
        const auto cell = [&](int r, int c) { return s.cells[size_t(c + r * s.colCount)]; };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                Content text = Content::fromText(QStringLiteral("%1%2").arg(r).arg(c));
                text.list = std::vector<CustomData>{CustomData::typed(*text.content)};
                cell(r, c)->content = ElContent(text);
            }
        // A merged cell over rows 0–1 of column 0.
        s.selectedCells = {cell(0, 0), cell(1, 0)};
        ElTableViewState::combineCells(s);
        for (const ElDataPtr &c : s.selectedCells)
            c->state.isSelected = false;
        s.selectedCells.clear();
        for (const QPoint &rc : selection)
            s.selectedCells.push_back(cell(rc.x(), rc.y()));
        s.isMultiSelect = multiple;
        table->state.isSelected = true;
        auto *panel = panelFor<TableAttributeMenu>(table);
        const QString before = s.toStyle() + QString::number(s.cells.size());
        panel->press(TableAttributeMenu::Button(button));
        QCOMPARE(_stack.size(), entries);
        if (!toast.isEmpty()) {
            QVERIFY(toasts(_window.get()).contains(I18n::tr(toast)));
            QCOMPARE(s.toStyle() + QString::number(s.cells.size()), before);
            return;
        }
        if (button == int(TableAttributeMenu::Button::mergeOrSplit)) {
            QVERIFY(TableAttributeMenu::isSplitMode(s));
            QCOMPARE(panel->button(TableAttributeMenu::Button::mergeOrSplit)->toolTip(), I18n::tr(QStringLiteral("split")));
            QCOMPARE(s.mergedCells.back()->content.currentText(), QStringLiteral("01"));
            _stack.undoAction();
            QCOMPARE(cell(0, 2)->content.currentText(), QStringLiteral("02"));
            QCOMPARE(s.mergedCells.size(), size_t(1));
        }
        QCOMPARE(table->frame.width, ElTableViewState::calculateTotalWidth(s));
        QCOMPARE(table->frame.height, ElTableViewState::calculateTotalHeight(s));
    }

    // The table buttons' drawn pictures, each button as it was drawn before the pictures
    // moved into the kit: its six buttons idle, then the selection button with multiple
    // selection on, side by side.
    void tableButtonsDrawAsBefore()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto *panel = panelFor<TableAttributeMenu>(table);
        using B = TableAttributeMenu::Button;
        const B kinds[] = {B::addCol, B::delCol, B::addRow, B::delRow, B::selectionMode, B::mergeOrSplit};
        const int side = TableAttributeMenu::kButtonSize;
        QImage strip(side * 7, side, QImage::Format_ARGB32);
        strip.fill(Qt::white);
        QPainter p(&strip);
        for (int i = 0; i < 6; ++i)
            panel->button(kinds[i])->render(&p, QPoint(i * side, 0), QRegion(), QWidget::DrawChildren);
        panel->press(B::selectionMode);
        panel->button(B::selectionMode)->render(&p, QPoint(6 * side, 0), QRegion(), QWidget::DrawChildren);
        p.end();
        const QString golden = testDataPath(QStringLiteral("/table_buttons.png"));
        if (qEnvironmentVariableIsSet("VELLOMAR_WRITE_GOLDEN")) {
            QVERIFY(strip.save(golden));
            QSKIP("golden written");
        }
        const QImage before(golden);
        QVERIFY(!before.isNull());
        QCOMPARE(strip, before.convertToFormat(QImage::Format_ARGB32));
    }

    // Deleting down to one row or column, then once more: the table keeps it, and each press
    // is still an entry of the history (whose undo changes nothing).
    void tableDeletesStopAtOneRowAndStillRecord_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("rows") << int(TableAttributeMenu::Button::delRow);
        QTest::newRow("columns") << int(TableAttributeMenu::Button::delCol);
    }
    void tableDeletesStopAtOneRowAndStillRecord()
    {
        QFETCH(int, button);
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        auto *panel = panelFor<TableAttributeMenu>(table);
        const bool rows = button == int(TableAttributeMenu::Button::delRow);
        while ((rows ? s.rowCount : s.colCount) > 1)
            panel->press(TableAttributeMenu::Button(button));
        const int entries = _stack.size();
        const QString one = s.toStyle();
        const ElFrame frame = table->frame;
        panel->press(TableAttributeMenu::Button(button));
        QCOMPARE(_stack.size(), entries + 1);
        QCOMPARE(s.toStyle(), one);
        QCOMPARE(table->frame.width, frame.width);
        QCOMPARE(table->frame.height, frame.height);
        _stack.undoAction();
        QCOMPARE(s.toStyle(), one);
        _stack.undoAction();
        QCOMPARE(rows ? s.rowCount : s.colCount, 2);
    }

    // An equal line width, column width or row height changes nothing: no entry.
    void equalTableSizesRecordNothing()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        auto *panel = panelFor<TableAttributeMenu>(table);
        const QString style = s.toStyle();
        panel->setLineWidth(int(s.lineWidth));
        panel->setColumnWidthMm(int(s.colWidths.front() / 8));
        panel->setRowHeightMm(int(s.rowHeights.front() / 8));
        QCOMPARE(_stack.size(), 0);
        QCOMPARE(s.toStyle(), style);
        // Another width is one entry, and its undo gives the width back.
        panel->setColumnWidthMm(int(s.colWidths.front() / 8) + 2);
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(s.toStyle(), style);
    }

    // Sizes in whole millimetres: a column width set through a merged cell over columns 1–2
    // sets column 1; undo and redo give the exact dots; line width 4 → 6 on 3 × 3 grows each
    // total by 4 × 2 dots; multiple selection hides the size rows and, switched off, keeps
    // only the first selected cell.
    void tableSizes()
    {
        const ElDataPtr table = ElDataFactory::table(0, 0);
        table->state.isSelected = true;
        auto &s = *table->styleAs<ElTableStyle>();
        ElTableViewState::addEndColumn(s, table->frame);
        s.selectedCells = {s.cells[1], s.cells[2]};
        ElTableViewState::combineCells(s);
        auto *panel = panelFor<TableAttributeMenu>(table);
        QCOMPARE(panel->columnWidthField()->value(), 10);
        panel->setColumnWidthMm(12);
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        _stack.undoAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 80, 80}));
        _stack.doAction();
        QCOMPARE(s.colWidths, (QList<double>{80, 96, 80}));
        panel->setRowHeightMm(2); // below 3 mm: ignored
        QCOMPARE(_stack.size(), 1);

        const double w = table->frame.width, h = table->frame.height, p = ScreenUtils::widgetRatio();
        panel->setLineWidth(6);
        QCOMPARE(table->frame.width, w + 4 * 2 * p);
        QCOMPARE(table->frame.height, h + 4 * 2 * p);
        _stack.undoAction();
        QCOMPARE(table->frame.width, w);

        panel->press(TableAttributeMenu::Button::selectionMode);
        QVERIFY(s.isMultiSelect);
        QVERIFY(panel->sizeRows()->isHidden());
        for (const ElDataPtr &c : {s.cells[3], s.cells[4]}) {
            c->state.isSelected = true;
            s.selectedCells.push_back(c);
        }
        const ElDataPtr first = s.selectedCells.front();
        panel->press(TableAttributeMenu::Button::selectionMode);
        QCOMPARE(s.selectedCells, (std::vector<ElDataPtr>{first}));
        QVERIFY(!s.cells[3]->state.isSelected && !s.cells[4]->state.isSelected);
        QVERIFY(!panel->sizeRows()->isHidden());
    }
};

QTEST_MAIN(TestTablePanel)
#include "tst_tablepanel.moc"
