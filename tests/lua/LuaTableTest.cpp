/*
 * Exercises table handles against a live Lua state: how they share and release references, how
 * reads convert, how writes and removals reach the table and how a traversal reports its content.
 * Scripts build a global t, the tests fetch a handle to it through the globals, and results are
 * checked through that handle or by a second script. Recorder turns the callbacks of a traversal
 * into one string, so that their order can be compared as text. Several tests end by asking for an
 * empty Lua stack, since leftovers would pile up over repeated calls.
 */
#include "lua/LuaTable.h"

#include "lua/LuaException.h"
#include "lua/LuaFunction.h"
#include "lua/LuaState.h"
#include "lua/LuaTableVisitor.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using lua::LuaException;
using lua::LuaFunction;
using lua::LuaState;
using lua::LuaTable;

namespace {

using luatest::run;

using luatest::liveReferences;

// Writes the traversal as one line of text.
class Recorder : public lua::LuaTableVisitor
{
public:
    // Grows with each callback and is not cleared, so a traversal that is compared needs a
    // recorder of its own.
    std::string text;

    void visit(const char* key, const char* value) override { text += std::string(key) + "='" + value + "' "; }
    void visit(const char* key, double value) override { text += std::string(key) + "=" + num(value) + " "; }
    void visit(const char* key, bool value) override { text += std::string(key) + "=" + (value ? "T " : "F "); }
    void visit(const char* key) override { text += std::string(key) + "=nil "; }
    void visit(int index, const char* value) override { text += "[" + std::to_string(index) + "]='" + value + "' "; }
    void visit(int index, double value) override { text += "[" + std::to_string(index) + "]=" + num(value) + " "; }
    void visit(int index, bool value) override { text += "[" + std::to_string(index) + "]=" + (value ? "T " : "F "); }
    void visit(int index) override { text += "[" + std::to_string(index) + "]=nil "; }
    // A table found under a list index arrives with a null key and shows as "#{ "; the outermost
    // table gets no openTable, only start and end.
    void openTable(const char* key) override { text += std::string(key ? key : "#") + "{ "; }
    void closeTable() override { text += "} "; }
    void start() override { text += "< "; }
    void end() override { text += ">"; }

private:
    // std::to_string gives six decimals, so 7 arrives as "7.000000", is cut to "7." and then loses
    // the point, while 2.5 stops at "2.5".
    static std::string num(double v)
    {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    }
};

} // namespace

TEST(LuaTable, HandlesOwnOneReferenceEach)
{
    LuaState state;
    const int base = liveReferences(state);
    {
        LuaTable a(&state);
        a.setNumber("v", 1);
        LuaTable b(a);
        // Both handles refer to the same Lua table, so this write shows through a, yet each holds
        // a reference of its own, which gives base + 2.
        b.setNumber("v", 2);
        EXPECT_EQ(a.getNumber("v"), 2.0f);
        EXPECT_EQ(liveReferences(state), base + 2);

        // Self-assignment must not release the only reference a has before taking it again, or the
        // table could be collected.
        a = a;
        EXPECT_EQ(a.getNumber("v"), 2.0f);
        EXPECT_EQ(liveReferences(state), base + 2);

        LuaTable unbound;
        LuaTable copyOfUnbound(unbound);
        // b gives up its reference and takes none, which leaves only the one a holds.
        b = copyOfUnbound;
        EXPECT_EQ(liveReferences(state), base + 1);
        b = a;
        EXPECT_EQ(b.getNumber("v"), 2.0f);
        LuaTable none(nullptr);
        b = none;
        EXPECT_EQ(liveReferences(state), base + 1);

        // a is still in scope here, so the unchanged count shows that its reference moved over and
        // was not doubled.
        LuaTable moved(std::move(a));
        EXPECT_EQ(moved.getNumber("v"), 2.0f);
        EXPECT_EQ(liveReferences(state), base + 1);
    }
    EXPECT_EQ(liveReferences(state), base);
}

