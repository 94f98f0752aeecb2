/*
 * Assembles the Lua module Math from command lists, the constants below and a Lua source text.
 * These go through storage into one module record, and luaopen_Math, the entry point that Lua's
 * require looks up by name, opens that record.
 */
#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

bind::ModuleStorage<Math::Types, Math::Casts> storage;

// The counts are literals that have to agree with Shape in MathMatrix.h; float3x3_SIZE is 3 * 3 =
// 9.
const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "float2x3_ROWS", 2, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float2x3_COLUMNS", 3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float3x3_ROWS", 3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float3x3_COLUMNS", 3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float3x3_SIZE", 9, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float3x4_ROWS", 3, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "float3x4_COLUMNS", 4, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Transform_MODE_2D", math::Transform::MODE_2D, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Transform_MODE_3D", math::Transform::MODE_3D, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

const bind::BindingCommand* const commandLists[] = {vectorCommands, randomCommands, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

} // namespace distribution::math_module

extern "C" const char luaopen_Math_luacode[] = "";

// Relies on storage being defined earlier in this unit, as dynamic initialisation follows the
// order of definition.
bind::BindingModule distribution::math_module::Math::module
    = distribution::math_module::storage.module("Math", distribution::math_module::commandLists, nullptr,
                                                distribution::math_module::constantLists, luaopen_Math_luacode);

extern "C" int luaopen_Math(lua_State* lua)
{
    return bind::bindOpenModule(lua, &distribution::math_module::Math::module);
}
