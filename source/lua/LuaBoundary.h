#pragma once

#include <exception>

struct lua_State;

// No exception crosses a Lua frame raw. Native functions that Lua calls run their
// body under guardNative: an exception is kept and travels through the interpreter
// as a Lua error carrying its text; the protected call or resume that receives
// that error rethrows the kept exception, so native callers see its own type.
namespace lua::detail {

void keepException(std::exception_ptr error, const char* text);

// Raises the kept exception's text as a Lua error.
[[noreturn]] void raiseKept(lua_State* lua);

// Throws for a failed call whose error value is on top of the stack, after popping
// it: the kept exception when the value is its text, otherwise lua::LuaException
// with the message, followed by the call-stack listing of lua unless listed says
// the message has it already.
[[noreturn]] void throwFailure(lua_State* lua, bool listed);

// lua_pcall with messageHandler; a failure leaves the stack without the function
// and its arguments.
void protectedCall(lua_State* lua, int nargs, int nresults);

// Adds the call-stack listing to an error while the failing frames are still there;
// the text of a kept exception passes unchanged. Each interpreter keeps one in its
// registry (installMessageHandler), so calls allocate nothing for it.
int messageHandler(lua_State* lua);
void installMessageHandler(lua_State* lua);
// Pushes the interpreter's installed handler.
void pushMessageHandler(lua_State* lua);

template <class F>
int guardNative(lua_State* lua, F&& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        keepException(std::current_exception(), e.what());
    }
    raiseKept(lua);
}

} // namespace lua::detail
