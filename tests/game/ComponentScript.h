#pragma once

// A Lua system whose state opens the modules as the component application has them
// (Component first, then Lang, Framework, Gr, Math and Game), with helpers to run
// scripts in it and to hand it native objects.

#include "SceneProbe.h"

#include "distribution/Component/Component.h"
#include "bind/Binding.h"
#include "game/LuaSystemComponent.h"
#include "lua/LuaState.h"
#include "support/TempDir.h"

#include <string>

namespace componenttest {

class ComponentScript : public sceneprobe::SceneFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs source as a chunk of the system's state; a Lua error throws.
    void run(const std::string& source);
    // The error message of source run under pcall; empty when it ran.
    std::string error(const std::string& source);
    // The value of a global Lua expression as text.
    std::string eval(const std::string& expression);

    // A native object as the global name, borrowed, typed with the Component module's record.
    template <class T>
    void global(const char* name, T* object)
    {
        bind::bindPushPointer(L(), const_cast<void*>(static_cast<const void*>(object)),
                              bind::record<distribution::component_module::ComponentModule, T>(), 0);
        lua_setglobal(L(), name);
    }
    // The same with the record of a readable name (types of the other modules).
    void global(const char* name, void* object, const char* typeName);

    lua_State* L() const { return state->getLuaState(); }

    testsupport::TempDir bundle;
    lang::Ptr<game::LuaSystemComponent> luaSystem;
    lua::LuaState* state = nullptr;
};

} // namespace componenttest
