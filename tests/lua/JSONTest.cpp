/*
 * Checks the export of Lua tables to JSON text, the import of JSON text into Lua tables, and the
 * round trip through both. A table's traversal feeds the exporter, and a traversal of the JSON
 * text feeds the importer, which writes into its target table. Exported text is also read by
 * python3, which must be installed, as a second opinion that does not depend on the code under
 * test. Several tests also check that the Lua stack is back at 0, since a value left there would
 * upset later calls on the same state.
 */
#include "lua/JSONExporter.h"
#include "lua/JSONImporter.h"

#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "util/traverseJSON.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include "LuaTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <sstream>
#include <string>
#include <vector>

using lua::JSONExporter;
using lua::JSONImporter;
using lua::LuaException;
using lua::LuaState;
using lua::LuaTable;

namespace {

using luatest::run;
using luatest::tableOf;

// The exporter gathers the text while the traversal reports to it, so getJSON comes after traverse
// has finished. A table that cannot be exported throws out of traverse.
std::string exported(LuaTable& table)
{
    JSONExporter exporter;
    table.traverse(exporter);
    return exporter.getJSON();
}

void import(LuaTable& table, const std::string& json)
{
    JSONImporter importer(table);
    util::traverseJSON(json.c_str(), importer);
}

using luatest::liveReferences;

// How python3's strict json module reads each text: its compact re-encoding with
// sorted keys, or "invalid". Infinity and NaN count as invalid.
std::vector<std::string> pythonReads(const std::vector<std::string>& texts)
{
    // Each text takes one line of the input file and gives one line of output, so a text must not
    // contain a raw line break, or the results would no longer match the texts by index.
    testsupport::TempDir dir;
    std::string lines;
    for (const std::string& text : texts)
        lines += text + "\n";
    testsupport::writeText(dir.file("in.txt"), lines);
    testsupport::writeText(dir.file("check.py"),
                           "import json, sys\n"
                           "def bad(c):\n"
                           "    raise ValueError(c)\n"
                           "for line in open(sys.argv[1], encoding='utf-8'):\n"
                           "    try:\n"
                           "        v = json.loads(line, parse_constant=bad)\n"
                           "        print(json.dumps(v, ensure_ascii=False, sort_keys=True, separators=(',', ':')))\n"
                           "    except ValueError:\n"
                           "        print('invalid')\n");
    std::string out;
    const int status =
        testsupport::runCommand("python3 " + dir.file("check.py") + " " + dir.file("in.txt"), &out);
    // Not an ASSERT, which cannot be used in a function that returns a value. If the script fails,
    // callers notice the missing lines by comparing sizes before they index the result.
    EXPECT_EQ(status, 0);
    std::vector<std::string> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace

// Constructors are escaped for C++ and then for Lua: '\\195\\169' reaches Lua as \195\169, the two
// UTF-8 bytes of one letter. Functions and the member _G are left out, so {print} ends up as {},
// the text of an empty table. Numbers that are not finite become null: {1, 1/0, -1/0, 0/0} gives
// [1,null,null,null].
TEST(JSONExporter, TextOfTables)
{
    // constructor, exported text, the same as python3 reads and re-encodes it.
    const struct
    {
        const char* constructor;
        // Null where several named members may come in any order, as Lua does not fix the order of
        // a traversal.
        const char* json;
        // Has sorted keys, so it can be compared even where json is null. If it is null too,
        // python3 only has to accept the text.
        const char* python;
    } cases[] = {
        {"{a = 1}", R"({"a":1})", R"({"a":1})"},
        {"{}", "{}", "{}"},
        {"{'x', 'y'}", R"(["x","y"])", R"(["x","y"])"},
        {"{e = {}}", R"({"e":{}})", R"({"e":{}})"},
        {"{{}, {}}", "[{},{}]", "[{},{}]"},
        {"{{1, 2}, {3}, {}}", "[[1,2],[3],{}]", "[[1,2],[3],{}]"},
        {"{o = {p = {q = true}}}", R"({"o":{"p":{"q":true}}})", R"({"o":{"p":{"q":true}}})"},
        {"{l = {false, 'z'}}", R"({"l":[false,"z"]})", R"({"l":[false,"z"]})"},
        {"{s = 'a\\nb/c\\\\d\"e'}", R"({"s":"a\nb\/c\\d\"e"})", R"({"s":"a\nb/c\\d\"e"})"},
        {"{s = '\\1\\8\\9\\12\\13\\31 ~'}", R"({"s":"\u0001\b\t\f\r\u001f ~"})", R"({"s":"\u0001\b\t\f\r\u001f ~"})"},
        {"{['k\\n\"'] = 'v'}", R"({"k\n\"":"v"})", R"({"k\n\"":"v"})"},
        {"{s = '\\195\\169t\\195\\169'}", "{\"s\":\"\xc3\xa9t\xc3\xa9\"}", "{\"s\":\"\xc3\xa9t\xc3\xa9\"}"},
        {"{n = 0.5, m = -3}", nullptr, nullptr},
        {"{f = print, n = 1}", R"({"n":1})", R"({"n":1})"},
        {"{print}", "{}", "{}"},
        {"{_G = {1}, x = true}", R"({"x":true})", R"({"x":true})"},
        {"{1, 1/0, -1/0, 0/0}", "[1,null,null,null]", "[1,null,null,null]"},
        {"{n = 1/0}", R"({"n":null})", R"({"n":null})"},
        // Zero bytes stay in names and strings, so names that share a start stay apart.
        {"{s = 'x\\0y'}", R"({"s":"x\u0000y"})", R"({"s":"x\u0000y"})"},
        {"{['a\\0b'] = 1, a = 2}", nullptr, R"({"a":2,"a\u0000b":1})"},
        {"{['t\\0'] = {'\\0'}, t = {}}", nullptr, R"({"t":{},"t\u0000":["\u0000"]})"},
    };
    // Collected over all cases so that python3 starts once; texts, cases and python share their
    // indices.
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        LuaState state;
        LuaTable t = tableOf(state, c.constructor);
        texts.push_back(exported(t));
        if (c.json) {
            EXPECT_EQ(texts.back(), c.json) << c.constructor;
        }
    }
    const std::vector<std::string> python = pythonReads(texts);
    ASSERT_EQ(python.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_NE(python[i], "invalid") << texts[i];
        if (cases[i].python) {
            EXPECT_EQ(python[i], cases[i].python) << texts[i];
        }
    }
}

