/*
 * Exercises the script state on its own: compiling text, streams and bytecode, the checked stack
 * readers, the set of open libraries, coroutines, and independence from the process locale. The
 * tests run chunks and read back globals, or make something fail and compare the error text, since
 * that text shows which route the error took. Several then check the stack height or run another
 * chunk, because a state has to stay usable after a failure.
 */
#include "lua/LuaState.h"

#include "io/ByteArrayInputStream.h"
#include "lang/Ptr.h"
#include "io/ByteArrayOutputStream.h"
#include "io/IOException.h"
#include "lua/LuaException.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaTable.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;

namespace {

using luatest::failureText;
using luatest::run;

// Fails on its first read after handing out its bytes.
class FailingStream : public io::InputStream
{
public:
    FailingStream() : io::InputStream(lang::Ptr<io::InputStream>()) {}
    int read(void* buffer, int size) override
    {
        // The first read hands over a complete statement, so an error can only come from the
        // stream and not from the compiler.
        if (m_served)
            throw io::IOException(lang::Format("disk gone"));
        m_served = true;
        const char text[] = "a = 1\n";
        const int n = std::min(size, static_cast<int>(sizeof(text) - 1));
        std::memcpy(buffer, text, static_cast<size_t>(n));
        return n;
    }
    int skip(int) override { return 0; }
    bool seek(int, SeekMode) override { return false; }
    int available() const override { return -1; }
    std::string toString() const override { return "failing"; }

private:
    bool m_served = false;
};

} // namespace

TEST(LuaState, FailuresGiveTheirTextsAndLeaveTheStateUsable)
{
    // The form depends on how the error arose. Text given to error() comes without a source
    // position but with a call listing, innermost line first; a number is turned into text. Errors
    // Lua raises itself carry the position and no listing, and syntax errors get a prefix of their
    // own.
    const struct
    {
        const char* code;
        const char* text;
    } cases[] = {
        {"local function f()\n  local a = 1\n  error('boom')\nend\nf()\n", "boom\nCall stack:\nx(3)\nx(5)\n(end)\n"},
        {"error('first', 2)", "first\nCall stack:\nx(1)\n(end)\n"},
        {"error(42)", "42\nCall stack:\nx(1)\n(end)\n"},
        {"local t = nil\nlocal y = t.x\n",
         "[string \"x\"]:2: attempt to index local 't' (a nil value) (call stack not available)"},
        {"local function f(n)\n  return n .. {}\nend\nlocal r = f(1)\n",
         "[string \"x\"]:2: attempt to concatenate a table value (call stack not available)"},
        {"string.rep()",
         "[string \"x\"]:1: bad argument #1 to 'rep' (string expected, got no value) (call stack not available)"},
        {"local = 1", "Error while compiling Lua: [string \"x\"]:1: '<name>' expected near '='"},
        {"x = ", "Error while compiling Lua: [string \"x\"]:1: unexpected symbol near '<eof>'"},
    };
    LuaState state;
    state.pushNumber(7);
    state.pushString("keep");
    for (const auto& c : cases) {
        EXPECT_EQ(failureText(state, c.code), c.text) << c.code;
        EXPECT_EQ(state.top(), 2) << c.code;
        run(state, "ok = (ok or 0) + 1");
    }
    // ok grows by one after every failure, so it equals the number of cases only if the state ran
    // a chunk after each.
    EXPECT_EQ(state.globals().getNumber("ok"), static_cast<float>(std::size(cases)));
    EXPECT_STREQ(state.toString(-1), "keep");
}

TEST(LuaState, ErrorListingCopiesLongChunkNamesWhole)
{
    LuaState state;
    // Far longer than the short source name Lua puts in its own messages, which is cut to a fixed
    // size; the listing must show the full name.
    const std::string name(5000, 'n');
    try {
        run(state, "error('e')", name);
        FAIL();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()), "e\nCall stack:\n" + name + "(1)\n(end)\n");
    }
}

