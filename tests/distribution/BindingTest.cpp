/*
 * Checks how Lua scripts see C++ objects through the two probe modules: error wording, overload
 * choice, number conversion, ownership, base classes and repeated opening. The fixture tests open
 * both modules in a new state, run short chunks through Script and compare the text that comes
 * back, often beside a native counter or the shared widget. Those counters and the type records
 * belong to the process and not to a Lua state, so counts are compared with a value read earlier
 * in the same test. The BindingOpen tests build their own states, because some of them depend on
 * when and how often a module is opened.
 */
#include "BindingFixture.h"
#include "Probe.h"

#include "bind/Binding.h"
#include "lua/LuaBoundary.h"
#include "lua/LuaNumbers.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

namespace {

using bindtest::Case;
using bindtest::Script;

// Googletest builds a new fixture for each test, so globals never pass from one test to the next.
// ProbeA opens before ProbeB, and the test on classes of one name relies on that order.
class Binding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        script.open(luaopen_ProbeA);
        script.open(luaopen_ProbeB);
        // The widget sits in a global so that a test can let go of it with w = nil and then
        // collect; until then it counts as reachable.
        script.run("w = ProbeA.Widget()");
    }
    Script script;
};

// Shared by the three scaleBy rows that fit no overload: a text that is no number, a missing
// argument and nil. The comparison is exact, so the indentation and the final newline matter.
const std::string SCALE_OVERLOAD = "Wrong arguments for overloaded function 'Widget_scaleBy'\n"
                                   "  Possible C/C++ prototypes are:\n"
                                   "    probe::Widget::scaleBy(float) const\n"
                                   "    probe::Widget::scaleBy(probe::Widget const &) const\n";

