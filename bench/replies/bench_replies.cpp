// A service reply that never ends, sent over the loopback as fast as it goes: a list reply
// and a template download, each with the client's own bounds; headers that never end, and
// gzip and deflate bodies that unpack a thousandfold without end. Time until the request
// fails, and the peak memory it adds to the process, beside the bound of its kind.
#include "BenchMemory.h"
#include "BenchSize.h"
#include "FaultyService.h"

#include "cloud/DioManager.h"
#include "model/TemplateSet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>

namespace {

QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_replies";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics are already gone.
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    return *application;
}

// Runs one timed step with the peak memory it adds measured apart; the larger of peak and
// that step's peak, in MB.
template <typename Step>
double measured(benchmark::State &state, double peak, Step step)
{
    state.PauseTiming();
    malloc_trim(0);
    BenchMemory::resetPeakRss();
    const long long before = BenchMemory::currentRssBytes();
    state.ResumeTiming();
    step();
    state.PauseTiming();
    peak = std::max(peak, double(BenchMemory::peakRssBytes() - before) / 1e6);
    state.ResumeTiming();
    return peak;
}

void BM_EndlessReply(benchmark::State &state, ReplyKind kind, FaultyService::Fault fault)
{
    app();
    DioManager &dio = DioManager::getInstance();
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    env.networkReachable = [] { return true; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});
    // Under CTest a smaller bound of the same kind, so the run stays short.
    ReplyBound bound = DioManager::defaultReplyBound(kind);
    if (benchSmall())
        bound.maxBytes /= 8;
    dio.setReplyBound(kind, bound);
    FaultyService service(fault, R"({"code":0,"data":[)");
    QTemporaryDir dir;
    double peak = 0;
    bool failed = true;
    for (auto _ : state) {
        int code = 0;
        peak = measured(state, peak, [&] {
            bool done = false;
            if (kind == ReplyKind::data)
                dio.requestLabelHttp(service.address(QStringLiteral("label/")), QStringLiteral("list"), QStringLiteral("get"),
                                     Json(), [](const Json &) {}, [&](int c, const QString &) { code = c; }, {},
                                     [&](const ServiceReply &) { done = true; });
            else
                dio.downloadFile(service.address(QStringLiteral("t.ktemplate")), dir.filePath(QStringLiteral("t.ktemplate")),
                                 [&](const ServiceReply &r) {
                                     code = r.statusCode;
                                     done = true;
                                 });
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        });
        failed = failed && code != 200 && code != 0;
    }
    if (!failed)
        state.SkipWithError("the endless reply did not fail");
    state.counters["peak_MB"] = peak;
    state.counters["bound_MB"] = double(bound.maxBytes) / 1e6;
}

// A template file of about the given size, as the upload writes one: a page of twenty text
// elements bound to the rows of a sheet.
QByteArray templateFileOf(qint64 bytes)
{
    TemplateSet set = TemplateSet::create(1700000000000, QStringLiteral("Rows"), 400, 240, 1, 1);
    for (int e = 0; e < 20; ++e) {
        TElement text;
        text.type = int(ElementType::text);
        text.id = e + 1;
        text.width = 200;
        text.height = 40;
        set.templates.front().elements.push_back(text);
    }
    QByteArray out;
    for (int row = 0; out.size() < bytes; ++row) {
        for (TElement &e : set.templates.front().elements)
            e.contents.push_back(Content::fromText(QStringLiteral("Row %1 value abcdef").arg(row)));
        if (row % 1000 == 999)
            out = QByteArray::fromStdString(set.toJson().dump());
    }
    return out;
}

// Reading a template file whole, as a download opens it: what it costs beside its size.
void BM_TemplateFileRead(benchmark::State &state)
{
    app();
    const QByteArray file = templateFileOf(benchSize(1, 16) * 1024 * 1024);
    double peak = 0;
    for (auto _ : state)
        peak = measured(state, peak, [&] {
            Result<Json> json = parseJson(file);
            Result<TemplateSet> set = json ? TemplateSet::fromNet(1, *json) : Result<TemplateSet>(Error{json.error()});
            if (!set)
                state.SkipWithError("the template file did not read");
            benchmark::DoNotOptimize(set);
        });
    state.counters["file_MB"] = double(file.size()) / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["peak_per_file_MB"] = peak / (double(file.size()) / 1e6);
}

} // namespace

void registerBenchmarks()
{
    // Goal: each fails within a second or two, its peak near its bound (a list reply's
    // 8 MiB, a file's 64 MiB), never the gigabytes an unbounded reply reaches.
    using F = FaultyService::Fault;
    benchmark::RegisterBenchmark("replies/endless/list", BM_EndlessReply, ReplyKind::data, F::endless)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("replies/endless/download", BM_EndlessReply, ReplyKind::file, F::endless)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Goal: the same for a header block that never ends (its 64 KB budget) and for packed
    // bodies, bound by what they unpack to.
    benchmark::RegisterBenchmark("replies/endless-headers/list", BM_EndlessReply, ReplyKind::data, F::endlessHeaders)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("replies/gzip-bomb/list", BM_EndlessReply, ReplyKind::data, F::gzipBomb)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("replies/deflate-bomb/download", BM_EndlessReply, ReplyKind::file, F::deflateBomb)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Goal: a template file at its 16 MiB bound reads within a few hundred MB, far inside
    // the 2 GB the application runs in.
    benchmark::RegisterBenchmark("replies/template-file/read", BM_TemplateFileRead)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}
