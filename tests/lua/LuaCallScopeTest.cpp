/*
 * Checks that script functions run through a call scope behave as they do when called directly on
 * the state. The first test makes each global fail twice, once by a plain call and once between
 * two successful scoped calls, and compares the exceptions. The second lets a failure leave the
 * scope as an exception and compares the value stack and the thread's locale with those from
 * before the scope.
 */
#include "lua/LuaCallScope.h"

#include "lua/LuaException.h"
#include "lua/LuaObject.h"
#include "lua/LuaState.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

using lua::LuaCallScope;
using lua::LuaState;

namespace {

class Fault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Thrower : public lua::LuaObject
{
public:
    explicit Thrower(LuaState* state) : lua::LuaObject(state) { registerMethod("fail", this, &Thrower::fail); }
    void fail() { throw Fault("native fault"); }
};

const char* const kScript = "function record(a, b) got = tostring(a) .. ',' .. tostring(b) end\n"
                            "function boom() error('boom') end\n"
                            "function bad() local t = nil\nt.x = 1 end\n"
                            "function native() obj.fail() end\n"
                            "function deep() local function f() obj.fail() end f() end\n";

struct Failure
{
    std::string type;
    std::string text;
};

// What calling the global name with no arguments throws, through call.
template <class Call>
Failure failureOf(LuaState& state, const char* name, Call&& call)
{
    state.globals().pushMember(name);
    try {
        call();
    } catch (const std::exception& e) {
        // typeid on a reference to a polymorphic class gives the dynamic type, so a Fault that was
        // turned into another exception shows up even though the catch is for the base.
        return {typeid(e).name(), e.what()};
    }
    return {"(none)", ""};
}

// A failure inside a run of calls is the one a single call throws: same type, same text.
TEST(LuaCallScope, FailsAsASingleCallDoes)
{
    LuaState state;
    Thrower thrower(&state);
    state.globals().setTable("obj", thrower);
    luatest::run(state, kScript);
    state.pushString("below");
    // kScript defines no missing, so that entry covers calling a nil value.
    for (const char* name : {"boom", "bad", "native", "deep", "missing"}) {
        SCOPED_TRACE(name);
        const Failure single = failureOf(state, name, [&] { state.call(0, 0); });
        ASSERT_NE("(none)", single.type);
        EXPECT_EQ(1, state.top());
        Failure inRun;
        {
            LuaCallScope calls(&state);
            state.globals().pushMember("record");
            state.pushNumber(1.f);
            state.pushBoolean(true);
            calls.call(2, 0);
            inRun = failureOf(state, name, [&] { calls.call(0, 0); });
            // The run goes on after a failure that its caller handled.
            state.globals().pushMember("record");
            state.pushString("after");
            calls.call(1, 0);
        }
        EXPECT_EQ(single.type, inRun.type);
        EXPECT_EQ(single.text, inRun.text);
        // The earlier record call left "1,true", so this text proves the later one ran; it passed
        // one argument, hence b is nil.
        EXPECT_EQ("after,nil", state.globals().getString("got"));
        EXPECT_EQ(1, state.top());
    }
}

TEST(LuaCallScope, PutsBackTheStackAndTheLocale)
{
    LuaState state;
    luatest::run(state, kScript);
    const locale_t before = uselocale(locale_t(0));
    state.pushString("below");
    try {
        LuaCallScope calls(&state);
        // Stays on the stack when boom throws, so the check for a height of 1 fails unless it is
        // removed on the way out.
        state.pushString("left over");
        state.globals().pushMember("boom");
        calls.call(0, 0);
        ADD_FAILURE() << "boom did not fail";
    } catch (const lua::LuaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("boom"));
    }
    EXPECT_EQ(1, state.top());
    EXPECT_EQ(before, uselocale(locale_t(0)));
}

} // namespace
