#pragma once

#include <cstdint>

namespace lang {

// Monotonic clocks; they count from an arbitrary start and never go back.
class System
{
public:
    static int64_t currentTimeMillis();
    static int64_t currentTimeMicros();
};

} // namespace lang