// Argument counts include the receiver: w.mix(w, 1) passes two values, while w:mix(1, 2, 3) passes
// four because the colon puts w in front. A row that raised nothing would come back as "(no
// error)" and fail.
TEST_F(Binding, ErrorTexts)
{
    // A light userdata is a bare address with no type attached, so even the address of a real
    // Widget has to be refused as unknown.
    lua_pushlightuserdata(script.L(), &probe::sharedWidget());
    lua_setglobal(script.L(), "light");
    // The function's spelling tells which check failed. A wrong Lua kind reports the C++ name,
    // probe::Widget::mix, and a userdata of the wrong type reports the wrapper name, Widget_mix.
    // As a pointer receiver nil gets past the kind check and fails later under the wrapper name,
    // but for a reference, as in w:same(nil), it already fails the kind check.
    const Case cases[] = {
        {"w.mix(w, 1)", "Error in probe::Widget::mix expected 3..3 args, got 2"},
        {"w:mix(1, 2, 3)", "Error in probe::Widget::mix expected 3..3 args, got 4"},
        {"w:mix('a', 2)", "Error in probe::Widget::mix (arg 2), expected 'float' got 'string'"},
        // Kinds are checked for every argument before any conversion.
        {"w.mix(ProbeA.Base(), 1, {})", "Error in probe::Widget::mix (arg 3), expected 'float' got 'table'"},
        {"w.mix(ProbeA.Base(), 1, 2)", "Error in Widget_mix (arg 1), expected 'probe::Widget *' got 'probe::Base *'"},
        {"w.mix(nil, 1, 2)", "Error in Widget_mix (arg 1), expected 'probe::Widget *' got 'nil'"},
        {"w.mix(5, 1, 2)", "Error in probe::Widget::mix (arg 1), expected 'probe::Widget const *' got 'number'"},
        {"w:same(nil)", "Error in probe::Widget::same (arg 2), expected 'probe::Widget const &' got 'nil'"},
        {"w:same(foreign())",
         "Error in Widget_same (arg 2), expected 'probe::Widget *' got 'userdata (unknown type)'"},
        {"w:attach(light)", "Error in Widget_attach (arg 2), expected 'probe::Widget *' got 'userdata (unknown type)'"},
        {"w:attach(ProbeA.ProbeA_SPRITE)",
         "Error in Widget_attach (arg 2), expected 'probe::Widget *' got 'probe::Sprite *'"},
        {"w:resize(-1)", "number must not be negative"},
        {"w:resize(0/0)", "number must not be negative"},
        {"w:scaleBy('x')", SCALE_OVERLOAD},
        {"w:scaleBy()", SCALE_OVERLOAD},
        {"w:scaleBy(nil)", SCALE_OVERLOAD},
        {"ProbeA.ProbeA_VERSION = 4", "This variable is immutable"},
        {"w.size = 3", "This variable is immutable"},
        {"w.weight = 'heavy'", "Error in probe::Widget::weight (arg 2), expected 'float' got 'string'"},
        {"w:fail()", "widget failed"},
        // An array argument reads four elements; the pointer's userdata holds one.
        {"w:sum4(w:weightData())", "Error in Widget_sum4 (arg 2), expected 'float *' got 'float *'"},
        {"ProbeA.ProbeA_refs(w:box())", "Error in ProbeA_refs (arg 1), expected 'probe::Base *' got 'probe::Box *'"},
        {"ProbeA.ProbeA_refs(true)", "Error in probe::refs (arg 1), expected 'probe::Base const *' got 'boolean'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.error(c.script), c.expected) << c.script;
}

// The result marks the overload that ran and is no scaled value: 1 for the object version, 2 for
// the number version, which is why '3' gives 2 as well. A Gadget lands on the object version
// because it converts to a Widget.
TEST_F(Binding, DispatchTriesObjectsBeforeNumbers)
{
    const Case cases[] = {
        {"return w:scaleBy(w)", "1"},
        {"return w:scaleBy(ProbeB.Gadget())", "1"},
        {"return w:scaleBy(2)", "2"},
        {"return w:scaleBy('3')", "2"},
        // nil passes a pointer parameter as null, in plain wrappers too.
        {"return w:attach(nil)", "nil"},
        {"return bind_equals(w:attach(w), w)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The chunk ends in a value of its own, so an error raised by attach(nil) would show as
    // different text.
    EXPECT_EQ(script.run("w:attach(nil) return 1"), "1");
    EXPECT_EQ(probe::sharedWidget().attached, nullptr);
}

// Integer parameters cut toward zero, take NaN as 0 and stop at the limits of the type, cases
// where a plain C++ cast from double would be undefined for NaN and 1e20. Unsigned parameters also
// stop at their upper limit, but a negative number raises, as ErrorTexts shows.
TEST_F(Binding, NumbersConvertByParameterType)
{
    // The mix row builds its expected text from the same float sum, since 1.0f + 0.1f widened to
    // double is not 1.1. The precise row is the opposite case: 0.1 would not compare equal after a
    // trip through float.
    const Case cases[] = {
        {"return w:wide(2.9)", "2"},
        {"return w:wide(-2.9)", "-2"},
        {"return w:wide(0/0)", "0"},
        {"return w:wide(1e20)", std::to_string(INT_MAX)},
        {"return w:wide(-1e20)", std::to_string(INT_MIN)},
        {"return w:wide('12')", "12"},
        {"return w:precise(0.1) == 0.1", "true"},
        // float parameters narrow; the float result comes back widened.
        {"return w:mix(1, 0.1)", lua::detail::numberText(1.0f + 0.1f)},
        {"w:resize(4.7) return w.weight", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // From here w is the shared widget, whose count the test can read natively: 4.7 is stored as
    // 4, and 1e20 as the largest unsigned value.
    script.run("w = ProbeA.ProbeA_shared() w:resize(4.7)");
    EXPECT_EQ(probe::sharedWidget().count, 4u);
    script.run("w:resize(1e20)");
    EXPECT_EQ(probe::sharedWidget().count, UINT_MAX);
}

TEST_F(Binding, ObjectsAndModuleTables)
{
    // Rows run in order on one state, so an assignment stays visible to later rows. bind_equals on
    // anything but two objects returns no value at all, not false, hence the select('#') rows.
    // Writing an unknown member of an object is dropped silently, while a module table keeps new
    // names. The pair holds 5 and 6, so 5 * 10 + 6 gives 56.
    const Case cases[] = {
        {"return bind_type(5)", "number"},
        {"return bind_type()", "no value"},
        {"return bind_type(w)", "probe::Widget *"},
        {"return bind_type(foreign())", "userdata (unknown type)"},
        {"return select('#', bind_equals(1, 2))", "0"},
        {"return select('#', bind_equals(w, 2))", "0"},
        {"w.nothing = 5 return w.nothing", "nil"},
        {"w.weight = 2.5 return w.weight", "2.5"},
        {"return w.size", "4"},
        // Base members come with the class.
        {"return w:refs()", "1"},
        {"return w.__disown ~= nil", "true"},
        {"ProbeA.extra = 7 return ProbeA.extra", "7"},
        {"return ProbeA.missing", "nil"},
        {"return ProbeA.ProbeA_VERSION", "3"},
        {"return ProbeA.ProbeA_ANSWER", "42"},
        {"ProbeA.ProbeA_ANSWER = 1 return ProbeA.ProbeA_ANSWER", "1"},
        {"return ProbeA.ProbeA_HALF", "0.5"},
        {"return ProbeA.ProbeA_NAME", "probe"},
        {"return ProbeA.ProbeA_LETTER", "x"},
        {"return bind_type(ProbeA.ProbeA_SPRITE)", "probe::Sprite *"},
        {"return ProbeA.ProbeA_PAIR.a * 10 + ProbeA.ProbeA_PAIR.b", "56"},
        {"return bind_equals(ProbeA.ProbeA_SPRITE, ProbeB.ProbeB_sprite())", "true"},
        {"return ProbeA.Widget ~= nil and ProbeA.Pair == nil", "true"},
        {"return w:box().w", "error: "},
    };
    // The last row only has to fail, whatever Lua's message says, so the first comparison looks at
    // the prefix alone.
    for (const Case& c : cases) {
        const std::string r = script.run(c.script);
        EXPECT_EQ(r.substr(0, c.expected.size()), c.expected) << c.script;
        // A prefix match would let "42" pass for "4"; rows that expect a value are therefore
        // compared whole too.
        if (c.expected != "error: ") {
            EXPECT_EQ(r, c.expected) << c.script;
        }
    }
}

// Each push wraps the pointer in a new userdata, and Lua's == compares these by identity here.
// Scripts need bind_equals to ask whether two values stand for the same C++ object.
TEST_F(Binding, PushesOfOnePointerAreDistinctValues)
{
    script.run("a = ProbeA.ProbeA_shared() b = ProbeA.ProbeA_shared()");
    EXPECT_EQ(script.run("return a == b"), "false");
    EXPECT_EQ(script.run("return bind_equals(a, b)"), "true");
    EXPECT_EQ(script.run("return tostring(a) ~= tostring(b)"), "true");
    const std::string text = script.run("return tostring(a)");
    std::smatch m;
    // The digits must be the address of the userdata block, not of the widget inside it, or a and
    // b would print alike.
    ASSERT_TRUE(std::regex_match(text, m, std::regex("<Widget userdata: ([0-9A-F]+)>"))) << text;
    lua_getglobal(script.L(), "a");
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), reinterpret_cast<uintptr_t>(lua_touserdata(script.L(), -1)));
    lua_pop(script.L(), 1);
}

// Setting a global to nil destroys nothing by itself; the full collection after it runs the
// finalizers, so the counter can be read at once. Each expected total adds to the one before it,
// so a step inserted in the middle shifts all later numbers.
TEST_F(Binding, OwnershipFollowsTheRows)
{
    const int destroyed = probe::Counts::baseDestroyed;
    EXPECT_EQ(script.run("b = ProbeA.Base() return b:refs()"), "1");
    script.run("b = nil");
    script.collect();
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 1);

    // A new object handed over by an operation holds one reference too.
    EXPECT_EQ(script.run("c = w:clone() return c:refs()"), "1");
    script.run("c = nil");
    script.collect();
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 2);

    // Disowned: collection leaves it, with the constructor's reference.
    script.run("d = ProbeA.Base() d:__disown()");
    // The pointer has to be read while d still exists, because after the collection nothing in Lua
    // leads to the object any more.
    lua_getglobal(script.L(), "d");
    auto* kept = static_cast<probe::Base*>(bind::bindUserdata(script.L(), -1)->pointer);
    lua_pop(script.L(), 1);
    script.run("d = nil");
    script.collect();
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 2);
    EXPECT_EQ(kept->references(), 1);
    // The constructor's reference now belongs to the test, and dropping it destroys the object.
    kept->release();
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 3);

    // Borrowed values are never touched.
    script.run("s = ProbeA.ProbeA_shared() s = nil w = nil");
    script.collect();
    // The one new destruction is the fixture's own w, counted through its Base part. The shared
    // widget adds none.
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 4);
    EXPECT_EQ(probe::sharedWidget().references(), 0);
    EXPECT_EQ(probe::sharedWidget().weight, 1.0f);

    // Owned values of class-less types are freed, by value or handed over.
    script.run("x = ProbeA.Widget():box() y = ProbeA.ProbeA_newBox()");
    // Read after both boxes exist, so temporaries destroyed while returning a box by value are
    // already in the count and only the two held boxes remain.
    const int boxes = probe::Counts::boxDestroyed;
    EXPECT_EQ(script.run("return bind_type(x)"), "probe::Box *");
    script.run("x = nil y = nil");
    script.collect();
    EXPECT_EQ(probe::Counts::boxDestroyed, boxes + 2);
}

