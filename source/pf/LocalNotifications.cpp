/*
 * Schedules and cancels local notifications through a Java wrapper class and hands received ones
 * to registered listeners. A notification enters through the native function at the end, which
 * copies its text and posts a closure; deliver later runs that closure and calls the listeners.
 * The listener list is shared by all LocalNotifications objects and guarded by its own mutex,
 * while a flag stops late reports from touching the list once it has been destroyed.
 */
#include "pf/LocalNotifications.h"

#include "java/StringRef.h"
#include "pf/JavaNatives.h"
#include "pf/JavaText.h"
#include "pf/StaticCall.h"

#include "lang/Mutex.h"
#include "lang/event.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <vector>

namespace pf {

namespace {

const char* const WRAPPER_CLASS = "com/zelvor/morvane/LocalNotificationsWrapper";

using JString = java::StringRef<java::LocalRef>;

// s_localNotificationListeners, in registration order. The lock lets listeners
// come and go while a notification is being handed out.
struct LocalListeners
{
    // Guards list; it is not held while a listener runs.
    lang::Mutex mutex;
    std::vector<LocalNotificationsListener*> list;

    ~LocalListeners();
};

// Kept outside LocalListeners because it is read after that object's destruction, when a member
// would be gone.
std::atomic<bool> s_listenersGone{false};

LocalListeners::~LocalListeners()
{
    s_listenersGone = true;
}

LocalListeners& listeners()
{
    static LocalListeners l;
    return l;
}

// Builds the registry during static initialisation instead of at the first call. Statics finished
// after it are destroyed before it, so they can still unregister in their destructors.
[[maybe_unused]] const bool initLocalListeners = (listeners(), true);

bool isRegistered(LocalListeners& l, LocalNotificationsListener* listener)
{
    lang::MutexLock lock(l.mutex);
    return std::find(l.list.begin(), l.list.end(), listener) != l.list.end();
}

// On the frame thread: each listener registered now, and still when its turn comes.
void deliver(const std::string& text)
{
    // Checked again here, since the registry may have gone between posting and running.
    if (s_listenersGone)
        return;
    LocalListeners& l = listeners();
    std::vector<LocalNotificationsListener*> current;
    {
        lang::MutexLock lock(l.mutex);
        // Iterating over a copy lets a listener add or remove entries during its call. With A and
        // B registered, if A removes B, B is still in the copy but fails isRegistered and is
        // skipped; a C added by A waits for the next notification.
        current = l.list;
    }
    for (LocalNotificationsListener* listener : current)
        if (isRegistered(l, listener))
            listener->notificationReceived(text);
}

} // namespace

LocalNotifications::LocalNotifications() : m_impl(new LocalNotificationsImpl) {}

LocalNotifications::~LocalNotifications() = default;

bool LocalNotifications::addNotificationAfter(const std::string& id, float seconds, const std::string& message)
{
    JString jid(id);
    JString jmessage(message);
    // Java takes the delay first and as an int, so a fraction of a second is not passed on. The
    // two strings have the same type, so the signature would not reveal a swap.
    detail::callStatic<void>(WRAPPER_CLASS, "notifyAfter", "(ILjava/lang/String;Ljava/lang/String;)V",
                             static_cast<jint>(lua::detail::toInt(seconds)), static_cast<jobject>(jid.get()),
                             static_cast<jobject>(jmessage.get()));
    return true;
}

bool LocalNotifications::removeNotification(const std::string& id)
{
    JString jid(id);
    return detail::callStatic<bool>(WRAPPER_CLASS, "removeNotification", "(Ljava/lang/String;)Z",
                                    static_cast<jobject>(jid.get()));
}

void LocalNotifications::removeAllNotifications()
{
    detail::callStatic<void>(WRAPPER_CLASS, "removeAllNotifications", "()V");
}

void LocalNotifications::addListener(LocalNotificationsListener* listener)
{
    LocalListeners& l = listeners();
    lang::MutexLock lock(l.mutex);
    // A listener added twice is stored once, so it is called once per notification and one removal
    // suffices.
    if (std::find(l.list.begin(), l.list.end(), listener) == l.list.end())
        l.list.push_back(listener);
}

void LocalNotifications::removeListener(LocalNotificationsListener* listener)
{
    LocalListeners& l = listeners();
    lang::MutexLock lock(l.mutex);
    // Removing a listener that is not registered changes nothing.
    l.list.erase(std::remove(l.list.begin(), l.list.end(), listener), l.list.end());
}

} // namespace pf

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_LocalNotificationsWrapper_notificationReceived(JNIEnv* env,
                                                                                                       jobject,
                                                                                                       jstring text)
{
    if (!text || pf::s_listenersGone)
        return;
    try {
        // The Java reference is valid only until this function returns, so the text is copied now
        // and the closure owns the copy.
        std::string utf8 = pf::detail::javaText(env, text);
        lang::event::post(lang::event::RUN,
                          std::function<void()>([utf8 = std::move(utf8)] { pf::deliver(utf8); }));
    } catch (const std::exception& e) {
        // A C++ exception must not unwind into the Java VM; a failed conversion or post costs this
        // one notification.
        lang::log::log("LocalNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped: %s", e.what());
    } catch (...) {
        lang::log::log("LocalNotifications", __FILE__, __func__, __LINE__, 1, "Notification dropped");
    }
}
