#pragma once

#include "lang/Math.h"

#include <cmath>
#include <limits>
#include <string>

struct lua_State;

// Number conversions at the native side of the Lua layer.
namespace lua::detail {

// Narrowed to float; values beyond float's range become infinities.
inline float toFloat(double value) noexcept
{
    constexpr double max = std::numeric_limits<float>::max();
    if (value > max)
        return std::numeric_limits<float>::infinity();
    if (value < -max)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Truncated toward zero, saturating at the int range; NaN gives 0.
inline int toInt(double value) noexcept
{
    return lang::Math::truncateSaturated<int>(value);
}
// The interpreter's number text ("%.14g"), independent of the process locale.
std::string numberText(double value);
// lua_tonumber and lua_isnumber, reading a number string in the "C" locale.
double toNumber(lua_State* lua, int index);
bool isNumber(lua_State* lua, int index);

} // namespace lua::detail
