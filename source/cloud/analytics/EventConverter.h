#pragma once

#include "cloud/analytics/analyticsevents.pb.h"
#include "lang/analytics.h"

#include <string>

namespace cirrel::analytics {

// Engine analytics events as collector records.
class EventConverter
{
public:
    // The time moved by the server offset; parameters in key order.
    static Event eventToCollectorEvent(const lang::analytics::Event& event, int serverTimeOffsetSeconds);
    // Local time with milliseconds and the zone as +hhmm: 2013-05-01T15:34:56.042+0300.
    static std::string timeToString(const long long& milliseconds);
    // A debug text of the record.
    static std::string eventToString(const Event& event);
};

} // namespace cirrel::analytics
