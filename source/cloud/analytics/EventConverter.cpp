/*
 * Turns an engine event into a collector record, shifting its millisecond time by the server
 * offset and formatting it as local time, and prints records for debugging.
 */
#include "cloud/analytics/EventConverter.h"

#include "lang/Math.h"

#include <cstdio>
#include <ctime>

namespace cirrel::analytics {

Event EventConverter::eventToCollectorEvent(const lang::analytics::Event& event, int serverTimeOffsetSeconds)
{
    Event record;
    record.set_type(event.name);
    // Widened before multiplying: an offset of 3000000 seconds would overflow a 32-bit int in
    // milliseconds.
    const long long offset = static_cast<long long>(serverTimeOffsetSeconds) * 1000;
    record.set_timestamp(timeToString(lang::Math::addSaturated<long long>(event.time, offset)));
    for (const auto& [key, value] : event.parameters) {
        Parameter* parameter = record.add_parameters();
        parameter->set_key(key);
        parameter->set_value(value);
    }
    return record;
}

std::string EventConverter::timeToString(const long long& milliseconds)
{
    // Rounded down: a time before 1970 is the second before and the milliseconds after it.
    long long seconds = milliseconds / 1000;
    long long millis = milliseconds % 1000;
    // Division truncates toward zero, so -1 ms splits into 0 s and -1 ms; this makes it -1 s and
    // 999 ms.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    char pattern[64];
    // Doubled percent signs survive as strftime's fields; only the milliseconds are filled in
    // here, zero-padded, so 42 becomes 042.
    std::snprintf(pattern, sizeof pattern, "%%Y-%%m-%%dT%%H:%%M:%%S.%3.3lld%%z", millis);
    // The zone may have changed since the last conversion; localtime_r alone does not look.
    tzset();
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    // Fails when the year does not fit tm; the timestamp is then empty.
    if (!localtime_r(&t, &local))
        return "";
    char text[50];
    const size_t n = std::strftime(text, sizeof text, pattern, &local);
    return std::string(text, n);
}

std::string EventConverter::eventToString(const Event& event)
{
    std::string text = "[CONVERTED BRANTIX EVENT]: " + event.type() + "(" + event.timestamp() + ") {\n";
    for (const Parameter& p : event.parameters())
        text += "  \"" + p.key() + "\" : \"" + p.value() + "\"\n";
    return text + "}\n";
}

} // namespace cirrel::analytics
