#pragma once

#include <string>

namespace pf {

// Given each local notification that reaches the running app.
class LocalNotificationsListener
{
public:
    virtual ~LocalNotificationsListener() = default;
    virtual void notificationReceived(const std::string& text) = 0;
};

} // namespace pf
