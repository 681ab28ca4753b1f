#include "dataimport/ExcelCells.h"

#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

class TestExcelCells : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTexts_data();
    void cellsKeepTheirTexts();
    void storedRowsShareTheirBlocks();
};

// A row keeps each cell's text exactly, whatever its length, and tells an absent cell from an
// empty one.
void TestExcelCells::cellsKeepTheirTexts_data()
{
    QTest::addColumn<int>("length");
    for (int length : {0, 1, 126, 127, 128, 16383, 16384, 300000})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes").arg(length))) << length;
}

void TestExcelCells::cellsKeepTheirTexts()
{
    QFETCH(int, length);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'a' + i % 26);
    const std::vector<std::optional<QString>> cells = {
        std::nullopt, text, QString(), QStringLiteral("é😀"), std::nullopt, text + QStringLiteral("€"),
    };
    ExcelCells row;
    for (const auto &c : cells)
        row.push_back(c);
    row.padTo(cells.size() + 2);
    QCOMPARE(row.size(), cells.size() + 2);
    size_t i = 0;
    for (const std::optional<QString> &c : row) {
        const std::optional<QString> want = i < cells.size() ? cells[i] : std::nullopt;
        QCOMPARE(c, want);
        QCOMPARE(row[i], want);
        ++i;
    }
    QCOMPARE(i, cells.size() + 2);
    QVERIFY(row.holdsText());
    ExcelCells blank;
    blank.push_back(QString());
    blank.appendAbsent(3);
    QVERIFY(!blank.holdsText());
    QCOMPARE(blank[3], std::optional<QString>());
    QCOMPARE(blank[9], std::optional<QString>());
}

// Rows stored one after the other in blocks they share keep their cells when the blocks and
// the strings are dropped; a row that changes, or is padded, takes its own bytes and leaves
// the rows it shared them with as they were; a row moved from is empty.
void TestExcelCells::storedRowsShareTheirBlocks()
{
    auto strings = std::make_shared<ExcelSharedStrings>();
    strings->append("shared");
    const QByteArray large(100000, 'x'); // longer than a block
    std::vector<ExcelCells> rows;
    {
        ExcelCellsBlocks blocks(strings);
        ExcelCellsWriter row;
        for (int i = 0; i < 3000; ++i) {
            row.clear();
            row.appendUtf8(QByteArray::number(i));
            row.appendAbsent();
            row.appendShared(0);
            if (i == 1500)
                row.appendUtf8(large);
            rows.push_back(blocks.store(row));
        }
        row.clear();
        rows.push_back(blocks.store(row));
    }
    strings.reset();
    const auto text = [](const ExcelCells &cells) {
        QStringList l;
        for (const auto &c : cells)
            l << c.value_or(QStringLiteral("~"));
        return l.join(QLatin1Char('|'));
    };
    QCOMPARE(text(rows[0]), QStringLiteral("0|~|shared"));
    QCOMPARE(text(rows[2999]), QStringLiteral("2999|~|shared"));
    QCOMPARE(rows[1500].size(), size_t(4));
    QCOMPARE(rows[1500].bytesAt(3)->size(), large.size());
    QVERIFY(rows[3000].empty());

    ExcelCells changed = rows[1];
    changed.appendUtf8("more");
    ExcelCells padded = rows[2];
    padded.padTo(5);
    QCOMPARE(text(changed), QStringLiteral("1|~|shared|more"));
    QCOMPARE(text(padded), QStringLiteral("2|~|shared|~|~"));
    QCOMPARE(text(rows[1]), QStringLiteral("1|~|shared"));
    QCOMPARE(text(rows[2]), QStringLiteral("2|~|shared"));

    ExcelCells moved = std::move(rows[3]);
    QCOMPARE(text(moved), QStringLiteral("3|~|shared"));
    QVERIFY(rows[3].empty());
    QVERIFY(rows[3].begin() == rows[3].end());
    rows[3].appendUtf8("again");
    QCOMPARE(text(rows[3]), QStringLiteral("again"));
}

QTEST_GUILESS_MAIN(TestExcelCells)
#include "tst_excelcells.moc"
