/*
 * Checks the Lang module against the native functions behind it; where a result can be computed,
 * the expected value often comes from calling the same C++ function. Each test opens the module in
 * a new state, and native values reach the scripts as borrowed globals. The rows of a table run in
 * order on that state, and several use globals that earlier rows have set, so they cannot be
 * reordered freely. Error messages are compared whole, including the order of the listed
 * prototypes.
 */
#include "BindingFixture.h"

#include "distribution/Lang/Lang.h"
#include "bind/Wrap.h"
#include "lang/Identifier.h"
#include "lang/Math.h"
#include "lang/string.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

using bindtest::Case;
using bindtest::Script;
using distribution::lang_module::Lang;
using lang::Identifier;

// The state is closed with the fixture, after the test body has returned, so globals can outlast
// the test's local variables.
class LangModule : public ::testing::Test
{
protected:
    void SetUp() override { script.open(luaopen_Lang); }

    // Pushes a native value as the module would, borrowed, into the global name.
    template <class T>
    void global(const char* name, T* value)
    {
        // The final 0 pushes the value without ownership, so the collector will not free it and
        // the caller must keep it valid while scripts use it. T may also be a function type, as
        // with attach below, and a function pointer does not convert to void * by itself, hence
        // toVoid.
        bind::bindPushPointer(script.L(), bind::toVoid(value), bind::record<Lang, T>(), 0);
        lua_setglobal(script.L(), name);
    }

    Script script;
};

// Halves of both signs show how rounding and cutting differ. 8 is a power of two but no square,
// and 9 is a square but no power of two. -2.5 lies outside the domain of functions such as sqrt
// and log, and NaN checks that it passes through.
const double INPUTS[] = {2.5, -2.5, 0, 8, 9, NAN};

// The parentheses let the text follow a function name directly as its argument list, and they keep
// a negative number together inside a longer list. NaN has no literal in Lua, so it is written as
// 0/0. The six decimals of to_string are exact for these inputs.
std::string luaNumber(double x)
{
    return std::isnan(x) ? "(0/0)" : "(" + std::to_string(x) + ")";
}

// Both sides compute in float, and sameNumber compares the results as numbers inside Lua, so no
// digits are lost in printing and a NaN result matches NaN.
TEST_F(LangModule, MathCommandsMatchTheEngine)
{
    using F1 = float (*)(float);
    using F2 = float (*)(float, float);
    const std::pair<const char*, F1> unary[] = {
        {"round", lang::Math::round},
        {"acos", lang::Math::acos},
        {"asin", lang::Math::asin},
        {"atan", lang::Math::atan},
        {"ceil", lang::Math::ceil},
        {"cos", lang::Math::cos},
        {"exp", lang::Math::exp},
        {"floor", lang::Math::floor},
        {"log", lang::Math::log},
        {"log2", lang::Math::log2},
        {"rint", lang::Math::rint},
        {"sin", lang::Math::sin},
        {"sqrt", lang::Math::sqrt},
        {"tan", lang::Math::tan},
        {"toDegrees", lang::Math::toDegrees},
        {"toRadians", lang::Math::toRadians},
    };
    const std::pair<const char*, F2> binary[]
        = {{"atan2", lang::Math::atan2}, {"pow", lang::Math::pow}, {"fmod", lang::Math::fmod}};
    for (double x : INPUTS) {
        const std::string arg = luaNumber(x);
        for (const auto& [name, f] : unary)
            EXPECT_TRUE(script.sameNumber(std::string("return Lang.Math_") + name + arg, f(static_cast<float>(x))))
                << name << arg;
        // The second operand stays at 3: for 2.5, pow gives 15.625 on both sides.
        for (const auto& [name, f] : binary)
            EXPECT_TRUE(script.sameNumber(std::string("return Lang.Math_") + name + "(" + arg + ", 3)",
                                          f(static_cast<float>(x), 3.0f)))
                << name << arg;
        EXPECT_EQ(script.run("return Lang.Math_isNaN" + arg),
                  lang::Math::isNaN(static_cast<float>(x)) ? "true" : "false");
        // The integer helpers take unsigned numbers.
        const char* unsignedNames[] = {"log2i", "ceilPow2", "isPow2", "isSquare"};
        for (const char* name : unsignedNames) {
            const std::string code = std::string("return Lang.Math_") + name + arg;
            // Written as a negation so that NaN takes this branch too; x < 0 would be false for it
            // and let it reach the cast below.
            if (!(x >= 0)) {
                EXPECT_EQ(script.error(code), "number must not be negative") << code;
                continue;
            }
            // The cast cuts 2.5 to 2, as the binding does for an unsigned parameter.
            const auto n = static_cast<uint32_t>(x);
            // Building a std::string makes these comparisons look at the characters; comparing two
            // char pointers would compare addresses.
            const std::string expected = name == std::string("log2i") ? std::to_string(lang::Math::log2i(n))
                : name == std::string("ceilPow2")                     ? std::to_string(lang::Math::ceilPow2(n))
                : name == std::string("isPow2")                       ? (lang::Math::isPow2(n) ? "true" : "false")
                                                                      : (lang::Math::isSquare(n) ? "true" : "false");
            EXPECT_EQ(script.run(code), expected) << code;
        }
    }
    EXPECT_TRUE(script.sameNumber("return Lang.Math_PI", lang::Math::PI));
    EXPECT_TRUE(script.sameNumber("return Lang.Math_E", lang::Math::E));
}

