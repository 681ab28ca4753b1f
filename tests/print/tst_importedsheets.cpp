// Workbooks in the shapes other programs write, imported the way the sheet grid imports a
// column and printed to the cups-pdf queue: each label carries the text its sheet shows in the
// bound column, as pdftotext reads it from the printed file.
#include "PrintFixture.h"

#include "../dataimport/ReaderFixture.h"

#include "dataimport/ExcelElement.h"
#include "dataimport/ExcelImportPage.h"
#include "model/ElTextStyle.h"
#include "print/PrintEnvironment.h"
#include "print/PrintRun.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The rows go in as raw XML, so a caller has to pass complete row elements with markup characters
// already escaped; stringsOf treats its items the same way.
QByteArray sheetOf(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\"><sheetData>"
        + rows + "</sheetData></worksheet>";
}

QByteArray stringsOf(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\">"
        + items + "</sst>";
}

// An empty ref leaves out the r attribute, so the cell's column follows only from its place in the
// row after the cells before it.
QByteArray inlineCell(const QByteArray &ref, const QByteArray &text)
{
    return "<c" + (ref.isEmpty() ? QByteArray() : " r=\"" + ref + "\"") + " t=\"inlineStr\"><is><t>" + text
        + "</t></is></c>";
}

// Column C of a sheet as the grid imports it: one content per row, blank rows dropped.
Result<std::vector<Content>> importColumnC(const ExcelSheet &sheet)
{
    ExcelElementSource source;
    source.cellText = [&sheet](int row, int column) {
        const ExcelCells &cells = sheet.rows[size_t(row)].rowCells;
        // A row may hold fewer cells than the column asked for, and a cell may hold no text; both
        // come out as an empty string. For column 2 of a row with one cell, 2 < 1 fails and the
        // list is not indexed past its end.
        const auto text = size_t(column) < cells.size() ? cells[size_t(column)] : std::nullopt;
        return text.value_or(QString());
    };
    source.columnKinds.resize(4);
    std::set<ExcelSelection::Cell> selected;
    // Column C is selected in every row, including rows without text there, so dropping the blank
    // ones is left to buildExcelElements.
    for (int row = 0; row < int(sheet.rows.size()); ++row)
        selected.insert({row, 2});
    auto elements = buildExcelElements(selected, source);
    if (!elements)
        return Error{elements.error()};
    if (elements->size() != 1)
        return Error{QStringLiteral("%1 elements for one column").arg(elements->size())};
    return std::move(elements->front().contents);
}

// The system's printing, keeping a copy of each PDF it hands to the queue: the queue's own
// file is rewritten by Ghostscript, whose fonts no longer say which letters they draw.
class KeepingPrintService : public PrintService {
public:
    explicit KeepingPrintService(QString copyPath) : _copyPath(std::move(copyPath)) {}
    bool directPrint(const QString &path, const QString &printer, const QString &name, const QSizeF &size) override
    {
        // QFile::copy refuses to overwrite, so the copy left by an earlier data row has to go
        // first. If the copy fails, && stops there: the call returns false and the job never
        // reaches the system's printing.
        QFile::remove(_copyPath);
        return QFile::copy(path, _copyPath) && _system->directPrint(path, printer, name, size);
    }
    std::optional<QString> systemPrintDialog(QWidget *parent, const QString &name) override
    {
        return _system->systemPrintDialog(parent, name);
    }

private:
    QString _copyPath;
    std::unique_ptr<PrintService> _system = PrintService::createDefault();
};

// The texts pdftotext reads from each page of a PDF file.
QStringList pageTexts(const QString &pdf)
{
    bool ok = false;
    const QString text = PrintFixture::run(QStringLiteral("pdftotext"), {"-raw", pdf, "-"}, &ok);
    // pdftotext ends each page with a form feed, so two pages "Apple" and "Pear" split into three
    // pieces, the last one empty. Only that last piece is dropped; a blank page further forward
    // stays as an empty string and still counts. A failed run gives an empty list.
    QStringList pages = ok ? text.split(QLatin1Char('\f')) : QStringList();
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.trimmed();
    return pages;
}

} // namespace

class TestImportedSheets : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boundColumnPrintsAsTheSheetShows_data();
    void boundColumnPrintsAsTheSheetShows();

private:
    // Members are destroyed in reverse order, so the directory goes last, after the database whose
    // file lies in it.
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TemplateDbHelper> _db;
    std::unique_ptr<QWidget> _window;
    QString _queue;
};

void TestImportedSheets::initTestCase()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_dir->filePath(QStringLiteral("prefs"))).ok());
    _db = std::make_unique<TemplateDbHelper>(_dir->filePath(QStringLiteral("library.db")));
    _db->opened().waitForFinished();
    QVERIFY(_db->opened().result().ok());
    PrintEnvironment::postStatistic = [](const Json &) {};
    PrintEnvironment::userName = [] { return std::optional<QString>(); };
    PrintEnvironment::appVersion = [] { return QStringLiteral("2.4.0"); };
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    setToastContext(_window.get());
    if (const auto queue = PrintFixture::cupsTestQueue())
        _queue = queue->id;
}

