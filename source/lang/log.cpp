/*
 * Messages are formatted into one shared, growing buffer and handed to the registered listeners on
 * the calling thread. Both public entry points meet in report, which first tests an atomic flag,
 * then builds an Event, has its text formatted under the buffer mutex and delivers it. That mutex
 * is free again before delivery starts, so a listener may itself log without blocking on it.
 * Failures inside listeners are contained, while those from building the record, such as lack of
 * memory, reach the caller.
 */
#include "lang/log.h"

#include "lang/ListenerSet.h"
#include "lang/Mutex.h"
#include "lang/System.h"
#include "lang/string.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

namespace lang::log {
namespace {

constexpr size_t INITIAL_BUFFER = 512;

constinit std::atomic<bool> s_active{false};

// Lives for the whole process: worker threads may still log while the last
// listener goes or while static objects are destroyed at exit.
struct State
{
    ListenerSet<Listener> listeners{s_active};
    // Guards the format buffer.
    Mutex mutex;
    std::vector<char> buffer = std::vector<char>(INITIAL_BUFFER, 0);
};

State& state()
{
    static State* s = new State;
    return *s;
}

void formatMessage(State& s, std::string& out, const char* format, va_list args)
{
    // The text is copied into out before this lock ends, since the next thread to log overwrites
    // the buffer.
    MutexLock lock(s.mutex);
    va_list again;
    // The first pass uses up args, so a second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    int n = lang::vsnprintf(s.buffer.data(), s.buffer.size(), format, args);
    // n leaves out the terminator: 511 characters just fit the initial 512 bytes, while 600 grow
    // the buffer to 601 and are formatted again.
    if (n >= 0 && static_cast<size_t>(n) + 1 > s.buffer.size()) {
        try {
            s.buffer.resize(static_cast<size_t>(n) + 1, 0);
        } catch (...) {
            va_end(again);
            throw;
        }
        n = lang::vsnprintf(s.buffer.data(), s.buffer.size(), format, again);
    }
    va_end(again);
    if (n < 0)
        out = "encoding error";
    else
        out.assign(s.buffer.data(), static_cast<size_t>(n));
}

// A listener that throws must not cost the others their record, nor let the
// exception out of a destructor that logs: report it on stderr and go on.
void deliver(State& s, const Event& event)
{
    s.listeners.forEach([&event](Listener& listener) {
        try {
            listener.onLogEvent(event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Log listener failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Log listener failed\n");
        }
    });
}

void report(const std::string& tag, const char* file, const char* function, int line, int priority,
            const char* format, va_list args, bool trimNewline)
{
    if (!s_active.load(std::memory_order_acquire))
        return;
    State& s = state();
    Event event{detail::currentTime(), file, function, line, priority, std::string(), tag};
    formatMessage(s, event.message, format, args);
    // A single newline goes, so "a\n\n" becomes "a\n".
    if (trimNewline && !event.message.empty() && event.message.back() == '\n')
        event.message.pop_back();
    deliver(s, event);
}

} // namespace

void log(const std::string& tag, const char* file, const char* function, int line, int priority,
         const char* format, ...)
{
    va_list args;
    va_start(args, format);
    try {
        report(tag, file, function, line, priority, format, args, false);
    } catch (...) {
        // va_end must run in this function on the throwing path too.
        va_end(args);
        throw;
    }
    va_end(args);
}

void logInternal(const std::string& tag, const char* file, const char* function, int line, int priority,
                 const char* format, va_list args)
{
    report(tag, file, function, line, priority, format, args, true);
}

const char* priorityToString(int priority)
{
    static const char* const names[] = {"AUDIT", "ERROR", "WARNING", "INFO", "DEBUG", "VERBOSE"};
    if (priority < 0 || priority > 5)
        return "UNKNOWN";
    return names[priority];
}

void addListener(Listener* listener)
{
    state().listeners.add(listener);
}

void removeListener(Listener* listener)
{
    State& s = state();
    if (!s.listeners.remove(listener))
        return;
    // A new first listener starts with a fresh buffer.
    MutexLock bufferLock(s.mutex);
    // Swapping with a temporary releases the grown storage, whereas a resize would keep its
    // capacity.
    std::vector<char>(INITIAL_BUFFER, 0).swap(s.buffer);
}

namespace detail {

int64_t currentTime()
{
    // std::time counts whole seconds, so results can lag the wall clock by up to a second. With
    // 1000 s and a clock at 400 ms the offset is 999600.
    static const int64_t offset = static_cast<int64_t>(std::time(nullptr)) * 1000 - System::currentTimeMillis();
    return System::currentTimeMillis() + offset;
}

size_t formatBufferSize()
{
    State& s = state();
    MutexLock lock(s.mutex);
    return s.buffer.size();
}

} // namespace detail

} // namespace lang::log
