#include "BenchSize.h"

#include "library/LocalTemplateItemV1.h"
#include "library/TemplateCardGrid.h"
#include "library/ThumbnailCache.h"

#include "model/FileUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <memory>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_library";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *application = new QApplication(argc, argv);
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

} // namespace

void registerBenchmarks()
{
    const long n = benchSize(200, 10000);
    benchmark::RegisterBenchmark("BM_FirstScreenOfCards", BM_FirstScreenOfCards)->Arg(n)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ScrollWithCachedThumbnails", BM_ScrollWithCachedThumbnails)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
