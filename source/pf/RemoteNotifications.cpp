#include "pf/RemoteNotifications.h"

#include "pf/JavaNatives.h"
#include "pf/JavaText.h"
#include "pf/StaticCall.h"

#include "lang/Mutex.h"
#include "lang/event.h"
#include "lang/log.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <vector>

namespace pf {

namespace {

const char* const WRAPPER_CLASS = "com/zelvor/morvane/RemoteNotificationsClientWrapper";

// Empty texts mean that nothing is stored.
struct RemoteRegistry
{
    std::vector<RemoteNotificationsListener*> listeners;
    std::string message;
    std::string token;
    lang::Mutex mutex;

    ~RemoteRegistry();
};

std::atomic<bool> s_registryGone{false};

RemoteRegistry::~RemoteRegistry()
{
    s_registryGone = true;
}

RemoteRegistry& registry()
{
    static RemoteRegistry r;
    return r;
}

[[maybe_unused]] const bool initRemoteRegistry = (registry(), true);

// Calls f for each listener on a copy of the list, skipping those removed
// meanwhile. The caller holds the mutex.
template <class F>
void forEachListener(RemoteRegistry& r, F f)
{
    const std::vector<RemoteNotificationsListener*> current = r.listeners;
    for (RemoteNotificationsListener* listener : current)
        if (std::find(r.listeners.begin(), r.listeners.end(), listener) != r.listeners.end())
            f(*listener);
}

// Hands a text from Java to the frame thread. Nothing is thrown back into Java.
void post(JNIEnv* env, jstring str, void (*handler)(const std::string&)) noexcept
{
    if (!str || s_registryGone)
        return;
    try {
        std::string text = detail::javaText(env, str);
        lang::event::post(lang::event::RUN, std::function<void()>([handler, text = std::move(text)] {
            if (!s_registryGone)
                handler(text);
        }));
    } catch (const std::exception& e) {
        lang::log::log("RemoteNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped: %s", e.what());
    } catch (...) {
        lang::log::log("RemoteNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped");
    }
}

} // namespace

RemoteNotifications::RemoteNotifications() : m_impl(new Impl) {}

RemoteNotifications::~RemoteNotifications() = default;

void RemoteNotifications::setEnabled(bool enabled)
{
    detail::callStatic<void>(WRAPPER_CLASS, "setEnabled", "(Z)V", enabled);
}

bool RemoteNotifications::areSettingsProvidedByThePlatform()
{
    return detail::callStatic<bool>(WRAPPER_CLASS, "areSettingsProvidedByThePlatform", "()Z");
}

void RemoteNotifications::addListener(RemoteNotificationsListener* listener)
{
    detail::addRemoteNotificationListener(listener);
}

void RemoteNotifications::removeListener(RemoteNotificationsListener* listener)
{
    detail::removeRemoteNotificationListener(listener);
}

namespace detail {

void addRemoteNotificationListener(RemoteNotificationsListener* listener)
{
    RemoteRegistry& r = registry();
    lang::MutexLock lock(r.mutex);
    if (!listener)
        return;
    r.listeners.push_back(listener);
    // Copies: the listener may cause a newer text to be stored.
    const std::string token = r.token;
    const std::string message = r.message;
    if (!token.empty())
        listener->onRemoteNotificationTokenReceived(token);
    if (!message.empty())
        listener->onRemoteNotificationReceived(message);
}

void removeRemoteNotificationListener(RemoteNotificationsListener* listener)
{
    RemoteRegistry& r = registry();
    lang::MutexLock lock(r.mutex);
    r.listeners.erase(std::remove(r.listeners.begin(), r.listeners.end(), listener), r.listeners.end());
}

// The text is stored before the listeners are called, so that a listener added
// from inside a callback is given it by the replay.
void notifyRemoteNotificationListeners(const std::string& message)
{
    RemoteRegistry& r = registry();
    lang::MutexLock lock(r.mutex);
    r.message = message;
    forEachListener(r, [&](RemoteNotificationsListener& l) { l.onRemoteNotificationReceived(message); });
}

void remoteNotificationTokenReceived(const std::string& token)
{
    RemoteRegistry& r = registry();
    lang::MutexLock lock(r.mutex);
    r.token = token;
    forEachListener(r, [&](RemoteNotificationsListener& l) { l.onRemoteNotificationTokenReceived(token); });
}

} // namespace detail

} // namespace pf

extern "C" JNIEXPORT void JNICALL
Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteRegistrationID(JNIEnv* env, jobject,
                                                                                      jstring token)
{
    pf::post(env, token, &pf::detail::remoteNotificationTokenReceived);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteMessage(JNIEnv* env, jobject, jstring message)
{
    pf::post(env, message, &pf::detail::notifyRemoteNotificationListeners);
}
