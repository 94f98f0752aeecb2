#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

struct lua_State;

namespace game {

namespace detail {

// Whether one interpreter is still open, without keeping it open: its registry holds
// the anchor whose collection at the close clears the cell.
struct LuaInterpreter : public lang::Object
{
    // A thread of the interpreter, anchored in its registry; null once it is closed.
    lua_State* thread = nullptr;
};

// The cell of the interpreter that lua belongs to (any of its threads); made on first use.
LuaInterpreter* luaInterpreter(lua_State* lua);

} // namespace detail

// A value of a script held by a reference in its interpreter's registry. Copies share
// the one reference, released when the last copy goes, if the interpreter is still
// open. The holder never keeps the interpreter open.
class LuaRegistryRef
{
public:
    LuaRegistryRef() noexcept = default;
    // Takes over ref of the registry of lua's interpreter; a null lua names none, and
    // then the reference is never released.
    LuaRegistryRef(lua_State* lua, int ref);
    LuaRegistryRef(const LuaRegistryRef& other);
    LuaRegistryRef(LuaRegistryRef&& other) noexcept;
    LuaRegistryRef& operator=(const LuaRegistryRef& other);
    LuaRegistryRef& operator=(LuaRegistryRef&& other) noexcept;
    ~LuaRegistryRef();

    int id() const noexcept;
    // The interpreter the reference lives in; null when none was named.
    const detail::LuaInterpreter* interpreter() const noexcept;
    // Callable through an interpreter whose cell is current: the one it lives in, or
    // any when none was named.
    bool usableIn(const detail::LuaInterpreter* current) const noexcept;
    void push(lua_State* lua) const;
    // Lets the old value go and references the one on top of lua's stack, which it pops.
    void replace(lua_State* lua);

private:
    struct Holder;
    lang::Ptr<Holder> m_holder;
};

} // namespace game
