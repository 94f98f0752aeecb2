#include "framework/FileLogger.h"

#include "io/FileOutputStream.h"
#include "lang/Format.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace framework {

FileLogger::FileLogger(const std::string& path)
    : FileLogger(lang::Ptr<io::OutputStream>(new io::FileOutputStream(path)), true)
{
}

FileLogger::FileLogger(lang::Ptr<io::OutputStream> out) : FileLogger(std::move(out), false) {}

FileLogger::FileLogger(lang::Ptr<io::OutputStream> out, bool owned)
    : m_out(std::move(out)), m_owned(owned), m_failing(false), m_lost(0)
{
    lang::log::addListener(this);
}

FileLogger::~FileLogger()
{
    lang::log::removeListener(this);
    // Not through lang::log: this logger no longer hears it, and may be the only one.
    if (m_owned) {
        try {
            m_out->close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "FileLogger: closing the log failed: %s\n", e.what());
        }
    }
    const uint64_t lost = m_lost.load();
    if (lost == 1)
        std::fprintf(stderr, "FileLogger: 1 record was lost\n");
    else if (lost > 1)
        std::fprintf(stderr, "FileLogger: %llu records were lost\n", static_cast<unsigned long long>(lost));
}

namespace {

std::string formatLine(const lang::log::Event& event)
{
    if (!event.file)
        return event.message;

    const time_t seconds = static_cast<time_t>(event.time / 1000);
    const int millis = static_cast<int>(event.time % 1000);
    // localtime_r: several threads may log at once.
    char stamp[128] = "";
    struct tm local;
    if (localtime_r(&seconds, &local))
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);

    const char* priority = lang::log::priorityToString(event.priority);
    if (!event.tag.empty())
        return lang::Format("{0}.{1,0000} [{2}] ({3}): {4}\n", stamp, millis, priority, event.tag, event.message)
            .format();
    return lang::Format("{0}.{1,0000} [{2}]: {3}\n", stamp, millis, priority, event.message).format();
}

} // namespace

void FileLogger::onLogEvent(const lang::log::Event& event)
{
    try {
        const std::string text = formatLine(event);
        {
            std::lock_guard<std::mutex> lock(m_writing);
            // A failed record may have left its first bytes: they end on a line of their
            // own, counted with the record's loss, and the next record starts a line.
            const std::string line = m_cut ? "\n" + text : text;
            m_cut = true;
            m_out->write(line.data(), static_cast<int>(line.size()));
            m_out->flush();
            m_cut = false;
        }
        m_failing.store(false, std::memory_order_relaxed);
    } catch (const std::exception& e) {
        m_lost.fetch_add(1, std::memory_order_relaxed);
        // Not through lang::log: that would come back here.
        if (!m_failing.exchange(true, std::memory_order_relaxed))
            std::fprintf(stderr, "FileLogger: a record was lost: %s\n", e.what());
    }
}

} // namespace framework
