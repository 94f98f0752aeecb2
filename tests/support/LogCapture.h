#pragma once

#include "lang/log.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Records every log line while it lives (registered in its constructor). Safe to
// receive lines from several threads.
class LogCapture : public lang::log::Listener
{
public:
    struct Line
    {
        int64_t time;
        std::string file;
        std::string function;
        int line;
        int priority;
        std::string message;
        std::string tag;
    };

    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void onLogEvent(const lang::log::Event& event) override;

    std::vector<Line> lines() const;
    std::vector<std::string> messages() const;
    size_t size() const;
    void clear();

    // Lines whose message contains text (and whose priority matches, when given).
    size_t count(const std::string& text) const;
    size_t count(int priority, const std::string& text) const;
    bool contains(const std::string& text) const { return count(text) > 0; }
    bool contains(int priority, const std::string& text) const { return count(priority, text) > 0; }

    // Every line as "[PRIORITY] (tag): message", for failure messages.
    std::string dump() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace testsupport
