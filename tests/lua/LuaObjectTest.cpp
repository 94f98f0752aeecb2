/*
 * Exercises the binding between native methods and script tables, in both directions. The fixture
 * publishes a Probe as the global obj; chunks call its methods, and the tests then read the
 * probe's fields or the script globals to see what was converted. Other tests check how failures
 * cross the boundary, what still works once the native object or the calling coroutine is gone,
 * and how a native method suspends the coroutine it runs in. The last one covers function handles
 * on their own.
 */
#include "lua/LuaObject.h"

#include "lang/Ptr.h"

#include "lua/LuaException.h"
#include "lua/LuaFunction.h"
#include "lua/LuaState.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

using lua::LuaException;
using lua::LuaFunction;
using lua::LuaObject;
using lua::LuaState;
using lua::LuaTable;

namespace {

// Chunks here are named "s".
void run(LuaState& state, const std::string& code)
{
    luatest::run(state, code, "s");
}

std::string failureText(LuaState& state, const std::string& code)
{
    return luatest::failureText(state, code, "s");
}

class Fault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A script object with one bound method per parameter and result type.
class Probe : public LuaObject
{
public:
    explicit Probe(LuaState* state) : LuaObject(state), m_state(state)
    {
        registerMethod("setFlag", this, &Probe::setFlag);
        registerMethod("setText", this, &Probe::setText);
        registerMethod("setInt", this, &Probe::setInt);
        registerMethod("setByte", this, &Probe::setByte);
        registerMethod("pair", this, &Probe::pair);
        registerMethod("store", this, &Probe::store);
        registerMethod("half", this, &Probe::half);
        registerMethod("negate", this, &Probe::negate);
        registerMethod("length", this, &Probe::length);
        registerMethod("greet", this, &Probe::greet);
        registerMethod("table", this, &Probe::table);
        registerMethod("none", this, &Probe::none);
        registerMethod("fail", this, &Probe::fail);
        registerMethod("nested", this, &Probe::nested);
        // Methods registered this way take the state itself and read arguments or push results on
        // its stack, where the ones above get converted parameters and return a plain value.
        registerLuaMethod("minmax", this, &Probe::minmax);
        registerLuaMethod("wait", this, &Probe::wait);
        registerLuaMethod("keep", this, &Probe::keep);
    }

    bool flag = false;
    std::string text;
    int number = 0;
    unsigned char byte = 0;
    float value = 0;
    LuaTable kept;

    void setFlag(bool b) { flag = b; }
    void setText(const std::string& s) { text = s; }
    void setInt(int i) { number = i; }
    void setByte(unsigned char b) { byte = b; }
    void pair(std::string s, float f)
    {
        text = s;
        value = f;
    }
    void store(LuaTable t) { kept = t; }
    float half(float f) const { return f / 2; }
    int negate(int i) { return -i; }
    int length(std::string s) { return static_cast<int>(s.size()); }
    std::string greet(std::string name) { return "hello " + name; }
    // An empty table handle reaches the script as nil, which the conversion test relies on for
    // obj.table(false).
    LuaTable table(bool bound) { return bound ? kept : LuaTable(); }
    bool none() { return false; }
    void fail() { throw Fault("native fault"); }
    void nested(std::string code) { run(*m_state, code); }

    // Both results of its numbers.
    int minmax(LuaState* s)
    {
        // Both reads come before the first push, so a missing argument fails with nothing added to
        // the stack. For 9 and -1 it pushes -1, then 9, and the script receives them in that
        // order.
        const float a = s->toNumber(1);
        const float b = s->toNumber(2);
        s->pushNumber(std::min(a, b));
        s->pushNumber(std::max(a, b));
        return 2;
    }
    // Lua suspends the coroutine only when the function returns, so the value of yield has to be
    // passed straight back as the result.
    int wait(LuaState* s) { return s->yield(0); }
    // A new table and the function argument, kept past the call.
    int keep(LuaState* s)
    {
        made = LuaTable(s);
        made.setNumber("n", 7);
        function = LuaFunction(s, 1);
        return 0;
    }

    LuaTable made;
    LuaFunction function;

private:
    LuaState* m_state;
};

class LuaObjectTest : public ::testing::Test
{
protected:
    LuaObjectTest() : probe(std::make_unique<Probe>(&state)) { state.globals().setTable("obj", *probe); }
    ~LuaObjectTest() override { probe.reset(); }

