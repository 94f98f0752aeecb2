/*
 * Runs short Lua snippets against the Math bindings and checks what comes back against the native
 * math library called directly with the same inputs. Snippets go through two routes: the fixture's
 * value() copies a native object out of the Lua result, while the Script helper returns results or
 * error messages as text for the tables of cases. Native operands reach the scripts as Lua
 * globals, and expected values mostly come from the engine itself, with literals where the answer
 * is fixed by hand. Lua globals persist between snippets of one test, so many lines depend on
 * earlier ones and cannot be freely reordered. Besides results, the tests pin ownership, views
 * that alias their parent's storage, and the exact wording of errors.
 */
#include "BindingFixture.h"

#include "distribution/Lang/Lang.h"
#include "distribution/Math/Math.h"
#include "bind/Wrap.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <optional>
#include <string>

namespace {

using bindtest::Case;
using bindtest::Script;
using distribution::math_module::Math;
using math::float2;
using math::float3;
using math::float4;

// GoogleTest builds a new fixture object for each TEST_F, so the Script member and the globals set
// in it are not carried from one test to the next.
class MathModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lang is opened as well as Math because the rotate snippet in VectorClasses reads
        // Lang.Math_PI.
        script.open(luaopen_Lang);
        script.open(luaopen_Math);
    }

    // The native value code returns, when it is a bound value of type T.
    template <class T>
    std::optional<T> value(const std::string& code)
    {
        // The stack height is saved so that lua_settop can drop whatever was pushed, be it a
        // result or an error message, whichever branch ran. Repeated calls therefore do not grow
        // the stack.
        lua_State* L = script.L();
        const int top = lua_gettop(L);
        std::optional<T> out;
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
            bind::BindingUserdata* ud = bind::bindUserdata(L, -1);
            // The type record must be the one registered for T, so a float3 asked for as float2
            // gives an empty optional and not a reinterpretation of its bytes. The object is
            // copied here, while the result is still on the stack; once popped, nothing may keep
            // it alive and the collector may free it.
            if (ud && ud->type == bind::record<Math, T>())
                out = *static_cast<T*>(ud->pointer);
        } else {
            // Both a load error and a runtime error leave their message on top of the stack, so it
            // has to be read before the stack is restored. This failure is non-fatal and the
            // caller goes on with an empty optional. A result of another type is not reported
            // here; it shows up when the caller compares the empty optional.
            ADD_FAILURE() << code << ": " << lua_tostring(L, -1);
        }
        lua_settop(L, top);
        return out;
    }

    // Whether code returns an owned new object.
    bool owned(const std::string& code)
    {
        // Code that fails to load or run simply gives false here, without the message that value()
        // reports.
        lua_State* L = script.L();
        const int top = lua_gettop(L);
        bool result = false;
        if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0) {
            bind::BindingUserdata* ud = bind::bindUserdata(L, -1);
            result = ud && ud->own == 1;
        }
        lua_settop(L, top);
        return result;
    }

    // Publishes a heap copy of v as a Lua global. The trailing 1 is the ownership flag that
    // owned() looks for, and nothing here deletes the copy. Because it is a copy, a script that
    // changes the global leaves the test's native v intact for later comparisons.
    template <class T>
    void global(const char* name, const T& v)
    {
        bind::bindPushPointer(script.L(), new T(v), bind::record<Math, T>(), 1);
        lua_setglobal(script.L(), name);
    }

    // One Lua state serves the whole test: a name assigned without local in one snippet can be
    // read by a later one.
    Script script;
};

bool allNaN(const float2& v)
{
    // NaN is unequal to itself, so EXPECT_EQ against a NaN vector would fail even when the result
    // is right; each component has to be tested instead.
    return std::isnan(v.x) && std::isnan(v.y);
}

