#include "BenchBoundSet.h"
#include "BenchSize.h"

#include "library/LocalTemplateItemV1.h"
#include "library/TemplateCardGrid.h"
#include "library/ThumbnailCache.h"

#include "model/FileUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"

#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_library";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
    TemplateUtils::installTemplateStore();
    return *application;
}

QTemporaryDir &home()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        qputenv("HOME", d->path().toUtf8());
        qputenv("XDG_DATA_HOME", (d->path() + QStringLiteral("/share")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        return d;
    }();
    return *dir;
}

// A library folder of n sets as the listing gives them (brief rows), each with its own
// thumbnail file of 400 x 240 pixels.
QList<std::shared_ptr<TemplateSet>> &rows(long n)
{
    static QList<std::shared_ptr<TemplateSet>> list;
    if (list.size() == n)
        return list;
    list.clear();
    (void)home();
    (void)FileUtils::init();
    QImage picture(400, 240, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QString folder = QStringLiteral("Kestrova/tempaltes/bench");
    const Result<QString> dir = FileUtils::getDir(folder);
    for (long i = 0; i < n; ++i) {
        auto f = std::make_shared<TemplateFile>(TemplateFile::createTemplateSet(1700000000000 + i, QStringLiteral("Label %1").arg(i),
                                                                                QStringLiteral("0"), 400, 240, i, i));
        f->brief = true;
        // A few hundred distinct pictures are enough: the grid shows a screenful.
        const QString thumb = folder + QStringLiteral("/thumb_%1.png").arg(i % 200);
        if (i < 200 && dir)
            picture.save(FileUtils::root() + QLatin1Char('/') + thumb);
        f->thumbnail = thumb;
        list << f;
    }
    return list;
}

// The grid in a scroll area of a 1200 x 800 window, its first screen painted.
TemplateCardGrid *showGrid(QScrollArea &area, const QList<std::shared_ptr<TemplateSet>> &sets)
{
    auto *grid = new TemplateCardGrid({});
    area.setWidget(grid);
    area.resize(1200, 800);
    grid->setItems(sets);
    grid->resize(area.viewport()->width(), grid->heightForWidth(area.viewport()->width()));
    area.show();
    QImage frame(area.size(), QImage::Format_ARGB32);
    area.render(&frame);
    return grid;
}

void waitForThumbnails()
{
    QElapsedTimer t;
    t.start();
    while (ThumbnailCache::instance().pending() > 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From the rows' arrival to the first screen of cards painted, thumbnails not yet decoded:
// the cards paint their grey squares and the pictures follow from the worker threads.
void BM_FirstScreenOfCards(benchmark::State &state)
{
    (void)app();
    auto &sets = rows(state.range(0));
    for (auto _ : state) {
        ThumbnailCache::instance().clear();
        QScrollArea area;
        TemplateCardGrid *grid = showGrid(area, sets);
        benchmark::DoNotOptimize(grid);
        state.counters["cards"] = double(grid->liveCards().size());
        state.PauseTiming();
        // Let the decodes finish so the next round starts from an idle pool.
        waitForThumbnails();
        state.ResumeTiming();
    }
}

// Scrolling a screen further once the thumbnails are cached.
void BM_ScrollWithCachedThumbnails(benchmark::State &state)
{
    (void)app();
    auto &sets = rows(state.range(0));
    QScrollArea area;
    showGrid(area, sets);
    waitForThumbnails();
    QImage frame(area.size(), QImage::Format_ARGB32);
    int step = 0;
    for (auto _ : state) {
        area.verticalScrollBar()->setValue((++step % 40) * 800);
        area.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    // Scrolling started decodes; the leaked application would not wait for them at exit.
    QThreadPool::globalInstance()->waitForDone();
}

// Bytes this process has read through system calls so far.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// A library of two sets bound to a sheet of rows x 3, kept in their template files as the
// editor keeps them.
TemplateDbHelper &boundLibrary(long rows)
{
    static std::map<long, std::unique_ptr<TemplateDbHelper>> libraries;
    auto &db = libraries[rows];
    if (!db) {
        (void)home();
        (void)FileUtils::init();
        db = std::make_unique<TemplateDbHelper>(home().path() + QStringLiteral("/bound-%1.db").arg(rows));
        db->opened().waitForFinished();
        for (qint64 id : {qint64(1700000000000) + rows * 10, qint64(1700000000001) + rows * 10}) {
            auto saved = db->save(boundSet(id, rows, 3));
            saved.waitForFinished();
        }
        // Registered once a library exists, so the libraries close before Qt's own globals go
        // away at exit.
        static const bool registered = [] { return std::atexit([] { libraries.clear(); }) == 0; }();
        (void)registered;
    }
    return *db;
}

// Writes every row again as an older version would: the kept card values are gone.
void forgetCards(TemplateDbHelper &db)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        other.setDatabaseName(db.databaseFile());
        other.open();
        QSqlQuery(other).exec(QStringLiteral("update table_templateSet set templates = templates"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
}

// The listing of the two sets by the library page (range 2 = 0) or the Recent page (1): from
// the kept card values (range 1 = 0), the first listing of a library an older version wrote,
// which reads each file once up to its first template (1), and the whole rows or sets each
// read before (2).
void BM_ListBoundSets(benchmark::State &state)
{
    (void)app();
    TemplateDbHelper &db = boundLibrary(state.range(0));
    const int way = int(state.range(1));
    const bool recent = state.range(2) == 1;
    qint64 read = 0;
    for (auto _ : state) {
        if (way == 1) {
            state.PauseTiming();
            forgetCards(db);
            state.ResumeTiming();
        }
        const qint64 before = bytesRead();
        if (!recent) {
            auto listed = db.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::UPDATE_TIME, way != 2);
            listed.waitForFinished();
            benchmark::DoNotOptimize(listed.result());
        } else {
            auto listed = db.getAllSetsByOpenTime();
            listed.waitForFinished();
            for (const TemplateFile &row : listed.result().value()) {
                if (way != 2)
                    continue;
                auto whole = db.getTemplateSetById(row.id);
                whole.waitForFinished();
                benchmark::DoNotOptimize(whole.result());
            }
        }
        read = bytesRead() - before;
    }
    state.counters["read_MB"] = double(read) / 1e6;
    state.SetLabel(std::string(recent ? "recent, " : "library, ") +
                   (way == 0 ? "card values kept" : way == 1 ? "older library, read once" : "whole rows"));
}

} // namespace

void registerBenchmarks()
{
    const long n = benchSize(200, 10000);
    benchmark::RegisterBenchmark("BM_FirstScreenOfCards", BM_FirstScreenOfCards)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScrollWithCachedThumbnails", BM_ScrollWithCachedThumbnails)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const long boundRows = benchSize(2000, 300000);
    benchmark::RegisterBenchmark("BM_ListBoundSets", BM_ListBoundSets)
        ->ArgsProduct({{boundRows}, {0, 1, 2}, {0, 1}})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}
