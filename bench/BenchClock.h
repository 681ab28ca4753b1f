#pragma once

#include <ctime>

// CPU seconds of the calling thread. Ratios against a peer use it rather than the wall
// clock, so that other work on a shared machine does not move them.
inline double benchThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