// The digits must be enough to read the same double back: 0.1f widened to double needs
// 0.10000000149011612, while 0.5 needs no more than it shows. Whole numbers are written out up to
// 1e15, and 1e16 takes an exponent. Negative zero keeps its sign.
TEST(JSONExporter, NumberText)
{
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {0.1f, "0.10000000149011612"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3, "0.3333333333333333"},
        {3, "3"},
        {-123, "-123"},
        {-0.0, "-0"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e16, "1e+16"},
        {-0.25, "-0.25"},
        {16777216, "16777216"},
        {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},
        {1234567.0f, "1234567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSONExporter::doubleToString(c.value), c.text) << c.text;

    LuaState state;
    LuaTable t(&state);
    t.setNumber("n", 0.1f);
    EXPECT_EQ(exported(t), R"({"n":0.10000000149011612})");
}

// A table becomes either a list or an object, so one with both string and number keys has no JSON
// form. Even {a = {}, [7] = {}} is refused, although number keys such as 7 are written as names
// when they stand alone.
TEST(JSONExporter, TablesThatJSONCannotHoldAreRefused)
{
    const char* setups[] = {
        // mixed keys, in either order and in nested tables
        "t = {1, a = 2}",
        "t = {a = 1, [2.5] = 2}",
        "t = {x = {1, y = 2}}",
        "t = {{}, a = {}}",
        "t = {a = {}, [7] = {}}",
        // keys that the traversal's indices cannot tell apart
        "t = {[1] = 'a', [1.5] = 'b'}",
        // tables that contain themselves
        "t = {a = 1}; t.me = t",
        "t = {{}}; t[1][1] = t",
    };
    for (const char* setup : setups) {
        LuaState state;
        // The setups are statements that fill a global, because a table can be put inside itself
        // only once it exists.
        run(state, setup);
        LuaTable t = state.globals().getTable("t");
        JSONExporter exporter;
        EXPECT_THROW(t.traverse(exporter), LuaException) << setup;
        // The exception leaves in the middle of a traversal, which must still take its keys and
        // values off the Lua stack.
        EXPECT_EQ(state.top(), 0) << setup;
    }
}

TEST(JSONImporter, FillsTables)
{
    LuaState state;
    // The old members show three outcomes: z is removed by the null, keep is not named in the text
    // and stays, and o is replaced.
    LuaTable t = tableOf(state, "{z = 1, keep = 'k', o = {old = 1}}");
    import(t, R"({"n":2,"s":"t","b":true,"f":false,"z":null,"x":0.1,"d":1,"d":2,)"
              R"("o":{"p":{"q":1}},"l":[1,null,3],"e":[],"m":[[1],{"k":"v"}]})");
    EXPECT_EQ(t.getNumber("n"), 2.0f);
    EXPECT_EQ(t.getString("s"), "t");
    EXPECT_TRUE(t.isBoolean("b"));
    EXPECT_TRUE(t.getBoolean("b"));
    // Tells a stored false from a member that is absent.
    EXPECT_TRUE(t.isBoolean("f"));
    EXPECT_FALSE(t.getBoolean("f"));
    EXPECT_TRUE(t.isNil("z"));
    EXPECT_EQ(t.getString("keep"), "k");
    // The text names d twice, first with 1 and then with 2; the later value wins.
    EXPECT_EQ(t.getNumber("d"), 2.0f);

    // Numbers are stored as floats.
    lua_State* L = state.getLuaState();
    // Reads the stored value through the Lua API, as a double: 0.1 went through float, so it
    // equals 0.1f and not 0.1. pushMember leaves the value on the stack, hence the pop, without
    // which the final check of the stack would fail.
    t.pushMember("x");
    EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(0.1f));
    lua_pop(L, 1);

    // Objects replace, not merge.
    LuaTable o = t.getTable("o");
    EXPECT_TRUE(o.isNil("old"));
    EXPECT_EQ(o.getTable("p").getNumber("q"), 1.0f);
    EXPECT_EQ(o.size(), 1);

    LuaTable l = t.getTable("l");
    EXPECT_EQ(l.getNumber(1), 1.0f);
    EXPECT_TRUE(l.isNil(2));
    EXPECT_EQ(l.getNumber(3), 3.0f);
    // The null in [1,null,3] leaves index 2 empty without moving the 3 down, and size counts the
    // two entries present, not the highest index.
    EXPECT_EQ(l.size(), 2);
    EXPECT_EQ(t.getTable("e").size(), 0);
    LuaTable m = t.getTable("m");
    EXPECT_EQ(m.getTable(1).getNumber(1), 1.0f);
    EXPECT_EQ(m.getTable(2).getString("k"), "v");
    EXPECT_EQ(state.top(), 0);
}