    // Declared before probe, which is built from its address: the state is constructed first and
    // destroyed last.
    LuaState state;
    std::unique_ptr<Probe> probe;
};

} // namespace

TEST_F(LuaObjectTest, FreshObjectHoldsItselfGlobalsAndThis)
{
    LuaObject plain(&state);
    EXPECT_EQ(plain.size(), 3);
    state.globals().setTable("plain", plain);
    run(state, "ok = plain._G == _G and plain.this == plain and type(plain[0]) == 'userdata'");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
    state.globals().pushMember("plain");
    EXPECT_EQ(LuaState::getThisPtr(state.getLuaState(), -1), &plain);
    state.pop(1);
}

TEST_F(LuaObjectTest, ArgumentsAndResultsConvert)
{
    run(state, "obj.setFlag(true) obj.setText('a\\0b') obj.pair('p', 2) obj.store({k = 'v'})\n"
               "h = obj.half(3) n = obj.negate(4) len = obj.length('four') g = obj.greet('you')\n"
               "back = obj.table(true).k gone = obj.table(false) == nil nothing = obj.none()\n"
               "lo, hi = obj.minmax(9, -1)");
    EXPECT_TRUE(probe->flag);
    EXPECT_EQ(probe->text, "p");
    EXPECT_EQ(probe->value, 2.0f);
    EXPECT_EQ(probe->kept.getString("k"), "v");
    LuaTable& g = state.globals();
    EXPECT_EQ(g.getNumber("h"), 1.5f);
    EXPECT_EQ(g.getNumber("n"), -4.0f);
    EXPECT_EQ(g.getNumber("len"), 4.0f);
    EXPECT_EQ(g.getString("g"), "hello you");
    EXPECT_EQ(g.getString("back"), "v");
    EXPECT_TRUE(g.getBoolean("gone"));
    EXPECT_TRUE(g.isBoolean("nothing"));
    EXPECT_EQ(g.getNumber("lo"), -1.0f);
    EXPECT_EQ(g.getNumber("hi"), 9.0f);
    // pair overwrote the text in the first chunk, so setText runs again alone. The string is cut
    // at its embedded zero byte, so three characters arrive as one.
    run(state, "obj.setText('a\\0b')");
    EXPECT_EQ(probe->text, "a");
}

TEST_F(LuaObjectTest, NumbersNarrowToIntsAndBytes)
{
    // Fractions are dropped toward zero and values beyond int stop at its limits, with NaN giving
    // 0. The byte equals the low eight bits of that int: 300 gives 300 - 256 = 44, -2.9 gives -2
    // and so 254, and 1e10 gives 2147483647 and so 255. The lower limit is written as -2147483647
    // - 1 because 2147483648 does not fit an int.
    const struct
    {
        const char* arg;
        int number;
        unsigned char byte;
    } cases[] = {
        {"2.9", 2, 2},       {"-2.9", -2, 254},         {"300", 300, 44},
        {"1e10", 2147483647, 255}, {"-1e10", -2147483647 - 1, 0}, {"0/0", 0, 0},
        {"1/0", 2147483647, 255},  {"2^31 - 1", 2147483647, 255},  {"-1", -1, 255},
    };
    for (const auto& c : cases) {
        run(state, std::string("obj.setInt(") + c.arg + ") obj.setByte(" + c.arg + ")");
        EXPECT_EQ(probe->number, c.number) << c.arg;
        EXPECT_EQ(probe->byte, c.byte) << c.arg;
    }
}

