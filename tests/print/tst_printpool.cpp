#include "PrintFixture.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "model/CustomData.h"
#include "model/ElTableStyle.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/PageTexts.h"
#include "model/ScreenUtils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>

using namespace PrintFixture;

namespace {

constexpr int kRows = 30;

Content part(int from, const QString &content)
{
    CustomData p = CustomData::create();
    p.from = from;
    p.content = content;
    p.length = 1;
    return Content{std::nullopt, std::vector<CustomData>{p}};
}

TElement merged(TElement e, const QStringList &pages)
{
    e.sourceType = 1;
    e.contents.clear();
    // As a bound sheet column gives them: the cell's text as one typed part.
    for (const QString &page : pages)
        e.contents.push_back(Content{page, std::vector<CustomData>{CustomData::typed(page)}});
    return e;
}

TElement picture(qint64 id, int x, int y, int w, int h, const QStringList &files)
{
    return merged(element(id, ElementType::image, x, y, w, h), files);
}

// A table of two cells: a typed text and a serial that counts with the data pages.
TElement table(qint64 id, int x, int y)
{
    TElement t = element(id, ElementType::table, x, y, 168, 48);
    ElTableStyle ts;
    ts.rowCount = 1;
    ts.colCount = 2;
    ts.lineWidth = 4;
    t.style = ts.toStyle();
    t.colWidths = {CellNum{80}, CellNum{80}};
    t.rowHeights = {CellNum{40}};
    for (int c = 0; c < 2; ++c) {
        TElement cell;
        cell.id = id * 10 + c;
        cell.type = int(ElementType::tableCell);
        ElTableCellStyle cs;
        cs.row = 0;
        cs.col = c;
        cs.fontSize = 20;
        cell.style = cs.toStyle();
        const QString lot = QStringLiteral("Lot");
        cell.contents = {c == 0 ? Content{lot, std::vector<CustomData>{CustomData::typed(lot)}}
                                : part(CustomData::kSerial, QStringLiteral("0100"))};
        t.cells.push_back(cell);
    }
    return t;
}

// Every kind a merged label prints: texts, a serial, a quotation of both, a fixed date,
// Code 128 and QR contents, a picture (none without picture files), a table with a serial
// cell and a shape.
// badCodeRow: the row whose codes no symbol takes. Code 128 draws its placeholder then;
// a stored kind the application doesn't know is drawn as Code 128 unchecked, and its "é"
// fails the row.
// quotation: with the text quoting the name and the serial (which keeps every page whole).
TemplateSet mergedSet(const QStringList &pictures, int badCodeRow, bool quotation = true)
{
    QStringList names, codes, urls, files, unknown;
    for (int i = 0; i < kRows; ++i) {
        const bool bad = i == badCodeRow;
        names << QStringLiteral("Item %1 · %2").arg(i + 1).arg(QString(QChar(0x4E00 + i)));
        codes << (bad ? QStringLiteral("ÄÖÜ\u0001\u00FF€") : QStringLiteral("SN-%1").arg(1000 + i * 7));
        urls << QStringLiteral("https://example.org/p/%1").arg(i);
        if (!pictures.isEmpty())
            files << pictures[i % pictures.size()];
        unknown << (bad ? QStringLiteral("é") : QStringLiteral("K%1").arg(i));
    }
    TElement serial = serialText(2, 16, 52, 120, 30, 41);
    TElement quoting = text(3, 140, 52, 240, 30, QString());
    quoting.contents = {quotation ? part(CustomData::kQuote, QStringLiteral("1,2"))
                                  : Content::fromText(QStringLiteral("Q"))};
    TElement date = element(4, ElementType::date, 16, 84, 200, 30);
    date.style = QStringLiteral("time:1700000000000;timeType:1;dateFormat:yyyy-MM-dd;timeFormat:4;fontSize:20;"
                                "versions:5.0;");
    date.contents = {Content::fromText(QStringLiteral("2023-11-14"))};
    std::vector<TElement> elements{
        merged(text(1, 16, 16, 368, 34, QString()), names),
        serial,
        quoting,
        date,
        merged(barcode(5, 16, 116, 200, 80, 10, QString()), codes),
        merged(code2D(6, 230, 110, 90, 90, 0, QString()), urls),
        table(8, 16, 196),
        shape(9, 330, 180, 60, 40, 2, false),
    };
    if (!files.isEmpty())
        elements.insert(elements.begin() + 6, picture(7, 330, 110, 60, 60, files));
    if (badCodeRow >= 0)
        elements.push_back(merged(barcode(10, 200, 210, 120, 40, 0, QString()), unknown));
    return PrintFixture::set(400, 260, std::move(elements), kRows);
}

struct Output {
    int pages = -1;
    QString error;
    QByteArray bytes;
};

// The set as the editor gives it: a sheet column's pages compact.
TemplateSet withCompactColumns(TemplateSet set)
{
    for (TElement &e : set.templates[0].elements)
        if (e.sourceType == 1 && e.contents.size() > 1)
            if (auto texts = PageTexts::ofPlainPages(std::as_const(e.contents)))
                e.contents = Contents::ofTexts(std::move(texts));
    return set;
}

// The run as the print dialog's runs make it: PDF rows until the first that fails. compact:
// the caller's plain merged pages compact, and kept so by the job.
Output print(const TemplateSet &set, int colNum, int copies, int workers, bool compact, PrintMode mode,
             const QString &path)
{
    TemplateSet copy = compact ? withCompactColumns(set) : set;
    copy.templates[0].colNum = colNum;
    copy.templates[0].colMargin = 16;
    PrintTask task(copy);
    if (!compact) {
        task.keepPagesCompact = false;
        task.setTemplate(copy);
    }
    task.copies = copies;
    task.workerThreads = workers;
    GlobalConfig::globalPrintMode = mode;
    Output out;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return out;
    {
        PrintDocument document(&file);
        TemplatePrintTaskPackage package(task);
        while (package.next()) {
            if (package.current->execute(document) != PrintResult::success) {
                out.error = package.current->error;
                break;
            }
        }
        out.pages = document.pageCount();
        document.finish();
    }
    file.close();
    QFile back(path);
    if (back.open(QIODevice::ReadOnly))
        out.bytes = back.readAll();
    // The writer stamps the moment of writing: the only bytes that may differ.
    static const QRegularExpression stamp(QStringLiteral("/CreationDate \\(D:[0-9+\\-Z']*\\)"));
    out.bytes = QString::fromLatin1(out.bytes).replace(stamp, QStringLiteral("/CreationDate ()")).toLatin1();
    return out;
}

} // namespace