// The view points into the widget's own storage, so collecting the widget first would leave c
// dangling. Dropping w must therefore destroy nothing while c is reachable.
TEST_F(Binding, ViewsKeepTheirOwnerAlive)
{
    const int destroyed = probe::Counts::baseDestroyed;
    script.run("c = w:cornerData() w = nil");
    script.collect();
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed);
    // This view is accepted where ErrorTexts has weightData refused, because it covers the four
    // elements that sum4 reads.
    EXPECT_EQ(script.run("return ProbeA.Widget():sum4(c)"), "10");
    script.run("c = nil");
    script.collect();
    // Two widgets are gone: the one c kept alive and the temporary made for the sum4 call.
    EXPECT_EQ(probe::Counts::baseDestroyed, destroyed + 2);
}

TEST_F(Binding, ClassesOfOneNameKeepTheirMembers)
{
    // ProbeB opened last: its Pair is the one in BIND, and ProbeA's Pair keeps its own.
    EXPECT_EQ(script.run("return ProbeB.Pair():kind()"), "2");
    EXPECT_EQ(script.run("local p = ProbeA.ProbeA_pair() return p.a .. p.b"), "56");
    EXPECT_EQ(script.run("return ProbeA.ProbeA_pair().kind"), "nil");
    // Steps from the registry through BIND and Pair to the method table. Each lookup leaves one
    // more value on the stack, hence the final pop of four. Since ProbeA's Pair has no kind,
    // finding it here shows whose class holds the name.
    lua_getfield(script.L(), LUA_REGISTRYINDEX, "BIND");
    lua_getfield(script.L(), -1, "Pair");
    lua_getfield(script.L(), -1, ".fn");
    lua_getfield(script.L(), -1, "kind");
    EXPECT_TRUE(lua_iscfunction(script.L(), -1));
    lua_pop(script.L(), 4);
}

