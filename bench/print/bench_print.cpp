#include "BenchClock.h"
#include "BenchMemory.h"
#include "BenchSize.h"

#include "print/PrintRender.h"
#include "print/PrintRowPool.h"
#include "print/PrintTask.h"

#include "elements/FontRegistry.h"

#include "model/Ids.h"
#include "model/PageTexts.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

using BenchMemory::resetPeakRss;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the rows and the equivalent gLabels label; the CSV path.
QString makeRows(long rows)
{
    const QString csv = workDir().filePath(QStringLiteral("rows-%1.csv").arg(rows));
    if (QFile::exists(csv))
        return csv;
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral(VELLOMAR_SOURCE_DIR "/bench/print/merge-peer.sh"),
                                     QString::number(rows), workDir().path()});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return {};
    return csv;
}

TElement element(qint64 id, ElementType type, int x, int y, int w, int h, const QString &style)
{
    TElement e;
    e.id = id;
    e.type = int(type);
    e.startX = x;
    e.startY = y;
    e.width = w;
    e.height = h;
    e.style = style;
    e.sourceType = 1; // bound to a spreadsheet column
    return e;
}

// A 50 × 30 mm label: name as text, sn as Code 128, url as QR, one data page per row.
TemplateSet mergedSet(const QString &csv)
{
    ElTextStyle text;
    text.fontSize = 28;
    ElBarcodeStyle code;
    code.lineWidth = 2;
    code.fontSize = 20;
    ElQRCodeStyle qr;
    qr.lineWidth = 4;
    std::vector<TElement> elements = {element(1, ElementType::text, 16, 16, 368, 44, text.toStyle()),
                                      element(2, ElementType::barcode, 16, 70, 220, 150, code.toStyle()),
                                      element(3, ElementType::qr, 250, 70, 140, 140, qr.toStyle())};
    // As a bound sheet column gives them: the cell's text as one typed part with an id of
    // its own, the ids of a column's pages consecutive, the column's pages kept compact. The
    // file is read twice, so that no copy of it is held: the first pass counts the pages.
    const auto eachRow = [&csv](const auto &take) {
        QFile file(csv);
        if (!file.open(QIODevice::ReadOnly))
            return;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> cells = file.readLine().trimmed().split(',');
            if (cells.size() >= 3)
                take(cells);
        }
    };
    int pages = 0;
    eachRow([&pages](const QList<QByteArray> &) { ++pages; });
    std::vector<std::shared_ptr<PageTexts>> columns;
    std::vector<qint64> ids;
    for (int k = 0; k < 3; ++k) {
        columns.push_back(std::make_shared<PageTexts>());
        ids.push_back(Ids::take(pages));
    }
    eachRow([&](const QList<QByteArray> &cells) {
        for (int k = 0; k < 3; ++k)
            columns[size_t(k)]->appendTyped(QByteArrayView(cells[k]), ids[size_t(k)]++);
    });
    for (int k = 0; k < 3; ++k) {
        columns[size_t(k)]->squeeze();
        elements[size_t(k)].contents = Contents::ofTexts(std::move(columns[size_t(k)]));
    }
    TemplateSet set = TemplateSet::create(1, QStringLiteral("merge"), 400, 240, 1, 1);
    Template t = Template::create(2, 400, 240, 1, 1);
    t.elements = std::move(elements);
    t.excelPath = csv;
    set.templates = {t};
    set.pageSize = pages;
    return set;
}

