/*
 * Runs Lua source in a state obtained from a Lua system that is registered with the host. SetUp
 * must come first, because it fetches the state pointer the other methods go through. Results come
 * back as text by way of the Lua globals testValue and testError.
 */
#include "ComponentScript.h"

#include "SpriteTestSupport.h"

#include "game/host.h"
#include "lua/LuaStackRestore.h"
#include "support/jvm/Jvm.h"

#include <lua.hpp>

namespace componenttest {

void ComponentScript::SetUp()
{
    SceneFixture::SetUp();
    testjvm::setBundleFolder(bundle.path());
    // As the component application's init does, before any Lua system exists.
    host::detail::addBindingInitFunc(&luaopen_Component);
    luaSystem = new game::LuaSystemComponent();
    host::addSystem(game::LuaSystemComponent::TYPE, luaSystem.ptr());
    luaSystem->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
}

void ComponentScript::TearDown()
{
    // The collection needs the state, so it runs before luaSystem is released.
    lua_gc(L(), LUA_GCCOLLECT, 0);
    SceneFixture::TearDown();
    luaSystem = nullptr;
    testjvm::setBundleFolder(gametest::bundle());
}

void ComponentScript::run(const std::string& source)
{
    state->compile(source.c_str(), static_cast<int>(source.size()), "test", nullptr);
}

std::string ComponentScript::error(const std::string& source)
{
    // The line break before end keeps a trailing Lua comment in source from swallowing the
    // wrapper. A syntax error fails the whole chunk, so pcall does not catch it.
    run("local ok, e = pcall(function() " + source + "\nend) testError = (not ok) and tostring(e) or ''");
    return eval("testError");
}

std::string ComponentScript::eval(const std::string& expression)
{
    run("testValue = tostring(" + expression + ")");
    lua::LuaStackRestore guard(state);
    lua_getglobal(L(), "testValue");
    // The text is copied into the returned string before guard goes out of scope.
    return lua_tostring(L(), -1);
}

void ComponentScript::global(const char* name, void* object, const char* typeName)
{
    bind::BindingModule* head = bind::bindGetModule(L());
    bind::bindPushPointer(L(), object, bind::bindQueryType(head, head, typeName), 0);
    lua_setglobal(L(), name);
}

} // namespace componenttest
