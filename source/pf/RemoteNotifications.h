#pragma once

#include "pf/RemoteNotificationsListener.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// Push messages. The last token and the last message are kept, from the moment Java
// delivers them, for listeners that register later; the listeners registered by then
// hear them on the frame thread, at the next lang::event::process.
class RemoteNotifications : public lang::Object
{
public:
    class Impl : public lang::Object
    {
    };

    RemoteNotifications();
    ~RemoteNotifications() override;

    static bool isSupported() { return true; }
    static void setEnabled(bool enabled);
    static bool areSettingsProvidedByThePlatform();

    void addListener(RemoteNotificationsListener* listener);
    void removeListener(RemoteNotificationsListener* listener);

private:
    lang::Ptr<Impl> m_impl;
};

namespace detail {

// The process-wide listener registry, which calls listeners as JavaNatives.h says.
// A listener may add or remove listeners from inside its callback.

// Null is ignored; no test for duplicates. The new listener is given the stored
// token, then the stored message, when there are any.
void addRemoteNotificationListener(RemoteNotificationsListener* listener);
// Removes every entry of the listener, then waits for its calls under way on other
// threads, so that nobody hears a text through it once this returns; a listener must
// not wait for a thread that removes that same listener.
void removeRemoteNotificationListener(RemoteNotificationsListener* listener);
// Stores the message and gives it to every listener in registration order.
void notifyRemoteNotificationListeners(const std::string& message);
void remoteNotificationTokenReceived(const std::string& token);

} // namespace detail

} // namespace pf