// A base that does not start at the object's own address needs its pointer adjusted, otherwise
// weight would be read from the wrong place. The result fits first * weight + second: 1 * 2 + 2 =
// 4.
TEST_F(Binding, SecondBaseConvertsThroughItsOffset)
{
    script.run("g = ProbeB.Gadget() g.weight = 2");
    EXPECT_EQ(script.run("return g:mix(1, 2)"), "4");
    EXPECT_EQ(script.run("return g:level()"), "5");
    EXPECT_EQ(script.run("return g:refs()"), "1");
    EXPECT_EQ(script.run("return ProbeA.ProbeA_refs(g)"), "1");
    // Conversion goes from derived to base only, so a plain Widget is refused where a Gadget is
    // needed.
    EXPECT_EQ(script.error("return ProbeB.Gadget().level(w)"),
              "Error in Gadget_level (arg 1), expected 'probe::Gadget *' got 'probe::Widget *'");
}

TEST_F(Binding, NativeFailuresKeepTheirType)
{
    EXPECT_EQ(script.run("local ok, e = pcall(w.fail, w) return tostring(ok) .. ' ' .. e"), "false widget failed");
    script.run("function f() w:fail() end");
    // The exception starts in C++, crosses the Lua function f and must leave protectedCall as a
    // C++ exception, although pcall in a script sees the same failure as plain text.
    lua_getglobal(script.L(), "f");
    EXPECT_THROW(lua::detail::protectedCall(script.L(), 0, 0), std::runtime_error);
}

