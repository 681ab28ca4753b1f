// A save of a canvas holding a mix of elements (text, Code 128, QR, rectangle, line and
// picture in turn), timed from the end of its loading overlay's wait to the library's
// answer: storing the elements into the set and its template file, the thumbnail and the
// library row.
#include "BenchLabels.h"
#include "BenchSize.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "library/CanvasServicesInstall.h"
#include "library/TemplateStore.h"
#include "model/FileUtils.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr qint64 kSetId = 1766100000000;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_save";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics are already gone.
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

std::string gHome;

void removeHome() { std::filesystem::remove_all(gHome); }

// A private data root and library, the library's services installed as at start-up; gone
// at exit (the directory object itself outlives Qt's statics and is never destroyed).
QTemporaryDir &home()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        d->setAutoRemove(false);
        gHome = d->path().toStdString();
        std::atexit(removeHome);
        qputenv("HOME", d->path().toUtf8());
        qputenv("XDG_DATA_HOME", (d->path() + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (d->path() + QStringLiteral("/config")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        (void)FileUtils::init();
        (void)SpUtils::init(d->filePath(QStringLiteral("prefs")));
        TemplateUtils::installTemplateStore();
        TemplateUtils::installCanvasServices();
        TemplateDbHelper::getInstance().opened().waitForFinished();
        return d;
    }();
    return *dir;
}

// One save after the wait, until the library has answered and the tab lost its mark.
void saveOnce(EditCanvas &canvas)
{
    bool stored = false;
    EventSubscription sub = EventBusExt::getDefault().listen<TemplateSaveOrChangeEvent>(
        nullptr, [&](const TemplateSaveOrChangeEvent &e) { stored = stored || (!e.changed && e.templateId == kSetId); });
    canvas.storeSet({}, 0, std::nullopt);
    while (!stored)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void BM_SaveAfterWait(benchmark::State &state)
{
    app();
    QTemporaryDir &dir = home();
    ScreenUtils::init(1.0);
    QImage picture(120, 100, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x66, 0xCC));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    picture.save(path);
    TemplateSet set = mixedLabel(kSetId, int(state.range(0)), path);
    QWidget window;
    window.resize(1600, 1000);
    setToastContext(&window);
    ScaleController scale;
    TemplateScrollController scroll(scale);
    ActionStack stack;
    auto canvas = std::make_unique<EditCanvas>(set, scale, scroll, &stack, nullptr, &window);
    canvas->resize(1600, 1000);
    window.show();
    QCoreApplication::processEvents();
    // The first save stores the row and copies the pictures into the set's folder.
    saveOnce(*canvas);
    for (auto _ : state) {
        saveOnce(*canvas);
        state.PauseTiming();
        ToastBox::dismissAll();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["elements"] = double(state.range(0));
    canvas.reset();
}

} // namespace

void registerBenchmarks()
{
    // Goal: at most 100 ms with 1,000 elements on four cores (taskset -c 0-3).
    benchmark::RegisterBenchmark("save/afterWait", BM_SaveAfterWait)
        ->Arg(benchSize(60, 1000))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}