TEST_F(LuaObjectTest, ArgumentTypesMustMatchExactly)
{
    const struct
    {
        const char* code;
        const char* text;
    } cases[] = {
        {"obj.pair('a')", "Excepted type NUMBER at stack position 2 but found INVALID\nCall stack:\ns(1)\n(end)\n"},
        {"obj.pair(1, 2)", "Excepted type STRING at stack position 1 but found NUMBER\nCall stack:\ns(1)\n(end)\n"},
        {"obj.half('2')", "Excepted type NUMBER at stack position 1 but found STRING\nCall stack:\ns(1)\n(end)\n"},
        {"obj.setFlag(nil)", "Excepted type BOOLEAN at stack position 1 but found NIL\nCall stack:\ns(1)\n(end)\n"},
        {"obj.store('t')", "Excepted type TABLE at stack position 1 but found STRING\nCall stack:\ns(1)\n(end)\n"},
        {"obj:half(2)", "Excepted type NUMBER at stack position 1 but found TABLE\nCall stack:\ns(1)\n(end)\n"},
        {"\nlocal function f() obj.minmax(1) end\nf()",
         "Excepted type NUMBER at stack position 2 but found INVALID\nCall stack:\ns(2)\ns(3)\n(end)\n"},
    };
    state.pushString("below");
    for (const auto& c : cases) {
        EXPECT_EQ(failureText(state, c.code), c.text) << c.code;
        EXPECT_EQ(state.top(), 1);
    }
}

TEST_F(LuaObjectTest, NativeExceptionsReachTheCallerUnchanged)
{
    state.pushString("below");
    try {
        run(state, "local function f() obj.fail() end\nf()");
        ADD_FAILURE();
    } catch (const Fault& e) {
        EXPECT_STREQ(e.what(), "native fault");
    }
    EXPECT_EQ(state.top(), 1);

    // A failure of a chunk that a bound method runs comes back as it was thrown there.
    try {
        run(state, "obj.nested('error(\"inner\")')");
        ADD_FAILURE();
    } catch (const LuaException& e) {
        // Innermost first: the inner chunk, the bound method as a C frame without a line number,
        // then the outer chunk.
        EXPECT_STREQ(e.what(), "inner\nCall stack:\ns(1)\n=[C](-1)\ns(1)\n(end)\n");
    }
    EXPECT_EQ(state.top(), 1);

    // A script that catches the fault itself sees its text; later failures are its own.
    run(state, "ok, msg = pcall(obj.fail)");
    EXPECT_FALSE(state.globals().getBoolean("ok"));
    EXPECT_EQ(state.globals().getString("msg"), "native fault");
    EXPECT_EQ(failureText(state, "local t = nil\nt.x = 1"),
              "[string \"s\"]:2: attempt to index local 't' (a nil value) (call stack not available)");
    run(state, "after = 1");
    EXPECT_EQ(state.globals().getNumber("after"), 1.0f);
}

TEST_F(LuaObjectTest, NativeCallsOfScriptFunctions)
{
    run(state, "function obj.record(b, s, f) got = tostring(b) .. s .. f end\nobj.number = 5\n");
    probe->call("record", true, std::string("x"), 1.5f);
    EXPECT_EQ(state.globals().getString("got"), "truex1.5");

    // number holds 5 and missing is nil, so neither can be called. This value stands for the
    // caller's own and must be all that remains.
    state.pushNumber(1);
    EXPECT_THROW(probe->call("number"), LuaException);
    EXPECT_THROW(probe->call("missing", false), LuaException);
    EXPECT_EQ(state.top(), 1);
}

TEST_F(LuaObjectTest, MethodClosuresCanBeStoredAnywhere)
{
    state.pushString("range");
    state.pushMethodClosure(probe.get(), &Probe::minmax);
    state.setTable(LUA_GLOBALSINDEX);
    run(state, "lo, hi = range(4, 3)");
    EXPECT_EQ(state.globals().getNumber("lo"), 3.0f);
    EXPECT_EQ(state.globals().getNumber("hi"), 4.0f);
    EXPECT_EQ(state.top(), 0);
}

TEST_F(LuaObjectTest, RegisteringANameAgainReplacesTheClosure)
{
    probe->registerMethod("f", probe.get(), &Probe::negate);
    probe->registerMethod("f", probe.get(), &Probe::length);
    run(state, "r = obj.f('abc')");
    EXPECT_EQ(state.globals().getNumber("r"), 3.0f);
}

TEST_F(LuaObjectTest, MethodsOfADestroyedObjectRaiseAnError)
{
    // A second reference to the closure, outside the object's table. Both ways of reaching it must
    // end in an error once the probe is gone, as the closure outlives the object it was bound to.
    run(state, "keep = obj.negate");
    probe.reset();
    const std::string text = failureText(state, "obj.negate(1)");
    EXPECT_EQ(text, "Bound method called after its native object was destroyed\nCall stack:\ns(1)\n(end)\n");
    EXPECT_NE(failureText(state, "keep(1)"), "(no exception)");
}

