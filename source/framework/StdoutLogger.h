#pragma once

#include "lang/log.h"

namespace framework {

// As framework::StderrLogger, on the standard output.
class StdoutLogger : public lang::log::Listener
{
public:
    StdoutLogger();
    StdoutLogger(const StdoutLogger&) = delete;
    StdoutLogger& operator=(const StdoutLogger&) = delete;
    ~StdoutLogger() override;

    void onLogEvent(const lang::log::Event& event) override;
};

} // namespace framework
