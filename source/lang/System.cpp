/*
 * Reads CLOCK_MONOTONIC and folds seconds and nanoseconds into one 64-bit count, rounding down:
 * 1,999,999 ns gives 1 ms.
 */
#include "lang/System.h"

#include <time.h>

namespace lang {

int64_t System::currentTimeMillis()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t System::currentTimeMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

} // namespace lang
