#pragma once

// A binding module made of the runtime's tables alone, declaring the pointer types the
// scene's Lua side pushes, and a fixture with a Lua system over a bundle folder that
// each test writes its scripts into.

#include "SceneProbe.h"

#include "bind/Binding.h"
#include "game/LuaSystemComponent.h"
#include "lua/LuaState.h"
#include "support/TempDir.h"

#include <string>

struct lua_State;

namespace luaprobe {

// Opens the probe module; registered as a binding open function by the fixture.
int openProbe(lua_State* lua);
// The record of a readable name that the probe's module uses, for identity checks.
bind::BindingTypeInfo* probeType(const char* readableName);

class LuaFixture : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // data/<path> in the bundle, folders made on the way.
    void writeScript(const std::string& path, const std::string& text);
    void removeScript(const std::string& path);
    // Runs source in the system's state as a global chunk.
    void run(const std::string& source);

    testsupport::TempDir bundle;
    lang::Ptr<game::LuaSystemComponent> luaSystem;
    lua::LuaState* state = nullptr;
};

} // namespace luaprobe
