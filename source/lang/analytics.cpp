/*
 * Builds one timestamped event per report and hands it to the registered listeners. Both logging
 * calls go through report and differ in the name and the callback they pick. The listener set is
 * given s_active, which report reads first: while it is false, no event is built.
 */
#include "lang/analytics.h"

#include "lang/ListenerSet.h"
#include "lang/log.h"

#include <atomic>

namespace lang::analytics {
namespace {

constinit std::atomic<bool> s_active{false};

struct State
{
    ListenerSet<Listener> listeners{s_active};
};

State& state()
{
    // Never deleted, so calls made during static destruction at exit still find it.
    static State* s = new State;
    return *s;
}

template <class Deliver>
void report(const std::string& name, const std::map<std::string, std::string>& parameters, Deliver deliver)
{
    if (!s_active.load(std::memory_order_acquire))
        return;
    const Event event{log::detail::currentTime(), name, parameters};
    state().listeners.forEach([&](Listener& listener) { deliver(&listener, event); });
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
    state().listeners.add(listener);
}

void removeListener(Listener* listener)
{
    state().listeners.remove(listener);
}

} // namespace lang::analytics