TEST(LuaTable, ReadsConvertLikeLuaAndNeverThrow)
{
    LuaState state;
    run(state, "t = {n = 1.5, big = 1e15, s12 = '12', word = 'abc', zero = 0, f = false, sub = {},"
               " z = 'a\\0b', [3] = 'three'}");
    LuaTable t = state.globals().getTable("t");
    const struct
    {
        // The expected values follow Lua: only nil and false are untrue, so 0 gives true. Text
        // that is no number reads as 0, and getString stops at a zero byte, so 'a\0b' gives "a".
        const char* key;
        std::string text;
        float number;
        bool truth;
    } cases[] = {
        {"n", "1.5", 1.5f, true},
        {"big", "1e+15", 1e15f, true},
        {"s12", "12", 12.0f, true},
        {"word", "abc", 0.0f, true},
        {"zero", "0", 0.0f, true},
        {"f", "", 0.0f, false},
        {"sub", "", 0.0f, true},
        {"z", "a", 0.0f, true},
        {"missing", "", 0.0f, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.getString(c.key), c.text) << c.key;
        EXPECT_EQ(t.getNumber(std::string(c.key)), c.number) << c.key;
        EXPECT_EQ(t.getBoolean(c.key), c.truth) << c.key;
    }
    EXPECT_EQ(t.getString(3), "three");
    EXPECT_TRUE(t.isString("n"));
    EXPECT_TRUE(t.isNumber("s12"));
    EXPECT_FALSE(t.isNumber("word"));
    EXPECT_TRUE(t.isBoolean("f"));
    EXPECT_TRUE(t.isTable(std::string("sub")));
    EXPECT_TRUE(t.isNil("missing"));
    EXPECT_FALSE(t.isFunction(3));
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTable, WritesAreRawAndNilRemoves)
{
    LuaState state;
    // A new key set through the metatable would raise an error, so one write that is not raw fails
    // the test.
    run(state, "t = setmetatable({}, {__newindex = function() error('not raw') end})");
    LuaTable t = state.globals().getTable("t");
    // The explicit length keeps the zero byte. r begins with 3, the length Lua sees, so nothing
    // was cut off.
    t.setString("a", std::string("x\0y", 3));
    t.setString(std::string("b"), "bee");
    t.setNumber(1, 2.5f);
    t.setBoolean("c", true);
    LuaTable sub(&state);
    t.setTable("sub", sub);
    run(state, "r = #t.a .. t.b .. t[1] .. tostring(t.c) .. type(t.sub)");
    EXPECT_EQ(state.globals().getString("r"), "3bee2.5truetable");

    LuaTable unbound;
    // Each of these five calls takes out one of the five fields set above; an unbound handle or a
    // null pointer counts as nil.
    t.setTable("sub", unbound);
    t.setString("b", static_cast<const char*>(nullptr));
    t.remove(1);
    t.remove("c");
    t.setTable("a", static_cast<const LuaTable*>(nullptr));
    EXPECT_EQ(t.size(), 0);
}

TEST(LuaTable, GetTableAndGetFunctionNameTheFoundType)
{
    LuaState state;
    run(state, "t = {n = 1, f = function() called = true end, [2] = 'two'}");
    LuaTable t = state.globals().getTable("t");
    const struct
    {
        void (*get)(const LuaTable&);
        const char* text;
    } cases[] = {
        {[](const LuaTable& t) { t.getTable("missing"); }, "Tried to get value missing from table, but type was NIL instead of TABLE"},
        {[](const LuaTable& t) { t.getTable(2); }, "Tried to get value 2 from table, but type was STRING instead of TABLE"},
        {[](const LuaTable& t) { t.getFunction("n"); }, "Tried to get value n from table, but type was NUMBER instead of FUNCTION"},
    };
    for (const auto& c : cases) {
        try {
            c.get(t);
            ADD_FAILURE() << c.text;
        } catch (const LuaException& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    LuaFunction f = t.getFunction("f");
    f();
    EXPECT_TRUE(state.globals().getBoolean("called"));
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTable, SizeCountsEveryPair)
{
    LuaState state;
    run(state, "t = {1, 2, 3, a = 1, b = 2}");
    EXPECT_EQ(state.globals().getTable("t").size(), 5);
}

TEST(LuaTable, TraversalIsDepthFirstAndSkipsTheGlobalsLink)
{
    LuaState state;
    run(state, "shared = {1}\n"
               "t = {'a', true, 7, {x = 'y'}, _G = _G, [2.5] = 'half', f = print, both = {shared, shared}}");
    Recorder r;
    state.globals().getTable("t").traverse(r);
    // Only the list part has a fixed order.
    EXPECT_EQ(r.text.rfind("< [1]='a' [2]=T [3]=7 #{ x='y' } ", 0), 0u) << r.text;
    // The key 2.5 reaches the int overload cut to 2, beside the real entry 2, which holds true.
    EXPECT_NE(r.text.find("[2]='half' "), std::string::npos) << r.text;
    // A table reached twice side by side is reported twice; only one that lies inside itself
    // counts as a cycle.
    EXPECT_NE(r.text.find("both{ #{ [1]=1 } #{ [1]=1 } } "), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("_G"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("f="), std::string::npos) << r.text;
    EXPECT_EQ(r.text.back(), '>');
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTable, TraversalRefusesBadKeysAndCycles)
{
    LuaState state;
    const struct
    {
        const char* code;
        // Compared as a whole. The third case closes its cycle further down: t holds t[1], which
        // holds t[1][1], which holds t.
        const char* text;
    } cases[] = {
        {"t = {[true] = 1}", "Excepted type NUMBER at stack position -2 but found BOOLEAN (call stack not available)"},
        {"t = {} t.self = t", "Failed to traverse table because it contains itself (call stack not available)"},
        {"t = {{}} t[1][1] = {t}", "Failed to traverse table because it contains itself (call stack not available)"},
        {"t = {} local c = t for i = 1, 5000 do c[1] = {} c = c[1] end",
         "Failed to traverse table because it is nested too deeply (call stack not available)"},
    };
    for (const auto& c : cases) {
        run(state, c.code);
        Recorder r;
        try {
            state.globals().getTable("t").traverse(r);
            ADD_FAILURE() << c.code;
        } catch (const LuaException& e) {
            EXPECT_STREQ(e.what(), c.text) << c.code;
        }
        // Even a traversal broken off deep inside must leave nothing on the Lua stack.
        EXPECT_EQ(state.top(), 0);
    }
}