TEST(LuaState, TypedReadersCheckStrictly)
{
    LuaState state;
    lua::LuaStackRestore guard(&state);
    state.pushNumber(1);
    state.pushString("12");
    // The readers accept only the exact type and report the position as it was given, so -1 stays
    // -1 although it means slot 2. Slot 5 is past the top and counts as INVALID.
    const struct
    {
        void (*read)(LuaState&);
        const char* text;
    } cases[] = {
        {[](LuaState& s) { s.toString(1); }, "Excepted type STRING at stack position 1 but found NUMBER (call stack not available)"},
        {[](LuaState& s) { s.toNumber(-1); }, "Excepted type NUMBER at stack position -1 but found STRING (call stack not available)"},
        {[](LuaState& s) { s.toBoolean(5); }, "Excepted type BOOLEAN at stack position 5 but found INVALID (call stack not available)"},
        {[](LuaState& s) { s.toTable(2); }, "Excepted type TABLE at stack position 2 but found STRING (call stack not available)"},
        {[](LuaState& s) { s.rawGetI(1, 1); }, "Excepted type TABLE at stack position 1 but found NUMBER (call stack not available)"},
        {[](LuaState& s) { s.toCFunction(1); }, "Excepted type C-function at stack position 1 but found NUMBER"},
        {[](LuaState& s) { s.incorrectType(1); }, "Incorrect table type at stack position 1  (call stack not available)"},
        {[](LuaState& s) { LuaState::getThisPtr(s.getLuaState(), 1); },
         "Failed to get this pointer because value at stack index 1 is NUMBER  (call stack not available)"},
    };
    for (const auto& c : cases) {
        try {
            c.read(state);
            ADD_FAILURE() << c.text;
        } catch (const LuaException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        EXPECT_EQ(state.top(), 2);
    }
    EXPECT_EQ(state.toNumber(1), 1.0f);
    // These predicates follow Lua's conversion rule where the readers do not: "12" counts as a
    // number, and the number 1 as a string.
    EXPECT_TRUE(state.isNumber(2));
    EXPECT_TRUE(state.isString(1));
}

TEST(LuaState, GetThisPtrReadsElementZero)
{
    LuaState state;
    lua::LuaStackRestore guard(&state);
    int native = 0;
    state.newTable();
    EXPECT_THROW(LuaState::getThisPtr(state.getLuaState(), -1), LuaException);
    state.pushLightUserData(&native);
    // The pointer is on top and the table below it, hence -2; storing it takes it off again and
    // puts the table back at -1.
    state.rawSetI(-2, 0);
    EXPECT_EQ(LuaState::getThisPtr(state.getLuaState(), -1), &native);
    EXPECT_EQ(state.top(), 1);
}

TEST(LuaState, EnvironmentTableReceivesTheChunksGlobals)
{
    LuaState state;
    LuaTable env(&state);
    run(state, "a = 1\nb = 'two'", "x", &env);
    EXPECT_EQ(env.getNumber("a"), 1.0f);
    EXPECT_EQ(env.getString("b"), "two");
    EXPECT_TRUE(state.globals().isNil("a"));
    // The standard functions are not visible inside the environment.
    EXPECT_THROW(run(state, "print('x')", "x", &env), LuaException);
    run(state, "a = 3");
    EXPECT_EQ(state.globals().getNumber("a"), 3.0f);
    EXPECT_EQ(env.getNumber("a"), 1.0f);
}

TEST(LuaState, StreamsLoadInPiecesAndReportTheirErrors)
{
    LuaState state;
    // Roughly 7 KB of source, so that loading can take several reads. The numbers 0 to 599 add up
    // to 599 * 600 / 2 = 179700, and a lost or repeated piece would change the sum or break the
    // syntax.
    std::string code = "s = 0\n";
    for (int i = 0; i < 600; ++i)
        code += "s = s + " + std::to_string(i) + "\n";
    io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
    state.compile(in, "stream", nullptr);
    EXPECT_EQ(state.globals().getNumber("s"), 179700.0f);

    io::ByteArrayInputStream empty;
    state.compile(empty, "empty", nullptr);

    LuaTable env(&state);
    const std::string small = "inside = s";
    io::ByteArrayInputStream smallIn(small.data(), static_cast<int>(small.size()));
    state.compile(smallIn, "env", &env);
    EXPECT_TRUE(env.isNil("inside"));
    env.setNumber("s", 3.0f);
    // The first stream has been read to its end, so the same text needs a new one. That first run
    // found no s in env and did not fall back to the global one.
    io::ByteArrayInputStream again(small.data(), static_cast<int>(small.size()));
    state.compile(again, "env", &env);
    EXPECT_EQ(env.getNumber("inside"), 3.0f);
    EXPECT_TRUE(state.globals().isNil("inside"));

    FailingStream failing;
    // The stream's own exception must come out, not a LuaException, even though the read happens
    // while Lua is loading.
    EXPECT_THROW(state.compile(failing, "failing", nullptr), io::IOException);
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaState, BytecodeRoundTrips)
{
    LuaState state;
    const std::string source = "function twice(v) return v * 2 end\nr = twice(21)";
    io::ByteArrayOutputStream out;
    state.getBytecode(source.data(), static_cast<int>(source.size()), out);
    ASSERT_GT(out.size(), 4);
    EXPECT_EQ(std::memcmp(out.data().data(), LUA_SIGNATURE, 4), 0);

    LuaState other;
    other.compile(reinterpret_cast<const char*>(out.data().data()), out.size(), "bin", nullptr);
    EXPECT_EQ(other.globals().getNumber("r"), 42.0f);

    io::ByteArrayOutputStream none;
    // A syntax error here gives empty output instead of an exception; 7 is the length of the text.
    state.getBytecode("x = = 1", 7, none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(state.top(), 0);

    // Twenty bytes keep the signature, so the text is taken for bytecode, but end too early for
    // the whole chunk to load.
    std::string broken(reinterpret_cast<const char*>(out.data().data()), 20);
    const std::string text = failureText(other, broken);
    EXPECT_EQ(text.rfind("Error while compiling Lua: ", 0), 0u) << text;
}

TEST(LuaState, OnlyTheEnginesLibrariesAreOpen)
{
    LuaState state;
    // Each dotted name is followed from _G one part at a time. v and v[part] stops at the first
    // nil, so a name under a library that is not open gives nil instead of an error.
    run(state, "names = {}\n"
               "for _, n in ipairs({'io', 'package', 'debug', 'require', 'os.exit', 'os.getenv', 'os.remove',"
               " 'os.execute', 'coroutine.create', 'table.insert', 'string.format', 'math.floor', 'os.clock',"
               " 'os.date', 'os.difftime', 'os.time'}) do\n"
               "  local v = _G\n"
               "  for part in string.gmatch(n, '[^.]+') do v = v and v[part] end\n"
               "  names[#names + 1] = n .. '=' .. type(v)\n"
               "end\n"
               "count = 0 for _ in pairs(os) do count = count + 1 end\n"
               "result = table.concat(names, ' ')");
    EXPECT_EQ(state.globals().getString("result"),
              "io=nil package=nil debug=nil require=nil os.exit=nil os.getenv=nil os.remove=nil os.execute=nil "
              "coroutine.create=function table.insert=function string.format=function math.floor=function "
              "os.clock=function os.date=function os.difftime=function os.time=function");
    // Together with the four os functions found above, this rules out any other entry in the os
    // table.
    EXPECT_EQ(state.globals().getNumber("count"), 4.0f);
}

TEST(LuaState, OsTimeAndDate)
{
    LuaState state;
    // A leading ! asks for UTC, so d and p do not depend on the machine's time zone; t does and is
    // left unchecked. Times outside the range of the C time type, and NaN, give nil. os.time takes
    // hour 12 when none is given, and going back through local time cancels the zone, so noon is
    // 12. A lone % at the end stays as it is.
    run(state, "t = os.time({year = 2001, month = 9, day = 9, hour = 1, min = 46, sec = 40})\n"
               "d = os.date('!%Y-%m-%d %H:%M:%S', 1000000000)\n"
               "p = os.date('!*t', 1000000000)\n"
               "diff = os.difftime(10, 4)\n"
               "big = os.date('%Y', 1e300)\n"
               "nan = os.date('%Y', 0/0)\n"
               "noon = os.date('*t', os.time({year = 2020, month = 1, day = 2})).hour\n"
               "pct = os.date('!100%', 0)\n");
    LuaTable& g = state.globals();
    EXPECT_EQ(g.getString("d"), "2001-09-09 01:46:40");
    LuaTable p = g.getTable("p");
    EXPECT_EQ(p.getNumber("year"), 2001.0f);
    EXPECT_EQ(p.getNumber("month"), 9.0f);
    EXPECT_EQ(p.getNumber("wday"), 1.0f);
    EXPECT_EQ(p.getNumber("yday"), 252.0f);
    EXPECT_EQ(g.getNumber("diff"), 6.0f);
    EXPECT_TRUE(g.isNil("big"));
    EXPECT_TRUE(g.isNil("nan"));
    EXPECT_EQ(g.getNumber("noon"), 12.0f);
    EXPECT_EQ(g.getString("pct"), "100%");
    EXPECT_EQ(failureText(state, "os.time({year = 2000})"),
              "[string \"x\"]:1: field 'day' missing in date table (call stack not available)");
}

TEST(LuaState, CoroutinesYieldFinishAndFail)
{
    LuaState state;
    run(state, "function twoSteps() coroutine.yield() end\n"
               "local function inner(t)\n"
               "  return t.x + 1\n"
               "end\n"
               "function fails()\n"
               "  return inner(nil) + 1\n"
               "end\n"
               "function raises() error('stop') end\n",
        "co");
    lang::Ptr<LuaState> thread = state.newThread();
    thread->globals().pushMember("twoSteps");
    EXPECT_EQ(thread->resume(0), 1);
    EXPECT_EQ(thread->resume(0), 0);

    // A coroutine that failed cannot be resumed, so each failure gets a thread of its own.
    lang::Ptr<LuaState> failing = state.newThread();
    failing->globals().pushMember("fails");
    try {
        failing->resume(0);
        ADD_FAILURE();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[string \"co\"]:3: attempt to index local 't' (a nil value)\nCall stack:\nco(6)\n(end)\n");
    }

    lang::Ptr<LuaState> raising = state.newThread();
    raising->globals().pushMember("raises");
    try {
        raising->resume(0);
        ADD_FAILURE();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()), "stop\nCall stack:\nco(8)\n(end)\n");
    }
    EXPECT_EQ(state.top(), 0);
    run(state, "after = 1");
    EXPECT_EQ(state.globals().getNumber("after"), 1.0f);
}

