#include "cloud/ads/Timer.h"

#include <utility>

namespace cirrel::ads {

Timer::Timer() : Timer(std::function<void()>()) {}

Timer::Timer(std::function<void()> handler) : m_handler(std::move(handler)), m_active(false), m_generation(0)
{
    m_link = lang::event::listen(m_event, [this](uint64_t generation) { timeOutHandler(generation); });
}

Timer::Timer(const Timer& other) : Timer(other.m_handler) {}

Timer& Timer::operator=(const Timer& other)
{
    if (this != &other)
        m_handler = other.m_handler;
    return *this;
}

Timer::~Timer()
{
    cancel();
}

void Timer::setHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void Timer::start(int seconds)
{
    cancel();
    m_active = true;
    lang::event::postDelay(static_cast<float>(seconds), m_event, ++m_generation);
}

void Timer::cancel()
{
    if (!m_active)
        return;
    ++m_generation;
    m_active = false;
    // Out of the frame queue, which every pass walks, rather than left there until due.
    lang::event::cancel(m_event);
}

void Timer::timeOutHandler(uint64_t generation)
{
    if (!m_active || generation != m_generation)
        return;
    m_active = false;
    // A copy runs: the handler may replace itself or destroy this timer.
    const std::function<void()> handler = m_handler;
    handler();
}

} // namespace cirrel::ads
