#include "pf/RemoteNotifications.h"

#include "pf/JavaNatives.h"
#include "pf/JavaText.h"
#include "pf/StaticCall.h"

#include "lang/event.h"
#include "lang/log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pf {

namespace {

const char* const WRAPPER_CLASS = "com/zelvor/morvane/RemoteNotificationsClientWrapper";

// Empty texts mean that nothing is stored. No listener runs under either mutex (the
// rule of JavaNatives.h).
struct RemoteRegistry
{
    struct Entry
    {
        RemoteNotificationsListener* listener;
        // The arrivals before the registration, whose texts the replay gave it.
        uint64_t since;
        // Never given twice: a listener removed and added again is a new entry.
        uint64_t id;
    };

    // A listener's call under way, on the thread that makes it.
    struct Call
    {
        RemoteNotificationsListener* listener;
        std::thread::id thread;
    };

    std::vector<Entry> listeners;
    std::vector<Call> calls;
    uint64_t lastId = 0;
    std::mutex mutex;
    // Told when a call ends.
    std::condition_variable callEnded;
    // The texts, under a lock of their own, so that Java's threads never wait for the
    // registry's users.
    std::string message;
    std::string token;
    // Texts stored so far.
    uint64_t arrivals = 0;
    std::mutex stored;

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

using Callback = void (RemoteNotificationsListener::*)(const std::string&);
using Slot = std::string RemoteRegistry::*;

// Stores text as the newest of its kind; returns its arrival.
uint64_t store(RemoteRegistry& r, Slot slot, const std::string& text)
{
    std::lock_guard<std::mutex> lock(r.stored);
    r.*slot = text;
    return ++r.arrivals;
}

// Calls f with the entry's listener if the entry is still registered, with no lock
// held; a remove on another thread waits for the call to end.
template <class F>
void callIfRegistered(RemoteRegistry& r, uint64_t id, RemoteNotificationsListener* listener, F f)
{
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto registered = [id](const RemoteRegistry::Entry& live) { return live.id == id; };
        if (std::find_if(r.listeners.begin(), r.listeners.end(), registered) == r.listeners.end())
            return;
        r.calls.push_back({listener, std::this_thread::get_id()});
    }
    struct Ended
    {
        RemoteRegistry& r;
        RemoteNotificationsListener* listener;
        ~Ended()
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            const auto it = std::find_if(r.calls.begin(), r.calls.end(), [this](const RemoteRegistry::Call& c) {
                return c.listener == listener && c.thread == std::this_thread::get_id();
            });
            if (it != r.calls.end())
                r.calls.erase(it);
            r.callEnded.notify_all();
        }
    } ended{r, listener};
    f(*listener);
}

// Gives the text of one arrival to each entry registered before it, on a copy of the
// list, skipping those removed meanwhile: one added meanwhile had it from the replay.
void deliver(RemoteRegistry& r, uint64_t arrival, Callback callback, const std::string& text)
{
    std::vector<RemoteRegistry::Entry> current;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        current = r.listeners;
    }
    for (const RemoteRegistry::Entry& e : current)
        if (e.since < arrival)
            callIfRegistered(r, e.id, e.listener, [&](RemoteNotificationsListener& l) { (l.*callback)(text); });
}

// Stores a text from Java as it arrives, on Java's thread, so that a listener that
// registers before the next frame, or after the queue was cleared, is given it; the
// listeners registered now hear it on the frame. Nothing is thrown back into Java.
void arrive(JNIEnv* env, jstring str, Slot slot, Callback callback) noexcept
{
    if (!str || s_registryGone)
        return;
    try {
        std::string text = detail::javaText(env, str);
        const uint64_t arrival = store(registry(), slot, text);
        lang::event::post(lang::event::RUN,
                          std::function<void()>([arrival, callback, text = std::move(text)] {
                              if (!s_registryGone)
                                  deliver(registry(), arrival, callback, text);
                          }));
    } catch (const std::exception& e) {
        lang::log::log("RemoteNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped: %s", e.what());
    } catch (...) {
        lang::log::log("RemoteNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped");
    }
}

// Stores a text and gives it to every listener at once.
void storeAndDeliver(Slot slot, Callback callback, const std::string& text)
{
    RemoteRegistry& r = registry();
    deliver(r, store(r, slot, text), callback, text);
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
    if (!listener)
        return;
    RemoteRegistry& r = registry();
    // Copies, taken with the arrivals they hold: the listener may cause a newer text
    // to be stored.
    std::string token, message;
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        std::lock_guard<std::mutex> texts(r.stored);
        token = r.token;
        message = r.message;
        id = ++r.lastId;
        r.listeners.push_back({listener, r.arrivals, id});
    }
    if (!token.empty())
        callIfRegistered(r, id, listener, [&](RemoteNotificationsListener& l) { l.onRemoteNotificationTokenReceived(token); });
    if (!message.empty())
        callIfRegistered(r, id, listener, [&](RemoteNotificationsListener& l) { l.onRemoteNotificationReceived(message); });
}

void removeRemoteNotificationListener(RemoteNotificationsListener* listener)
{
    RemoteRegistry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    std::erase_if(r.listeners, [listener](const RemoteRegistry::Entry& e) { return e.listener == listener; });
    const auto elsewhere = [&] {
        return std::any_of(r.calls.begin(), r.calls.end(), [&](const RemoteRegistry::Call& c) {
            return c.listener == listener && c.thread != std::this_thread::get_id();
        });
    };
    r.callEnded.wait(lock, [&] { return !elsewhere(); });
}

// The text is stored before the listeners are called, so that a listener added
// from inside a callback is given it by the replay.
void notifyRemoteNotificationListeners(const std::string& message)
{
    storeAndDeliver(&RemoteRegistry::message, &RemoteNotificationsListener::onRemoteNotificationReceived, message);
}

void remoteNotificationTokenReceived(const std::string& token)
{
    storeAndDeliver(&RemoteRegistry::token, &RemoteNotificationsListener::onRemoteNotificationTokenReceived, token);
}

} // namespace detail

} // namespace pf

extern "C" JNIEXPORT void JNICALL
Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteRegistrationID(JNIEnv* env, jobject,
                                                                                      jstring token)
{
    pf::arrive(env, token, &pf::RemoteRegistry::token, &pf::RemoteNotificationsListener::onRemoteNotificationTokenReceived);
}

extern "C" JNIEXPORT void JNICALL
Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteMessage(JNIEnv* env, jobject, jstring message)
{
    pf::arrive(env, message, &pf::RemoteRegistry::message, &pf::RemoteNotificationsListener::onRemoteNotificationReceived);
}
