#include "lang/analytics.h"

#include "lang/log.h"

#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace lang::analytics {
namespace {

struct State
{
    std::shared_mutex lock;
    std::set<Listener*, std::less<Listener*>> listeners;
};

State& state()
{
    static State* s = new State;
    return *s;
}

constinit std::atomic<bool> s_active{false};

template <class Deliver>
void report(const std::string& name, const std::map<std::string, std::string>& parameters, Deliver deliver)
{
    if (!s_active.load(std::memory_order_acquire))
        return;
    State& s = state();
    std::shared_lock<std::shared_mutex> lock(s.lock);
    if (s.listeners.empty())
        return;
    Event event{log::detail::currentTime(), name, parameters};
    for (Listener* listener : s.listeners)
        deliver(listener, event);
}

} // namespace

void log(const std::string& name, const std::map<std::string, std::string>& parameters)
{
    report(name, parameters, [](Listener* l, const Event& e) { l->onAnalyticsEvent(e); });
}

void logCommon(const std::map<std::string, std::string>& parameters)
{
    static const std::string common;
    report(common, parameters, [](Listener* l, const Event& e) { l->onAnalyticsCommonParameters(e); });
}

void addListener(Listener* listener)
{
    State& s = state();
    std::unique_lock<std::shared_mutex> lock(s.lock);
    s.listeners.insert(listener);
    s_active.store(true, std::memory_order_release);
}

void removeListener(Listener* listener)
{
    State& s = state();
    std::unique_lock<std::shared_mutex> lock(s.lock);
    s.listeners.erase(listener);
    if (s.listeners.empty())
        s_active.store(false, std::memory_order_release);
}

} // namespace lang::analytics
