#include "AppLoop.h"

#include <QCoreApplication>
#include <QList>

#include <memory>
#include <utility>

namespace {

using Work = std::shared_ptr<std::function<void()>>;

struct Waiting {
    QList<std::weak_ptr<std::function<void()>>> works;
    bool ended = false;
};

Waiting &waiting()
{
    static Waiting w;
    return w;
}

void runOnce(const Work &work)
{
    if (!*work)
        return;
    const std::function<void()> f = std::exchange(*work, nullptr);
    f();
}

} // namespace

// From the application object's birth on, so that its end is known to whoever asks later.
static void watchTheAppLoopEnd()
{
    waiting() = Waiting{};
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        Waiting &state = waiting();
        state.ended = true;
        const auto works = std::exchange(state.works, {});
        for (const auto &weak : works)
            if (const Work work = weak.lock())
                runOnce(work);
    });
}
Q_COREAPP_STARTUP_FUNCTION(watchTheAppLoopEnd)

namespace AppLoop {

void runAfterThisEvent(std::function<void()> work)
{
    Waiting &w = waiting();
    if (w.ended || !QCoreApplication::instance()) {
        work();
        return;
    }
    auto shared = std::make_shared<std::function<void()>>(std::move(work));
    w.works.removeIf([](const std::weak_ptr<std::function<void()>> &weak) { return weak.expired(); });
    w.works.append(shared);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [shared] { runOnce(shared); }, Qt::QueuedConnection);
}

} // namespace AppLoop