// Bytes the heap holds in use: freed memory leaves the resident size as it was, so what a
// set or a job holds is read here.
double heapInUseMB()
{
#if defined(__GLIBC__)
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// The heap in use with the blocks mapped on their own (a picture's pixels are): what the
// job holds whatever the arenas keep of what it freed.
double heapAndMappedMB()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// Rows between two looks at the heap while a job prints.
constexpr int kHeapSampleRows = 500;

struct Run {
    double seconds = 0;
    // CPU seconds of the writer's thread: what the workers take off it, whatever the load.
    double writerSeconds = 0;
    double peakMB = 0;
    // What the merged set holds, and what the job adds on top of it at its peak: the job's
    // own memory should not grow with the rows.
    double setMB = 0;
    double jobExtraMB = 0;
    // The heap the merged set takes, and what the job's copy of it takes once the job holds it.
    double setHeapMB = 0;
    double jobHeapMB = 0;
    // What the heap grew by at most while the pages were printed, over the job once set up:
    // it should not grow with the rows.
    double printHeapGrowthMB = 0;
    int pages = 0;
};

// threads: the job's workers; its default (one per core beside the writer) when unset.
Run printOurs(const QString &csv, std::optional<int> threads = std::nullopt, PrintMode mode = PrintMode::PDF)
{
    resetPeakRss();
    const long long base = BenchMemory::currentRssBytes();
    const double heapBase = heapInUseMB();
    QElapsedTimer timer;
    timer.start();
    const double writerStart = benchThreadSeconds();
    TemplateSet set = mergedSet(csv);
    const long long withSet = BenchMemory::currentRssBytes();
    const long long setPeak = BenchMemory::peakRssBytes();
    const double heapWithSet = heapInUseMB();
    resetPeakRss();
    // The printer's copy of the set, as a print run makes it (the PDF's resolution is the
    // template's), which the job then takes over.
    Result<TemplateSet> printerSet = TemplateUtils::changeTemplateSet(set, 1.0);
    if (!printerSet)
        return Run();
    PrintTask task(std::move(printerSet).value());
    task.workerThreads = threads;
    const double heapWithJob = heapInUseMB();
    GlobalConfig::globalPrintMode = mode;
    QFile out(workDir().filePath(QStringLiteral("ours.pdf")));
    Run run;
    if (!out.open(QIODevice::WriteOnly))
        return run;
    const double heapPrinting = heapAndMappedMB();
    double heapPeak = heapPrinting;
    {
        PrintDocument document(&out);
        TemplatePrintTaskPackage package(task);
        for (long row = 1; package.next(); ++row) {
            if (package.current->execute(document) != PrintResult::success)
                return run;
            if (row % kHeapSampleRows == 0)
                heapPeak = std::max(heapPeak, heapAndMappedMB());
        }
        heapPeak = std::max(heapPeak, heapAndMappedMB());
        document.finish();
        run.pages = document.pageCount();
    }
    run.printHeapGrowthMB = heapPeak - heapPrinting;
    out.close();
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.writerSeconds = benchThreadSeconds() - writerStart;
    const long long jobPeak = BenchMemory::peakRssBytes();
    constexpr double kMB = 1024.0 * 1024.0;
    run.peakMB = double(std::max(setPeak, jobPeak)) / kMB;
    run.setMB = double(withSet - base) / kMB;
    run.jobExtraMB = double(jobPeak - withSet) / kMB;
    run.setHeapMB = heapWithSet - heapBase;
    run.jobHeapMB = heapWithJob - heapBase;
    return run;
}

Run printGlabels(long rows);

// Runs of ours against one of the peer's: our run lasts a fraction of a second, which a
// moment's contention on a shared machine stretches by a third or more, while the peer's
// half minute averages it out. The fastest of ours is compared.
int ourRuns(bool withPeer) { return withPeer && !benchSmall() ? 3 : 1; }

// The fastest of `runs` prints of every row; none when one printed otherwise.
std::optional<Run> fastestRun(int runs, long rows, const std::function<Run()> &print)
{
    std::optional<Run> fastest;
    for (int i = 0; i < runs; ++i) {
        const Run run = print();
        if (run.pages != rows)
            return std::nullopt;
        if (!fastest || run.seconds < fastest->seconds)
            fastest = run;
    }
    return fastest;
}

// gLabels' run of these rows, made once and shared by the rows that compare with it.
const Run &glabelsRun(long rows)
{
    static std::map<long, Run> runs;
    auto it = runs.find(rows);
    if (it == runs.end())
        it = runs.emplace(rows, printGlabels(rows)).first;
    return it->second;
}

Run printGlabels(long rows)
{
    Run run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("glabels-3-batch"));
    if (program.isEmpty())
        return run;
    const QString label = workDir().filePath(QStringLiteral("peer-%1.glabels").arg(rows));
    // /usr/bin/time reports the peak of gLabels itself, not of this process.
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    const QString time = QStandardPaths::findExecutable(QStringLiteral("time"), {QStringLiteral("/usr/bin")});
    if (!time.isEmpty())
        p.start(time, {QStringLiteral("-f"), QStringLiteral("PEAK_KB=%M"), program, QStringLiteral("-o"),
                       workDir().filePath(QStringLiteral("peer.pdf")), label});
    else
        p.start(program, {QStringLiteral("-o"), workDir().filePath(QStringLiteral("peer.pdf")), label});
    if (!p.waitForFinished(3600000) || p.exitCode() != 0)
        return run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype at = err.lastIndexOf(QStringLiteral("PEAK_KB="));
    if (at >= 0) {
        run.peakMB = err.mid(at + 8).trimmed().toDouble() / 1024.0;
    } else {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        run.peakMB = usage.ru_maxrss / 1024.0;
    }
    run.pages = int(rows);
    return run;
}