// An empty optional never equals a plain vector, so EXPECT_EQ on value() also fails when the
// snippet raised an error or returned another type.
TEST_F(MathModule, VectorCommandsCallTheEngine)
{
    EXPECT_EQ(value<float2>("return Math.__mul(2, Math.float2(1, 3))"), 2.f * float2(1, 3));
    EXPECT_EQ(value<float3>("return Math.__mul(2, Math.float3(1, 3, 5))"), 2.f * float3(1, 3, 5));
    // The scalar is passed as the string '2' to pin that a numeric string is accepted where a
    // float is expected.
    EXPECT_EQ(value<float4>("return Math.__mul('2', Math.float4(1, 3, 5, 7))"), 2.f * float4(1, 3, 5, 7));
    // v is deliberately global: the next line reads it again to show that abs returned a new
    // vector and left its argument at (-1, 2, -3).
    EXPECT_EQ(value<float3>("v = Math.float3(-1, 2, -3) return Math.abs(v)"), math::abs(float3(-1, 2, -3)));
    EXPECT_EQ(value<float3>("return v"), float3(-1, 2, -3));
    // A zero vector has no direction, so normalize yields NaN in both components, while normalize0
    // on the next line yields zero for the same input.
    EXPECT_TRUE(allNaN(*value<float2>("return Math.normalize(Math.float2(0, 0))")));
    EXPECT_EQ(value<float2>("return Math.normalize0(Math.float2(0, 0))"), float2(0, 0));
    // The first three components have length 3 and all four have length 5, so dividing by the
    // wrong one of these would give a visibly different vector.
    EXPECT_EQ(value<float4>("return Math.normalize(Math.float4(1, 2, 2, 4))"), math::normalize(float4(1, 2, 2, 4)));
    EXPECT_EQ(value<float2>("return Math.saturate(Math.float2(-0.5, 2))"), math::saturate(float2(-0.5f, 2)));
    // In Lua 0/0 is NaN. Saturate has to let it through in x and not turn it into 0 or 1.
    EXPECT_TRUE(std::isnan(value<float2>("return Math.saturate(Math.float2(0/0, 2))")->x));
    // lo above hi.
    EXPECT_EQ(value<float2>("return Math.clamp(Math.float2(-5, 5), Math.float2(1, 1), Math.float2(0, 0))"),
              math::clamp(float2(-5, 5), float2(1, 1), float2(0, 0)));
    // 1*3 + 2*4 = 11, printed without a decimal part.
    EXPECT_EQ(script.run("return Math.dot(Math.float2(1, 2), Math.float2(3, 4))"), "11");
    EXPECT_TRUE(script.sameNumber("return Math.dot(Math.float3(1, 2, 3), Math.float3(4, -5, 6))",
                                  math::dot(float3(1, 2, 3), float3(4, -5, 6))));
    EXPECT_EQ(value<float3>("return Math.cross(Math.float3(1, 0, 0), Math.float3(0, 1, 0))"), float3(0, 0, 1));
    const float3 x(1, 0, 0), y(0, 1, 0);
    EXPECT_TRUE(
        script.sameNumber("return Math.signedAngle(Math.float3(1, 0, 0), Math.float3(0, 1, 0), Math.float3(0, 0, 1))",
                          math::signedAngle(x, y, float3(0, 0, 1))));
    // Same two vectors with the reference axis reversed, which must flip the sign of the angle.
    // The native check that follows pins it to minus a quarter turn, so agreement between script
    // and engine cannot hide a sign wrong in both.
    EXPECT_TRUE(
        script.sameNumber("return Math.signedAngle(Math.float3(1, 0, 0), Math.float3(0, 1, 0), Math.float3(0, 0, -1))",
                          math::signedAngle(x, y, float3(0, 0, -1))));
    EXPECT_FLOAT_EQ(math::signedAngle(x, y, float3(0, 0, -1)), -lang::Math::PI / 2);
    // abs returns a fresh object that the script owns, not a pointer to its argument.
    EXPECT_TRUE(owned("return Math.abs(Math.float2(1, 1))"));
}

