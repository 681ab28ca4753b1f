#include "BenchBoundSet.h"
#include "BenchMemory.h"
#include "BenchSize.h"

#include "library/BackupsFile.h"
#include "library/TemplateStore.h"

#include "model/FileUtils.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <quazip/quazip.h>
#include <quazip/quazipfileinfo.h>

#include <malloc.h>
#include <memory>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_backups";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
    TemplateUtils::installTemplateStore();
    return *application;
}

template <typename T>
T await(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.result();
}

// A private data root with its own library.
struct Home {
    QTemporaryDir dir;
    std::unique_ptr<TemplateDbHelper> db;
    explicit Home(const QString &name)
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        (void)FileUtils::init();
        (void)SpUtils::init();
        BackupsFile::init();
        db = std::make_unique<TemplateDbHelper>(dir.path() + QLatin1Char('/') + name + QStringLiteral(".db"));
        (void)await(db->opened());
    }
};

// A photograph-like picture: noise does not compress, as camera pictures hardly do.
QString writePicture(qint64 setId, int n)
{
    const QString relative = FileUtils::getTemplateSetDirPath(setId) + QStringLiteral("/image%1.png").arg(n);
    QDir().mkpath(FileUtils::root() + QLatin1Char('/') + FileUtils::getTemplateSetDirPath(setId));
    QImage image(240, 160, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->generate() | 0xFF000000);
    image.save(FileUtils::root() + QLatin1Char('/') + relative);
    return relative;
}

// A label as the editor writes it: texts, codes and pictures spread over the label, with the
// style strings the element kinds carry.
TemplateFile labelSet(qint64 id, int elements, int pictures)
{
    TemplateFile set = TemplateFile::createTemplateSet(id, QStringLiteral("Shelf label %1").arg(id % 100000),
                                                       QStringLiteral("0"), 400, 240, id, id);
    auto &list = set.templates.front().elements;
    for (int i = 0; i < elements; ++i) {
        TElement e;
        e.id = id * 10000 + i;
        e.zOrder = i;
        e.startX = (i * 37) % 380;
        e.startY = (i * 53) % 220;
        e.width = 120;
        e.height = 30;
        if (i < pictures) {
            e.type = int(ElementType::image);
            e.contents = {Content::fromText(writePicture(id, i))};
            e.style = QStringLiteral("versions:5.0;imageMode:0;threshold:128;");
        } else if (i % 10 == 1) {
            e.type = int(ElementType::barcode);
            e.contents = {Content::fromText(QStringLiteral("40%1").arg(1234567890 + i))};
            e.style = QStringLiteral("versions:5.0;barcodeType:20;textPosition:2;fontSize:12.0;textSpacing:1.0;");
        } else if (i % 10 == 2) {
            e.type = int(ElementType::qr);
            e.contents = {Content::fromText(QStringLiteral("https://shop.example/item/%1").arg(id + i))};
            e.style = QStringLiteral("versions:5.0;qrType:0;errorLevel:1;");
        } else {
            e.type = int(ElementType::text);
            e.contents = {Content::fromText(QStringLiteral("Item %1, price %2.%3").arg(i).arg(i % 97).arg(i % 89))};
            e.style = QStringLiteral("versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;"
                                     "verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;fontId:25;");
        }
        list.push_back(e);
    }
    return set;
}

// What the archive holds: its size, the unpacked size of both layers and the largest set entry.
struct ArchiveFigures {
    qint64 packed = 0;
    qint64 unpacked = 0;
    qint64 largestEntry = 0;
    double largestEntryRatio = 0;
};

void addLayer(const QString &archive, ArchiveFigures &figures, bool inner)
{
    QuaZip zip(archive);
    zip.open(QuaZip::mdUnzip);
    for (const QuaZipFileInfo64 &info : zip.getFileInfoList64()) {
        figures.unpacked += qint64(info.uncompressedSize);
        if (inner && !info.name.contains(QLatin1Char('/')) && qint64(info.uncompressedSize) > figures.largestEntry) {
            figures.largestEntry = qint64(info.uncompressedSize);
            figures.largestEntryRatio = double(info.uncompressedSize) / double(qMax<quint64>(1, info.compressedSize));
        }
    }
}

ArchiveFigures figuresOf(const QString &archive)
{
    ArchiveFigures figures;
    figures.packed = QFileInfo(archive).size();
    addLayer(archive, figures, false);
    QTemporaryDir unpacked;
    BackupArchive::ZipLimits whole;
    whole.maxEntryBytes = whole.maxUnpackedBytes;
    (void)BackupArchive::extractZip(archive, unpacked.path(), whole);
    addLayer(unpacked.path() + QLatin1Char('/') + BackupArchive::kInnerArchiveName, figures, true);
    return figures;
}

// A library of sets with pictures backed up; the archive stays for the restores.
QString &archiveOf(long sets, long elements)
{
    static std::map<std::pair<long, long>, QString> archives;
    static QTemporaryDir keep;
    QString &archive = archives[{sets, elements}];
    if (!archive.isEmpty())
        return archive;
    Home home(QStringLiteral("source"));
    QList<TemplateFile> rows;
    for (long i = 0; i < sets; ++i)
        rows << labelSet(1700000000000 + i, int(elements), 2);
    (void)await(home.db->saveTemplateFileList(rows));
    archive = keep.path() + QStringLiteral("/library-%1-%2.vmbak").arg(sets).arg(elements);
    (void)await(BackupsFile::createTemplateFileList(archive, {}, {}, *home.db));
    return archive;
}

