/*
 * Runs a Lua function, held by a registry reference, on behalf of a native event. The delegate
 * finds the interpreter through its component and does nothing if the function belongs to another
 * one. Otherwise it pushes the function, the entity and the arguments, and calls without results.
 * A Call object made first holds the delegate, component and interpreter, so a script that drops
 * them does not destroy them mid-call.
 */
#include "game/LuaDelegate.h"

#include "bind/Binding.h"
#include "game/LuaComponent.h"
#include "lua/LuaState.h"

#include <lua.hpp>

namespace game {

namespace {

const bool s_loaded = [] {
    detail::printLoadingComponent(LuaComponent::TYPE);
    return true;
}();

} // namespace

namespace luasig {

void pushBound(lua_State* lua, void* object, bind::BindingTypeInfo* type)
{
    // Without a record there is no typed form to give the script.
    if (!object || !type) {
        lua_pushnil(lua);
        return;
    }
    // What the caller passed by reference or pointer lives while the call runs.
    bind::bindPushScoped(lua, object, type, bind::bindCallScope());
}

void pushNumber(lua_State* lua, float value)
{
    lua_pushnumber(lua, value);
}

void pushBoolean(lua_State* lua, bool value)
{
    lua_pushboolean(lua, value);
}

} // namespace luasig

LuaDelegate::LuaDelegate(LuaComponent* component, LuaRegistryRef ref, std::vector<bind::BindingTypeInfo*> argTypes)
    : m_component(component), m_ref(std::move(ref)), m_argTypes(std::move(argTypes))
{}

LuaDelegate::~LuaDelegate() = default;

LuaDelegate::Call::Call(LuaDelegate* delegate)
    : self(delegate), component(static_cast<lang::Object*>(delegate->m_component)), state(delegate->luaState())
{
}

LuaDelegate::Call::~Call() = default;

lua::LuaState* LuaDelegate::luaState() const
{
    lua::LuaState* state = m_component->scriptState();
    // A function of another interpreter is not called through this one.
    return state && m_ref.usableIn(m_component->interpreter()) ? state : nullptr;
}

lua_State* LuaDelegate::rawState() const
{
    // luaState() is dereferenced unchecked, so use this only once the interpreter is known to be
    // there, as doCallback does.
    return luaState()->getLuaState();
}

bool LuaDelegate::pushCallback()
{
    lua::LuaState* state = luaState();
    if (!state)
        return false;
    lua_State* lua = state->getLuaState();
    m_ref.push(lua);
    luasig::pushBound(lua, m_component->getEntity(), m_component->entityType());
    return true;
}

void LuaDelegate::doCallback0()
{
    Call call(this);
    if (!call.state)
        return;
    {
        lua::LuaStackRestore guard(call.state.ptr());
        pushCallback();
        // The one argument is the entity, which pushCallback put above the function.
        callLua(1);
    }
    call.scope.close();
}

void LuaDelegate::callLua(int nargs)
{
    luaState()->call(nargs, 0);
}

void LuaDelegate::updateRegistryRef(int oldIndex, int newIndex)
{
    lua::LuaState* state = luaState();
    if (!state)
        return;
    lua_State* lua = state->getLuaState();
    m_ref.push(lua);
    // The push above moved the top by one, so both indices must be absolute: an oldIndex of -1
    // would compare the pushed value with itself.
    if (lua_rawequal(lua, -1, oldIndex)) {
        lua_pushvalue(lua, newIndex);
        // This pops the copy of the new value, leaving just the old one for the pop below.
        m_ref.replace(lua);
    }
    lua_pop(lua, 1);
}

void LuaDelegate::pushBoundPointer(lua_State* lua, void* object, bind::BindingTypeInfo* type, int own)
{
    if (!object || !type) {
        lua_pushnil(lua);
        return;
    }
    bind::bindPushPointer(lua, object, type, own);
}

} // namespace game
