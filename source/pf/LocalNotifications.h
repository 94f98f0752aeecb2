#pragma once

#include "pf/LocalNotificationsListener.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// Notifications the device shows after a delay. The listener list is one for the
// process, whichever object it is reached through; notifications reach it on the
// frame thread, at the next lang::event::process.
class LocalNotifications : public lang::Object
{
public:
    class LocalNotificationsImpl : public lang::Object
    {
    };

    LocalNotifications();
    ~LocalNotifications() override;

    static bool isSupported() { return true; }
    bool isAvailable() const { return true; }

    // The seconds are truncated toward zero.
    bool addNotificationAfter(const std::string& id, float seconds, const std::string& message);
    // Java's answer: whether a notification was cancelled.
    bool removeNotification(const std::string& id);
    void removeAllNotifications();
    // Notifications arrive by themselves here.
    void checkForNotifications() {}

    // Kept once, not owned; remove it before it is destroyed.
    void addListener(LocalNotificationsListener* listener);
    void removeListener(LocalNotificationsListener* listener);

private:
    lang::Ptr<LocalNotificationsImpl> m_impl;
};

} // namespace pf