void TestImportedSheets::boundColumnPrintsAsTheSheetShows_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QStringList>("labels");
    // A cell's s="1" counts from 0 and so picks the second xf, the one with format 46, which shows
    // elapsed hours.
    const QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://"
                              "schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"2\">"
                              "<xf numFmtId=\"0\"/><xf numFmtId=\"46\"/></cellXfs></styleSheet>";
    // The empty B cell still takes a place, so the unreferenced cell after it is in column C and
    // the next one in D. A reader that passed over B1 would put "Apple" in B and "wrong" in C.
    QTest::newRow("cells without references after an empty styled cell")
        << workbookWithSheetPart(sheetOf("<row r=\"1\">" + inlineCell("A1", "P-1") + "<c r=\"B1\" s=\"1\"/>"
                                         + inlineCell({}, "Apple") + inlineCell({}, "wrong") + "</row><row r=\"2\">"
                                         + inlineCell("A2", "P-2") + "<c r=\"B2\" s=\"1\"/>" + inlineCell({}, "Pear")
                                         + inlineCell({}, "wrong") + "</row>"))
        << QStringList{"Apple", "Pear"};
    // _x00E9_ stands for é and _x0026_ for &. In the third string _x005F_ is an escaped
    // underscore, so the rest, x000D_, stays plain text and the label shows _x000D_ instead of
    // holding a carriage return.
    QTest::newRow("escapes in shared strings")
        << workbookWithSheetPart(
               sheetOf(R"(<row r="1"><c r="C1" t="s"><v>0</v></c></row><row r="2"><c r="C2" t="s"><v>1</v></c></row>)"
                       R"(<row r="3"><c r="C3" t="s"><v>2</v></c></row>)"),
               stringsOf("<si><t>Rich Text_x000D_</t></si><si><t>Caf_x00E9_ _x0026_ Bar</t></si>"
                         "<si><t>_x005F_x000D_</t></si>"))
        << QStringList{"Rich Text", "Café & Bar", "_x000D_"};
    // 3.14159 days are 75.398 hours: 75 hours, 23 minutes and 53 seconds, with the hours running
    // on past 24. A quarter of a day below zero gives -6:00:00.
    QTest::newRow("elapsed hours")
        << workbookWithSheetPart(sheetOf(R"(<row r="1"><c r="C1" s="1"><v>3.14159</v></c></row>)"
                                         R"(<row r="2"><c r="C2" s="1"><v>-0.25</v></c></row>)"),
                                 {}, 1, {{QStringLiteral("xl/styles.xml"), styles}})
        << QStringList{"75:23:53", "-6:00:00"};
    // The empty v in C2 is no index. Read as 0 it would print "Item"; instead the row counts as
    // blank and is dropped, which leaves two labels from three rows.
    QTest::newRow("empty values of shared-string cells")
        << workbookWithSheetPart(sheetOf(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
                                         R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c r="C2" t="s"><v/></c></row>)"
                                         R"(<row r="3"><c r="A3" t="s"><v>0</v></c><c r="C3" t="s"><v>2</v></c></row>)"),
                                 stringsOf("<si><t>Item</t></si><si><t>4006381333931</t></si><si><t>4006381333948</t></si>"))
        << QStringList{"4006381333931", "4006381333948"};
}

void TestImportedSheets::boundColumnPrintsAsTheSheetShows()
{
    QFETCH(QByteArray, workbook);
    QFETCH(QStringList, labels);
    if (_queue.isEmpty())
        QSKIP("no cups-pdf queue VellomarTestPDF (scripts/cups-test-server makes one)");
    const QString path = _dir->filePath(QStringLiteral("sheet.xlsx"));
    QVERIFY(writeBytes(path, workbook));
    const Result<ExcelData> data = ExcelImportPage::readFile(path);
    QVERIFY2(data, qPrintable(data.error()));
    auto contents = importColumnC(data->sheets.front());
    QVERIFY2(contents, qPrintable(contents.error()));

    // A text bound to column C, as the import leaves it.
    TElement label = PrintFixture::text(1, 16, 16, 560, 80, QString());
    ElTextStyle style;
    style.fontSize = 28;
    style.excelIndex = 2;
    style.sheetIndex = 0;
    label.style = style.toStyle();
    label.contents = std::move(*contents);
    label.sourceType = 1;
    label.excelName = QStringLiteral("sheet.xlsx");
    label.excelPath = path;
    // The list copies label and the size is read here, so the contents must be in place by now.
    TemplateSet set = PrintFixture::set(600, 120, {label}, int(label.contents.size()));
    set.templates.front().excelPath = path;
    // The time in milliseconds gives each job a name of its own, by which cupsPdfOutput finds its
    // file later. The last eight digits used in the name repeat only after 100,000,000 ms, about
    // 28 hours.
    set.id = QDateTime::currentMSecsSinceEpoch();
    set.name = QStringLiteral("Imported %1").arg(set.id % 100000000);
    PrintTask task(set);
    task.startPage = 1;
    task.endPage = int(labels.size());

    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    const QString sent = _dir->filePath(QStringLiteral("sent.pdf"));
    run.setPrintService(std::make_unique<KeepingPrintService>(sent));
    // The spy is connected before the start, so a run that finishes at once is still counted.
    QSignalSpy finished(&run, &PrintRun::finished);
    PrintRunParams params;
    params.tempSet = &set;
    params.task = &task;
    params.printerId = _queue;
    params.printerName = _queue;
    params.printMode = PrintMode::PDF;
    // params holds pointers to the local set and task, so the test has to stay in this function
    // until finished arrives.
    run.start(params);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);

    const QString found = PrintFixture::cupsPdfOutput(set.name);
    QVERIFY2(!found.isEmpty(), "cups-pdf wrote no file for the job");
    bool ok = false;
    const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {found}, &ok);
    // The file is removed before the checks on it, so a failed check leaves nothing behind in the
    // queue's output.
    QFile::remove(found);
    QVERIFY2(ok, qPrintable(found));
    // The \b keeps an expected count of 2 from matching a file of 20 pages.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(labels.size()))), qPrintable(info));
    QCOMPARE(pageTexts(sent), labels);
}

QTEST_MAIN(TestImportedSheets)
#include "tst_importedsheets.moc"