TEST_F(LangModule, TextCommands)
{
    // Lua has no long double, so the value goes in as a pointer to this local, which has to stay
    // in scope until the rows have run.
    long double boxed = 2.5L;
    global("boxed", &boxed);
    // A plain number takes an integer version of to_string, so 3.7 becomes 3; the boxed value
    // reaches the long double one. toupper leaves the two bytes of the accented letter alone. The
    // Euro sign goes through UTF-16 and UTF-32 and must come back as the same three bytes. Reading
    // Lang.RUN twice gives two userdata for one event, so they differ under ~= but match under
    // bind_equals.
    const Case cases[] = {
        {"return Lang.to_string(3.7)", "3"},
        {"return Lang.to_string(-3.7)", "-3"},
        {"return Lang.to_string('12')", "12"},
        {"return Lang.to_string(boxed)", lang::string::to_string(2.5L)},
        {"return Lang.toupper('abc\\195\\169') .. Lang.tolower('XyZ')", "ABC\xc3\xa9xyz"},
        {"return '[' .. Lang.trim(' \\t a b\\r\\n') .. ']'", "[a b]"},
        {"return bind_type(Lang.split('a,b', ','))", "std::vector< std::string > *"},
        {"return Lang.toUTF8string(Lang.toUTF16string('h\\195\\169llo'))", "h\xc3\xa9llo"},
        {"return Lang.toUTF8string(Lang.toUTF32string(Lang.toUTF16string('\\226\\130\\172')))", "\xe2\x82\xac"},
        {"return Lang.toUTF8string(Lang.towstring(Lang.toUTF32string('ok')))", "ok"},
        {"return bind_type(Lang.toUTF16string('x'))", "std::basic_string< uint16_t > *|lang::u16string *"},
        {"return Lang.getNextID() + 1 == Lang.getNextID()", "true"},
        {"local a, b = Lang.RUN, Lang.RUN return tostring(a ~= b) .. tostring(bind_equals(a, b))", "truetrue"},
        {"return bind_type(Lang.RUN)", "lang::event::Event< void (std::function< void () >) > *"},
        {"return bind_type(Lang.getPropertyHandlers())", "std::map< std::string,lang::PropertyHandlers > *"},
        {"Lang.process(0.5) Lang.clearEvents() return 1", "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;

    // Both sides scan the same text, with leading blanks and trailing letters, so the test fixes
    // no value itself and only asks that they agree.
    const char* text = "  3.25e1xyz";
    EXPECT_TRUE(script.sameNumber("return Lang.scanDouble('  3.25e1xyz', nil, nil)",
                                  static_cast<double>(lang::string::scanDouble(text, nullptr, nullptr))));
    // C++ fills a buffer of the caller's, while the script gets the word as a second result after
    // the count. The limit of 16 is the size of this buffer.
    char word[16];
    const int count = lang::string::scanString(" hello world", word, 16, nullptr);
    EXPECT_EQ(script.run("local n, w = Lang.scanString(' hello world', nil, 16, nil) return n .. ' ' .. w"),
              std::to_string(count) + " " + word);
    // A limit of 3 is shorter than the word, so this compares how both sides cut it. The text
    // given in place of the buffer must not change the outcome.
    const int cut = lang::string::scanString(" hello world", word, 3, nullptr);
    EXPECT_EQ(script.run("local n, w = Lang.scanString(' hello world', 'buffer', 3, nil) return n .. ' ' .. w"),
              std::to_string(cut) + " " + word);
}

TEST_F(LangModule, Identifiers)
{
    // Taken natively before any row runs, so that the number can be used further down to build an
    // identifier that has to give this name back.
    const uint32_t handle = Identifier::solveHandle("lang-test-known");
    // a and b are separate objects with the same name: == is true through the class's own
    // comparison, while bind_equals compares the pointers and says false. Both stay global for the
    // rows below. A default identifier has an empty name, sorts after a and does not equal the
    // empty text. The number 1e9 is accepted as a handle but yields an identifier that is not
    // valid.
    const Case cases[] = {
        {"a = Lang.Identifier('lang-test-known') b = Lang.Identifier('lang-test-known') return a == b", "true"},
        {"return bind_equals(a, b)", "false"},
        {"return a:name() .. tostring(a:isValid())", "lang-test-known" + std::string("true")},
        {"return Lang.Identifier(a) == a", "true"},
        {"return Lang.Identifier(1e9):isValid()", "false"},
        {"return '[' .. Lang.Identifier():name() .. ']'", "[]"},
        {"return a < Lang.Identifier() and not (Lang.Identifier() < a)", "true"},
        {"return a:__eq('lang-test-known') and a:__eq(Lang.Identifier('lang-test-known'))", "true"},
        {"return a:__eq('lang-test-never-interned')", "false"},
        {"return Lang.Identifier():__eq('')", "false"},
        // The operator between an identifier and a text never calls __eq.
        {"return a == 'lang-test-known'", "false"},
        {"return Lang.Identifier_INVALID", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    EXPECT_EQ(script.run("return Lang.Identifier(" + std::to_string(handle) + "):name()"), "lang-test-known");
    // Comparing with an unknown text must not add that text to the table, so the native lookup
    // still has to find nothing after the rows have run.
    EXPECT_EQ(Identifier::findHandle("lang-test-never-interned"), Identifier::INVALID);
}

TEST_F(LangModule, ObjectsLinksAndProperties)
{
    // Returning the status it is given lets the link take whatever state was asked for. It is
    // static because the script's global l holds the Link until the state closes, which is after
    // this function has returned.
    static lang::event::Link::StatusFunction connector
        = [](lang::event::Link&, lang::event::Link::Status s) { return s; };
    global("connector", &connector);
    // The same function stands in for the attach, detach and delete handlers, since these share
    // one signature; bind_type below shows the names joined by bars for a single type.
    distribution::lang_module::PropertyFunction* attach = &lang::attachProperty<int>;
    global("attach", attach);
    int id = 3;
    global("id", &id);
    // The reference count goes 1, 2, 1 as the script takes a reference and gives it back, and a
    // copied Object starts again at 1. A new Link reads "11": status 1, disconnected, and one
    // reference. connect then gives 0 and disconnect 1 again. Handlers left out or given as nil
    // read back as nil, and the three-argument constructor puts attach only in the second slot.
    const Case cases[] = {
        {"return bind_type(id)", "int *|lang::event::event_id_t *"},
        {"return bind_type(attach)",
         "lang::propertyDeleteFn|lang::propertyDetachFn|void (*)(lang::PropertyObject &,std::string const "
         "&)|lang::propertyAttachFn"},
        {"o = Lang.Object() return o:references()", "1"},
        {"o:addReference() return o:references()", "2"},
        {"o:release() return o:references()", "1"},
        {"return Lang.Object(o):references()", "1"},
        {"l = Lang.Link(connector) return l:status() .. l:references()", "11"},
        {"l:connect() return l:status()", "0"},
        {"l:disconnect() return l:status()", "1"},
        {"return Lang.Link_CONNECTED .. Lang.Link_DISCONNECTED .. Lang.Link_DESTRUCTED", "012"},
        {"Lang.Link_CONNECTED = 5 return Lang.Link_CONNECTED", "5"},
        {"Lang.own = 1 return Lang.own", "1"},
        {"p = Lang.PropertyObject() return tostring(p:attached()) .. tostring(p:findDynamicProperty('x'))",
         "falsefalse"},
        {"return bind_type(p:getProperties()) == bind_type(p:getDynamicProperties())", "true"},
        {"return bind_type(p:getProperties())", "std::map< std::string,lang::PropertyObject::Record > *"},
        {"h = Lang.PropertyHandlers() return tostring(h.attachFunc) .. tostring(h.detachFunc) .. "
         "tostring(h.deleteFunc)",
         "nilnilnil"},
        {"g = Lang.PropertyHandlers(attach) h.detachFunc = g.attachFunc return bind_equals(h.detachFunc, attach)",
         "true"},
        {"return bind_equals(Lang.PropertyHandlers(nil, attach, nil).detachFunc, attach)", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The rows compared the handlers through Lua; this reads the struct itself. The pointer stays
    // usable after the pop because the global h still holds the userdata.
    lua_getglobal(script.L(), "h");
    auto* handlers = static_cast<lang::PropertyHandlers*>(bind::bindUserdata(script.L(), -1)->pointer);
    lua_pop(script.L(), 1);
    EXPECT_EQ(handlers->detachFunc, attach);
    // Only detachFunc was assigned, so a write that landed in the neighbouring slot would show
    // here.
    EXPECT_EQ(handlers->attachFunc, nullptr);
}

// Covers each stage at which a call can be refused: a constant that cannot be assigned, the
// argument count, the Lua kind, the overload choice, the conversion of a value, and a failure
// raised while the call itself runs.
TEST_F(LangModule, Errors)
{
    // Identifier(-1) picks the number version and is refused for its sign, so no prototypes are
    // listed; Identifier(nil) likewise picks the char const * version and then fails. The count
    // comes first: scanString with five arguments reports the count and not the -1. A new Object
    // holds one reference that the script did not take, so releasing it straight away is refused,
    // unlike in the test above, where addReference came first.
    const Case cases[] = {
        {"Lang.Math_PI = 1", "This variable is immutable"},
        {"Lang.RUN = 1", "This variable is immutable"},
        {"Lang.Math_sin()", "Error in lang::Math::sin expected 1..1 args, got 0"},
        {"Lang.Math_sin('x')", "Error in lang::Math::sin (arg 1), expected 'float' got 'string'"},
        {"Lang.to_string('x')",
         "Wrong arguments for overloaded function 'to_string'\n  Possible C/C++ prototypes are:\n"
         "    lang::string::to_string(int)\n    lang::string::to_string(long)\n"
         "    lang::string::to_string(long long)\n    lang::string::to_string(unsigned int)\n"
         "    lang::string::to_string(unsigned long)\n    lang::string::to_string(unsigned long long)\n"
         "    lang::string::to_string(float)\n    lang::string::to_string(double)\n"
         "    lang::string::to_string(long double)\n"},
        {"Lang.toUTF8string('x')",
         "Wrong arguments for overloaded function 'toUTF8string'\n  Possible C/C++ prototypes are:\n"
         "    lang::string::toUTF8string(lang::u16string const &)\n"
         "    lang::string::toUTF8string(lang::u32string const &)\n"
         "    lang::string::toUTF8string(std::wstring const &)\n"},
        {"Lang.Identifier(-1)", "number must not be negative"},
        {"Lang.Identifier(nil)", "Error in new_Identifier (arg 1), expected 'char const *' got 'nil'"},
        {"Lang.Identifier(1, 2)",
         "Wrong arguments for overloaded function 'new_Identifier'\n  Possible C/C++ prototypes are:\n"
         "    lang::Identifier::Identifier(size_t)\n    lang::Identifier::Identifier()\n"
         "    lang::Identifier::Identifier(std::string const &)\n    lang::Identifier::Identifier(char const *)\n"
         "    lang::Identifier::Identifier(lang::Identifier const &)\n"},
        {"Lang.Identifier('x'):__eq(nil)", "Error in Identifier___eq (arg 2), expected 'char const *' got 'nil'"},
        {"Lang.Identifier('x'):__eq()",
         "Wrong arguments for overloaded function 'Identifier___eq'\n  Possible C/C++ prototypes are:\n"
         "    lang::Identifier::operator ==(char const *) const\n"
         "    lang::Identifier::operator ==(std::string const &) const\n"
         "    lang::Identifier::operator ==(lang::Identifier const &) const\n"},
        {"Lang.Identifier('x'):__lt(1)",
         "Error in lang::Identifier::operator < (arg 2), expected 'lang::Identifier const &' got 'number'"},
        {"Lang.Object():release()", "Object.release would drop a reference that no script took"},
        {"Lang.Object(1)",
         "Wrong arguments for overloaded function 'new_Object'\n  Possible C/C++ prototypes are:\n"
         "    lang::Object::Object()\n    lang::Object::Object(lang::Object const &)\n"},
        {"Lang.Object().references(Lang.Identifier())",
         "Error in Object_references (arg 1), expected 'lang::Object *' got 'lang::Identifier *'"},
        {"Lang.PropertyObject():getPropertyType('speed')", "Property \"speed\" not found"},
        {"Lang.PropertyHandlers(1)",
         "Wrong arguments for overloaded function 'new_PropertyHandlers'\n  Possible C/C++ prototypes are:\n"
         "    lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn,lang::propertyDetachFn,"
         "lang::propertyDeleteFn)\n"
         "    lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn,lang::propertyDetachFn)\n"
         "    lang::PropertyHandlers::PropertyHandlers(lang::propertyAttachFn)\n"
         "    lang::PropertyHandlers::PropertyHandlers()\n"},
        {"Lang.scanDouble(nil, nil, nil)", "Error in scanDouble (arg 1), expected 'char const *' got 'nil'"},
        {"Lang.scanString('a', nil, -1, nil, 5)", "Error in lang::string::scanString expected 4..4 args, got 5"},
        {"Lang.split('a')", "Error in lang::string::split expected 2..2 args, got 1"},
        {"Lang.Link(1)",
         "Error in lang::event::Link::Link (arg 1), expected 'std::function< lang::event::Link::Status "
         "(lang::event::Link *,lang::event::Link::Status) > const &' got 'number'"},
    };
    // error() removes only the leading "error: " that run adds, so the rest is compared exactly as
    // the binding raised it.
    for (const Case& c : cases)
        EXPECT_EQ(script.error(c.script), c.expected) << c.script;
}

} // namespace
