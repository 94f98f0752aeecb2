/*
 * Answers the SDK's time questions from a value set by a test when there is one, else from the
 * system; seconds and milliseconds are set separately.
 */
#include "cloud/Clock.h"

#include "lang/System.h"

#include <atomic>

namespace cirrel {

namespace {

struct Fixed
{
    std::atomic<bool> set{false};
    std::atomic<int64_t> value{0};
};

Fixed& fixedSeconds()
{
    static Fixed fixed;
    return fixed;
}

Fixed& fixedMillis()
{
    static Fixed fixed;
    return fixed;
}

void store(Fixed& fixed, std::optional<int64_t> value)
{
    // The number goes in before the flag, so a reader that sees the flag turn true does not load
    // the initial 0. Clearing leaves the old number behind the lowered flag.
    if (value)
        fixed.value = *value;
    fixed.set = value.has_value();
}

} // namespace

time_t Clock::seconds()
{
    const Fixed& fixed = fixedSeconds();
    return fixed.set ? static_cast<time_t>(fixed.value.load()) : time(nullptr);
}

int64_t Clock::millis()
{
    const Fixed& fixed = fixedMillis();
    return fixed.set ? fixed.value.load() : lang::System::currentTimeMillis();
}

void Clock::setSeconds(std::optional<time_t> seconds)
{
    store(fixedSeconds(), seconds ? std::optional<int64_t>(*seconds) : std::nullopt);
}

void Clock::setMillis(std::optional<int64_t> millis)
{
    store(fixedMillis(), millis);
}

} // namespace cirrel
