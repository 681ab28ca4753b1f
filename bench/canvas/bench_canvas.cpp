// Repaint of a canvas page holding a mix of elements: text, Code 128, QR, rectangle, line
// and picture in turn, at the fit zoom and at twice the fit zoom; the layout of a paragraph
// of one long word (a cell of a workbook dropped on the label) beside one of short words.
#include "BenchLabels.h"
#include "BenchSize.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "elements/ElTextParagraph.h"
#include "elements/FontRegistry.h"

#include "model/CustomData.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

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
    TemplateSet set = mixedLabel(9001, count, path);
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

// An editing canvas over a set of one empty label of w x h dots, shown, with its own history.
struct ShownCanvas {
    ShownCanvas(qint64 id, int w, int h) : scroll(scale)
    {
        set = TemplateSet::create(id, QStringLiteral("imported"), w, h, 0, 0);
        set.templates.push_back(Template::create(id, w, h, std::nullopt, std::nullopt));
        canvas = std::make_unique<EditCanvas>(set, scale, scroll, &stack, nullptr);
        canvas->resize(1200, 700);
        canvas->show();
        QCoreApplication::processEvents();
    }
    TemplateSet set;
    ScaleController scale;
    TemplateScrollController scroll;
    ActionStack stack;
    std::unique_ptr<EditCanvas> canvas;
};

// The placing of one spreadsheet import of as many text columns as the range says (a sheet
// goes up to 16,384), each of two rows, on an empty 50 x 30 mm label: from the canvas taking
// the columns to every element placed, shown and undoable.
void BM_CanvasPlacesImportedColumns(benchmark::State &state)
{
    app();
    ScreenUtils::init(1.0);
    const int count = int(state.range(0));
    std::vector<AddExcelElementsEvent::Column> columns(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        columns[size_t(i)].column = i;
        columns[size_t(i)].fileName = QStringLiteral("wide.xlsx");
        columns[size_t(i)].path = QStringLiteral("/tmp/wide.xlsx");
        columns[size_t(i)].firstRowAsTitle = true;
        for (int row = 0; row < 2; ++row)
            columns[size_t(i)].contents.push_back(Content::fromText(QStringLiteral("Value %1.%2").arg(i).arg(row)));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownCanvas>(9002, 400, 240);
        state.ResumeTiming();
        EventBusExt::getDefault().fire(AddExcelElementsEvent(9002, columns));
        while (shown->canvas->elements().size() < size_t(count))
            QCoreApplication::processEvents();
        state.PauseTiming();
        if (!shown->stack.canUndo())
            state.SkipWithError("the import is not undoable");
        shown.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["columns"] = double(count);
}

// The placing of one import of two code columns and a QR column of as many rows as the range
// says on a 60 x 40 mm label: each code sized for its longest row and the three laid out
// apart, from the canvas taking the columns to every element placed.
void BM_CanvasPlacesImportedCodeRows(benchmark::State &state)
{
    app();
    ScreenUtils::init(1.0);
    const int rows = int(state.range(0));
    std::vector<AddExcelElementsEvent::Column> columns(3);
    for (int i = 0; i < 3; ++i) {
        columns[size_t(i)].column = i;
        columns[size_t(i)].elementType = i == 2 ? ElementType::qr : ElementType::barcode;
        columns[size_t(i)].codeType = i == 2 ? 0 : 99;
        columns[size_t(i)].fileName = QStringLiteral("goods.xlsx");
        columns[size_t(i)].path = QStringLiteral("/tmp/goods.xlsx");
    }
    for (int row = 0; row < rows; ++row) {
        const QStringList cells{QStringLiteral("590123%1").arg(row % 1000000, 6, 10, QLatin1Char('0')),
                                QStringLiteral("LOT-%1-%2").arg(1000000 + row).arg(QChar(u'A' + row % 26)),
                                QStringLiteral("https://example.com/p/%1").arg(row)};
        for (int i = 0; i < 3; ++i) {
            Content c = Content::fromText(cells[i]);
            c.list = std::vector<CustomData>{CustomData::typed(cells[i])};
            columns[size_t(i)].contents.push_back(std::move(c));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<ShownCanvas>(9003, 480, 320);
        state.ResumeTiming();
        EventBusExt::getDefault().fire(AddExcelElementsEvent(9003, columns));
        while (shown->canvas->elements().size() < columns.size())
            QCoreApplication::processEvents();
        state.PauseTiming();
        shown.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_ParagraphLayout(benchmark::State &state, bool oneWord)
{
    app();
    FontRegistry::ensureRegistered();
    ParagraphSpec spec;
    spec.family = FontRegistry::resolvedFamily(QStringLiteral("siyuan"));
    spec.fontSize = 20;
    const qsizetype letters = state.range(0);
    spec.text = QString(letters, QLatin1Char('x'));
    if (!oneWord)
        for (qsizetype i = 7; i < letters; i += 8)
            spec.text[i] = QLatin1Char(' ');
    size_t lines = 0;
    for (auto _ : state) {
        const ElTextParagraph paragraph(spec, 200);
        lines = paragraph.lines().size();
    }
    state.counters["letters"] = double(letters);
    state.counters["lines"] = double(lines);
}

} // namespace

void registerBenchmarks()
{
    const long letters = benchSize(20'000, 1'000'000);
    benchmark::RegisterBenchmark("text/layout/oneWord", BM_ParagraphLayout, true)
        ->Arg(letters)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("text/layout/words", BM_ParagraphLayout, false)
        ->Arg(letters)
        ->Unit(benchmark::kMillisecond);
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
    // Reported: 10,000 rows of two codes and a QR laid out apart and sized for their longest rows.
    benchmark::RegisterBenchmark("canvas/import/codeRows", BM_CanvasPlacesImportedCodeRows)
        ->Arg(benchSize(200, 10000))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    // Goal: the widest sheet, 16,384 columns, placed in under a second.
    benchmark::RegisterBenchmark("canvas/import/columns", BM_CanvasPlacesImportedColumns)
        ->Arg(benchSize(200, 16384))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}