TEST(JSONImporter, RootArraysFillTheTargetFromOne)
{
    LuaState state;
    LuaTable t(&state);
    import(t, R"([1,"a",{"k":true},[2],null,6])");
    EXPECT_EQ(t.getNumber(1), 1.0f);
    EXPECT_EQ(t.getString(2), "a");
    EXPECT_TRUE(t.getTable(3).getBoolean("k"));
    EXPECT_EQ(t.getTable(4).getNumber(1), 2.0f);
    EXPECT_TRUE(t.isNil(5));
    EXPECT_EQ(t.getNumber(6), 6.0f);
    // Six elements came in, but the null stored nothing.
    EXPECT_EQ(t.size(), 5);

    // A plain root value has no members to bring.
    LuaTable u(&state);
    import(u, "5");
    import(u, "\"text\"");
    EXPECT_EQ(u.size(), 0);
}

TEST(JSONImporter, ReleasesItsHandles)
{
    LuaState state;
    LuaTable t(&state);
    // Taken after t is made, so that the reference t itself holds is part of the base.
    const int base = liveReferences(state);
    import(t, R"({"a":{"b":[{"c":[]}]},"d":[[[]]]})");
    EXPECT_EQ(liveReferences(state), base);
    // A traversal cut short by a failure leaves nothing behind either.
    {
        // Neither the object nor the array is ended, so the importer's destructor has to release
        // the handles of both open levels.
        JSONImporter importer(t);
        importer.startObject("x");
        importer.startArray("y");
    }
    EXPECT_EQ(liveReferences(state), base);
    // Tables already begun stay in the target although their ends never came.
    EXPECT_TRUE(t.getTable("x").isTable("y"));
}

