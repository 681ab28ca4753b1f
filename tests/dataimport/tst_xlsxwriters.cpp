#include "dataimport/ExcelData.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/XlsxReader.h"

#include "ReaderFixture.h"
#include "TestPaths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a program to its end; its standard output, or none when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments, QString &failure)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        failure = QStringLiteral("%1 %2 failed: %3 %4")
                      .arg(program, arguments.join(QLatin1Char(' ')), p.errorString(),
                           QString::fromUtf8(p.readAllStandardError()));
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

const QString kPython = QStringLiteral("/usr/bin/python3");

QString oracle() { return testDataPath(QStringLiteral("/openpyxl_cells.py")); }

// A part of the workbook's archive; empty when it holds none.
QByteArray partOf(QuaZip &zip, const QString &name)
{
    if (!zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Workbooks written by other programs (LibreOffice Calc, Gnumeric, openpyxl) read cell for
// cell as openpyxl reads them: rich texts whole, formulas' stored results, numbers in their
// shortest digits, dates and times in custom formats.
class TestXlsxWriters : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readAsOpenpyxlReads_data();
    void readAsOpenpyxlReads();

private:
    QTemporaryDir _dir;
};

// LibreOffice's and Gnumeric's workbooks are kept with the tests (data/make-writers-workbooks.sh
// makes them); openpyxl writes its own here.
void TestXlsxWriters::initTestCase()
{
    QVERIFY(_dir.isValid());
    QString failure;
    QVERIFY2(run(kPython, {oracle(), QStringLiteral("write"), _dir.filePath(QStringLiteral("openpyxl.xlsx"))}, failure),
             qPrintable(failure));
}

void TestXlsxWriters::readAsOpenpyxlReads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("sheets");
    QTest::newRow("LibreOffice Calc") << testDataPath(QStringLiteral("/writers-libreoffice.xlsx"))
                                      << QStringList{"Labels", "Numbers", "Dates"};
    QTest::newRow("Gnumeric (rich texts as inline strings)") << testDataPath(QStringLiteral("/writers-gnumeric.xlsx"))
                                                             << QStringList{"Labels", "Numbers", "Dates"};
    QTest::newRow("openpyxl (formulas without results)") << _dir.filePath(QStringLiteral("openpyxl.xlsx"))
                                                         << QStringList{"Values"};
}

void TestXlsxWriters::readAsOpenpyxlReads()
{
    QFETCH(QString, path);
    QFETCH(QStringList, sheets);
    QString failure;
    const auto json = run(kPython, {oracle(), QStringLiteral("read"), path}, failure);
    QVERIFY2(json, qPrintable(failure));
    const auto expected = ExcelData::fromJson(Json::parse(json->toStdString()));
    QVERIFY2(expected, qPrintable(expected.error()));
    const auto read = ExcelImportPage::readExcelFromFile(path);
    QVERIFY(read);

    QStringList names;
    for (const ExcelSheet &s : read->sheets)
        names << s.name;
    QCOMPARE(names, sheets);
    QCOMPARE(read->sheets.size(), expected->sheets.size());
    for (size_t s = 0; s < read->sheets.size(); ++s)
        QCOMPARE(shown(read->sheets[s]), shown(expected->sheets[s]));

    // Each sheet part as the general XML reader reads it: the same cells.
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    const QByteArray strings = partOf(zip, QStringLiteral("xl/sharedStrings.xml"));
    const QByteArray styles = partOf(zip, QStringLiteral("xl/styles.xml"));
    int compared = 0;
    for (const QString &name : zip.getFileNameList()) {
        if (!name.startsWith(QLatin1String("xl/worksheets/")) || !name.endsWith(QLatin1String(".xml")))
            continue;
        const QByteArray sheet = partOf(zip, name);
        const auto fast = XlsxReader::readSheetParts(sheet, strings, styles, XlsxReader::Scanner::fast);
        const auto reference = XlsxReader::readSheetParts(sheet, strings, styles, XlsxReader::Scanner::reference);
        QVERIFY2(fast && reference, qPrintable(fast.error() + reference.error()));
        QCOMPARE(render(ExcelSheet{QString(), *fast}), render(ExcelSheet{QString(), *reference}));
        ++compared;
    }
    QCOMPARE(compared, int(sheets.size()));
}

QTEST_GUILESS_MAIN(TestXlsxWriters)
#include "tst_xlsxwriters.moc"
