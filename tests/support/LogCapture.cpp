/*
 * Keeps a copy of each log event that lang::log delivers between construction and destruction.
 * Events are appended to one vector under one mutex, and the query methods take the same mutex and
 * hand out copies or counts, so a test may read while other threads still log.
 */
#include "support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture()
{
    lang::log::addListener(this);
}

LogCapture::~LogCapture()
{
    // Runs before the members are destroyed, so the listener is taken off while its mutex and
    // lines still exist.
    lang::log::removeListener(this);
}

void LogCapture::onLogEvent(const lang::log::Event& event)
{
    // A null file or function becomes "", as a std::string must not be built from null. The copy
    // is made before locking, which keeps the lock short.
    Line line{event.time,     event.file ? event.file : "", event.function ? event.function : "",
              event.line,     event.priority,               event.message,
              event.tag};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::move(line));
}

std::vector<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

std::vector<std::string> LogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const Line& l : m_lines)
        out.push_back(l.message);
    return out;
}

size_t LogCapture::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.size();
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

// Counts lines, not occurrences: a message holding text twice adds one. An empty text matches
// every line.
size_t LogCapture::count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Line& l : m_lines)
        if (l.message.find(text) != std::string::npos)
            ++n;
    return n;
}

size_t LogCapture::count(int priority, const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Line& l : m_lines)
        if (l.priority == priority && l.message.find(text) != std::string::npos)
            ++n;
    return n;
}

std::string LogCapture::dump() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    for (const Line& l : m_lines) {
        out += "[";
        out += lang::log::priorityToString(l.priority);
        out += "]";
        if (!l.tag.empty())
            out += " (" + l.tag + ")";
        out += ": " + l.message + "\n";
    }
    return out;
}

} // namespace testsupport