TEST(LuaState, ComparisonsAndTableAccessRunMetamethodsProtected)
{
    LuaState state;
    // __index fails on purpose, and __lt says true for any pair, so obj < obj can be true only if
    // the metamethod ran.
    run(state, "mt = {__index = function(t, k) error('no ' .. k) end,\n"
               "      __lt = function(a, b) return true end}\n"
               "obj = setmetatable({}, mt)\n");
    lua::LuaStackRestore guard(&state);
    state.globals().pushMember("obj");
    state.pushString("key");
    try {
        state.getTable(1);
        ADD_FAILURE();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("no key\n", 0), 0u) << e.what();
    }
    state.setTop(1);
    state.push(1);
    EXPECT_TRUE(state.lessThan(1, 2));
    EXPECT_TRUE(state.equal(1, 2));
    EXPECT_TRUE(state.rawEqual(1, 2));
    EXPECT_EQ(state.top(), 2);
}

TEST(LuaState, ErrorsOfRawOperationsOutsideCallsAreThrown)
{
    LuaState state;
    LuaTable t(&state);
    try {
        t.setNumber(static_cast<const char*>(nullptr), 1.0f);
        ADD_FAILURE();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()), "table index is nil (call stack not available)");
    }
    EXPECT_EQ(state.top(), 0);
    EXPECT_EQ(state.status(), 0);

    // The panic handler takes what the raw stack operations raise.
    state.newTable();
    state.pushNil();
    state.pushNumber(1);
    try {
        state.rawSet(1);
        ADD_FAILURE();
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()), "table index is nil (call stack not available)");
    }
    state.setTop(0);
    run(state, "v = 5");
    EXPECT_EQ(state.globals().getNumber("v"), 5.0f);
}

