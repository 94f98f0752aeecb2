#pragma once

#include <string>

struct lua_State;

// Number conversions at the native side of the Lua layer.
namespace lua::detail {

// Narrowed to float; values beyond float's range become infinities.
float toFloat(double value) noexcept;
// Truncated toward zero, saturating at the int range; NaN gives 0.
int toInt(double value) noexcept;
// The interpreter's number text ("%.14g"), independent of the process locale.
std::string numberText(double value);
// lua_tonumber and lua_isnumber, reading a number string in the "C" locale.
double toNumber(lua_State* lua, int index);
bool isNumber(lua_State* lua, int index);

} // namespace lua::detail
