/*
 * Prints log records to the standard error stream, registered as a log listener for exactly the
 * lifetime of the object.
 */
#include "framework/StderrLogger.h"

#include <cstdio>

namespace framework {

StderrLogger::StderrLogger()
{
    lang::log::addListener(this);
}

StderrLogger::~StderrLogger()
{
    lang::log::removeListener(this);
}

void StderrLogger::onLogEvent(const lang::log::Event& event)
{
    const char* priority = lang::log::priorityToString(event.priority);
    // Such a message is written as it stands, with no line break added; fputs also keeps any
    // percent signs in it from being read as a format.
    if (!event.file)
        std::fputs(event.message.c_str(), stderr);
    else if (event.tag.empty())
        std::fprintf(stderr, "[%s]: %s\n", priority, event.message.c_str());
    else
        std::fprintf(stderr, "[%s] (%s): %s\n", priority, event.tag.c_str(), event.message.c_str());
}

} // namespace framework
