#pragma once

struct lua_State;

namespace lua {

class LuaState;

// Puts the stack top back to where it was at construction, also while an exception passes.
class LuaStackRestore
{
public:
    explicit LuaStackRestore(LuaState* state);
    explicit LuaStackRestore(lua_State* lua);
    ~LuaStackRestore();

    LuaStackRestore(const LuaStackRestore&) = delete;
    LuaStackRestore& operator=(const LuaStackRestore&) = delete;

private:
    lua_State* m_lua;
    int m_top;
};

} // namespace lua
