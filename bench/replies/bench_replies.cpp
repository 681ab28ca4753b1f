// A service reply that never ends, sent over the loopback as fast as it goes: a list reply
// and a template download, each with the client's own bounds. Time until the request fails,
// and the peak memory it adds to the process, beside the bound of its kind.
#include "BenchMemory.h"
#include "BenchSize.h"
#include "FaultyService.h"

#include "cloud/DioManager.h"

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

void BM_EndlessReply(benchmark::State &state, ReplyKind kind)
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
    FaultyService service(FaultyService::Fault::endless, R"({"code":0,"data":[)");
    QTemporaryDir dir;
    double peak = 0;
    bool failed = true;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        BenchMemory::resetPeakRss();
        const long long before = BenchMemory::currentRssBytes();
        state.ResumeTiming();
        bool done = false;
        int code = 0;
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
        state.PauseTiming();
        failed = failed && code != 200 && code != 0;
        peak = std::max(peak, double(BenchMemory::peakRssBytes() - before) / 1e6);
        state.ResumeTiming();
    }
    if (!failed)
        state.SkipWithError("the endless reply did not fail");
    state.counters["peak_MB"] = peak;
    state.counters["bound_MB"] = double(bound.maxBytes) / 1e6;
}

} // namespace

void registerBenchmarks()
{
    // Goal: each fails within a second or two, its peak near its bound (a list reply's
    // 8 MiB, a file's 64 MiB), never the gigabytes an unbounded reply reaches.
    benchmark::RegisterBenchmark("replies/endless/list", BM_EndlessReply, ReplyKind::data)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("replies/endless/download", BM_EndlessReply, ReplyKind::file)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}
