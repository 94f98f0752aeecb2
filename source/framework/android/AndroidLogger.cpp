#include "framework/android/AndroidLogger.h"

#include <android/log.h>

namespace framework {

namespace {

int androidPriority(int priority)
{
    switch (priority) {
    case 1:
        return ANDROID_LOG_ERROR;
    case 2:
        return ANDROID_LOG_WARN;
    case 3:
        return ANDROID_LOG_INFO;
    case 4:
        return ANDROID_LOG_DEBUG;
    case 5:
        return ANDROID_LOG_VERBOSE;
    default:
        return ANDROID_LOG_INFO;
    }
}

} // namespace

AndroidLogger::AndroidLogger()
{
    lang::log::addListener(this);
}

AndroidLogger::~AndroidLogger()
{
    lang::log::removeListener(this);
}

void AndroidLogger::onLogEvent(const lang::log::Event& event)
{
    // Through "%s", so that percent signs in the message stay as they are.
    __android_log_print(androidPriority(event.priority), event.tag.c_str(), "%s", event.message.c_str());
}

} // namespace framework