// What the first open of a process does: the records merge once per process, so this runs
// in a process of its own (a re-run of the binary, not a fork of this one).
TEST(BindingOpen, TypeKnownFirstWithoutItsBaseConvertsOnceTheBaseOpens)
{
    // Googletest puts its flags back after each test, so this setting does not reach the others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports on standard error because that is what EXPECT_EXIT searches; other output
    // there, such as ProbeB's failing module text, does not disturb the match. Gadget gains mix
    // only when ProbeB opens again after ProbeA, and 1 * 1 + 2 then gives 3.
    EXPECT_EXIT(
        {
            Script script;
            script.open(luaopen_ProbeB);
            // ProbeB knows the base by name only: it is not resolved, Gadget lacks Widget's members.
            const std::string before = script.run("return ProbeB.Gadget().mix");
            script.open(luaopen_ProbeA);
            const std::string refs = script.run("return ProbeA.ProbeA_refs(ProbeB.ProbeB_sprite())");
            script.open(luaopen_ProbeB);
            const std::string after = script.run("return ProbeB.Gadget():mix(1, 2)");
            std::fprintf(stderr, "results: %s %s %s\n", before.c_str(), refs.c_str(), after.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "results: nil 0 3\n");
}

// Number of entries in the cast list of T's shared record.
template <class T>
int castsOf()
{
    int n = 0;
    // The record is asked for through ProbeA, yet its list also counts Gadget from ProbeB, since
    // both modules share one record for each type.
    for (bind::BindingCast* c = bind::record<ProbeA, T>()->casts; c; c = c->next)
        ++n;
    return n;
}

// A type merged again by a second state or a repeated open would appear as an extra cast, so the
// counts must stay at 4 and 2.
TEST(BindingOpen, SecondStateSharesTheRecordsMergedOnce)
{
    Script first;
    first.open(luaopen_ProbeA);
    first.open(luaopen_ProbeB);
    // Base takes Base, Widget, Sprite and Gadget; Widget takes Widget and Gadget.
    EXPECT_EQ(castsOf<probe::Base>(), 4);
    EXPECT_EQ(castsOf<probe::Widget>(), 2);
    // The second state opens the modules in reverse order, and ProbeA twice, while the first is
    // still alive. The last check shows that the first still works afterwards.
    Script second;
    second.open(luaopen_ProbeB);
    second.open(luaopen_ProbeA);
    second.open(luaopen_ProbeA);
    EXPECT_EQ(castsOf<probe::Base>(), 4);
    EXPECT_EQ(castsOf<probe::Widget>(), 2);
    EXPECT_EQ(second.run("local g = ProbeB.Gadget() g.weight = 3 return g:mix(1, 1)"), "4");
    EXPECT_EQ(second.run("return ProbeA.ProbeA_refs(ProbeB.ProbeB_sprite())"), "0");
    EXPECT_EQ(second.run("return ProbeA.IntVector(2, 7.9)[1]"), "7");
    EXPECT_EQ(first.run("return ProbeA.Widget():mix(2, 1)"), "3");
}

// Script::open reports a raised error as a test failure, so this also shows that a failing module
// text does not make the open itself fail. The sprite check at the end shows the module is usable.
TEST(BindingOpen, FailingModuleTextGoesToStandardError)
{
    Script script;
    testing::internal::CaptureStderr();
    script.open(luaopen_ProbeB);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("probe text failed"), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(script.run("return bind_type(ProbeB.ProbeB_sprite())"), "probe::Sprite *");
}

// The runner of the modules' user parts: results and failures leave nothing behind.
TEST(BindingOpen, ModuleTextLeavesTheStackAsFound)
{
    Script script;
    lua_State* L = script.L();
    // A marker under everything the runner does: popping too much would remove it, and a leftover
    // result or message would raise the top above 1.
    lua_pushinteger(L, 7);
    bind::bindRunModuleCode(L, "ran = (ran or 0) + 1 return 1, 2, 3");
    bind::bindRunModuleCode(L, "");
    bind::bindRunModuleCode(L, nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    testing::internal::CaptureStderr();
    // Level 0 keeps Lua from putting a position in front, so the output begins with these 12
    // characters and a newline, the 13 compared below.
    bind::bindRunModuleCode(L, "error('late failure', 0)");
    // This one fails while compiling, so its message carries the chunk name and line, and ran is
    // left alone.
    bind::bindRunModuleCode(L, "ran = ran +");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.substr(0, 13), "late failure\n") << err;
    EXPECT_NE(err.find("[string \"ran = ran +\"]:1:"), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 7);
    EXPECT_EQ(script.run("return ran"), "1");
}

} // namespace
