/*
 * Turns Lua tables into text and back and checks that nothing is lost, apart from the members the
 * text leaves out on purpose. The usual path is a table built by a script, textOf to write it,
 * readBack to run the text into a fresh table, and sameTable to compare both on the Lua stack.
 * Some texts also go through an external lua5.1 interpreter, which must be installed for those
 * tests to pass. The later tests turn to reading alone: which names a text can see, what a failed
 * read leaves behind, and the limits on instructions, memory and nested reads.
 */
#include "lua/LuaTable.h"

#include "io/ByteArrayOutputStream.h"
#include "io/FileInputStream.h"
#include "lua/LuaException.h"
#include "lua/LuaKeywordChecker.h"
#include "lua/LuaObject.h"
#include "lua/LuaState.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using lua::LuaException;
using lua::LuaKeywordChecker;
using lua::LuaState;
using lua::LuaTable;

namespace {

using luatest::run;
using luatest::tableOf;

// Gives the top-level form, in which members stand as plain assignments without braces around
// them. An exception from write passes through to the test.
std::string textOf(LuaTable& table)
{
    io::ByteArrayOutputStream out;
    table.write(out, 0, false);
    return std::string(out.data().begin(), out.data().end());
}

// A fresh table read from table's text.
LuaTable readBack(LuaState& state, LuaTable& table)
{
    LuaTable back(&state);
    back.read(textOf(table));
    return back;
}

// Equal as the engine sees tables: numbers as floats (NaN equal to NaN), strings
// byte for byte, nested tables recursively.
bool sameValue(lua_State* L, int a, int b);

// Looks up each pair of a in b, without metamethods. Both indices must be absolute, because the
// pushes below shift relative ones. A key that b lacks yields nil, whose type differs from any
// stored value, so it counts as a mismatch.
bool containedIn(lua_State* L, int a, int b)
{
    lua_pushnil(L);
    while (lua_next(L, a)) {
        // Looks up with a copy, since lua_rawget replaces the key it uses and lua_next needs the
        // original to go on.
        lua_pushvalue(L, -2);
        lua_rawget(L, b);
        const int top = lua_gettop(L);
        const bool same = sameValue(L, top - 1, top);
        lua_pop(L, 2);
        // On a normal end lua_next has removed the last key itself; when leaving early it must be
        // popped here to keep the stack level.
        if (!same) {
            lua_pop(L, 1);
            return false;
        }
    }
    return true;
}

// Counts list items and keyed members alike, where lua_objlen would see only the list part. t must
// be an absolute index.
int entries(lua_State* L, int t)
{
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, t)) {
        ++n;
        lua_pop(L, 1);
    }
    return n;
}

bool sameValue(lua_State* L, int a, int b)
{
    // Comparing types first keeps the number 1 apart from the string '1', which the conversions
    // below would treat alike.
    if (lua_type(L, a) != lua_type(L, b))
        return false;
    switch (lua_type(L, a)) {
    case LUA_TNUMBER: {
        // Narrowing hides differences beyond float precision, and 0 equals -0 here. Tests that
        // care about the exact double or the sign use sameDouble or a script instead.
        const float x = static_cast<float>(lua_tonumber(L, a));
        const float y = static_cast<float>(lua_tonumber(L, b));
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case LUA_TSTRING: {
        size_t n = 0;
        size_t m = 0;
        const char* x = lua_tolstring(L, a, &n);
        const char* y = lua_tolstring(L, b, &m);
        // The lengths and memcmp see past zero bytes, so 'a\0x' and 'a\0y' differ, which strcmp
        // would miss.
        return n == m && std::memcmp(x, y, n) == 0;
    }
    case LUA_TTABLE:
        // One way and the counts, so that deep tables cost their size once.
        return entries(L, a) == entries(L, b) && containedIn(L, a, b);
    default:
        return lua_rawequal(L, a, b) != 0;
    }
}

// Each getRef pushes its table, a first, so the two lie at top - 1 and top. These absolute indices
// stay valid while sameValue pushes more.
bool sameTable(LuaState& state, const LuaTable& a, const LuaTable& b)
{
    lua_State* L = state.getLuaState();
    a.getRef();
    b.getRef();
    const int top = lua_gettop(L);
    const bool same = sameValue(L, top - 1, top);
    lua_pop(L, 2);
    return same;
}

// Writes source's top-level text, reads it into a fresh table and compares.
void expectRoundTrip(LuaState& state, LuaTable& source, const std::string& what)
{
    LuaTable back = readBack(state, source);
    EXPECT_TRUE(sameTable(state, source, back)) << what << "\n" << textOf(source);
}

} // namespace

