// One large picture placed and drawn: a 48-megapixel photo (8000 x 6000 JPEG) and an
// 8000 x 8000 PNG of 16 bits a channel, each decoded for a picture element as the canvas,
// printing and exports take it. Time and the peak memory the picture adds to the process,
// beside what the whole picture would take decoded at Qt's 4 (or 8) bytes a pixel.
#include "BenchMemory.h"
#include "BenchSize.h"
#include "TestPictures.h"

#include "elements/ElDataFactory.h"
#include "elements/ElKindPainter.h"
#include "model/FileUtils.h"
#include "model/ScreenUtils.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <optional>

namespace {

QGuiApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_pictures";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics are already gone.
    static QGuiApplication *application = new QGuiApplication(argc, argv);
    return *application;
}

struct Picture {
    QString file;
    QSize size;
    bool deep = false;
};

// Made once per run; a small size under CTest.
const Picture &picture(bool png)
{
    static QTemporaryDir dir;
    static std::optional<Picture> made[2];
    std::optional<Picture> &p = made[png];
    if (!p) {
        const QSize size = png ? QSize(int(benchSize(2000, 8000)), int(benchSize(2000, 8000)))
                               : QSize(int(benchSize(2000, 8000)), int(benchSize(1500, 6000)));
        const QString file = dir.filePath(png ? QStringLiteral("deep.png") : QStringLiteral("photo.jpg"));
        TestPictures::write(file, size.width(), size.height(), png, 90);
        p = Picture{file, size, png};
    }
    return *p;
}

// Places a picture element 50 mm wide on a canvas at zoom 4 and draws it, as the editor does
// when the picture tool places it: a fresh copy of the file each round, so that every round
// decodes.
void BM_PlaceAndDraw(benchmark::State &state, bool png)
{
    app();
    // The set's folder lies in the data root, as the picture tool's copy does.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    if (!FileUtils::init() || !FileUtils::createTemplateSetDir(1)) {
        state.SkipWithError("no data folder");
        return;
    }
    const QDir folder(*FileUtils::getFile(FileUtils::getTemplateSetDirPath(1)));
    ScreenUtils::init(1.0);
    ScreenUtils::initialize();
    const Picture &source = picture(png);
    QImage canvas(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    double peak = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = folder.filePath(QStringLiteral("copy%1").arg(round++) + (png ? ".png" : ".jpg"));
        QFile::copy(source.file, file);
        malloc_trim(0);
        BenchMemory::resetPeakRss();
        const long long before = BenchMemory::currentRssBytes();
        state.ResumeTiming();
        ElDataPtr element = ElDataFactory::image(0, 0, file);
        element->frame.width = 50 * ScreenUtils::mm1OrDefault();
        element->frame.height = element->frame.width * source.size.height() / source.size.width();
        QPainter painter(&canvas);
        painter.scale(4, 4);
        ElKindPainter::paintContent(painter, *element, true, 4);
        painter.end();
        benchmark::DoNotOptimize(canvas.constBits());
        state.PauseTiming();
        peak = std::max(peak, double(BenchMemory::peakRssBytes() - before) / 1e6);
        const bool decoded = !ElKindPainter::decodedPicture(*element).isNull();
        QFile::remove(file);
        if (!decoded) {
            state.SkipWithError("the picture was not decoded");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["megapixels"] = double(source.size.width()) * source.size.height() / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["whole_decoded_MB"] = double(source.size.width()) * source.size.height() * (png ? 8 : 4) / 1e6;
}

} // namespace

void registerBenchmarks()
{
    // Goal: the peak stays near the decoded picture's own 64 MiB cap, not the whole picture's
    // 192 MB (48-megapixel photo) or 512 MB (64 megapixels at 16 bits).
    benchmark::RegisterBenchmark("pictures/place_and_draw/jpeg_48MP", BM_PlaceAndDraw, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("pictures/place_and_draw/png16_64MP", BM_PlaceAndDraw, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}