TEST(LuaState, TypeNames)
{
    const char* names[] = {"INVALID", "NIL", "BOOLEAN", "LIGHTUSERDATA", "NUMBER", "STRING",
                           "TABLE",   "FUNCTION", "USERDATA", "THREAD", "INVALID"};
    // Codes run from -1, Lua's value for no type, to 9, one past the thread type 8; both ends give
    // INVALID. The + 1 shifts -1 to index 0.
    for (int code = -1; code <= 9; ++code)
        EXPECT_STREQ(LuaState::toString(LuaState::Type(code)), names[code + 1]) << code;
}

// The JVM takes the locale from the environment; scripts must not see a decimal comma.
TEST(LuaState, ScriptNumbersIgnoreTheProcessLocale)
{
    struct Restore
    {
        // Copied into a string because the pointer setlocale returns may not survive the next
        // call. The destructor also runs when the test is skipped.
        std::string saved = std::setlocale(LC_NUMERIC, nullptr);
        ~Restore() { std::setlocale(LC_NUMERIC, saved.c_str()); }
    } restore;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 not installed";
    const struct
    {
        const char* expression;
        const char* expected;
    } cases[] = {
        {"tostring(1.5)", "1.5"},
        {"0.25 .. ''", "0.25"},
        {"tostring(tonumber('2.5'))", "2.5"},
        {"tostring('0.5' + 1)", "1.5"},
        {"string.format('%.2f', 3.25)", "3.25"},
    };
    LuaState state;
    for (const auto& c : cases) {
        const std::string expression = c.expression;
        run(state, "r = " + expression);
        EXPECT_EQ(state.globals().getString("r"), c.expected) << c.expression;
        // The expression is evaluated after the yield, so only the second resume computes it.
        // Setting r to nil first keeps the value from the plain run from passing the check.
        run(state, "function f() r = nil; coroutine.yield(); r = " + expression + " end");
        lang::Ptr<LuaState> thread = state.newThread();
        thread->globals().pushMember("f");
        thread->resume(0);
        thread->resume(0);
        EXPECT_EQ(state.globals().getString("r"), c.expected) << "resumed " << c.expression;
    }
    // Native reads of a number string.
    run(state, "s = '2.5'");
    EXPECT_EQ(state.globals().getNumber("s"), 2.5f);
    EXPECT_TRUE(state.globals().isNumber("s"));
    state.globals().pushMember("s");
    EXPECT_TRUE(state.isNumber(-1));
    state.pop(1);
    char native[8];
    std::snprintf(native, sizeof(native), "%.1f", 1.5);
    EXPECT_STREQ(native, "1,5") << "the thread's own locale is back after each call";
}