void mergeOurs(benchmark::State &state, long rows, bool withPeer)
{
    const QString csv = makeRows(rows);
    if (csv.isEmpty()) {
        state.SkipWithError("the merge rows could not be written");
        return;
    }
    Run ours, peer;
    const int runs = ourRuns(withPeer);
    for (auto _ : state) {
        const auto fastest = fastestRun(runs, rows, [&csv] { return printOurs(csv); });
        if (!fastest) {
            state.SkipWithError("printing failed");
            return;
        }
        ours = *fastest;
        if (withPeer)
            peer = glabelsRun(rows);
    }
    state.counters["ours_runs"] = runs;
    state.counters["rows"] = double(rows);
    state.counters["ours_s"] = ours.seconds;
    state.counters["ours_peak_MB"] = ours.peakMB;
    state.counters["set_MB"] = ours.setMB;
    state.counters["job_extra_MB"] = ours.jobExtraMB;
    state.counters["set_heap_MB"] = ours.setHeapMB;
    state.counters["job_pages_heap_MB"] = ours.jobHeapMB;
    state.counters["print_heap_growth_MB"] = ours.printHeapGrowthMB;
    state.counters["ours_us_per_label"] = ours.seconds * 1e6 / double(rows);
    state.counters["writer_cpu_s"] = ours.writerSeconds;
    state.counters["pdf_MB"] = double(QFile(workDir().filePath(QStringLiteral("ours.pdf"))).size()) / 1048576.0;
    if (withPeer && peer.seconds > 0) {
        state.counters["glabels_s"] = peer.seconds;
        state.counters["glabels_peak_MB"] = peer.peakMB;
        state.counters["glabels_over_ours"] = peer.seconds / ours.seconds;
        state.counters["ours_over_glabels"] = ours.seconds / peer.seconds;
    }
}

// Picture mode, the application's default for label printers: every label drawn as a bitmap
// and written losslessly.
void mergePictures(benchmark::State &state, long rows, bool withPeer)
{
    const QString csv = makeRows(rows);
    if (csv.isEmpty()) {
        state.SkipWithError("the merge rows could not be written");
        return;
    }
    Run ours, alone, peer;
    const int runs = ourRuns(withPeer);
    for (auto _ : state) {
        const auto fastest =
            fastestRun(runs, rows, [&csv] { return printOurs(csv, std::nullopt, PrintMode::Picture); });
        if (!fastest) {
            state.SkipWithError("printing failed");
            return;
        }
        ours = *fastest;
        // The writer drawing and encoding every picture itself.
        alone = printOurs(csv, 0, PrintMode::Picture);
        if (alone.pages != rows) {
            state.SkipWithError("printing failed");
            return;
        }
        if (withPeer)
            peer = glabelsRun(rows);
    }
    state.counters["rows"] = double(rows);
    state.counters["ours_s"] = ours.seconds;
    state.counters["ours_us_per_label"] = ours.seconds * 1e6 / double(rows);
    state.counters["ours_peak_MB"] = ours.peakMB;
    state.counters["job_extra_MB"] = ours.jobExtraMB;
    state.counters["set_MB"] = ours.setMB;
    state.counters["print_heap_growth_MB"] = ours.printHeapGrowthMB;
    state.counters["ours_runs"] = runs;
    state.counters["workers"] = double(PrintRowPool::defaultThreads());
    state.counters["writer_alone_s"] = alone.seconds;
    state.counters["alone_over_workers"] = alone.seconds / ours.seconds;
    state.counters["writer_cpu_s"] = ours.writerSeconds;
    state.counters["pdf_MB"] = double(QFile(workDir().filePath(QStringLiteral("ours.pdf"))).size()) / 1048576.0;
    if (withPeer && peer.seconds > 0) {
        state.counters["glabels_s"] = peer.seconds;
        state.counters["ours_over_glabels"] = ours.seconds / peer.seconds;
    }
}

} // namespace

void registerBenchmarks()
{
    static int argc = 1;
    static char name[] = "bench_print";
    static char *argv[] = {name, nullptr};
    // Left to the process end: destroying it after Qt's own statics crashes in the font cache.
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    Q_UNUSED(app);
    ScreenUtils::init(1.0);
    ScreenUtils::initialize();
    // As a release build runs: no log lines.
    setLogEnabled(false);
    // The application registers its font families while it starts, before anything is
    // printed: the print's time should not hold the font database's set-up.
    FontRegistry::ensureRegistered();

    const long peerRows = benchSize(20, 2000);
    benchmark::RegisterBenchmark("MergePdf/withGlabels", [peerRows](benchmark::State &s) { mergeOurs(s, peerRows, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const long pictureRows = benchSize(20, 2000);
    benchmark::RegisterBenchmark("MergePictures/withGlabels",
                                 [pictureRows](benchmark::State &s) { mergePictures(s, pictureRows, true); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    if (!benchSmall())
        for (long rows : {10000L, 100000L}) {
            benchmark::RegisterBenchmark("MergePdf/ours", [rows](benchmark::State &s) { mergeOurs(s, rows, false); })
                ->Arg(rows)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
            benchmark::RegisterBenchmark("MergePictures/ours", [rows](benchmark::State &s) { mergePictures(s, rows, false); })
                ->Arg(rows)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
}
