// Repaint of a canvas page holding a mix of elements: text, Code 128, QR, rectangle, line
// and picture in turn, at the fit zoom and at twice the fit zoom.
#include "BenchSize.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "model/ScreenUtils.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_canvas";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics are already gone.
    static QApplication *application = new QApplication(argc, argv);
    return *application;
}

TemplateSet mixedSet(int count, const QString &picture)
{
    // 200 × 150 mm, elements on a grid of 25 columns.
    TemplateSet set = TemplateSet::create(9001, QStringLiteral("bench"), 1600, 1200, 0, 0);
    Template t = Template::create(9001, 1600, 1200, std::nullopt, std::nullopt);
    for (int i = 0; i < count; ++i) {
        TElement e;
        e.id = 100000 + i;
        e.startX = (i % 25) * 64;
        e.startY = (i / 25) * 60;
        e.width = 60;
        e.height = 56;
        e.zOrder = i;
        switch (i % 6) {
        case 0:
            e.type = 1;
            e.style = QStringLiteral("fontSize:14.0;versions:5.0;");
            e.contents.push_back(Content{QStringLiteral("品名 %1 milk").arg(i), std::nullopt});
            break;
        case 1:
            e.type = 3;
            e.style = QStringLiteral("fontSize:10.0;lineWidth:1.0;versions:4.0;");
            e.contents.push_back(Content{QStringLiteral("VM%1").arg(i, 5, 10, QLatin1Char('0')), std::nullopt});
            break;
        case 2:
            e.type = 4;
            e.style = QStringLiteral("lineWidth:2.0;");
            e.contents.push_back(Content{QStringLiteral("https://vellomar.invalid/%1").arg(i), std::nullopt});
            break;
        case 3:
            e.type = 7;
            e.style = QStringLiteral("lineWidth:2.0;versions:3.0;");
            e.contents.push_back(Content{QString(), std::nullopt});
            break;
        case 4:
            e.type = 2;
            e.height = 4;
            e.style = QStringLiteral("lineWidth:2.0;versions:3.0;endPoints:%1,%2,%3,%2;")
                          .arg(e.startX)
                          .arg(e.startY + 2)
                          .arg(e.startX + 60);
            e.contents.push_back(Content{QString(), std::nullopt});
            break;
        default:
            e.type = 0;
            e.style = QStringLiteral("versions:3.0;");
            e.contents.push_back(Content{picture, std::nullopt});
            break;
        }
        t.elements.push_back(e);
    }
    if (set.templates.empty())
        set.templates.push_back(t);
    set.templates.front().elements = t.elements;
    return set;
}

void BM_CanvasRepaint(benchmark::State &state, double zoomFactor, bool dragging)
{
    app();
    ScreenUtils::init(1.0);
    QTemporaryDir dir;
    QImage picture(120, 100, QImage::Format_RGB32);
    picture.fill(QColor(0x33, 0x66, 0xCC));
    const QString path = dir.path() + QStringLiteral("/p.png");
    picture.save(path);
    const int count = int(state.range(0));
    TemplateSet set = mixedSet(count, path);
    ScaleController scale;
    TemplateScrollController scroll(scale);
    ActionStack stack;
    auto canvas = std::make_unique<EditCanvas>(set, scale, scroll, &stack, nullptr);
    canvas->resize(1600, 1000);
    canvas->show();
    QCoreApplication::processEvents();
    canvas->handleGestureScale(scale.fitScale * zoomFactor);
    QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    if (dragging) {
        // The fourth element (a rectangle) held and nudged: it snaps to its row and column,
        // and both alignment lines show while the button stays down.
        const QPointF centre = canvas->canvasToWidget(canvas->origin() + QPointF(192 + 30, 28));
        QMouseEvent press(QEvent::MouseButtonPress, centre, canvas->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &press);
        const QPointF to = centre + QPointF(-3, 2);
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &move);
        if (canvas->alignLines().size() != 2) {
            state.SkipWithError("no alignment lines on show");
            return;
        }
    }
    canvas->render(&frame); // warms the picture and font caches
    for (auto _ : state) {
        canvas->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["elements"] = double(count);
    if (dragging) {
        const QPointF at = canvas->canvasToWidget(canvas->origin() + QPointF(192 + 30, 28));
        QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(canvas.get(), &release);
    }
    canvas.reset();
}

} // namespace

void registerBenchmarks()
{
    const long count = benchSize(60, 500);
    benchmark::RegisterBenchmark("canvas/repaint/fit", BM_CanvasRepaint, 1.0, false)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("canvas/repaint/zoom2x", BM_CanvasRepaint, 2.0, false)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond);
    // Goal: at most 4 ms a frame with 500 elements at the fit zoom on four cores
    // (taskset -c 0-3); twice the zoom and dragging are reported beside it.
    benchmark::RegisterBenchmark("canvas/repaint/fit/dragging", BM_CanvasRepaint, 1.0, true)
        ->Arg(count)
        ->Unit(benchmark::kMillisecond);
}
