#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <memory>
#include <type_traits>
#include <utility>

// Runs work on a thread of its own, which ends with it; the future holds its result. For the
// picture jobs, each of which may take seconds and holds nothing another job needs.
template <typename Work>
auto onFreshWorker(Work work) -> QFuture<std::invoke_result_t<Work &>>
{
    using Value = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Value>>();
    QFuture<Value> future = promise->future();
    promise->start();
    QThread *worker = QThread::create([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}
