#pragma once

#include <string>

namespace pf {

// Given push messages and the push registration token. Both do nothing unless
// overridden.
class RemoteNotificationsListener
{
public:
    virtual void onRemoteNotificationReceived(const std::string&) {}
    virtual void onRemoteNotificationTokenReceived(const std::string&) {}

protected:
    // Never deleted through this interface.
    ~RemoteNotificationsListener() = default;
};

} // namespace pf
