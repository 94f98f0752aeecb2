#include "lua/LuaBoundary.h"

#include "lang/CLocaleScope.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"

#include <lua.hpp>

#include <string>
#include <utility>

namespace lua::detail {

namespace {

// Error propagation never leaves the thread it started on.
struct KeptException
{
    std::exception_ptr error;
    std::string text;
};

thread_local KeptException t_kept;

// Its address keys the message handler in the registry.
char s_handlerKey;

bool isKeptText(lua_State* lua, int index)
{
    if (!t_kept.error || lua_type(lua, index) != LUA_TSTRING)
        return false;
    size_t len = 0;
    const char* s = lua_tolstring(lua, index, &len);
    return len == t_kept.text.size() && t_kept.text.compare(0, len, s, len) == 0;
}

std::string errorText(lua_State* lua)
{
    size_t len = 0;
    const char* s = lua_tolstring(lua, -1, &len);
    if (s)
        return std::string(s, len);
    return std::string("(error object is a ") + lua_typename(lua, lua_type(lua, -1)) + " value)";
}

} // namespace

void keepException(std::exception_ptr error, const char* text)
{
    t_kept.error = std::move(error);
    t_kept.text = text ? text : "";
}

void raiseKept(lua_State* lua)
{
    lua_pushlstring(lua, t_kept.text.data(), t_kept.text.size());
    lua_error(lua);
    __builtin_unreachable();
}

void throwFailure(lua_State* lua, bool listed)
{
    std::string text = errorText(lua);
    lua_pop(lua, 1);
    // A kept exception whose error a script's pcall caught is stale: only the
    // value that left the interpreter unchanged brings it back.
    std::exception_ptr kept = std::move(t_kept.error);
    t_kept.error = nullptr;
    if (kept && text == t_kept.text)
        std::rethrow_exception(kept);
    if (listed)
        throw LuaException(lang::Format("{0}", text));
    throw LuaException(lang::Format("{0}{1}", text, LuaState::getStackTrace(lua)));
}

void protectedCall(lua_State* lua, int nargs, int nresults)
{
    // The interpreter's own number text and number reading use the C library.
    lang::CLocaleScope cLocale;
    const int base = lua_gettop(lua) - nargs;
    pushMessageHandler(lua);
    lua_insert(lua, base);
    const int status = lua_pcall(lua, nargs, nresults, base);
    lua_remove(lua, base);
    // Only Lua errors go through the handler; memory and handler failures do not.
    if (status != 0)
        throwFailure(lua, status == LUA_ERRRUN);
}

int messageHandler(lua_State* lua)
{
    if (isKeptText(lua, 1))
        return 1;
    return LuaState::handleRuntimeError(lua);
}

void pushMessageHandler(lua_State* lua)
{
    lua_pushlightuserdata(lua, &s_handlerKey);
    lua_rawget(lua, LUA_REGISTRYINDEX);
}

void installMessageHandler(lua_State* lua)
{
    lua_pushlightuserdata(lua, &s_handlerKey);
    lua_pushcfunction(lua, messageHandler);
    lua_rawset(lua, LUA_REGISTRYINDEX);
}

} // namespace lua::detail
