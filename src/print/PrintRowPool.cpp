#include "PrintRowPool.h"

#include "elements/FontRegistry.h"

#include <QThread>

#include <algorithm>

PrintRowPool::PrintRowPool(int threads)
{
    // The one-time font registration talks to the text engine: done here, on the writer's
    // thread, the workers' caption font checks only read its tables.
    FontRegistry::ensureRegistered();
    _threads.setMaxThreadCount(std::max(1, threads));
    // A run's workers live as long as the run.
    _threads.setExpiryTimeout(-1);
}

PrintRowPool::~PrintRowPool()
{
    _threads.clear();
    _threads.waitForDone();
}

std::future<std::shared_ptr<const EncodedPicture>> PrintRowPool::submit(PictureRowPlan plan)
{
    auto job = std::make_shared<std::packaged_task<std::shared_ptr<const EncodedPicture>()>>(
        [plan = std::move(plan)] { return PrintRender::drawPictureRow(plan); });
    std::future<std::shared_ptr<const EncodedPicture>> picture = job->get_future();
    _threads.start([job] { (*job)(); });
    return picture;
}

int PrintRowPool::defaultThreads()
{
    // The writer only stores what the workers made and waits for the next row: a worker
    // beside it on every core keeps them all drawing.
    const int cores = QThread::idealThreadCount();
    return cores < 2 ? 0 : cores;
}
