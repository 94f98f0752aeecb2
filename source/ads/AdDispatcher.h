#pragma once

#include "lang/log.h"

#include <memory>
#include <set>

namespace ads::detail {

// What the natives find by the handle that Java holds.
class DispatcherBase
{
public:
    virtual ~DispatcherBase() = default;
};

// The owner and the listeners of one ad; used on the game thread only (the natives
// post their reports there).
template <class Owner, class Listener>
class Dispatcher : public DispatcherBase
{
public:
    using OwnerType = Owner;

    void add(Listener* listener)
    {
        if (!listener) {
            lang::log::log("Ads", __FILE__, "addListener", __LINE__, 1, "listener == null");
            return;
        }
        m_listeners.insert(listener);
    }

    void remove(Listener* listener)
    {
        if (!listener) {
            lang::log::log("Ads", __FILE__, "removeListener", __LINE__, 1, "listener == null");
            return;
        }
        m_listeners.erase(listener);
    }

    Dispatcher() = default;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    ~Dispatcher() override { *m_alive = false; }

    // Calls f on each listener; one removed by an earlier call is skipped. A listener
    // may let the ad go, and this dispatcher with it: the walk then ends.
    template <class F>
    void each(F f)
    {
        const std::shared_ptr<const bool> alive = m_alive;
        const std::set<Listener*> copy = m_listeners;
        for (Listener* l : copy) {
            if (!*alive)
                return;
            if (m_listeners.count(l))
                f(*l);
        }
    }

    Owner* owner = nullptr;

private:
    std::set<Listener*> m_listeners;
    // False once this dispatcher is gone; a walk holds it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ads::detail
