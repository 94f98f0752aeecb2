/*
 * Compares three simultaneous touches with a fixed triangle in any position and rotation, and
 * notifies the script once the match has lasted long enough. Each update either drops all
 * progress, when the touch count or the shape is wrong, or carries the hold time forward. Lifting
 * the toy therefore arms it for another notification.
 */
#include "services/Tovrin.h"

#include "core/GameLua.h"

#include "gr/Context.h"
#include "lua/LuaTable.h"

#include <cmath>

namespace {

struct Point
{
    float x, y;
};

// The toy's contacts in pixels; only the first edge's length and the apex matter.
const Point s_pattern[3] = {{0.f, 0.f}, {75.f, 0.f}, {33.f, 110.f}};
// Both comparisons use squared pixels: the edge may measure about 73 to 77, and the apex may lie
// about 17 from its expected place.
const float s_edgeSquared = 75.f * 75.f;
const float s_tolerance = 300.f;
const uint32_t s_holdUpdates = 10;

bool matches(const Point& a, const Point& b, const Point& c)
{
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lengthSquared = dx * dx + dy * dy;
    if (std::fabs(lengthSquared - s_edgeSquared) > s_tolerance)
        return false;
    // Cannot be zero, since the edge test above has already passed. The pattern's apex is then
    // turned into the direction of a to b and moved to a.
    const float length = std::sqrt(lengthSquared);
    const float ux = dx / length, uy = dy / length;
    const float px = a.x + s_pattern[2].x * ux - s_pattern[2].y * uy;
    const float py = a.y + s_pattern[2].x * uy + s_pattern[2].y * ux;
    const float ex = px - c.x, ey = py - c.y;
    return ex * ex + ey * ey <= s_tolerance;
}

} // namespace

Tovrin::Tovrin(GameLua* host_, gr::Context* context_)
    : host(host_), context(context_), detected(false), updateCount(0), detectionStart(0), fired(false)
{
}

void Tovrin::update(const std::vector<framework::TouchEvent>& touches)
{
    ++updateCount;
    if (touches.size() != 3) {
        detected = false;
        fired = false;
        return;
    }
    // Touches of the largest tablets come in twice the toy's pixel size.
    const float s = context->width() == 2048 ? 0.5f : 1.f;
    Point q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = {static_cast<float>(touches[static_cast<size_t>(i)].x) * s,
                static_cast<float>(touches[static_cast<size_t>(i)].y) * s};
    // Touches arrive in no fixed order, so each assignment of the three points to the corners is
    // tried.
    static const int orders[6][3] = {{0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}};
    bool found = false;
    for (const auto& o : orders)
        if (matches(q[o[0]], q[o[1]], q[o[2]])) {
            found = true;
            break;
        }
    if (!found) {
        detected = false;
        fired = false;
        return;
    }
    if (!detected) {
        detected = true;
        detectionStart = updateCount;
    }
    // A match first seen at update 5 fires at update 15.
    if (fired || updateCount < detectionStart + s_holdUpdates)
        return;
    host->notify("EID_TOVRIN_TOY_ACTIVATED", lua::LuaTable());
    fired = true;
}
