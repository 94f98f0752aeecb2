/*
 * Assembles the Lua module Lang from its variables, constants and command tables, and provides its
 * opener. The tables are gathered in null-ended lists, storage turns them into Lang::module, and
 * luaopen_Lang passes that module to the binding layer.
 */
#include "distribution/Lang/Lang.h"

namespace distribution::lang_module {

namespace {

using L = Lang;

// Lang::module is initialised from this object, and initialisation within one translation unit
// follows definition order, so storage must stay above it.
bind::ModuleStorage<L::Types, L::Casts> storage;

// Gives the address of the global event, so scripts refer to that object and not to a copy.
const RunEvent* run()
{
    return &lang::event::RUN;
}

constexpr bind::Row mathE{.native = "lang::Math::E", .luaName = "Math_E_get"};
constexpr bind::Row mathPi{.native = "lang::Math::PI", .luaName = "Math_PI_get"};
constexpr bind::Row runRow{.native = "lang::event::RUN", .luaName = "RUN_get", .lasting = true};

// Each setter slot holds bindSetImmutable, so an assignment has no path to the native value.
constexpr bind::BindingVariable variables[] = {
    {"Math_E", bind::fn<L, &bind::value<&lang::Math::E>, mathE>, bind::bindSetImmutable},
    {"Math_PI", bind::fn<L, &bind::value<&lang::Math::PI>, mathPi>, bind::bindSetImmutable},
    {"RUN", bind::fn<L, &run, runRow>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "Link_CONNECTED", lang::event::Link::CONNECTED, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Link_DISCONNECTED", lang::event::Link::DISCONNECTED, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Link_DESTRUCTED", lang::event::Link::DESTRUCTED, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Identifier_INVALID", -1, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

// The outer lists end with a null pointer, the tables they point to with an entry of nulls or
// zeros.
const bind::BindingCommand* const commandLists[] = {mathCommands, textCommands, nullptr};
const bind::BindingVariable* const variableLists[] = {variables, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

} // namespace distribution::lang_module

extern "C" const char luaopen_Lang_luacode[] = "";

bind::BindingModule distribution::lang_module::Lang::module = distribution::lang_module::storage.module(
    "Lang", distribution::lang_module::commandLists, distribution::lang_module::variableLists,
    distribution::lang_module::constantLists, luaopen_Lang_luacode);

// Lua's loader looks for the C symbol luaopen_ followed by the module name, so both the name and
// the C linkage matter.
extern "C" int luaopen_Lang(lua_State* lua)
{
    return bind::bindOpenModule(lua, &distribution::lang_module::Lang::module);
}
