#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lang::log {

// One log record, built per message and handed to every listener.
struct Event
{
    int64_t time; // wall-clock milliseconds since the epoch
    const char* file; // caller's storage, valid during delivery only
    const char* function; // same
    int line;
    int priority;
    std::string message;
    std::string tag;
};

class Listener
{
public:
    virtual void onLogEvent(const Event& event) = 0;
    virtual ~Listener() = default;
};

// Formats the printf text in full and delivers it to every listener in ascending
// address order, on the calling thread. Does nothing while no listener is registered.
void log(const std::string& tag, const char* file, const char* function, int line, int priority,
         const char* format, ...) __attribute__((format(printf, 6, 7)));

// As log, and drops one trailing newline from the message.
void logInternal(const std::string& tag, const char* file, const char* function, int line, int priority,
                 const char* format, va_list args) __attribute__((format(printf, 6, 0)));

// "AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE" for 0..5, else "UNKNOWN".
const char* priorityToString(int priority);

// The caller keeps ownership. Registering twice changes nothing. Either may be
// called from inside a delivery. After removeListener returns, the listener is not
// called again and no other thread is inside it, so its owner may destroy it; the one
// exception is a thread whose own removeListener waits for this one, on this hub or
// through the analytics hub's, which is not waited for, since neither wait could end.
// The wait cannot see a lock of the remover's own that the listener it waits for is
// waiting to take: remove with no such lock held.
void addListener(Listener* listener);
void removeListener(Listener* listener);

namespace detail {

// The monotonic clock plus an offset to the epoch fixed at the first reading.
int64_t currentTime();

// Size of the shared format buffer (512 until a longer message arrives).
size_t formatBufferSize();

} // namespace detail

} // namespace lang::log
