#pragma once

#include "lang/log.h"

namespace framework {

// Hands every record to the Android log under the record's tag.
class AndroidLogger : public lang::log::Listener
{
public:
    AndroidLogger();
    AndroidLogger(const AndroidLogger&) = delete;
    AndroidLogger& operator=(const AndroidLogger&) = delete;
    ~AndroidLogger() override;

    void onLogEvent(const lang::log::Event& event) override;
};

} // namespace framework