TEST_F(LuaObjectTest, MethodsWorkInsideScriptCoroutines)
{
    // With a = 7, minmax(7, 2) gives lo = 2 and hi = 7, so the first resume yields -7 + 7 = 0 and
    // the second returns lo, 2. The fault in the last coroutine does not leave as a C++ exception:
    // coroutine.resume turns it into false and its text.
    run(state, "local co = coroutine.create(function(a)\n"
               "  local lo, hi = obj.minmax(a, 2)\n"
               "  coroutine.yield(obj.negate(a) + hi)\n"
               "  obj.store({deep = true})\n"
               "  return lo\n"
               "end)\n"
               "_, first = coroutine.resume(co, 7)\n"
               "_, second = coroutine.resume(co)\n"
               "failed, msg = coroutine.resume(coroutine.create(function() obj.fail() end))\n");
    LuaTable& g = state.globals();
    EXPECT_EQ(g.getNumber("first"), 0.0f);
    EXPECT_EQ(g.getNumber("second"), 2.0f);
    EXPECT_TRUE(probe->kept.getBoolean("deep"));
    EXPECT_FALSE(g.getBoolean("failed"));
    EXPECT_EQ(g.getString("msg"), "native fault");
}

// Called from a coroutine a script made, a method gets a state that lives for the call
// only: what it makes belongs to the main state and works once the call is over.
TEST_F(LuaObjectTest, HandlesMadeInsideScriptCoroutinesOutliveTheCall)
{
    run(state, "coroutine.wrap(function() obj.keep(function() called = true end) end)()");
    EXPECT_EQ(probe->made.luaState(), &state);
    EXPECT_EQ(probe->made.getNumber("n"), 7.0f);
    probe->function();
    EXPECT_TRUE(state.globals().getBoolean("called"));
    probe->made = LuaTable();
    probe->function = LuaFunction();
}

TEST_F(LuaObjectTest, NativeMethodsYieldTheirCoroutine)
{
    run(state, "function body() obj.wait() done = true end");
    lang::Ptr<LuaState> thread = state.newThread();
    thread->globals().pushMember("body");
    // resume gives 1 when the coroutine yielded and 0 when it finished. body is pushed only once,
    // since the second resume goes on after obj.wait.
    EXPECT_EQ(thread->resume(0), 1);
    EXPECT_TRUE(state.globals().isNil("done"));
    EXPECT_EQ(thread->resume(0), 0);
    EXPECT_TRUE(state.globals().getBoolean("done"));
}

TEST_F(LuaObjectTest, ObjectBodiesResumeOnTheirState)
{
    lang::Ptr<LuaState> thread = state.newThread();
    LuaObject worker(thread.ptr());
    worker.registerLuaMethod("wait", probe.get(), &Probe::wait);
    thread->globals().setTable("worker", worker);
    run(state, "function worker.body() worker.wait() steps = 1 end");
    EXPECT_EQ(worker.resume("body"), 1);
    // Starting body afresh would yield again and give 1, so 0 shows that the suspended run was
    // continued.
    EXPECT_EQ(worker.resume("body") , 0);
}

TEST(LuaFunction, CopiesCallTheSameFunction)
{
    LuaState state;
    run(state, "count = 0 function bump() count = count + 1 end");
    auto first = std::make_unique<LuaFunction>(state.globals().getFunction("bump"));
    LuaFunction copy(*first);
    LuaFunction assigned;
    assigned = *first;
    // The original goes before either copy is called, so each must hold its own reference to the
    // function.
    first.reset();
    copy();
    assigned();
    EXPECT_EQ(state.globals().getNumber("count"), 2.0f);

    state.pushNumber(3);
    // A handle can be made from a value that is not a function, here the number 3; the failure
    // comes only when it is called. With a null state the handle is empty, and storing it leaves
    // the global nil.
    LuaFunction fromStack(&state, -1);
    LuaFunction none(nullptr, -1);
    state.pop(1);
    state.globals().setFunction("unset", &none);
    EXPECT_TRUE(state.globals().isNil("unset"));
    EXPECT_THROW(fromStack(), LuaException);
    EXPECT_EQ(state.top(), 0);
}
