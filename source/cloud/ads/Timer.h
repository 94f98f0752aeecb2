#pragma once

#include "lang/Ptr.h"
#include "lang/event.h"

#include <cstdint>
#include <functional>

namespace cirrel::ads {

// A one-shot, restartable timer on the engine's timed queue: it fires on the game
// thread inside lang::event::process. Game thread only.
class Timer
{
public:
    Timer();
    explicit Timer(std::function<void()> handler);
    // A copy has its own expiry and copies only the handler.
    Timer(const Timer& other);
    Timer& operator=(const Timer& other);
    ~Timer();

    // Also from inside the handler, which then runs to its end.
    void setHandler(std::function<void()> handler);
    // Fires after the given seconds of frame time; an earlier start is voided.
    void start(int seconds);
    // Takes the pending expiry out of the frame queue; so does the destructor.
    void cancel();
    bool isActive() const { return m_active; }

private:
    // The expiry of one start; expiries of earlier starts are ignored.
    void timeOutHandler(uint64_t generation);

    lang::event::Event<void(uint64_t)> m_event;
    lang::Ptr<lang::event::Link> m_link;
    std::function<void()> m_handler;
    bool m_active;
    uint64_t m_generation;
};

} // namespace cirrel::ads