TEST(LuaTableText, MembersFollowInTraversalOrderWithTheirOwnLines)
{
    LuaState state;
    LuaTable t = tableOf(state, "{a = 1, b = {10, 20, x = 's'}, f = function() end}");
    const std::map<std::string, std::string> lines = {
        {"a", "a = 1\n"},
        {"b", "b = {\n    10,20,\n    x = \"s\",\n}\n"},
    };
    // Lua fixes no order for named keys, so the expected text is put together by walking the same
    // table. The function f has no entry in lines and must therefore be missing from the text.
    std::string expected;
    lua_State* L = state.getLuaState();
    t.getRef();
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        lua_pop(L, 1);
        const auto line = lines.find(lua_tostring(L, -1));
        if (line != lines.end())
            expected += line->second;
    }
    lua_pop(L, 1);
    EXPECT_EQ(textOf(t), expected);
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTableText, NestedForms)
{
    // complete: nothing is left out, so the text reads back to an equal table.
    const struct
    {
        const char* constructor;
        // List items run on one line until the first gap: {1, nil, 3} gives "1," and then "[3] =
        // 3", because index 2 is empty. Other keys are written bare when they are valid names, and
        // in brackets otherwise.
        const char* text;
        bool complete;
    } cases[] = {
        {"{}", "m = {\n\n}\n", true},
        {"{1, 2, [4] = 3}", "m = {\n    1,2,\n    [4] = 3,\n}\n", true},
        {"{1, nil, 3}", "m = {\n    1,\n    [3] = 3,\n}\n", true},
        {"{['a b'] = 1}", "m = {\n    [\"a b\"] = 1,\n}\n", true},
        {"{['end'] = 1}", "m = {\n    [\"end\"] = 1,\n}\n", true},
        {"{['1x'] = 1}", "m = {\n    [\"1x\"] = 1,\n}\n", true},
        {"{[true] = 1}", "m = {\n    [true] = 1,\n}\n", true},
        {"{[2.5] = 'x'}", "m = {\n    [2.5] = \"x\",\n}\n", true},
        {"{[-1] = false}", "m = {\n    [-1] = false,\n}\n", true},
        {"{{1}}", "m = {\n    {\n        1,\n    },\n}\n", true},
        {"{{}, {}}", "m = {\n    {\n\n    },{\n\n    },\n}\n", true},
        {"{x = {y = true}}", "m = {\n    x = {\n        y = true,\n    },\n}\n", true},
        {"{1, 2, f = print}", "m = {\n    1,2,\n}\n", false},
        {"{[print] = 1, [{}] = 2}", "m = {\n\n}\n", false},
        // After "_G" or "this" nothing counts as a list item.
        {"{_G = 1}", "m = {\n}\n", false},
        {"{1, this = {}}", "m = {\n    1,\n}\n", false},
        {"{_G = print}", "m = {\n\n}\n", false},
    };
    for (const auto& c : cases) {
        LuaState state;
        // The table under test sits in the member m, because at the top level only members with
        // valid names are written.
        run(state, std::string("t = {m = ") + c.constructor + "}");
        LuaTable t = state.globals().getTable("t");
        EXPECT_EQ(textOf(t), c.text) << c.constructor;
        LuaTable back = readBack(state, t);
        // Checked in both directions: a case marked incomplete must really come back different.
        EXPECT_EQ(sameTable(state, t, back), c.complete) << c.constructor;
    }
}

TEST(LuaTableText, TopLevelKeepsOnlyNamedMembers)
{
    const struct
    {
        const char* constructor;
        // Null where several named members could come in any order; such a case is checked only by
        // reading the text back.
        const char* text;
    } cases[] = {
        {"{}", "\n"},
        {"{1, 2, [true] = 3, ['a b'] = 4, ['end'] = 5, ['9a'] = 6, f = print}", "\n"},
        {"{_G = {}}", ""},
        {"{this = 1}", ""},
        {"{this = print}", "\n"},
        {"{[1] = 1, end_ = 2}", "end_ = 2\n"},
        {"{s = 'x', yes = true, no = false}", nullptr},
    };
    for (const auto& c : cases) {
        LuaState state;
        LuaTable t = tableOf(state, c.constructor);
        if (c.text) {
            EXPECT_EQ(textOf(t), c.text) << c.constructor;
        }
        LuaTable back = readBack(state, t);
        lua_State* L = state.getLuaState();
        // Everything read back was in the table, under the same key.
        back.getRef();
        t.getRef();
        // Only one direction holds, since t may have members that the text leaves out. back was
        // pushed first and so lies below t.
        EXPECT_TRUE(containedIn(L, lua_gettop(L) - 1, lua_gettop(L))) << c.constructor;
        lua_pop(L, 2);
    }
}

TEST(LuaTableText, ScriptObjectsLeaveOutTheirInnerMembers)
{
    LuaState state;
    lua::LuaObject object(&state);
    object.setNumber("score", 7);
    // The match is exact, so anything else the object's table holds would fail the test.
    EXPECT_EQ(textOf(object), "score = 7\n");
}

