#include "dataimport/ExcelCells.h"

#include <QTest>

#include <optional>
#include <vector>

class TestExcelCells : public QObject {
    Q_OBJECT

private slots:
    void cellsKeepTheirTexts_data();
    void cellsKeepTheirTexts();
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

QTEST_GUILESS_MAIN(TestExcelCells)
#include "tst_excelcells.moc"
