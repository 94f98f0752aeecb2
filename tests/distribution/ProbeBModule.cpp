/*
 * Assembles and opens ProbeB, which has one command, no variables or constants, and a piece of Lua
 * text that raises an error.
 */
#include "Probe.h"

namespace {

using B = ProbeB;

bind::ModuleStorage<B::Types, B::Casts> storage;

// Returns the same object as ProbeA's ProbeA_SPRITE constant; it is a static, so spriteRow does
// not mark it owned.
probe::Sprite* sprite()
{
    return &probe::sharedSprite();
}

constexpr bind::Row spriteRow{.native = "probe::sprite", .luaName = "ProbeB_sprite"};
constexpr bind::BindingCommand commands[] = {
    {"ProbeB_sprite", bind::fn<B, &sprite, spriteRow>},
    {nullptr, nullptr},
};
const bind::BindingCommand* const commandLists[] = {commands, nullptr};

// Its Lua text fails: the module still opens.
const char* const LUA_CODE = "error('probe text failed')";

} // namespace

bind::BindingModule ProbeB::module = storage.module("ProbeB", commandLists, nullptr, nullptr, LUA_CODE);

extern "C" int luaopen_ProbeB(lua_State* lua)
{
    return bind::bindOpenModule(lua, &ProbeB::module);
}
