#pragma once

#include "io/OutputStream.h"
#include "lang/Ptr.h"
#include "lang/log.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace framework {

// Writes every record to a byte stream as one line
// "YYYY/MM/DD hh:mm:ss.mmmm [PRIORITY] (tag): message" in local time (no tag part
// for an empty tag); a record without a source file as its message alone.
class FileLogger : public lang::log::Listener
{
public:
    // Opens the file for writing (io::IOException when it cannot) and registers.
    explicit FileLogger(const std::string& path);
    // Shares out and registers.
    explicit FileLogger(lang::Ptr<io::OutputStream> out);
    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;
    ~FileLogger() override;

    // A failing write never reaches the code that logs: the first failure after a
    // working write is reported on the standard error stream and the record is lost.
    // Each record is flushed, so that a buffering stream tells its loss at once; the
    // destructor reports how many were lost, when any were. What a lost record left
    // ends on a line of its own: the next record starts a new line.
    void onLogEvent(const lang::log::Event& event) override;

private:
    FileLogger(lang::Ptr<io::OutputStream> out, bool owned);

    lang::Ptr<io::OutputStream> m_out;
    // The stream this logger opened, which it closes; a shared one is its owner's.
    bool m_owned;
    // A record's write and flush go together: another record's flush would take its loss.
    std::mutex m_writing;
    // Under m_writing: a record failed since the last line was ended.
    bool m_cut = false;
    std::atomic<bool> m_failing;
    std::atomic<uint64_t> m_lost;
};

} // namespace framework
