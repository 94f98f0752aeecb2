#pragma once

#include "lua/LuaBoundary.h"
#include "lua/LuaDispatch.h"
#include "lua/LuaFunctor.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lua {

namespace detail {

// Strict argument reads: the Lua type must match exactly (no string-number conversion).
// The checks run inline; only a mismatch calls out (LuaState::checkType throws).
inline void checkArgument(lua_State* lua, int pos, int type)
{
    if (lua_type(lua, pos) != type)
        LuaState::checkType(lua, pos, LuaState::Type(type));
}

inline bool readBoolean(lua_State* lua, int pos)
{
    checkArgument(lua, pos, LUA_TBOOLEAN);
    return lua_toboolean(lua, pos) != 0;
}

inline float readFloat(lua_State* lua, int pos)
{
    checkArgument(lua, pos, LUA_TNUMBER);
    return toFloat(lua_tonumber(lua, pos));
}

inline int readInt(lua_State* lua, int pos)
{
    checkArgument(lua, pos, LUA_TNUMBER);
    return toInt(lua_tonumber(lua, pos));
}

inline unsigned char readByte(lua_State* lua, int pos)
{
    return static_cast<unsigned char>(static_cast<unsigned>(readInt(lua, pos)) & 0xFFu);
}

std::string readString(lua_State* lua, int pos);
LuaTable readTable(lua_State* lua, LuaState* state, int pos);

inline void pushResult(lua_State* lua, bool value)
{
    lua_pushboolean(lua, value);
}

inline void pushResult(lua_State* lua, float value)
{
    lua_pushnumber(lua, value);
}

inline void pushResult(lua_State* lua, int value)
{
    lua_pushnumber(lua, value);
}

void pushResult(lua_State* lua, const std::string& value);
void pushResult(lua_State* lua, const LuaTable& value);

} // namespace detail

template <class V>
inline constexpr bool unsupportedArgument = false;

// Reads the argument at stack position pos of lua into out; state owns table handles.
template <class V>
void getValue(lua_State*, LuaState*, int, V&)
{
    static_assert(unsupportedArgument<V>, "bound methods take bool, float, int, unsigned char, std::string, LuaTable");
}

template <>
inline void getValue<bool>(lua_State* lua, LuaState*, int pos, bool& out)
{
    out = detail::readBoolean(lua, pos);
}

template <>
inline void getValue<float>(lua_State* lua, LuaState*, int pos, float& out)
{
    out = detail::readFloat(lua, pos);
}

// Truncated toward zero and saturated; NaN gives 0.
template <>
inline void getValue<int>(lua_State* lua, LuaState*, int pos, int& out)
{
    out = detail::readInt(lua, pos);
}

// The low 8 bits of the int.
template <>
inline void getValue<unsigned char>(lua_State* lua, LuaState*, int pos, unsigned char& out)
{
    out = detail::readByte(lua, pos);
}

// The text up to its first zero byte.
template <>
inline void getValue<std::string>(lua_State* lua, LuaState*, int pos, std::string& out)
{
    out = detail::readString(lua, pos);
}

template <>
inline void getValue<LuaTable>(lua_State* lua, LuaState* state, int pos, LuaTable& out)
{
    out = detail::readTable(lua, state, pos);
}

namespace detail {

template <class V>
V argument(lua_State* lua, LuaState* state, int pos)
{
    if constexpr (std::is_same_v<V, LuaTable>) {
        return readTable(lua, state, pos);
    } else {
        V value{};
        getValue<V>(lua, state, pos, value);
        return value;
    }
}

// Only table arguments need the state, which owns their handles.
template <class... A>
constexpr bool needsState()
{
    return (std::is_same_v<std::decay_t<A>, LuaTable> || ...);
}

// Arguments are read in order, so the first mismatch is the one reported.
template <class... A, class Obj, class M, size_t... I>
decltype(auto) invoke([[maybe_unused]] lua_State* lua, [[maybe_unused]] LuaState* state, Obj* object, M method,
                      std::index_sequence<I...>)
{
    std::tuple<std::decay_t<A>...> args{argument<std::decay_t<A>>(lua, state, static_cast<int>(I) + 1)...};
    return std::apply([&](auto&&... a) -> decltype(auto) { return (object->*method)(std::move(a)...); },
                      std::move(args));
}

} // namespace detail

// Reads the arguments, calls the member function and pushes its result;
// returns the number of results.
template <class R>
struct ReturnValue
{
    template <class... A, class Obj, class M>
    static int callMethod(lua_State* lua, LuaState* state, Obj* object, M method)
    {
        detail::pushResult(lua, detail::invoke<A...>(lua, state, object, method, std::index_sequence_for<A...>()));
        return 1;
    }
};

template <>
struct ReturnValue<void>
{
    template <class... A, class Obj, class M>
    static int callMethod(lua_State* lua, LuaState* state, Obj* object, M method)
    {
        detail::invoke<A...>(lua, state, object, method, std::index_sequence_for<A...>());
        return 0;
    }
};

template <class R, class... A, class Obj, class M>
int callMethod(lua_State* lua, LuaState* state, Obj* object, M method)
{
    return ReturnValue<std::decay_t<R>>::template callMethod<A...>(lua, state, object, method);
}

// Calls a member function with typed arguments and an optional typed result.
template <class T, class M>
class LuaRawMethodDispatcher;

template <class T, class C, class R, class... A>
class LuaRawMethodDispatcher<T, R (C::*)(A...)>
{
public:
    using Method = R (C::*)(A...);

    static int dispatch(lua_State* lua)
    {
        return detail::guardNative(lua, [lua]() -> int {
            const detail::Dispatch& record = detail::dispatchRecord(lua);
            LuaState* state = detail::needsState<A...>() ? LuaState::getDispatchState(lua, record) : nullptr;
            const auto bound = detail::fromFunctor<T, Method>(record.functor);
            return callMethod<R, A...>(lua, state, bound.object, bound.method);
        });
    }
};

template <class T, class C, class R, class... A>
class LuaRawMethodDispatcher<T, R (C::*)(A...) const>
{
public:
    using Method = R (C::*)(A...) const;

    static int dispatch(lua_State* lua)
    {
        return detail::guardNative(lua, [lua]() -> int {
            const detail::Dispatch& record = detail::dispatchRecord(lua);
            LuaState* state = detail::needsState<A...>() ? LuaState::getDispatchState(lua, record) : nullptr;
            const auto bound = detail::fromFunctor<T, Method>(record.functor);
            return callMethod<R, A...>(lua, state, bound.object, bound.method);
        });
    }
};

} // namespace lua
