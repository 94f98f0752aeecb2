#pragma once

namespace framework {

// One touch point in surface pixels; the platform's pointer id names it.
struct TouchEvent
{
    int id = 0;
    int x = 0;
    int y = 0;

    TouchEvent() = default;
    TouchEvent(int id, int x, int y) : id(id), x(x), y(y) {}

    // The same touch, wherever it is now.
    friend bool operator==(const TouchEvent& a, const TouchEvent& b) { return a.id == b.id; }
};

} // namespace framework