void report(benchmark::State &state, const ArchiveFigures &f)
{
    state.counters["archive_MB"] = double(f.packed) / 1e6;
    state.counters["unpacked_MB"] = double(f.unpacked) / 1e6;
    state.counters["ratio"] = double(f.unpacked) / double(f.packed);
    state.counters["largest_set_MB"] = double(f.largestEntry) / 1e6;
    state.counters["largest_set_ratio"] = f.largestEntryRatio;
}

// Starts the peak afresh and gives the resident size it is counted from. What earlier rounds
// freed goes back to the system, so the peak is this round's.
long long peakFromHere()
{
    malloc_trim(0);
    BenchMemory::resetPeakRss();
    return BenchMemory::currentRssBytes();
}

// The reading part of a restore, as the application runs it: the archive read on its thread
// while the events go on; nothing staged when it is refused.
struct ReadBackup {
    BackupsFile::Staged staged;
    QString md5;
};
ReadBackup readBackup(const QString &archive)
{
    ReadBackup read;
    bool done = false;
    QFuture<void> reading = BackupsFile::decompressingFiles(
        archive, [&](const QString &) { done = true; },
        [&](const BackupInfo &info, const BackupsFile::Staged &staged) {
            read.staged = staged;
            read.md5 = info.md5;
            done = true;
        });
    while (!reading.isFinished() || !done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return read;
}

// The restore of a large library: read, answered, stored. The peak is the resident size it
// adds to the process.
void BM_RestoreLargeLibrary(benchmark::State &state)
{
    (void)app();
    const QString archive = archiveOf(state.range(0), state.range(1));
    const ArchiveFigures figures = figuresOf(archive);
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Home home(QStringLiteral("target"));
        const long long before = peakFromHere();
        state.ResumeTiming();
        ReadBackup read = readBackup(archive);
        const BackupsFile::Restored restored = await(BackupsFile::saveDB(read.staged, read.md5, *home.db));
        read = {};
        state.PauseTiming();
        peak = std::max(peak, double(BenchMemory::peakRssBytes() - before) / 1e6);
        if (restored.stored != state.range(0))
            state.SkipWithError("the restore did not store every set");
        state.ResumeTiming();
    }
    report(state, figures);
    state.counters["peak_MB"] = peak;
}

// A library of one set bound to a large sheet backed up and restored. The restore's peak is
// the resident size it adds to the process while it reads the archive and stores the set.
void BM_RestoreBoundSet(benchmark::State &state)
{
    (void)app();
    const long rows = state.range(0);
    const long columns = state.range(1);
    const bool repeated = state.range(2) != 0;
    static QTemporaryDir keep;
    const QString archive =
        keep.path() + QStringLiteral("/bound-%1-%2-%3.vmbak").arg(rows).arg(columns).arg(int(repeated));
    double backupSeconds = 0;
    double backupPeak = 0;
    {
        Home home(QStringLiteral("source"));
        (void)await(home.db->saveTemplateFileList({boundSet(1700000000000, rows, columns, repeated)}));
        const long long before = peakFromHere();
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!await(BackupsFile::createTemplateFileList(archive, [&](const QString &m) { error = m; }, {}, *home.db))) {
            state.SkipWithError(qPrintable(QStringLiteral("the backup failed: ") + error));
            return;
        }
        backupSeconds = double(clock.elapsed()) / 1000.0;
        backupPeak = double(BenchMemory::peakRssBytes() - before) / 1e6;
    }
    const ArchiveFigures figures = figuresOf(archive);
    double peak = 0;
    double readSeconds = 0;
    double readPeak = 0;
    double storeSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Home home(QStringLiteral("target"));
        const long long before = peakFromHere();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        ReadBackup read = readBackup(archive);
        readSeconds = double(clock.restart()) / 1000.0;
        readPeak = std::max(readPeak, double(BenchMemory::peakRssBytes() - before) / 1e6);
        const BackupsFile::Restored restored = await(BackupsFile::saveDB(read.staged, read.md5, *home.db));
        storeSeconds = double(clock.elapsed()) / 1000.0;
        read = {};
        state.PauseTiming();
        peak = std::max(peak, double(BenchMemory::peakRssBytes() - before) / 1e6);
        if (restored.stored != 1)
            state.SkipWithError("the restore did not store the set");
        state.ResumeTiming();
    }
    report(state, figures);
    state.counters["rows"] = double(rows);
    state.counters["columns"] = double(columns);
    state.counters["repeated"] = double(repeated);
    state.counters["backup_s"] = backupSeconds;
    state.counters["backup_peak_MB"] = backupPeak;
    state.counters["read_s"] = readSeconds;
    state.counters["store_s"] = storeSeconds;
    state.counters["read_peak_MB"] = readPeak;
    state.counters["peak_MB"] = peak;
}

} // namespace

void registerBenchmarks()
{
    // Many ordinary labels, and a few sets of thousands of elements.
    benchmark::RegisterBenchmark("BM_RestoreLargeLibrary", BM_RestoreLargeLibrary)
        ->Args({benchSize(20, 1000), benchSize(10, 60)})
        ->Args({benchSize(2, 4), benchSize(200, 4000)})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1);
    // Sets bound to large sheets, up to the longest sheet the import takes, and sheets of one
    // value in every row. Goal: the longest sheet of three columns restores with a peak of at
    // most 1 GB in at most 60 s on four cores (taskset -c 0-3), its peak growing with the rows.
    auto *bound = benchmark::RegisterBenchmark("BM_RestoreBoundSet", BM_RestoreBoundSet);
    if (benchSmall())
        bound->Args({2000, 2, 0})->Args({20000, 1, 1});
    else
        bound->Args({120000, 2, 0})->Args({300000, 3, 0})->Args({1048576, 3, 0})->Args({20000, 1, 1})->Args({300000, 3, 1});
    bound->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
