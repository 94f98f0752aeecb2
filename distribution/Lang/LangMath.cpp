/*
 * Wraps the functions of lang::Math as plain Lua commands that take numbers and no object. Each
 * function has a constexpr row with its native name, Lua name and argument types, and an entry in
 * mathCommands that joins the row to the function through bind::fn. The module source puts
 * mathCommands in its list of command tables, which is how the commands become part of Lang.
 */
#include "distribution/Lang/Lang.h"

// The "Math_" commands: the whole of lang::Math for scripts.

namespace distribution::lang_module {

namespace {

// The Lua name in a row is repeated as the key in mathCommands, so renaming a command means
// changing both places.
constexpr bind::Row roundRow{.native = "lang::Math::round", .luaName = "Math_round", .types = {"float"}};
constexpr bind::Row acosRow{.native = "lang::Math::acos", .luaName = "Math_acos", .types = {"float"}};
constexpr bind::Row asinRow{.native = "lang::Math::asin", .luaName = "Math_asin", .types = {"float"}};
constexpr bind::Row atanRow{.native = "lang::Math::atan", .luaName = "Math_atan", .types = {"float"}};
// A function with two parameters lists one type for each, in call order; pow and fmod do the same.
constexpr bind::Row atan2Row{.native = "lang::Math::atan2", .luaName = "Math_atan2", .types = {"float", "float"}};
constexpr bind::Row ceilRow{.native = "lang::Math::ceil", .luaName = "Math_ceil", .types = {"float"}};
constexpr bind::Row cosRow{.native = "lang::Math::cos", .luaName = "Math_cos", .types = {"float"}};
constexpr bind::Row expRow{.native = "lang::Math::exp", .luaName = "Math_exp", .types = {"float"}};
constexpr bind::Row floorRow{.native = "lang::Math::floor", .luaName = "Math_floor", .types = {"float"}};
constexpr bind::Row logRow{.native = "lang::Math::log", .luaName = "Math_log", .types = {"float"}};
// This row, ceilPow2, isPow2 and isSquare state unsigned int, while the other rows in this group
// state float. The text should follow the parameter type of the bound function if that changes.
constexpr bind::Row log2iRow{.native = "lang::Math::log2i", .luaName = "Math_log2i", .types = {"unsigned int"}};
constexpr bind::Row log2Row{.native = "lang::Math::log2", .luaName = "Math_log2", .types = {"float"}};
constexpr bind::Row powRow{.native = "lang::Math::pow", .luaName = "Math_pow", .types = {"float", "float"}};
constexpr bind::Row rintRow{.native = "lang::Math::rint", .luaName = "Math_rint", .types = {"float"}};
constexpr bind::Row sinRow{.native = "lang::Math::sin", .luaName = "Math_sin", .types = {"float"}};
constexpr bind::Row sqrtRow{.native = "lang::Math::sqrt", .luaName = "Math_sqrt", .types = {"float"}};
constexpr bind::Row tanRow{.native = "lang::Math::tan", .luaName = "Math_tan", .types = {"float"}};
constexpr bind::Row fmodRow{.native = "lang::Math::fmod", .luaName = "Math_fmod", .types = {"float", "float"}};
constexpr bind::Row toDegreesRow{.native = "lang::Math::toDegrees", .luaName = "Math_toDegrees", .types = {"float"}};
constexpr bind::Row toRadiansRow{.native = "lang::Math::toRadians", .luaName = "Math_toRadians", .types = {"float"}};
constexpr bind::Row ceilPow2Row{
    .native = "lang::Math::ceilPow2", .luaName = "Math_ceilPow2", .types = {"unsigned int"}};
constexpr bind::Row isPow2Row{.native = "lang::Math::isPow2", .luaName = "Math_isPow2", .types = {"unsigned int"}};
constexpr bind::Row isSquareRow{
    .native = "lang::Math::isSquare", .luaName = "Math_isSquare", .types = {"unsigned int"}};
// In IEEE arithmetic a NaN compares unequal even to itself, so a script cannot find one by
// comparing with a fixed number; this command gives it a direct test.
constexpr bind::Row isNaNRow{.native = "lang::Math::isNaN", .luaName = "Math_isNaN", .types = {"float"}};

} // namespace

// A const array at namespace scope has internal linkage unless an extern declaration comes first,
// so the module source can reach this table only through the declaration in the included header.
// Each entry leads from a script name to a function and its row: Math_atan2, for example, calls
// lang::Math::atan2 as described by atan2Row. The null pair marks the end, so a new command goes
// above it.
const bind::BindingCommand mathCommands[] = {
    {"Math_round", bind::fn<Lang, &lang::Math::round, roundRow>},
    {"Math_acos", bind::fn<Lang, &lang::Math::acos, acosRow>},
    {"Math_asin", bind::fn<Lang, &lang::Math::asin, asinRow>},
    {"Math_atan", bind::fn<Lang, &lang::Math::atan, atanRow>},
    {"Math_atan2", bind::fn<Lang, &lang::Math::atan2, atan2Row>},
    {"Math_ceil", bind::fn<Lang, &lang::Math::ceil, ceilRow>},
    {"Math_cos", bind::fn<Lang, &lang::Math::cos, cosRow>},
    {"Math_exp", bind::fn<Lang, &lang::Math::exp, expRow>},
    {"Math_floor", bind::fn<Lang, &lang::Math::floor, floorRow>},
    {"Math_log", bind::fn<Lang, &lang::Math::log, logRow>},
    {"Math_log2i", bind::fn<Lang, &lang::Math::log2i, log2iRow>},
    {"Math_log2", bind::fn<Lang, &lang::Math::log2, log2Row>},
    {"Math_pow", bind::fn<Lang, &lang::Math::pow, powRow>},
    {"Math_rint", bind::fn<Lang, &lang::Math::rint, rintRow>},
    {"Math_sin", bind::fn<Lang, &lang::Math::sin, sinRow>},
    {"Math_sqrt", bind::fn<Lang, &lang::Math::sqrt, sqrtRow>},
    {"Math_tan", bind::fn<Lang, &lang::Math::tan, tanRow>},
    {"Math_fmod", bind::fn<Lang, &lang::Math::fmod, fmodRow>},
    {"Math_toDegrees", bind::fn<Lang, &lang::Math::toDegrees, toDegreesRow>},
    {"Math_toRadians", bind::fn<Lang, &lang::Math::toRadians, toRadiansRow>},
    {"Math_ceilPow2", bind::fn<Lang, &lang::Math::ceilPow2, ceilPow2Row>},
    {"Math_isPow2", bind::fn<Lang, &lang::Math::isPow2, isPow2Row>},
    {"Math_isSquare", bind::fn<Lang, &lang::Math::isSquare, isSquareRow>},
    {"Math_isNaN", bind::fn<Lang, &lang::Math::isNaN, isNaNRow>},
    {nullptr, nullptr},
};

} // namespace distribution::lang_module
