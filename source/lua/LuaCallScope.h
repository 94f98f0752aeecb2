#pragma once

#include "lang/CLocaleScope.h"

struct lua_State;

namespace lua {

class LuaState;

// A run of protected calls that share one message handler on the stack and one
// switch to the "C" locale, for the frame's many calls into the script. Each call
// fails as LuaState::call does, with the same exception and text. The stack is put
// back, and the locale, when the run ends.
class LuaCallScope
{
public:
    explicit LuaCallScope(LuaState* state);
    ~LuaCallScope();

    LuaCallScope(const LuaCallScope&) = delete;
    LuaCallScope& operator=(const LuaCallScope&) = delete;

    // Calls the function pushed below the nargs arguments on top; on failure the
    // function and its arguments are gone from the stack and the failure is thrown.
    void call(int nargs, int nresults);

private:
    lang::CLocaleScope m_locale;
    lua_State* m_lua;
    int m_top;
    int m_handler;
};

} // namespace lua