class TstPrintPool : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QStringList _pictures;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init().ok());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
        const QString folder = FileUtils::root() + QStringLiteral("/pool-pictures");
        QVERIFY(QDir().mkpath(folder));
        for (int k = 0; k < 3; ++k) {
            QImage image(24, 24, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.fillRect(k * 6, 0, 6 + k * 3, 24, Qt::black);
            p.end();
            const QString name = QStringLiteral("pool-pictures/p%1.png").arg(k);
            QVERIFY(image.save(FileUtils::root() + QLatin1Char('/') + name));
            _pictures << name;
        }
    }

    // Workers draw picture rows ahead while one writer stores them in order, and the job keeps
    // plain merged pages compact: the document is the one the writer alone makes from whole
    // pages, byte for byte, and the same when a row fails. Vector rows have no workers: the
    // compact pages alone make the difference there.
    void sameDocumentAsTheWriterAlone_data()
    {
        QTest::addColumn<int>("colNum");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("badCodeRow");
        QTest::addColumn<bool>("quotation");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<PrintMode>("mode");
        QTest::newRow("a label a row") << 1 << 1 << 0 << -1 << true << true << PrintMode::PDF;
        QTest::newRow("a label a row twice") << 1 << 2 << 0 << -1 << true << true << PrintMode::PDF;
        QTest::newRow("row 7 holds codes no symbol takes") << 1 << 1 << 0 << 6 << true << true << PrintMode::PDF;
        QTest::newRow("compact pages, a label a row") << 1 << 1 << 0 << -1 << false << true << PrintMode::PDF;
        QTest::newRow("compact pages, three labels a row, two copies")
            << 3 << 2 << 0 << -1 << false << true << PrintMode::PDF;
        QTest::newRow("compact pages, row 7 fails") << 2 << 1 << 0 << 6 << false << true << PrintMode::PDF;
        // Labels with pictures are drawn by the writer; the compact pages are the same for them.
        QTest::newRow("compact pages as pictures, two labels a row")
            << 2 << 1 << 3 << -1 << false << true << PrintMode::Picture;
        // Labels without pictures are drawn by the workers.
        QTest::newRow("pictures, a label a row, three workers") << 1 << 1 << 3 << -1 << true << false << PrintMode::Picture;
        QTest::newRow("pictures, a label a row twice, one worker")
            << 1 << 2 << 1 << -1 << true << false << PrintMode::Picture;
        QTest::newRow("pictures, three labels a row, two copies, four workers")
            << 3 << 2 << 4 << -1 << true << false << PrintMode::Picture;
        QTest::newRow("compact pictures, two labels a row, as many workers as cores")
            << 2 << 1 << QThread::idealThreadCount() << -1 << false << false << PrintMode::Picture;
    }
    void sameDocumentAsTheWriterAlone()
    {
        QFETCH(int, colNum);
        QFETCH(int, copies);
        QFETCH(int, workers);
        QFETCH(int, badCodeRow);
        QFETCH(bool, quotation);
        QFETCH(bool, pictures);
        QFETCH(PrintMode, mode);
        const TemplateSet set = mergedSet(pictures ? _pictures : QStringList(), badCodeRow, quotation);
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString alonePath = _dir.filePath(tag + QStringLiteral("-alone.pdf"));
        const QString poolPath = _dir.filePath(tag + QStringLiteral("-pool.pdf"));
        const Output alone = print(set, colNum, copies, 0, false, mode, alonePath);
        const Output pooled = print(set, colNum, copies, workers, true, mode, poolPath);
        QCOMPARE(pooled.error, alone.error);
        QCOMPARE(pooled.pages, alone.pages);
        QVERIFY(alone.bytes.size() > 1000);
        QVERIFY(pooled.bytes == alone.bytes);
        if (badCodeRow >= 0) {
            // The pages before the failing row, then the encoder's reason.
            QVERIFY2(alone.error.contains(QStringLiteral("CODE 128")), qPrintable(alone.error));
            QCOMPARE(alone.pages, badCodeRow / colNum);
            return;
        }
        QVERIFY2(alone.error.isEmpty(), qPrintable(alone.error));
        const int labels = kRows * copies;
        QCOMPARE(alone.pages, colNum == 1 ? labels : (labels + colNum - 1) / colNum);
        // poppler reads every page and finds the last row's texts.
        bool ok = false;
        const QString info = run(QStringLiteral("pdfinfo"), {poolPath}, &ok);
        QVERIFY2(ok, qPrintable(info));
        const QRegularExpression pages(QStringLiteral("Pages:\\s+%1\\b").arg(alone.pages));
        QVERIFY2(info.contains(pages), qPrintable(info));
        if (mode == PrintMode::Picture)
            return;
        const QString lastPage = QString::number(alone.pages);
        const QString last = run(QStringLiteral("pdftotext"), {"-f", lastPage, "-l", lastPage, poolPath, "-"});
        QVERIFY2(last.contains(QStringLiteral("Item %1").arg(kRows)), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("2023-11-14")), qPrintable(last));
        QVERIFY2(last.contains(QStringLiteral("%1").arg(41 + kRows - 1)), qPrintable(last));
    }

    // Merged elements whose pages are all plain typed texts hold one page at a time; any other
    // element, or every element of a template that quotes, keeps its pages.
    void plainMergedPagesKeptCompact()
    {
        TemplateSet set = mergedSet(_pictures, -1, false);
        TElement &withSerial = set.templates[0].elements[4];
        withSerial.contents[3] = part(CustomData::kSerial, QStringLiteral("7"));
        const PrintTask task(set);
        const std::vector<TElement> &elements = task.templ.elements;
        QCOMPARE(task.compactPages.size(), elements.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            // The name, the QR content and the picture: merged plain texts.
            const bool compact = i == 0 || i == 5 || i == 6;
            QVERIFY2(bool(task.compactPages[i]) == compact, qPrintable(QString::number(i)));
            if (compact) {
                QCOMPARE(task.compactPages[i]->size(), size_t(kRows));
                QCOMPARE(elements[i].contents.size(), size_t(1));
            }
        }
        QCOMPARE(elements[4].contents.size(), size_t(kRows));
        QVERIFY(elements[4].contents[3].list && elements[4].contents[3].list->front().isSerial());
        const PrintTask quoting(mergedSet(_pictures, -1, true));
        for (const auto &pages : quoting.compactPages)
            QVERIFY(!pages);
        QCOMPARE(quoting.templ.elements[0].contents.size(), size_t(kRows));

        // Pages compact in the caller's set reach the job through the printer's copy without
        // being copied or made objects.
        const TemplateSet editor = withCompactColumns(mergedSet(_pictures, -1, false));
        const Contents &names = editor.templates[0].elements[0].contents;
        QVERIFY(names.isCompact());
        Result<TemplateSet> printer = TemplateUtils::changeTemplateSet(editor, 1.5);
        QVERIFY(printer);
        QVERIFY(printer->templates[0].elements[0].contents.texts() == names.texts());
        const PrintTask job(std::move(printer).value());
        QVERIFY(job.compactPages[0] && job.compactPages[0]->texts() == names.texts());
        QCOMPARE(job.templ.elements[0].contents.size(), size_t(1));
        QCOMPARE(job.templ.elements[0].contents[0].displayText(), names[0].displayText());
        QVERIFY(names.isCompact());
    }

    // Picture rows are planned a few ahead of the writer, never more: the template has been
    // refreshed up to the last planned row only. Leaving the run with rows in preparation
    // (a closed dialog) drops them. Vector rows are planned one ahead.
    void rowsAheadStayBounded()
    {
        TemplateSet set = PrintFixture::set(400, 240, {serialText(1, 16, 16, 300, 60, 1)});
        PrintTask task(set);
        QCOMPARE(task.endPage, PrintTask::kSerialPageCount);
        task.workerThreads = 2;
        for (PrintMode mode : {PrintMode::Picture, PrintMode::PDF}) {
            GlobalConfig::globalPrintMode = mode;
            QTemporaryFile file;
            QVERIFY(file.open());
            PrintDocument document(&file);
            auto package = std::make_unique<TemplatePrintTaskPackage>(task);
            for (int row = 1; row <= 3; ++row) {
                QVERIFY(package->next());
                QCOMPARE(package->current->execute(document), PrintResult::success);
            }
            // The third row is drawn; the rows in preparation after it, the lookahead among
            // them, are two a worker; a vector run's lookahead is refreshed when it is drawn.
            const int planned = mode == PrintMode::Picture ? 3 + PrintRowPool::kRowsAheadPerThread * 2 : 3;
            QCOMPARE(task.templ.elements[0].contents[0].getDisplayContent(), QString::number(planned));
            package.reset();
            QCOMPARE(document.pageCount(), 3);
            QVERIFY(document.finish());
        }
    }
};

QTEST_MAIN(TstPrintPool)
#include "tst_printpool.moc"
