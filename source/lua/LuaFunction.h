#pragma once

#include "lang/Object.h"
#include "lua/LuaRef.h"

struct lua_State;

namespace lua {

class LuaState;

// Handle of one Lua function, kept alive by a registry reference of its own.
// Must be released before its interpreter is closed.
class LuaFunction : public lang::Object
{
public:
    LuaFunction() noexcept : m_state(nullptr) {}
    // References the value at index; unbound for a null state.
    LuaFunction(LuaState* state, int index);
    LuaFunction(const LuaFunction& other);
    LuaFunction& operator=(const LuaFunction& other);
    ~LuaFunction() override;

    // Calls the function with no arguments and no results.
    void operator()();
    // Pushes the function.
    void getRef() const;

private:
    friend class LuaState;
    friend class LuaTable;
    // Takes over ref.
    LuaFunction(LuaState* state, int ref, int) noexcept;

    bool bound() const noexcept;

    LuaState* m_state;
    detail::Ref m_ref;
};

} // namespace lua