namespace {

// Goes through the C API to store the full double. lua_setfield pops the number, which leaves just
// the table to remove.
void setDouble(LuaState& state, LuaTable& table, const char* name, double value)
{
    lua_State* L = state.getLuaState();
    table.getRef();
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

// getNumber would narrow the value to a float, so the member is read from the stack instead.
double doubleOf(LuaState& state, LuaTable& table, const char* name)
{
    lua_State* L = state.getLuaState();
    table.pushMember(name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}

bool sameDouble(double a, double b)
{
    // Stricter than ==, as it tells 0 from -0, and more lenient, as two NaNs count as the same.
    return a == b ? std::signbit(a) == std::signbit(b) : std::isnan(a) && std::isnan(b);
}

} // namespace

TEST(LuaTableText, NumbersComeBackAsTheSameDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The fewest digits, nine at least, that read back as the same double.
    const struct
    {
        // A float's value needs its digits as a double: 0.1f is written as 0.10000000149011612,
        // not as 0.1. The smallest double would read back from a single digit, but the minimum of
        // nine gives 4.94065646e-324.
        double value;
        const char* text;
    } cases[] = {
        {1, "1"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {-0.0, "1/(-1/0)"},
        {1e6, "1000000"},
        {1234567, "1234567"},
        {16777216, "16777216"},
        {0.1f, "0.10000000149011612"},
        {3.4028235e38f, "3.4028234663852886e+38"},
        {1e-10f, "1.000000013351432e-10"},
        {std::numeric_limits<float>::denorm_min(), "1.401298464324817e-45"},
        // Whole numbers that a float holds exactly but that need more than nine digits.
        {2147483648.0, "2147483648"},
        {1700000128, "1700000128"},
        {1099511627776.0, "1099511627776"},
        // A script's own doubles: a time stamp, a sum, a third.
        {1766312345, "1766312345"},
        {9007199254740994.0, "9007199254740994"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {1e300, "1e+300"},
        {5e-324, "4.94065646e-324"},
        {std::nan(""), "0/0"},
        {inf, "1/0"},
        {-inf, "-1/0"},
    };
    LuaState state;
    LuaTable all(&state);
    LuaTable keys(&state);
    // Grows into a script for the interpreter. It runs the written text, which sets v0, v1 and so
    // on as globals along with keys, and then turns keys around, so that at[i] is the number that
    // served as key for case i.
    std::string check = "dofile(arg[1]) local at = {} for key, i in pairs(keys) do at[i] = key end\n";
    std::string expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        LuaTable one(&state);
        setDouble(state, one, "n", c.value);
        EXPECT_EQ(textOf(one), std::string("n = ") + c.text + "\n");
        LuaTable back = readBack(state, one);
        EXPECT_TRUE(sameDouble(doubleOf(state, back, "n"), c.value)) << c.text;

        const std::string name = "v" + std::to_string(i);
        setDouble(state, all, name.c_str(), c.value);
        // Lua raises an error for NaN as a key, and infinities are left out along with it. -0.0 is
        // finite and stays in.
        if (!std::isfinite(c.value))
            continue;
        // As a key too.
        keys.getRef();
        lua_pushnumber(state.getLuaState(), c.value);
        lua_pushnumber(state.getLuaState(), static_cast<double>(i));
        lua_rawset(state.getLuaState(), -3);
        lua_pop(state.getLuaState(), 1);
        check += "io.write(string.format('%.17g %.17g\\n', " + name + ", at[" + std::to_string(i) + "]))\n";
        // Seventeen significant digits tell any two doubles apart. One number takes at most 24
        // characters, so the line needs no more than 51 bytes with its separators and terminator.
        char line[80];
        std::snprintf(line, sizeof line, "%.17g %.17g\n", c.value, c.value);
        expected += line;
    }
    all.setTable("keys", keys);
    LuaTable back = readBack(state, all);
    LuaTable keysBack = back.getTable("keys");
    lua_State* L = state.getLuaState();
    keys.getRef();
    keysBack.getRef();
    EXPECT_EQ(lua_objlen(L, -1), lua_objlen(L, -2));
    lua_pushnil(L);
    while (lua_next(L, -3)) {
        // From the bottom the stack holds keys, keysBack, key, value. With the key's copy on top,
        // keysBack lies at -4, and the lookup replaces the copy with the value read back. Popping
        // two then leaves the key for lua_next.
        lua_pushvalue(L, -2);
        lua_rawget(L, -4);
        EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "key " << lua_tonumber(L, -3);
        lua_pop(L, 2);
    }
    lua_pop(L, 2);

    // The lua5.1 interpreter reads the same doubles, as values and as keys.
    testsupport::TempDir dir;
    testsupport::writeText(dir.file("numbers.lua"), textOf(all));
    testsupport::writeText(dir.file("check.lua"), check);
    std::string out;
    // Stops the test on failure, since the output would mean nothing.
    ASSERT_EQ(testsupport::runCommand("lua5.1 " + dir.file("check.lua") + " " + dir.file("numbers.lua"), &out), 0);
    EXPECT_EQ(out, expected);

    // Lua's own texts read back as written; a million keeps its short form.
    LuaTable t = tableOf(state, "{n = 0.1, m = 1e6, k = {[1e6] = 1}}");
    LuaTable own = readBack(state, t);
    EXPECT_EQ(doubleOf(state, own, "n"), 0.1);
    EXPECT_EQ(own.getTable("k").getNumber(1000000), 1.0f);
}

TEST(LuaTableText, StringLiterals)
{
    const struct
    {
        // A std::string, so that zero bytes count. An escape takes all three digits only if a
        // digit follows: byte 1 before '2' becomes \0012, since \12 would be another byte, while
        // at the end \1 is enough. Some inputs are split in two because a C++ hex escape would
        // swallow the character after it.
        std::string value;
        const char* literal;
    } cases[] = {
        {"\x01"
         "2",
         "\\0012"},
        {"\xc8"
         "a",
         "\\200a"},
        {"x\x01", "x\\1"},
        {"\x1f"
         "9\x1f",
         "\\0319\\31"},
        {"\x7f\xff", "\\127\\255"},
        {"\xc3\xa9t\xc3\xa9", "\\195\\169t\\195\\169"},
        {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
        {"\"'\\", "\\\"\\'\\\\"},
        {" ~{}[]=", " ~{}[]="},
        {std::string("a\0b", 3), "a\\0b"},
        {std::string("\0" "7\0", 3), "\\0007\\0"},
    };
    for (const auto& c : cases) {
        io::ByteArrayOutputStream out;
        LuaTable::writeStringLiteral(out, c.value.data(), c.value.size());
        EXPECT_EQ(std::string(out.data().begin(), out.data().end()), c.literal) << c.literal;
    }

    // Every byte, alone and before a digit, reads back through Lua's own parser.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // The first copy is followed by the byte itself and the second by a digit: byte 1 must
        // come out as \1\0017.
        all += static_cast<char>(b);
        all += static_cast<char>(b);
        all += '7';
    }
    LuaState state;
    LuaTable t(&state);
    t.setString("s", all);
    LuaTable nested(&state);
    // The same bytes also serve as a key. That needs a nested table, as the top level writes only
    // valid names.
    nested.setString(all, all);
    t.setTable("k", nested);
    LuaTable back = readBack(state, t);
    // Compared in Lua: getString ends at a zero byte.
    state.globals().setString("all", all);
    state.globals().setTable("back", back);
    run(state, "ok = back.s == all and back.k[all] == all");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
}

TEST(LuaTableText, ZeroBytesStayInStringsAndKeys)
{
    LuaState state;
    // Cut at the zero byte, 'a\0x', 'a\0y' and 'a' would fall together into one key, so n must
    // keep four. The 7 is joined on separately because '\07' would be a single byte.
    run(state, "t = {s = 'a\\0b', n = {['a\\0x'] = 1, ['a\\0y'] = 2, a = 3, ['\\0'] = '\\0' .. '7'}, ['a\\0b'] = 4}");
    LuaTable t = state.globals().getTable("t");
    LuaTable back = readBack(state, t);
    state.globals().setTable("back", back);
    run(state, "ok = back.s == 'a\\0b' and back.n['a\\0x'] == 1 and back.n['a\\0y'] == 2 and back.n.a == 3"
               " and back.n['\\0'] == '\\0' .. '7'");
    EXPECT_TRUE(state.globals().getBoolean("ok")) << textOf(t);
    // A name with a zero byte is no name: left out at the top, like any other.
    EXPECT_EQ(back.size(), 2) << textOf(t);
    EXPECT_EQ(back.getTable("n").size(), 4) << textOf(t);
}

TEST(LuaTableText, TablesTooDeepToReadBackAreRefused)
{
    // depth: how many tables nest in the member a.
    const struct
    {
        int depth;
        bool written;
    } cases[] = {{1, true}, {100, true}, {101, false}, {199, false}, {250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        LuaState state;
        // a is the first table and the loop adds depth - 1 more, so a depth of 100 is the last one
        // written and 101 is refused. The leaf sits in the innermost table.
        run(state, "t = {a = {}} local c = t.a for i = 2, " + std::to_string(c.depth) + " do c.n = {} c = c.n end"
                   " c.leaf = 7");
        LuaTable t = state.globals().getTable("t");
        if (!c.written) {
            io::ByteArrayOutputStream out;
            EXPECT_THROW(t.write(out, 0, false), LuaException);
            EXPECT_EQ(state.top(), 0);
            continue;
        }
        const std::string text = textOf(t);
        LuaTable back(&state);
        back.read(text);
        state.globals().setTable("back", back);
        run(state, "local c = back.a while c.n do c = c.n end leaf = c.leaf");
        EXPECT_EQ(state.globals().getNumber("leaf"), 7.0f);

        // The lua5.1 interpreter reads it too, even from deep inside calls.
        testsupport::TempDir dir;
        testsupport::writeText(dir.file("deep.lua"), text);
        // load goes through 40 nested pcalls before it compiles the file. Lua 5.1 counts those C
        // calls and the parser's own nesting against one limit, so the text must leave room for
        // both. assert passes on pcall's results, and select drops the leading true.
        testsupport::writeText(dir.file("check.lua"),
                               "local function load(k) if k == 0 then return assert(loadfile(arg[1])) end"
                               " return select(2, assert(pcall(load, k - 1))) end\n"
                               "local chunk = load(40) chunk()\n"
                               "local c = a while c.n do c = c.n end io.write(c.leaf)\n");
        std::string out;
        EXPECT_EQ(testsupport::runCommand("lua5.1 " + dir.file("check.lua") + " " + dir.file("deep.lua"), &out), 0);
        EXPECT_EQ(out, "7");
    }
}

TEST(LuaTableText, ValidKeyNames)
{
    const char* reserved[] = {"and", "break", "do", "else", "elseif", "end", "false",
                              "for", "function", "if", "in", "local", "nil", "not",
                              "or", "repeat", "return", "then", "true", "until", "while"};
    for (const char* word : reserved)
        EXPECT_FALSE(LuaKeywordChecker::isValidKeyName(word)) << word;
    const struct
    {
        // Case matters, so End is no reserved word, and a word with more letters, such as endx, is
        // a plain name. Bytes outside ASCII are refused, and null gives false.
        const char* name;
        bool valid;
    } cases[] = {
        {"a", true}, {"_", true}, {"_G", true}, {"A_b9", true}, {"End", true}, {"endx", true}, {"nil_", true},
        {"", false}, {"1a", false}, {"a-b", false}, {"a b", false}, {"a.b", false}, {"\xc3\xa9", false},
        {"a\xc3\xa9", false}, {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuaKeywordChecker::isValidKeyName(c.name), c.valid) << (c.name ? c.name : "(null)");
}

TEST(LuaTableText, NestedDataRoundTrips)
{
    LuaState state;
    LuaTable t = tableOf(state, "{name = 'Zoe \"Z\"\\n', score = 1234567, ratio = 1/3, ok = true,"
                                " levels = {{id = 1, stars = {3, 2, 1}}, {id = 2, stars = {}}, [10] = 'far'},"
                                " map = {['a b'] = 1, [true] = false, [0.5] = -0.5, [-3] = 'neg', ['then'] = {}},"
                                " deep = {{{{{'x'}}}}}}");
    expectRoundTrip(state, t, "nested");
    // Reading the same text twice changes nothing.
    LuaTable twice = readBack(state, t);
    twice.read(textOf(t));
    EXPECT_TRUE(sameTable(state, t, twice));
}

TEST(LuaTableText, TablesThatContainThemselvesAreRefused)
{
    const char* setups[] = {
        "t = {a = 1}; t.me = t",
        "t = {a = {b = {}}}; t.a.b.up = t.a",
        "t = {x = {}}; t.x[1] = t",
    };
    for (const char* setup : setups) {
        LuaState state;
        run(state, setup);
        LuaTable t = state.globals().getTable("t");
        io::ByteArrayOutputStream out;
        EXPECT_THROW(t.write(out, 0, false), LuaException) << setup;
        EXPECT_EQ(state.top(), 0) << setup;
    }
    // The same table twice, side by side, is no cycle.
    LuaState state;
    // s is written out in all three places, so reading back makes three separate tables. They
    // compare equal because the comparison goes by content, not identity.
    run(state, "s = {1}; t = {x = s, y = {s, s}}");
    LuaTable t = state.globals().getTable("t");
    expectRoundTrip(state, t, "shared");
}

TEST(LuaTableText, ReadingAssignsOnlyWhatTheTextSays)
{
    LuaState state;
    LuaTable t = tableOf(state, "{a = 1, b = 2}");
    // b is overwritten, c is added and a stays. With d from the next read that makes the four
    // fields counted at the end.
    t.read(std::string("b = 3\nc = {4}\n"));
    EXPECT_EQ(t.getNumber("a"), 1.0f);
    EXPECT_EQ(t.getNumber("b"), 3.0f);
    EXPECT_EQ(t.getTable("c").getNumber(1), 4.0f);
    const std::string more = "d = 'x'";
    t.read(std::vector<unsigned char>(more.begin(), more.end()));
    EXPECT_EQ(t.getString("d"), "x");
    // Empty input is accepted and changes nothing.
    t.read(std::string());
    t.read(std::vector<unsigned char>());
    EXPECT_EQ(t.size(), 4);
}

TEST(LuaTableText, TextSeesOnlyTheTable)
{
    LuaState state;
    LuaTable t(&state);
    // Names resolve in the table alone, so print is nil when p is assigned; the later print = 5
    // sets a field of t and leaves the global function as it was.
    t.read(std::string("p = print; s = string; print = 5; _G = 6"));
    EXPECT_TRUE(t.isNil("p"));
    EXPECT_TRUE(t.isNil("s"));
    EXPECT_EQ(t.getNumber("print"), 5.0f);
    EXPECT_TRUE(state.globals().isFunction("print"));
    EXPECT_TRUE(state.globals().isTable("_G"));
}

TEST(LuaTableText, ReadFailures)
{
    LuaState state;
    LuaTable t(&state);
    // A runtime error keeps what was assigned before it.
    EXPECT_THROW(t.read(std::string("a = 5\nerror('boom')\nb = 6")), LuaException);
    EXPECT_EQ(t.getNumber("a"), 5.0f);
    EXPECT_TRUE(t.isNil("b"));

    try {
        t.read(std::string("a = = 1"));
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Error while compiling Lua: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(t.getNumber("a"), 5.0f);

    testsupport::TempDir dir;
    const std::string path = dir.file("broken.lua");
    testsupport::writeText(path, "x = 1\ny = {");
    io::FileInputStream in(path);
    try {
        t.read(in);
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // x = 1 comes before the broken line, but a text that does not compile runs none of its
    // statements.
    EXPECT_TRUE(t.isNil("x"));
    EXPECT_EQ(state.top(), 0);
}

TEST(LuaTableText, PrecompiledChunksAreRefused)
{
    LuaState state;
    const std::string source = "a = 1";
    io::ByteArrayOutputStream code;
    state.getBytecode(source.data(), static_cast<int>(source.size()), code);
    // Empty input would be read without an error, so the checks below need real bytes.
    ASSERT_FALSE(code.data().empty());
    const std::vector<unsigned char> bytes(code.data().begin(), code.data().end());

    LuaTable t(&state);
    EXPECT_THROW(t.read(bytes), LuaException);
    EXPECT_THROW(t.read(std::string(bytes.begin(), bytes.end())), LuaException);
    testsupport::TempDir dir;
    const std::string path = dir.file("code.luac");
    testsupport::writeBytes(path, bytes);
    io::FileInputStream in(path);
    EXPECT_THROW(t.read(in), LuaException);
    EXPECT_TRUE(t.isNil("a"));

    // Source text from a file still runs.
    testsupport::writeText(path, source);
    io::FileInputStream text(path);
    t.read(text);
    EXPECT_EQ(t.getNumber("a"), 1.0f);
}

namespace {

// A table that reaches the standard functions, as a script object's table does.
LuaTable tableWithLibraries(LuaState& state)
{
    // kept is the field by which tests see whether a failed read changed the table.
    LuaTable t = tableOf(state, "{kept = 1}");
    for (const char* name : {"string", "coroutine"})
        t.setTable(name, state.globals().getTable(name));
    for (const char* name : {"pcall", "unpack"}) {
        const lua::LuaFunction f = state.globals().getFunction(name);
        t.setFunction(name, &f);
    }
    return t;
}

} // namespace

TEST(LuaTableText, TextFromOutsideRunsWithinLimits)
{
    const std::string tooLong = "Table text ran too long";
    const std::string tooMuch = "Table text used too much memory";
    const struct
    {
        // string.rep asks for 2^30 bytes in a single call, so only the memory limit can stop it.
        // unpack copies 5000 items with few instructions, so there memory runs out first as well.
        // Lua keeps hooks per coroutine, which is why an endless loop inside one has a case of its
        // own.
        const char* text;
        const std::string& message;
    } cases[] = {
        {"while true do end", tooLong},
        {"x = string.rep('a', 2^30)", tooMuch},
        {"local big = {} for i = 1, 5000 do big[i] = i end\n"
         "t = {} for i = 1, 1e9 do t[i] = {unpack(big)} end",
         tooMuch},
        // Small tables cost more instructions than memory.
        {"t = {} for i = 1, 1e9 do t[i] = {} end", tooLong},
        // A pcall in the text catches the limit's error only once.
        {"while true do pcall(function() while true do end end) end", tooLong},
        {"while true do pcall(string.rep, 'a', 2^30) end", tooMuch},
        {"co = coroutine.create(function() while true do end end)\n"
         "while true do coroutine.resume(co) end",
         tooLong},
    };
    for (const auto& c : cases) {
        LuaState state;
        LuaTable t = tableWithLibraries(state);
        // Counted before the read, so that an added extra shows up in the size as well as by name.
        const int fields = t.size();
        // Fields the text sets before the limit hits are undone too.
        const std::string text = std::string("kept = 2\nextra = {}\n") + c.text;
        try {
            t.read(text);
            ADD_FAILURE() << "no exception: " << c.text;
        } catch (const LuaException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
        EXPECT_EQ(t.size(), fields) << c.text;
        EXPECT_EQ(t.getNumber("kept"), 1.0f) << c.text;
        EXPECT_TRUE(t.isNil("extra")) << c.text;
        EXPECT_EQ(state.top(), 0) << c.text;

        // The state is still whole, and its scripts run without the limits: more
        // instructions than the text had, and more memory than was left to it.
        t.read(std::string("after = #string.rep('b', 3)"));
        EXPECT_EQ(t.getNumber("after"), 3.0f) << c.text;
        // Two million rounds and a string of 2^25, or 33,554,432, bytes must both pass, so neither
        // limit may stay in force once the read has ended.
        run(state, "local n = 0 for i = 1, 2000000 do n = n + 1 end big = string.rep('c', 2^25)");
        EXPECT_EQ(state.globals().getString("big").size(), size_t(1) << 25) << c.text;
    }
}

TEST(LuaTableText, CoroutineMadeByAReadRunsFreelyLater)
{
    LuaState state;
    LuaTable t = tableWithLibraries(state);
    // The coroutine is only created during the read and runs after it. A limit left attached to it
    // would stop the loop before three million rounds.
    t.read(std::string("co = coroutine.create(function() local n = 0 for i = 1, 3000000 do n = n + 1 end "
                       "return n end)"));
    state.globals().setTable("t", t);
    run(state, "ok, n = coroutine.resume(t.co)");
    EXPECT_TRUE(state.globals().getBoolean("ok"));
    EXPECT_EQ(state.globals().getNumber("n"), 3000000.0f);
}

TEST(LuaTableText, LargeWrittenTablesReadBackUnderTheLimits)
{
    LuaState state;
    // About 2 MB of text: long lists, many keyed members and long strings.
    run(state, "t = {} for i = 1, 20000 do t['k' .. i] = {i, i / 7, 'v' .. i, flag = i % 2 == 0, "
               "s = string.rep('x', 40)} end t.list = {} for i = 1, 100000 do t.list[i] = i * 3 end "
               "t.long = string.rep('y', 300000)");
    LuaTable source = state.globals().getTable("t");
    const std::string text = textOf(source);
    // Makes sure the text really exceeds 2,097,152 bytes, so that the test keeps its point if the
    // written form gets shorter.
    ASSERT_GT(text.size(), size_t(2) << 20);
    expectRoundTrip(state, source, "large");
}

// Shapes that reach what Lua's compiler takes in one function: registers held by
// list items that wait inside nested constructors, and constants.
TEST(LuaTableText, TablesAtTheCompilersLimitsReadBack)
{
    const struct
    {
        const char* what;
        // Lua 5.1 allows a function 250 registers and 262,143 constants. Items that wait in
        // registers while a nested list is built add up: 49 on each of 12 levels would be 588.
        // Likewise 270000 distinct numbers or 300000 names are too many constants for one
        // function, so a plain constructor or a flat run of assignments would not compile.
        const char* setup;
        bool external; // also read by the lua5.1 interpreter
    } cases[] = {
        {"lists 100 deep, six items a level",
         "t = {a = {}} local c = t.a for d = 1, 99 do for i = 1, 5 do c[i] = d * 10 + i end c[6] = {} c = c[6] end",
         true},
        {"49 items before each nested list",
         "t = {a = {}} local c = t.a for d = 1, 12 do for i = 1, 49 do c[i] = i end c[50] = {} c = c[50] end",
         true},
        {"list items before keyed tables",
         "t = {a = {}} local c = t.a for d = 1, 12 do for i = 1, 40 do c[i] = -i end c.n = {d} c = c.n end",
         true},
        {"a nested table in the middle of long lists",
         "t = {a = {}} local c = t.a for d = 1, 12 do for i = 1, 120 do c[i] = i end c[30] = {} c = c[30] end",
         true},
        {"270000 distinct numbers", "t = {l = {}} for i = 1, 270000 do t.l[i] = i + 0.5 end", true},
        {"distinct numbers over nested lists",
         "t = {l = {}} for i = 1, 3000 do t.l[i] = {i + 0.25, {i + 0.75, 'k' .. i, {x = i}}} end"
         " for i = 1, 130000 do t['m' .. i] = {i / 8, flag = true} end",
         false},
        {"300000 named members", "t = {} for i = 1, 300000 do t['n' .. i] = i end", true},
        {"keys past the first 256 constants",
         "t = {m = {}} for i = 1, 400 do t.m['k' .. i] = {i + 0.125, i, [i + 0.5] = {i}} end", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LuaState state;
        run(state, c.setup);
        LuaTable t = state.globals().getTable("t");
        const std::string text = textOf(t);
        LuaTable back(&state);
        try {
            back.read(text);
        } catch (const LuaException& e) {
            // Goes on to the next shape, so one failure does not hide the others.
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_TRUE(sameTable(state, t, back));
        EXPECT_EQ(state.top(), 0);
        if (!c.external)
            continue;
        testsupport::TempDir dir;
        testsupport::writeText(dir.file("t.lua"), text);
        // loadfile only compiles, which is where these limits apply.
        testsupport::writeText(dir.file("check.lua"), "assert(loadfile(arg[1])) io.write('ok')");
        std::string out;
        EXPECT_EQ(testsupport::runCommand("lua5.1 " + dir.file("check.lua") + " " + dir.file("t.lua") + " 2>&1", &out),
                  0);
        EXPECT_EQ(out, "ok");
    }
}

// Lua merges equal constants of a function, and 0 equals -0.
TEST(LuaTableText, ZerosKeepTheirSignsInOneText)
{
    LuaState state;
    // Made at run time: the constants of this chunk would merge too.
    run(state, "local z = 0 z = -z t = {a = 0, b = z, l = {0, z, z, 0}, m = {x = z, y = 0}, n = {z, 0}}");
    LuaTable t = state.globals().getTable("t");
    LuaTable back = readBack(state, t);
    state.globals().setTable("back", back);
    // 0 == -0 in Lua, so the sign is taken from 1 / x, which is an infinity of the same sign.
    run(state, "signs = '' local function s(x) signs = signs .. (1 / x < 0 and '-' or '+') end"
               " s(back.a) s(back.b) for i = 1, 4 do s(back.l[i]) end s(back.m.x) s(back.m.y)"
               " s(back.n[1]) s(back.n[2])");
    // In order: a and b give "+-", the list "+--+", m.x and m.y "-+", and n "-+".
    EXPECT_EQ(state.globals().getString("signs"), "+-+--+-+-+") << textOf(t);
}

// Through a string's methods even a table's own text would reach the string library,
// whose calls no instruction count bounds: while text is read, strings have none.
TEST(LuaTableText, StringsCarryNoMethodsWhileTextIsRead)
{
    const char* texts[] = {
        "a = ('x'):rep(3)",
        "b = ('%d'):format(12)",
        "x = ('').dump",
        "a = ('a'):rep(40):find(('a-'):rep(8) .. 'b')",
        "x = (''):rep(1e9)",
        "x = #('abc'):upper()",
    };
    // One state serves all the texts, so each round also shows that the failed read before it left
    // the state usable.
    LuaState state;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        LuaTable t = tableOf(state, "{kept = 1}");
        // Turns the outcome into text, so that a read that wrongly succeeds shows up as "(no
        // failure)" in the message.
        const std::string failure = [&]() -> std::string {
            try {
                t.read(std::string(text));
            } catch (const LuaException& e) {
                return e.what();
            }
            return "(no failure)";
        }();
        EXPECT_NE(failure.find("attempt to index a string value"), std::string::npos) << failure;
        EXPECT_EQ(t.size(), 1);
        // Outside reads strings have their methods, also after a read that failed.
        run(state, "m = ('x'):rep(3)");
        EXPECT_EQ(state.globals().getString("m"), "xxx");
    }
    // Texts that hold the library, as a script object's table does, still call it.
    LuaTable withLibrary = tableWithLibraries(state);
    // # binds tighter than .., so this joins 4 and the empty string into "4".
    withLibrary.read(std::string("n = #string.rep('y', 4) .. ''"));
    EXPECT_EQ(withLibrary.getString("n"), "4");
}

namespace {

// Reads its first argument as table text into a new table, as a loader does for a
// text that asks for a load; counts the reads it started.
int nestedRead(lua_State* L)
{
    lua::LuaState* state = static_cast<lua::LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
    int* reads = static_cast<int*>(lua_touserdata(L, lua_upvalueindex(2)));
    // Counted before the read starts, so refused reads are included.
    ++*reads;
    size_t n = 0;
    // Raises a Lua error for a wrong argument, so it comes before any C++ object that would need
    // its destructor.
    const char* text = luaL_checklstring(L, 1, &n);
    try {
        LuaTable inner(state);
        // Hands the shared load table on, so that the inner text can start a read of its own.
        inner.setTable("load", state->globals().getTable("shared").getTable("load"));
        inner.read(std::string(text, n));
    } catch (const LuaException& e) {
        // The failure goes back as an ordinary result, since a C++ exception must not cross Lua's
        // C frames. With no result, the text sees nil.
        lua_pushstring(L, e.what());
        return 1;
    }
    return 0;
}

} // namespace

// A text that loads itself ends at the nested reads' own depth, and each nested
// read's parsing counts against the limits of the outermost.
TEST(LuaTableText, TextsReadInsideTextsEndAtTheirDepth)
{
    LuaState state;
    int reads = 0;
    lua_State* L = state.getLuaState();
    run(state, "shared = {load = {}}");
    state.globals().getTable("shared").getTable("load").getRef();
    // The closure keeps bare addresses, state as upvalue 1 and reads as upvalue 2, so both
    // variables must outlive its last call.
    lua_pushlightuserdata(L, &state);
    lua_pushlightuserdata(L, &reads);
    lua_pushcclosure(L, nestedRead, 2);
    lua_setfield(L, -2, "run");
    lua_pop(L, 1);

    // Each level reads itself twice and keeps the first error it sees.
    const std::string self = "e = load.run(load.text) or load.run(load.text) if e then load.error = load.error or e end";
    run(state, "shared.load.text = [[" + self + "]]");
    LuaTable outer(&state);
    outer.setTable("load", state.globals().getTable("shared").getTable("load"));
    outer.read(self);
    const std::string error = state.globals().getTable("shared").getTable("load").getString("error");
    EXPECT_EQ(error, "Table text read inside table text more than 8 deep");
    // Eight nested levels with two calls each allow at most 2 + 4 + ... + 256 = 510 reads.
    EXPECT_LE(reads, 2 * 255) << "each level at most twice";
    // The depth must return to zero after failed inner reads too, or later reads would be refused
    // too early.
    EXPECT_EQ(LuaTable::readDepth(L), 0);

    // Parsing counts: a text that reads a long text many times runs out.
    reads = 0;
    // The dashes form one long comment, which costs nothing to run and so shows that parsing alone
    // is charged.
    run(state, "shared.load.text = 'x = 1 --' .. string.rep('-', 20000)");
    LuaTable loop(&state);
    loop.setTable("load", state.globals().getTable("shared").getTable("load"));
    EXPECT_THROW(loop.read(std::string("for i = 1, 1e9 do load.run(load.text) end")), LuaException);
    // 1,000,000 / 20,000 gives about 50 reads; 60 leaves some margin.
    EXPECT_LE(reads, 60) << "1,000,000 instructions and 20,000 for each text read";
}
