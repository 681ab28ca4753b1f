#include "Ids.h"

#include "TimeUtils.h"

#include <algorithm>
#include <atomic>

namespace {

// Dates end 100,000,000 days after the epoch.
constexpr qint64 kLastTime = 8640000000000000LL;

std::atomic<qint64> &lastHandedOut()
{
    static std::atomic<qint64> last{0};
    return last;
}

} // namespace

namespace {

qint64 takeFrom(qint64 ahead, qint64 count)
{
    count = std::max<qint64>(1, count);
    std::atomic<qint64> &last = lastHandedOut();
    qint64 previous = last.load();
    qint64 first = 0;
    do {
        first = std::max(TimeUtils::currentTimeMillis() + std::max<qint64>(0, ahead), previous + 1);
    } while (!last.compare_exchange_weak(previous, first + count - 1));
    return first;
}

} // namespace

qint64 Ids::take(qint64 count) { return takeFrom(0, count); }

qint64 Ids::next() { return takeFrom(0, 1); }

qint64 Ids::nextAhead(qint64 ms) { return takeFrom(ms, 1); }

void Ids::noteUsed(qint64 id)
{
    if (id > kLastTime)
        return;
    std::atomic<qint64> &last = lastHandedOut();
    qint64 previous = last.load();
    while (previous < id && !last.compare_exchange_weak(previous, id)) {
    }
}
