#pragma once

#include "model/events/EventBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>

// Waits until the application's bus has delivered every event fired on it, those fired while
// delivering too: a marker event goes round until it comes back twice in a row with nothing
// delivered before it. Work already posted to the event loop runs first in every round, so
// what it fires counts as well. A page hears its canvas over the bus, so this is when the
// two agree on what a step did.
class BusSettled {
public:
    BusSettled()
        : _all(EventBusExt::getDefault().listen<BusEvent>(nullptr, [this](const BusEvent &e) {
              ++(dynamic_cast<const Marker *>(&e) ? _markers : _others);
          }))
    {
    }

    [[nodiscard]] bool wait(int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (int clean = 0; clean < 2;) {
            QCoreApplication::processEvents();
            const int others = _others, markers = _markers;
            EventBusExt::getDefault().fire(Marker{});
            if (!QTest::qWaitFor([&] { return _markers > markers; }, int(std::max<qint64>(deadline.remainingTime(), 1))))
                return false;
            clean = _others == others ? clean + 1 : 0;
        }
        return true;
    }

private:
    struct Marker : BusEvent {};

    int _others = 0;
    int _markers = 0;
    EventSubscription _all;
};