// Scripts and native code must draw from one generator. Three reference draws are taken from the
// default seed, then the sequence is replayed with the draws split: first in Lua, second native,
// third in Lua. A separate generator on either side would put the later draws out of step.
TEST_F(MathModule, ScriptDrawsShareTheEngineSequence)
{
    math::RandomUtil::setSeed();
    const double first = math::RandomUtil::random();
    const double second = math::RandomUtil::random();
    const double third = math::RandomUtil::random();
    // Moves the generator away from the default sequence, so the replay can match only if the
    // script's own setSeed call really resets it.
    math::RandomUtil::setSeedFromTime();
    script.run("Math.RandomUtil_setSeed() a = Math.RandomUtil_random()");
    // This draw has to happen after the script's first and before its second, since its place in
    // the sequence is what is being tested.
    const double between = math::RandomUtil::random();
    EXPECT_TRUE(script.sameNumber("return a", first));
    EXPECT_EQ(between, second);
    EXPECT_TRUE(script.sameNumber("return Math.RandomUtil_random()", third));

    // The points are random, so these cases check the returned type, a fixed coordinate or a
    // range. The sphere case allows 0.001 of slack at both radii for rounding. RandomUtil is nil
    // because its functions sit directly in Math under prefixed names. The last case overwrites
    // float3x3_SIZE, showing that constants are ordinary writable fields; it must stay after the
    // case that adds the original value.
    const Case cases[] = {
        {"local r = Math.RandomUtil_getRandom('1', '2') return r >= 1 and r <= 2", "true"},
        {"return bind_type(Math.RandomUtil_getPointOnDisk(1, 0.5))", "math::float3 *"},
        {"return Math.RandomUtil_getPointOnDisk(1, 0.5).z", "0"},
        {"return bind_type(Math.RandomUtil_getPointOnDisk(Math.float2(0, 0), 1, 0.5))", "math::float2 *"},
        {"return bind_type(Math.RandomUtil_getPointOnDisk(Math.float3(0, 0, 0), Math.float3(0, 0, 1), 1, 0.5))",
         "math::float3 *"},
        {"local p = Math.RandomUtil_getPointInSphere(1, 2) return p:length() >= 0.999 and p:length() <= 2.001", "true"},
        {"local p = Math.RandomUtil_getPointInBox(Math.float2(1, 1), Math.float2(2, 3)) "
         "return p.x >= 1 and p.x <= 2 and p.y >= 1 and p.y <= 3",
         "true"},
        {"return bind_type(Math.RandomUtil_getPointOnLine(Math.float3(0, 0, 0), Math.float3(1, 1, 1)))",
         "math::float3 *"},
        {"return bind_type(Math.RandomUtil_getPointInCylinder(1, 0, 1))", "math::float3 *"},
        {"return bind_type(Math.RandomUtil_getPointOnTriangle(Math.float2(0, 0), Math.float2(1, 0), Math.float2(0, "
         "1)))",
         "math::float2 *"},
        {"return bind_type(Math.RandomUtil_getPointOnRectangle(Math.float3(0, 0, 0), Math.float3(1, 0, 0), "
         "Math.float3(0, 1, 0)))",
         "math::float3 *"},
        {"return Math.RandomUtil", "nil"},
        {"return Math.float3x3_SIZE + Math.Transform_MODE_3D", "10"},
        {"Math.float3x3_SIZE = 10 return Math.float3x3_SIZE", "10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

TEST_F(MathModule, VectorClasses)
{
    EXPECT_EQ(value<float2>("return Math.float2(1, 2) + Math.float2(3, 4)"), float2(1, 2) + float2(3, 4));
    EXPECT_EQ(value<float2>("return Math.float2(1, 2) - Math.float2(3, 5)"), float2(1, 2) - float2(3, 5));
    EXPECT_EQ(value<float2>("return -Math.float2(1, -2)"), float2(-1, 2));
    // Negating zero must give minus zero. Minus zero compares equal to zero, so only the sign bit
    // tells a true negation from computing 0 - x, which gives plus zero.
    EXPECT_TRUE(std::signbit(value<float2>("return -Math.float2(0, 0)")->x));
    EXPECT_EQ(value<float2>("return Math.float2(1, 2) * 3"), float2(1, 2) * 3.f);
    EXPECT_EQ(value<float2>("return Math.float2(1, 2) * Math.float2(3, 4)"), float2(1, 2) * float2(3, 4));
    EXPECT_EQ(value<float4>("return Math.float4(1, 2, 3, 4) * Math.float4(2, 2, 2, 2)"),
              float4(1, 2, 3, 4) * float4(2, 2, 2, 2));
    EXPECT_EQ(value<float3>("return Math.float3(Math.float2(1, 2), 3)"), float3(1, 2, 3));
    EXPECT_EQ(value<float4>("return Math.float4(Math.float3(1, 2, 3), 4)"), float4(1, 2, 3, 4));
    EXPECT_EQ(value<float4>("return Math.float4(Math.float2(1, 2), 3, 4)"), float4(1, 2, 3, 4));
    // No argument: zero-filled.
    EXPECT_EQ(value<float2>("return Math.float2()"), float2(0, 0));
    EXPECT_EQ(value<float3>("return Math.float3()"), float3(0, 0, 0));
    EXPECT_EQ(value<float4>("return Math.float4()"), float4(0, 0, 0, 0));
    // setPlane changes the vector in place and hands back no float4, hence the empty optional. The
    // next check keeps the vector in a local and returns that: normal (0, 0, 1) through point (0,
    // 0, 5) gives w = -(0*0 + 0*0 + 1*5) = -5.
    EXPECT_EQ(value<float4>("return Math.float4():setPlane(Math.float3(0, 0, 1), Math.float3(0, 0, 5))"), std::nullopt);
    EXPECT_EQ(value<float4>("local v = Math.float4() v:setPlane(Math.float3(0, 0, 1), Math.float3(0, 0, 5)) return v"),
              float4(0, 0, 1, -5));
    // The axis has length 2 on purpose, so script and engine must treat an axis that is not a unit
    // vector alike.
    const float3 rotated = float3(1, 0, 0).rotate(float3(0, 0, 2), lang::Math::PI / 2);
    // Lang.Math_PI / 2 in doubles narrows to the float the engine gets here.
    EXPECT_EQ(value<float3>("return Math.float3(1, 0, 0):rotate(Math.float3(0, 0, 2), Lang.Math_PI / 2)"), rotated);
    // Vectors of different types are unequal even when the extra component is 0. A NaN vector
    // equals itself because Lua compares the same userdata by identity before calling __eq, while
    // two separate ones are compared by value. xy() and xyz() are views: writing 7 through
    // v:xy().x changes v, giving "723", and this works through a view of a view. end is a Lua
    // keyword, so that method is reached as v['end']. Writing a component that the type lacks is
    // ignored and reads back as nil.
    const Case cases[] = {
        {"return Math.float2(1, 2) == Math.float2(1, 2)", "true"},
        {"return Math.float2(1, 2) == Math.float3(1, 2, 0)", "false"},
        {"local v = Math.float2(0/0, 1) return tostring(v == v) .. tostring(v == Math.float2(0/0, 1))", "truefalse"},
        {"return tostring(Math.float2(0.125, -3.5))", "(0.125,-3.500)"},
        {"return tostring(Math.float3(1, 2, 3)):sub(1, 18)", "<float3 userdata: "},
        {"local v = Math.float3(1, 2, 3) v:xy().x = 7 return v.x .. v.y .. v.z", "723"},
        {"local u = Math.float4(1, 2, 3, 4) u:xyz():xy().y = 5 return u.y", "5"},
        {"return Math.float2(1, 1 / 0):finite()", "false"},
        {"local v = Math.float3(3, 4, 0) return v:length() .. ' ' .. v:lengthSquared()", "5 25"},
        {"local v = Math.float2(1, 2) return bind_type(v:begin()) .. ' ' .. bind_type(v['end'](v))", "float * float *"},
        {"local v = Math.float2(1, 2) return v:begin().x", "error: "},
        {"local v = Math.float2(1, 2) v.z = 3 return v.z", "nil"},
        {"local v = Math.float4(1, 2, 3, 4) v.w = '9' return v.w", "9"},
        {"local v = Math.float3(1, 2, 3) return bind_equals(v:xy(), v) and not bind_equals(v:begin(), v['end'](v))",
         "true"},
    };
    for (const Case& c : cases) {
        const std::string r = script.run(c.script);
        // Only the start of the output is compared, because the float3 text goes on with more
        // after "userdata: " and the "error: " case accepts whatever message follows. An expected
        // string in this table therefore says nothing about trailing text.
        EXPECT_EQ(r.substr(0, c.expected.size()), c.expected) << c.script;
    }
}

TEST_F(MathModule, ViewsKeepTheirVectorAlive)
{
    // The owner is dropped and collected; its views still reach live storage.
    script.run("local v = Math.float4(1, 2, 3, 4) view = v:xyz() pair = view:xy() first = v:begin() v = nil");
    // Lua runs a userdata's finaliser in one collection cycle and releases its memory in a later
    // one, so two passes are made before the views are used.
    script.collect();
    script.collect();
    // The three objects share one block of storage. view.z writes 9 and pair.y writes 8 into the
    // component that view also sees as y, so view reads back 1, 8, 9.
    EXPECT_EQ(script.run("view.z = 9 pair.y = 8 return view.x .. view.y .. view.z"), "189");
    EXPECT_EQ(script.run("return bind_type(first)"), "float *");
    // Dropping the last references lets the final collection take the owner and its views
    // together, in whatever order the collector picks.
    script.run("view = nil pair = nil first = nil");
    script.collect();
}

// A value's collector run while its views remain (as native code may run it): its
// views then refuse to read or write the value, and so does its own handle.
TEST_F(MathModule, ACollectorThatRunsWhileViewsRemainLeavesNoViewIntoTheValue)
{
    // Calling __gc by hand ends a value's life while Lua still holds handles to it. The message
    // names the type of the handle used, not of the owner: a row of a float3x4 reports float4, and
    // xy() of a float3 reports float2. The third case does the same with the result of an
    // operator. Running __gc twice must be harmless, and collecting u must not disturb w, which
    // views a different vector.
    const Case cases[] = {
        {"local m = Math.float3x4(1) local r = m:getRow(0) rawmetatable(m).__gc(m) return r.x",
         "error: Error in float4_x_get (arg 1), float4 has been freed"},
        {"local v = Math.float3(1, 2, 3) local w = v:xy() rawmetatable(v).__gc(v) w.x = 5",
         "error: Error in float2_x_set (arg 1), float2 has been freed"},
        {"local v = Math.float3(1, 2, 3) + Math.float3(1, 1, 1) local w = v:xy() rawmetatable(v).__gc(v) return w.y",
         "error: Error in float2_y_get (arg 1), float2 has been freed"},
        {"local m = Math.float3x4(1) rawmetatable(m).__gc(m) return m:getRow(0)",
         "error: Error in float3x4_getRow (arg 1), float3x4 has been freed"},
        {"local v = Math.float4(1, 2, 3, 4) local w = v:xyz() rawmetatable(v).__gc(v) rawmetatable(v).__gc(v) "
         "return v.x",
         "error: Error in float4_x_get (arg 1), float4 has been freed"},
        // A view made before, and one of a value no script collected, still work.
        {"local v = Math.float4(1, 2, 3, 4) local w = v:xyz() local u = Math.float4(5, 6, 7, 8) "
         "rawmetatable(u).__gc(u) return w.z",
         "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    // The real collector now finalises values whose __gc was already run by hand, so the finaliser
    // has to cope with being called again.
    script.collect();
    script.collect();
}

TEST_F(MathModule, OrientedBoxes)
{
    // Matrix arguments run row by row, so this is a scale of 2 with translation (5, 6). With
    // extents (1, 1) the box reaches 2 from its centre, covering x from 3 to 7 and y from 4 to 8.
    const math::float2x3 stretched(2, 0, 5, 0, 2, 6);
    global("stretched", stretched);
    const math::OBB2D engine(stretched, float2(1, 1));
    // A default box has zero extents and so contains just the origin. The third case creates the
    // global b that the later cases and checks use; its extents read 2 and 2 because the matrix
    // scale is included. Point (7, 8) is the box's corner and counts as inside, while x = 7.1 does
    // not. The closest point to one already inside is that point itself, so "5.56.5" is 5.5
    // followed by 6.5.
    const Case cases[] = {
        {"return Math.OBB2D():overlaps(Math.float2(0, 0))", "true"},
        {"return Math.OBB2D():overlaps(Math.float2(1, 0))", "false"},
        {"b = Math.OBB2D(stretched, Math.float2(1, 1)) return b:getExtents().x .. b:getExtents().y", "22"},
        {"return b:overlaps(Math.float2(7, 8)) and not b:overlaps(Math.float2(7.1, 8))", "true"},
        {"return b:overlaps(Math.OBB2D(stretched, Math.float2(1, 1)))", "true"},
        {"return bind_type(b:getTransform())", "math::float2x3 *"},
        {"local p = b:closestPoint(Math.float2(5.5, 6.5)) return p.x .. p.y", "5.56.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
    EXPECT_EQ(value<float2>("return b:closestPoint(Math.float2(10, -10))"), engine.closestPoint(float2(10, -10)));
    EXPECT_EQ(value<float2>("return Math.OBB2D():getExtents()"), float2(0, 0));
    // A pure translation by (1, 1). The order of composition shows: applied after the box's own
    // matrix it moves the centre to (6, 7), applied before it the scale doubles it and the centre
    // becomes (7, 8).
    global("move", math::float2x3(1, 0, 1, 0, 1, 0));
    math::OBB2D moved = engine;
    moved.transform(math::float2x3(1, 0, 1, 0, 1, 0));
    // transform returns nothing and changes b in place, so it must run before the next
    // closestPoint check, which reads the moved box.
    EXPECT_EQ(script.run("return b:transform(move)"), "nil");
    EXPECT_EQ(value<float2>("return b:closestPoint(Math.float2(100, 100))"), moved.closestPoint(float2(100, 100)));
    EXPECT_TRUE(owned("return b:getExtents()"));

    // Unit boxes two apart touch; a hair further they are separate.
    const math::OBB2D left(math::float2x3(1, 0, 0, 0, 1, 0), float2(1, 1));
    // The half-widths add up to 1 + 1 = 2, exactly the distance between the centres. The box
    // called apart sits at 2.01, just past that limit.
    const math::OBB2D touching(math::float2x3(1, 0, 2, 0, 1, 0), float2(1, 1));
    const math::OBB2D apart(math::float2x3(1, 0, 2.01f, 0, 1, 0), float2(1, 1));
    global("left", left);
    global("touching", touching);
    global("apart", apart);
    EXPECT_EQ(script.run("return tostring(left:overlaps(touching)) .. tostring(left:overlaps(apart))"),
              std::string(left.overlaps(touching) ? "true" : "false") + (left.overlaps(apart) ? "true" : "false"));
    // The comparison above shows only that script and engine agree; these two lines fix what the
    // engine's answer has to be.
    EXPECT_TRUE(left.overlaps(touching));
    EXPECT_FALSE(left.overlaps(apart));
}

TEST_F(MathModule, Errors)
{
    // The text begins in the middle of a prototype, at the argument list, because forms() puts the
    // first "math::" and name in front of it.
    const std::string vectorProtos
        = "(math::float2 const &)\n    math::%(math::float3 const &)\n    math::%(math::float4 const &)\n";
    // Builds the expected overload message for a function taking one float2, float3 or float4. For
    // "abs" the two % marks become abs, and the header supplies the first prototype. The name must
    // not contain % itself, or the replacement loop would keep finding one and never end.
    auto forms = [&](const std::string& name) {
        std::string p = vectorProtos;
        for (size_t at; (at = p.find('%')) != std::string::npos;)
            p.replace(at, 1, name);
        return "Wrong arguments for overloaded function '" + name
            + "'\n  Possible C/C++ prototypes are:\n    math::" + name + p;
    };
    // Argument counts include self for method calls. Lua passes the operand of a unary minus
    // twice, so a direct __unm() call with one argument is rejected. For 3 * vector Lua calls the
    // vector's own __mul with the number first, which no overload takes; the scalar-first form is
    // Math.__mul. A plain number in place of an object is reported under the C++ name and
    // reference type, whereas nil or an object of another class is reported under the binding's
    // name and pointer type.
    const Case cases[] = {
        {"Math.__mul(Math.float2(1, 3), 2)",
         "Wrong arguments for overloaded function '__mul'\n  Possible C/C++ prototypes are:\n"
         "    math::operator *(float,math::float2 const &)\n    math::operator *(float,math::float3 const &)\n"
         "    math::operator *(float,math::float4 const &)\n"},
        {"Math.dot(Math.float2(1, 2), Math.float3(1, 2, 3))",
         "Wrong arguments for overloaded function 'dot'\n  Possible C/C++ prototypes are:\n"
         "    math::dot(math::float2 const &,math::float2 const &)\n"
         "    math::dot(math::float3 const &,math::float3 const &)\n"
         "    math::dot(math::float4 const &,math::float4 const &)\n"},
        {"Math.abs(nil)", forms("abs")},
        {"Math.normalize0(1)", forms("normalize0")},
        {"Math.signedAngle(Math.float3(1, 0, 0), Math.float3(0, 1, 0))",
         "Error in math::signedAngle expected 3..3 args, got 2"},
        {"Math.cross(1, Math.float3(0, 1, 0))",
         "Error in math::cross (arg 1), expected 'math::float3 const &' got 'number'"},
        {"Math.cross(Math.float2(1, 0), Math.float3(0, 1, 0))",
         "Error in cross (arg 1), expected 'math::float3 *' got 'math::float2 *'"},
        {"Math.RandomUtil_getRandom(1)", "Error in math::RandomUtil::getRandom expected 2..2 args, got 1"},
        {"Math.RandomUtil_setSeed(5)",
         "Wrong arguments for overloaded function 'RandomUtil_setSeed'\n  Possible C/C++ prototypes are:\n"
         "    math::RandomUtil::setSeed(uint32_t)\n    math::RandomUtil::setSeed()\n"},
        {"Math.float2(1)",
         "Wrong arguments for overloaded function 'new_float2'\n  Possible C/C++ prototypes are:\n"
         "    math::float2::float2()\n    math::float2::float2(float,float)\n"},
        {"Math.float4(1, 2, 3, 4, 5)",
         "Wrong arguments for overloaded function 'new_float4'\n  Possible C/C++ prototypes are:\n"
         "    math::float4::float4()\n    math::float4::float4(float,float,float,float)\n"
         "    math::float4::float4(math::float3 const &,float)\n    math::float4::float4(math::float2 const "
         "&,float,float)\n"},
        {"return 3 * Math.float2(1, 2)",
         "Wrong arguments for overloaded function 'float2___mul'\n  Possible C/C++ prototypes are:\n"
         "    math::float2::operator *(math::float2 const &) const\n    math::float2::operator *(float) const\n"},
        {"return Math.float2(1, 2) + 1",
         "Error in math::float2::operator + (arg 2), expected 'math::float2 const &' got 'number'"},
        {"Math.float2(1, 2):__unm()", "Error in math::float2::operator - expected 2..2 args, got 1"},
        {"Math.float2(1, 2).x = 'a'", "Error in math::float2::x (arg 2), expected 'float' got 'string'"},
        {"Math.float3(1, 0, 0):rotate(Math.float2(0, 1), 1)",
         "Error in float3_rotate (arg 2), expected 'math::float3 *' got 'math::float2 *'"},
        {"Math.float3(1, 0, 0).length(nil)", "Error in float3_length (arg 1), expected 'math::float3 *' got 'nil'"},
        {"Math.float2(1, 0).begin(Math.float3(1, 2, 3))",
         "Wrong arguments for overloaded function 'float2_begin'\n  Possible C/C++ prototypes are:\n"
         "    math::float2::begin()\n    math::float2::begin() const\n"},
        {"Math.OBB2D():closestPoint(1)",
         "Error in math::OBB2D::closestPoint (arg 2), expected 'math::float2 const &' got 'number'"},
        {"Math.OBB2D():closestPoint(Math.float3(0, 0, 0))",
         "Error in OBB2D_closestPoint (arg 2), expected 'math::float2 *' got 'math::float3 *'"},
        {"Math.OBB2D():overlaps(Math.float3(0, 0, 0))",
         "Wrong arguments for overloaded function 'OBB2D_overlaps'\n  Possible C/C++ prototypes are:\n"
         "    math::OBB2D::overlaps(math::float2 const &) const\n    math::OBB2D::overlaps(math::OBB2D const &) "
         "const\n"},
        {"Math.OBB2D(Math.float2(1, 1))",
         "Wrong arguments for overloaded function 'new_OBB2D'\n  Possible C/C++ prototypes are:\n"
         "    math::OBB2D::OBB2D()\n    math::OBB2D::OBB2D(math::float2x3 const &,math::float2 const &)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.error(c.script), c.expected) << c.script;
}

using math::float2x3;
using math::float3x3;
using math::float3x4;
using math::Transform;

TEST_F(MathModule, Matrices)
{
    // A single number fills the diagonal, and no argument at all gives the zero matrix, not the
    // identity.
    EXPECT_EQ(value<float2x3>("return Math.float2x3(1)"), float2x3(1.f));
    EXPECT_EQ(value<float2x3>("return Math.float2x3()"), float2x3(0.f));
    EXPECT_EQ(value<float3x4>("return Math.float3x4()"), float3x4(0.f));
    EXPECT_EQ(value<float3x3>("return Math.float3x3()"), float3x3(0.f));
    // The 2x2 part comes from the upper left, but the translation comes from the source's third
    // row (7, 8), not its third column (3, 6).
    EXPECT_EQ(value<float2x3>("return Math.float2x3(Math.float3x3(1, 2, 3, 4, 5, 6, 7, 8, 9))"),
              float2x3(1, 2, 7, 4, 5, 8));
    const float2x3 turn(0.5f, float2(1, 2));
    global("turn", turn);
    EXPECT_EQ(value<float2x3>("return Math.float2x3(0.5, Math.float2(1, 2))"), turn);
    EXPECT_EQ(value<float2x3>("return turn * 2"), turn * 2.f);
    EXPECT_EQ(value<float2x3>("return turn * turn"), turn * turn);
    EXPECT_EQ(value<float2x3>("return turn:inverse()"), turn.inverse());
    EXPECT_EQ(value<float2x3>("return -turn"), turn * -1.f);
    EXPECT_EQ(value<float3>("return turn * Math.float3(1, 1, 9)"), turn * float3(1, 1, 9));
    EXPECT_EQ(value<float2>("return turn:transform(Math.float2(1, 1))"), turn.transform(float2(1, 1)));
    // This form writes its result into the vector passed as the last argument, so the script
    // returns out and not the call's result. The native side uses the overload that returns the
    // vector.
    EXPECT_EQ(value<float2>("local out = Math.float2() turn:rotate(Math.float2(1, 1), out) return out"),
              turn.rotate(float2(1, 1)));
    const float3x4 placed(float3x3(float3(0, 0, 1), 0.25f), float3(1, 2, 3), float3(2, 2, 2));
    global("placed", placed);
    EXPECT_EQ(value<float4>("return placed * Math.float4(1, 2, 3, 1)"), placed * float4(1, 2, 3, 1));
    EXPECT_EQ(value<float3x4>("return placed:inverse()"), placed.inverse());
    EXPECT_EQ(value<float3x3>("return placed:rotation()"), placed.rotation());
    EXPECT_EQ(value<float3>("local out = Math.float3() placed:getTranslation(out) return out"), placed.translation());
    float3x3 basis(1.f);
    // The direction has length 2, so the binding is also checked with an input that is not
    // normalised.
    basis.generateOrthonormalBasisFromZ(float3(0, 0, 2));
    EXPECT_EQ(
        value<float3x3>("local m = Math.float3x3(1) m:generateOrthonormalBasisFromZ(Math.float3(0, 0, 2)) return m"),
        basis);
    // get and set take row and column, and set also takes one flat row-by-row index: 4 in a 3x3 is
    // 1*3 + 1, so row 1, column 1. getRow is a view but getColumn is a copy: after writing 5
    // through both, element (0, 0) is 5 and (0, 1) is still 0, giving "50". setRow3 replaces three
    // components and leaves the fourth at 0. Fractional indices are truncated, so get(1.9, 0.2)
    // reads (1, 0), which is 4. __unm takes a dummy second argument when called by name.
    const Case cases[] = {
        {"local m = Math.float2x3(1, 2, 3, 4, 5, 6) local t = m:translation() return m:get(1, 2) .. t.x .. t.y", "636"},
        {"local m = Math.float3x3(2) m:set(4, 7) return m:get(1, 1)", "7"},
        {"local m = Math.float3x3(2) m:set(0, 2, 7) return m:get(0, 2)", "7"},
        {"local m = Math.float2x3(1) m:getRow(0).x = 5 m:getColumn(1).x = 5 return m:get(0, 0) .. m:get(0, 1)", "50"},
        {"local m = Math.float3x4(1) m:setTranslation(Math.float3(7, 8, 9)) return m:getRow(1).w .. m:getRow3(1).y",
         "81"},
        {"local m = Math.float3x4(1) m:setRow3(0, Math.float3(4, 5, 6)) return m:get(0, 2) .. m:get(0, 3)", "60"},
        {"local m = Math.float2x3(1) return bind_type(m(0, 1)) .. ' ' .. m:get(0, 1)", "float * 0"},
        {"local m = Math.float2x3(1, 2, 3, 4, 5, 6) return m:get(1.9, 0.2)", "4"},
        {"return Math.float2x3(1) == Math.float2x3(1)", "true"},
        {"local m = Math.float2x3(0/0) return tostring(m == m) .. tostring(m == Math.float2x3(0/0))", "truefalse"},
        {"return Math.float3x3(0):inverse():finite()", "false"},
        {"local m = Math.float2x3(1) return m:transform(Math.float2(1, 1), Math.float2())", "nil"},
        {"return Math.float2x3(1):__unm(1):get(0, 0)", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

TEST_F(MathModule, RowViewsKeepTheirMatrixAlive)
{
    // The matrices are temporaries that no variable holds, so after this line just the row views
    // and the cell pointer can keep their storage alive.
    script.run("row = Math.float3x4(1):getRow(2) cell = Math.float2x3(1)(1, 1) part = Math.float3x4(1):getRow3(0)");
    script.collect();
    script.collect();
    // row and part view different matrices. Row 2 starts as (0, 0, 1, 0) and gets w = 4; part
    // starts as (1, 0, 0) and gets z = 2. The output is therefore 1, 4, 1, 2 and then the type of
    // cell.
    EXPECT_EQ(script.run("row.w = 4 part.z = 2 return row.z .. row.w .. part.x .. part.z .. bind_type(cell)"),
              "1412float *");
}

TEST_F(MathModule, Transforms)
{
    // One operand is built from 2D parts and the other from 3D parts, so the loops below cover
    // both mixed products as well as the two of equal mode.
    const Transform flat(float2(1, 2), 0.5f, float2(2, 3));
    const Transform solid(float3(1, 2, 3), float3x3(float3(1, 1, 0), 0.3f));
    global("flat", flat);
    global("solid", solid);
    // Every pair of modes, composed and inverted, against the engine.
    const std::pair<const char*, const Transform*> operands[] = {{"flat", &flat}, {"solid", &solid}};
    for (const auto& [a, ta] : operands) {
        for (const auto& [b, tb] : operands) {
            const std::optional<Transform> r = value<Transform>(std::string("return ") + a + " * " + b);
            // Has to be the fatal ASSERT form, since the lines below dereference r.
            ASSERT_TRUE(r) << a << b;
            const Transform expected = *ta * *tb;
            EXPECT_EQ(r->toFloat3x4(), expected.toFloat3x4()) << a << " * " << b;
            // The mode is compared separately because a 3x4 matrix does not show it; a product
            // could have the right numbers and the wrong mode.
            EXPECT_EQ(r->getMode(), expected.getMode()) << a << " * " << b;
            EXPECT_EQ(value<Transform>(std::string("return ") + a + ":transform(" + b + ")")->toFloat3x4(),
                      ta->transform(*tb).toFloat3x4());
        }
        const std::optional<Transform> inv = value<Transform>(std::string("return ") + a + ":inverse()");
        EXPECT_EQ(inv->toFloat3x4(), ta->inverse().toFloat3x4()) << a;
        EXPECT_EQ(inv->getMode(), ta->inverse().getMode()) << a;
    }
    EXPECT_EQ(value<float3>("return flat * Math.float3(1, 1, 9)"), flat * float3(1, 1, 9));
    EXPECT_EQ(value<float3>("return solid:rotate(Math.float3(1, 1, 9))"), solid.rotate(float3(1, 1, 9)));
    EXPECT_EQ(value<float2>("return flat:getScale2D()"), flat.getScale2D());
    EXPECT_EQ(value<float2x3>("return solid:toFloat2x3()"), solid.toFloat2x3());
    EXPECT_EQ(value<float3x4>("return solid:toFloat3x4()"), solid.toFloat3x4());
    Transform scaled = flat;
    scaled.setScale(float2(4, 5));
    // The script builds its own transform with flat's values instead of changing the global, which
    // must still match the native flat for the check of toFloat3x4 and for later copies.
    EXPECT_EQ(value<Transform>("local t = Math.Transform(Math.float2(1, 2), 0.5, Math.float2(2, 3)) "
                               "t:setScale(Math.float2(4, 5)) return t")
                  ->toFloat3x4(),
              scaled.toFloat3x4());
    EXPECT_TRUE(owned("return flat:toFloat3x4()"));
    // Starts again from flat, not from scaled, to match the script's newly built transform with
    // scale (2, 3).
    Transform unscaled = flat;
    unscaled.setRotation(0.25f);
    EXPECT_EQ(value<Transform>("local t = Math.Transform(Math.float2(1, 2), 0.5, Math.float2(2, 3)) "
                               "t:setRotation(0.25) return t")
                  ->toFloat3x4(),
              unscaled.toFloat3x4());
    Transform solidScaled = solid;
    solidScaled.setScale(float3(2, 3, 4));
    EXPECT_EQ(value<float3>("local t = Math.Transform(Math.float3(1, 2, 3), Math.float3x3(Math.float3(1, 1, 0), 0.3)) "
                            "t:setScale(Math.float3(2, 3, 4)) return t:getScale3D()"),
              solidScaled.getScale3D());
    // A default transform has mode 0, and two numbers set x and y with z at 0. The fourth argument
    // selects the mode, and a value such as 7 is refused as an argument error. Building from a
    // float3 or a float3x4 gives mode 1, and inverting keeps it. Setting a float3 translation on a
    // transform made from a float2 stores z as well, so 6 reads back.
    const Case cases[] = {
        {"local t = Math.Transform() return t:getMode() .. bind_type(t)", "0math::Transform *"},
        {"local p = Math.Transform(3, 4):getTranslation3D() return p.x .. p.y .. p.z", "340"},
        {"local t = Math.Transform(1, 2, 3, 1) return t:getMode() .. t:getTranslation3D().z", "13"},
        {"return Math.Transform(1, 2, 3, 7):getMode()",
         "error: Error in new_Transform (arg 4), expected 'math::Transform::Mode' got '7'"},
        {"return Math.Transform(1, 2, 3, 1):inverse():getMode()", "1"},
        {"return Math.Transform(Math.float3(1, 2, 3)):getMode() .. Math.Transform(Math.float3x4(1)):getMode()", "11"},
        {"local t = Math.Transform(Math.float2(1, 2)) t:setMode(1) return t:getMode()", "1"},
        {"local t = Math.Transform(Math.float2(1, 2)) t:setTranslation(Math.float3(4, 5, 6)) "
         "return t:getTranslation3D().z",
         "6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.run(c.script), c.expected) << c.script;
}

TEST_F(MathModule, MatrixAndTransformErrors)
{
    // Wrong counts and types are refused before any indexing, with self counted as the first
    // argument. Index errors name the C++ method and cover negative values as well as the first
    // index past the end on either axis, for reads, writes and the call operator alike. As with
    // vectors, 2 * matrix reaches the matrix's __mul with the number first and matches no
    // overload.
    const Case cases[] = {
        {"Math.float2x3(1):get(0)", "Error in math::float2x3::get expected 3..3 args, got 2"},
        {"Math.float2x3(1):get('a', 0)", "Error in math::float2x3::get (arg 2), expected 'int' got 'string'"},
        {"Math.float2x3(1):__unm()", "Error in math::float2x3::operator - expected 2..2 args, got 1"},
        {"Math.float2x3(1):__add(5)",
         "Error in math::float2x3::operator + (arg 2), expected 'math::float2x3 const &' got 'number'"},
        {"return Math.float2x3(1) + Math.float3x3(1)",
         "Error in float2x3___add (arg 2), expected 'math::float2x3 *' got 'math::float3x3 *'"},
        {"return 2 * Math.float2x3(1)",
         "Wrong arguments for overloaded function 'float2x3___mul'\n  Possible C/C++ prototypes are:\n"
         "    math::float2x3::operator *(float) const\n    math::float2x3::operator *(math::float2x3 const &) const\n"
         "    math::float2x3::operator *(math::float3 const &) const\n"},
        {"Math.float3x4(1, 2)",
         "Wrong arguments for overloaded function 'new_float3x4'\n  Possible C/C++ prototypes are:\n"
         "    math::float3x4::float3x4()\n    math::float3x4::float3x4(float)\n"
         "    math::float3x4::float3x4(math::float4x4 const &)\n"
         "    math::float3x4::float3x4(math::float3x3 const &,math::float3 const &)\n"
         "    math::float3x4::float3x4(math::float3x3 const &,math::float3 const &,math::float3 const &)\n"
         "    math::float3x4::float3x4(math::quaternion const &,math::float3 const &)\n"
         "    math::float3x4::float3x4(math::quaternion const &,math::float3 const &,math::float3 const &)\n"},
        {"Math.float3x3(1):set()",
         "Wrong arguments for overloaded function 'float3x3_set'\n  Possible C/C++ prototypes are:\n"
         "    math::float3x3::set(int,int,float)\n    math::float3x3::set(int,float)\n"},
        {"Math.float2x3(1).inverse(nil)", "Error in float2x3_inverse (arg 1), expected 'math::float2x3 *' got 'nil'"},
        {"Math.float2x3(1):getTranslation(nil)",
         "Error in float2x3_getTranslation (arg 2), expected 'math::float2 *' got 'nil'"},
        // Indices outside the matrix read and write nothing.
        {"Math.float2x3(1):get(2, 0)", "BIND_IndexError:in math::float2x3::get()"},
        {"Math.float2x3(1):set(0, 3, 1)", "BIND_IndexError:in math::float2x3::set()"},
        {"Math.float3x3(1):set(9, 1)", "BIND_IndexError:in math::float3x3::set()"},
        {"Math.float3x4(1):getRow(-1)", "BIND_IndexError:in math::float3x4::getRow()"},
        {"Math.float3x4(1):setRow(3, Math.float4())", "BIND_IndexError:in math::float3x4::setRow()"},
        {"Math.float3x3(1):getColumn(3)", "BIND_IndexError:in math::float3x3::getColumn()"},
        {"Math.float2x3(1):setColumn(3, Math.float2())", "BIND_IndexError:in math::float2x3::setColumn()"},
        {"return Math.float2x3(1)(2, 0)", "BIND_IndexError:in math::float2x3::operator ()()"},
        {"Math.float3x4(1):getRow3(3)", "BIND_IndexError:in math::float3x4::getRow3()"},
        {"Math.float3x4(1):setRow3(3, Math.float3())", "BIND_IndexError:in math::float3x4::setRow3()"},
        {"Math.Transform():getMode(1)", "Error in math::Transform::getMode expected 1..1 args, got 2"},
        {"Math.Transform():setMode('x')",
         "Error in math::Transform::setMode (arg 2), expected 'math::Transform::Mode' got 'string'"},
        {"Math.Transform().toFloat2x3(Math.float2x3(1))",
         "Error in Transform_toFloat2x3 (arg 1), expected 'math::Transform *' got 'math::float2x3 *'"},
        {"Math.Transform():rotate(Math.float4())",
         "Wrong arguments for overloaded function 'Transform_rotate'\n  Possible C/C++ prototypes are:\n"
         "    math::Transform::rotate(math::float2 const &) const\n    math::Transform::rotate(math::float3 const &) "
         "const\n"},
        {"return Math.Transform() * 2",
         "Wrong arguments for overloaded function 'Transform___mul'\n  Possible C/C++ prototypes are:\n"
         "    math::Transform::operator *(math::Transform const &) const\n"
         "    math::Transform::operator *(math::float2 const &) const\n"
         "    math::Transform::operator *(math::float3 const &) const\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script.error(c.script), c.expected) << c.script;
    // Column 3 of row 0 would land on flat position 0*3 + 3 = 3, which is element (1, 0). Reading
    // 0 there shows that each index is checked against its own axis and that the rejected call
    // wrote nothing. The pcall lets the snippet go on after the error.
    EXPECT_EQ(script.run("local m = Math.float2x3(1) pcall(m.set, m, 0, 3, 9) return m:get(1, 0)"), "0");
}

} // namespace
