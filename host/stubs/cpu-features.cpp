/*
 * Reports the number of processors online, or 1 when sysconf cannot tell.
 */
#include "cpu-features.h"

#include <unistd.h>

extern "C" int android_getCpuCount(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}
