#pragma once

#include "lang/log.h"

namespace framework {

// Writes every record as one line "[PRIORITY] (tag): message" to the standard
// error stream; the message alone for a record without a source file.
class StderrLogger : public lang::log::Listener
{
public:
    StderrLogger();
    StderrLogger(const StderrLogger&) = delete;
    StderrLogger& operator=(const StderrLogger&) = delete;
    ~StderrLogger() override;

    void onLogEvent(const lang::log::Event& event) override;
};

} // namespace framework
