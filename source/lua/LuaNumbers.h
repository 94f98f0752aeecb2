#pragma once

#include <string>

// Number conversions at the native side of the Lua layer.
namespace lua::detail {

// Narrowed to float; values beyond float's range become infinities.
float toFloat(double value) noexcept;
// Truncated toward zero, saturating at the int range; NaN gives 0.
int toInt(double value) noexcept;
// The interpreter's number text ("%.14g"), independent of the process locale.
std::string numberText(double value);

} // namespace lua::detail