TEST(JSONImporter, ExportedTextComesBack)
{
    // Holds only values that survive both ways. 0.5 is exact as a float, whereas 0.1 would come
    // back as 0.10000000149011612, and a function or an infinite number would be lost on export.
    const char* constructors[] = {
        "{a = 1, s = 'x\\n/\\1\\195\\169', t = true, f = false, o = {p = {q = 0.5}}, l = {1, 2, {3}}, e = {}}",
        "{'x', 'y', {}, {k = 'v'}}",
    };
    for (const char* constructor : constructors) {
        LuaState state;
        LuaTable t = tableOf(state, constructor);
        const std::string json = exported(t);
        LuaTable back(&state);
        import(back, json);
        const std::vector<std::string> python = pythonReads({json, exported(back)});
        ASSERT_EQ(python.size(), 2u);
        EXPECT_NE(python[0], "invalid") << json;
        // Compares python3's sorted re-encodings, not the texts themselves, since the two tables
        // may be traversed in different orders.
        EXPECT_EQ(python[0], python[1]) << constructor;
        EXPECT_EQ(back.size(), t.size()) << constructor;
    }
}

// Arrays are written in index order, whatever order the traversal takes; a table
// whose integer keys are not 1 to n keeps them, as an object.
TEST(JSONExporter, ArraysInIndexOrderAndOtherKeysKept)
{
    const struct
    {
        const char* setup;
        // Null for the long list, whose expected text is built after the loop. Number keys kept as
        // names come in ascending order, such as -1, 0, 5, so the other texts can be compared
        // exactly.
        const char* json;
    } cases[] = {
        {"t = {[3] = 'c', [2] = 'b', [1] = 'a'}", R"(["a","b","c"])"},
        {"t = {'a', 'b', 'c'} t[2] = nil", R"({"1":"a","3":"c"})"},
        {"t = {} for i = 60, 1, -1 do t[i] = i end t[61] = 61", nullptr},
        {"t = {l = {[2] = {x = 1}, [1] = {y = {[2] = true, [1] = false}}}}", R"({"l":[{"y":[false,true]},{"x":1}]})"},
        {"t = {l = {[5] = 'e', [-1] = 'm', [0] = 'z'}}", R"({"l":{"-1":"m","0":"z","5":"e"}})"},
        {"t = {{1, 2}, [3] = {[2] = 'x'}}", R"({"1":[1,2],"3":{"2":"x"}})"},
        {"t = {n = {[2] = {}, [1] = {}}}", R"({"n":[{},{}]})"},
        {"t = {[2] = 'only'}", R"({"2":"only"})"},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) {
        LuaState state;
        run(state, c.setup);
        LuaTable t = state.globals().getTable("t");
        texts.push_back(exported(t));
        if (c.json) {
            EXPECT_EQ(texts.back(), c.json) << c.setup;
        }
        EXPECT_EQ(state.top(), 0) << c.setup;
    }
    std::string list = "[";
    for (int i = 1; i <= 61; ++i)
        list += (i > 1 ? "," : "") + std::to_string(i);
    // Index 2 is the case that fills keys 60 down to 1 and then adds 61; a case inserted before it
    // would shift this index.
    EXPECT_EQ(texts[2], list + "]");
    // python3's strict reader reads them all.
    const std::vector<std::string> python = pythonReads(texts);
    ASSERT_EQ(python.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_NE(python[i], "invalid") << texts[i];
}
