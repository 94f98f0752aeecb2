#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace cirrel {

// The clocks that the SDK, the ads and the channel read, in one place so that
// tests can set them and never wait for real time.
class Clock
{
public:
    // Wall-clock seconds since 1970, as time().
    static time_t seconds();
    // Milliseconds of the monotonic clock, as lang::System::currentTimeMillis.
    static int64_t millis();

    // Fixed values for tests; nullopt returns to the system clock.
    static void setSeconds(std::optional<time_t> seconds);
    static void setMillis(std::optional<int64_t> millis);
};

} // namespace cirrel
