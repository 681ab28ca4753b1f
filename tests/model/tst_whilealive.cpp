/*
 * Checks that a continuation wrapped in whileAlive runs while its context object lives, is skipped
 * once that object is gone, and lets the rest of the future chain finish either way. The tests
 * attach the chain to qApp first, settle the promise afterwards, and let the event loop turn until
 * the last future is done.
 */
#include "model/WhileAlive.h"

#include <QFuture>
#include <QPromise>
#include <QtTest>

#include <memory>
#include <thread>

class TestWhileAlive : public QObject {
    Q_OBJECT

private slots:
    // A page closed while its query runs: the answer arrives after the page is gone.
    void continuationOfAGoneContextIsSkipped_data()
    {
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("alive, same thread") << true << false;
        QTest::newRow("alive, worker thread") << true << true;
        QTest::newRow("gone, same thread") << false << false;
        QTest::newRow("gone, worker thread") << false << true;
    }
    void continuationOfAGoneContextIsSkipped()
    {
        QFETCH(bool, alive);
        QFETCH(bool, fromAnotherThread);
        auto context = std::make_unique<QObject>();
        QPromise<int> promise;
        int seen = -1;
        QString next = QStringLiteral("not run");
        // The wrapper is made while the context still exists, so context.get() is valid here.
        // Because then() is given qApp, both steps run on the main thread, and seen and next are
        // written there even when a worker delivers the 7.
        QFuture<void> done = promise.future()
                                 .then(qApp, whileAlive(context.get(), [&seen](int value) {
                                     seen = value;
                                     return QStringLiteral("ran");
                                 }))
                                 .then(qApp, [&next](const QString &text) { next = text; });
        if (!alive)
            context.reset();
        promise.start();
        const auto finish = [&promise] {
            promise.addResult(7);
            promise.finish();
        };
        // The worker uses the local promise by reference, so it is joined before the test goes on.
        if (fromAnotherThread)
            std::thread(finish).join();
        else
            finish();
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(seen, alive ? 7 : -1);
        // What follows a skipped step gets a default value.
        QCOMPARE(next, alive ? QStringLiteral("ran") : QString());
    }

    void voidFuturesAndMutableLambdas()
    {
        auto context = std::make_unique<QObject>();
        QPromise<void> promise;
        int calls = 0;
        // The count n lives inside the callable, so the wrapper has to accept a mutable lambda; a
        // single run takes n from 0 to 1.
        QFuture<void> done = promise.future().then(qApp, whileAlive(context.get(), [&calls, n = 0]() mutable {
            calls = ++n;
        }));
        promise.start();
        promise.finish();
        QTRY_VERIFY(done.isFinished());
        QCOMPARE(calls, 1);
    }
};

QTEST_MAIN(TestWhileAlive)
#include "tst_whilealive.moc"
