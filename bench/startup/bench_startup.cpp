// Start-up to the first frame, as whole processes. The benchmark starts itself again as
// the application (offscreen, with a HOME of its own); that child shows the main window
// as the application does and ends as soon as the window's first frame is painted.
#include "BenchSize.h"

#include "library/TemplateStore.h"
#include "shell/MainPage.h"
#include "shell/StartupSequence.h"
#include "storage/SpUtils.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *kChild = "VELLOMAR_BENCH_STARTUP_CHILD";

class FirstFrame : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

int runApplication()
{
    static int argc = 1;
    static char name[] = "vellomar";
    static char *argv[] = {name, nullptr};
    StartupSequence::applyDesignScale(argc, argv);
    VellomarApplication app(argc, argv);
    TemplateUtils::installTemplateStore();
    FirstFrame firstFrame;
    MainPage *window = StartupSequence::run();
    if (!window)
        return 1;
    window->installEventFilter(&firstFrame);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
    const int code = VellomarApplication::exec();
    (void)SpUtils::flush();
    delete window;
    return code;
}

std::string &home()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/vellomar-bench-startup-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

// Seconds from starting the child to its end; negative when it failed.
double startOnce()
{
    // Made here, not in the child: every start after the first must find the same HOME.
    const std::string &dir = home();
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kChild, "1", 1);
        setenv("HOME", dir.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl("/proc/self/exe", "bench_startup", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void firstFrame(benchmark::State &state)
{
    // The first start makes the data folders and the library; later ones find them.
    const double first = startOnce();
    if (first < 0) {
        state.SkipWithError("the application did not start");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double s = startOnce();
        if (s < 0) {
            state.SkipWithError("the application did not start");
            return;
        }
        total += s;
        state.SetIterationTime(s);
    }
    state.counters["first_start_s"] = first;
    state.counters["start_s"] = total / double(state.iterations());
    state.counters["goal_s"] = 0.3;
    // The children's HOME is this run's own folder (not /tmp itself when it could not be
    // made): leave nothing behind.
    if (home() != "/tmp")
        std::filesystem::remove_all(home());
}

} // namespace

void registerBenchmarks()
{
    if (std::getenv(kChild))
        std::exit(runApplication());
    benchmark::RegisterBenchmark("startup/first_frame", firstFrame)
        ->UseManualTime()
        ->Iterations(benchSize(2, 10))
        ->Unit(benchmark::kMillisecond);
}
