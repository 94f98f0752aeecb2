/*
 * Binds the static functions of math::RandomUtil as module commands. A script call enters by a
 * name in randomCommands, and where that name has several forms, bind::overload stands between the
 * script and the typed wrappers. The rows hold argument types without an object, since no instance
 * is involved. MathModule.cpp puts randomCommands into the module's command lists, next to the
 * vector commands.
 */
#include "distribution/Math/Math.h"

// The random-number commands, over the engine's one generator.

namespace distribution::math_module {

namespace {

using M = Math;
using R = math::RandomUtil;

// The seed comes as the opaque uint32_t * no module pushes, so scripts reach only
// the form without a seed.
void seedFrom(uint32_t& seed)
{
    // Passing an argument is what picks the seeded setSeed over the form without arguments.
    R::setSeed(seed);
}

// The row gives the native signature, uint32_t by value, although the function bound with it is
// seedFrom, which takes a reference.
constexpr bind::Row setSeedValue{
    .native = "math::RandomUtil::setSeed", .luaName = "RandomUtil_setSeed", .types = {"uint32_t"}};
// Empty types stand for a call without arguments, which is how this form differs from the seeded
// one.
constexpr bind::Row setSeedDefault{.native = "math::RandomUtil::setSeed", .luaName = "RandomUtil_setSeed", .types = {}};
constexpr bind::OverloadRow setSeed{.luaName = "RandomUtil_setSeed",
                                    .prototypes
                                    = {"math::RandomUtil::setSeed(uint32_t)", "math::RandomUtil::setSeed()"}};
constexpr bind::Row setSeedFromTime{
    .native = "math::RandomUtil::setSeedFromTime", .luaName = "RandomUtil_setSeedFromTime", .types = {}};
constexpr bind::Row random{.native = "math::RandomUtil::random", .luaName = "RandomUtil_random", .types = {}};
// Takes doubles, unlike the point commands below, whose plain numbers are float.
constexpr bind::Row getRandom{
    .native = "math::RandomUtil::getRandom", .luaName = "RandomUtil_getRandom", .types = {"double", "double"}};
// The number in disk2, disk3 and disk4 is the argument count. This form has no vector among its
// arguments and still yields a float3, as its cast in the table shows.
constexpr bind::Row disk2{.native = "math::RandomUtil::getPointOnDisk",
                          .luaName = "RandomUtil_getPointOnDisk",
                          .types = {"float", "float"},
                          .owned = true};
// A float2 in front makes this the form with a flat result: it returns a float2.
constexpr bind::Row disk3{.native = "math::RandomUtil::getPointOnDisk",
                          .luaName = "RandomUtil_getPointOnDisk",
                          .types = {"math::float2 const &", "float", "float"},
                          .owned = true};
// Two float3 values and two floats give a float3 result.
constexpr bind::Row disk4{.native = "math::RandomUtil::getPointOnDisk",
                          .luaName = "RandomUtil_getPointOnDisk",
                          .types = {"math::float3 const &", "math::float3 const &", "float", "float"},
                          .owned = true};
// Argument counts of 2, 3 and 4 already separate the forms. A float2 followed by two numbers makes
// three arguments, fits the middle prototype and comes back as a float2.
constexpr bind::OverloadRow disk{
    .luaName = "RandomUtil_getPointOnDisk",
    .prototypes = {"math::RandomUtil::getPointOnDisk(float,float)",
                   "math::RandomUtil::getPointOnDisk(math::float2 const &,float,float)",
                   "math::RandomUtil::getPointOnDisk(math::float3 const &,math::float3 const &,float,float)"}};
// There is a single native form, so the table binds it with bind::fn and needs no cast or
// OverloadRow.
constexpr bind::Row sphere{.native = "math::RandomUtil::getPointInSphere",
                           .luaName = "RandomUtil_getPointInSphere",
                           .types = {"float", "float"},
                           .owned = true};
// Both line forms take two arguments, so the vector type decides between them, and the result has
// that same type.
constexpr bind::Row line_float2{.native = "math::RandomUtil::getPointOnLine",
                                .luaName = "RandomUtil_getPointOnLine",
                                .types = {"math::float2 const &", "math::float2 const &"},
                                .owned = true};
constexpr bind::Row line_float3{.native = "math::RandomUtil::getPointOnLine",
                                .luaName = "RandomUtil_getPointOnLine",
                                .types = {"math::float3 const &", "math::float3 const &"},
                                .owned = true};
// A mixed pair, one float2 and one float3, matches neither prototype.
constexpr bind::OverloadRow line{.luaName = "RandomUtil_getPointOnLine",
                                 .prototypes
                                 = {"math::RandomUtil::getPointOnLine(math::float2 const &,math::float2 const &)",
                                    "math::RandomUtil::getPointOnLine(math::float3 const &,math::float3 const &)"}};
// The box rows repeat the argument types of the line rows; the names and the function given in the
// table keep them apart.
constexpr bind::Row box_float2{.native = "math::RandomUtil::getPointInBox",
                               .luaName = "RandomUtil_getPointInBox",
                               .types = {"math::float2 const &", "math::float2 const &"},
                               .owned = true};
constexpr bind::Row box_float3{.native = "math::RandomUtil::getPointInBox",
                               .luaName = "RandomUtil_getPointInBox",
                               .types = {"math::float3 const &", "math::float3 const &"},
                               .owned = true};
// These strings are text beside the candidates: adding a form means a prototype here, a row above
// and a bind::Fn in the table.
constexpr bind::OverloadRow box{.luaName = "RandomUtil_getPointInBox",
                                .prototypes
                                = {"math::RandomUtil::getPointInBox(math::float2 const &,math::float2 const &)",
                                   "math::RandomUtil::getPointInBox(math::float3 const &,math::float3 const &)"}};
// Three plain numbers give a float3 result; like disk2, this form takes no vector.
constexpr bind::Row cyl3{.native = "math::RandomUtil::getPointInCylinder",
                         .luaName = "RandomUtil_getPointInCylinder",
                         .types = {"float", "float", "float"},
                         .owned = true};
// Has the same argument types as disk4 (float3, float3, float, float), so the two differ by
// command name alone.
constexpr bind::Row cyl4{.native = "math::RandomUtil::getPointInCylinder",
                         .luaName = "RandomUtil_getPointInCylinder",
                         .types = {"math::float3 const &", "math::float3 const &", "float", "float"},
                         .owned = true};
// Three arguments against four: the count separates the forms here, as it does for disk.
constexpr bind::OverloadRow cylinder{
    .luaName = "RandomUtil_getPointInCylinder",
    .prototypes = {"math::RandomUtil::getPointInCylinder(float,float,float)",
                   "math::RandomUtil::getPointInCylinder(math::float3 const &,math::float3 const &,float,float)"}};
// Three float2 values go in and one float2 comes out. The three must have the same width, since
// the other form wants three float3 values.
constexpr bind::Row rectangle_float2{.native = "math::RandomUtil::getPointOnRectangle",
                                     .luaName = "RandomUtil_getPointOnRectangle",
                                     .types = {"math::float2 const &", "math::float2 const &", "math::float2 const &"},
                                     .owned = true};
constexpr bind::Row rectangle_float3{.native = "math::RandomUtil::getPointOnRectangle",
                                     .luaName = "RandomUtil_getPointOnRectangle",
                                     .types = {"math::float3 const &", "math::float3 const &", "math::float3 const &"},
                                     .owned = true};
constexpr bind::OverloadRow rectangle{
    .luaName = "RandomUtil_getPointOnRectangle",
    .prototypes
    = {"math::RandomUtil::getPointOnRectangle(math::float2 const &,math::float2 const &,math::float2 const &)",
       "math::RandomUtil::getPointOnRectangle(math::float3 const &,math::float3 const &,math::float3 const &)"}};
// The triangle rows have the same types as the rectangle rows, so the names alone tell them apart;
// keep those in step with the function each row is paired with in the table.
constexpr bind::Row triangle_float2{.native = "math::RandomUtil::getPointOnTriangle",
                                    .luaName = "RandomUtil_getPointOnTriangle",
                                    .types = {"math::float2 const &", "math::float2 const &", "math::float2 const &"},
                                    .owned = true};
constexpr bind::Row triangle_float3{.native = "math::RandomUtil::getPointOnTriangle",
                                    .luaName = "RandomUtil_getPointOnTriangle",
                                    .types = {"math::float3 const &", "math::float3 const &", "math::float3 const &"},
                                    .owned = true};
constexpr bind::OverloadRow triangle{
    .luaName = "RandomUtil_getPointOnTriangle",
    .prototypes
    = {"math::RandomUtil::getPointOnTriangle(math::float2 const &,math::float2 const &,math::float2 const &)",
       "math::RandomUtil::getPointOnTriangle(math::float3 const &,math::float3 const &,math::float3 const &)"}};

} // namespace

// A const array at namespace scope is private to its file unless declared extern beforehand.
// MathModule.cpp uses this one, so the declaration that arrives through Math.h has to stay extern.
// The casts pick one function from an overloaded name by full signature, result included:
// getPointOnDisk with a leading float2 must be cast to a float2 result, or it does not compile.
// Command names repeat the luaName of their rows, so a rename touches both. The null pair ends the
// list, which carries no length.
const bind::BindingCommand randomCommands[] = {
    {"RandomUtil_setSeed",
     bind::overload<setSeed, bind::Fn<M, &seedFrom, setSeedValue>,
                    bind::Fn<M, static_cast<void (*)()>(&R::setSeed), setSeedDefault>>},
    {"RandomUtil_setSeedFromTime", bind::fn<M, &R::setSeedFromTime, setSeedFromTime>},
    {"RandomUtil_random", bind::fn<M, &R::random, random>},
    {"RandomUtil_getRandom", bind::fn<M, &R::getRandom, getRandom>},
    {"RandomUtil_getPointOnDisk",
     bind::overload<
         disk, bind::Fn<M, static_cast<math::float3 (*)(float, float)>(&R::getPointOnDisk), disk2>,
         bind::Fn<M, static_cast<math::float2 (*)(const math::float2&, float, float)>(&R::getPointOnDisk), disk3>,
         bind::Fn<M,
                  static_cast<math::float3 (*)(const math::float3&, const math::float3&, float, float)>(
                      &R::getPointOnDisk),
                  disk4>>},
    {"RandomUtil_getPointInSphere", bind::fn<M, &R::getPointInSphere, sphere>},
    {"RandomUtil_getPointOnLine",
     bind::overload<
         line,
         bind::Fn<M, static_cast<math::float2 (*)(const math::float2&, const math::float2&)>(&R::getPointOnLine),
                  line_float2>,
         bind::Fn<M, static_cast<math::float3 (*)(const math::float3&, const math::float3&)>(&R::getPointOnLine),
                  line_float3>>},
    {"RandomUtil_getPointInBox",
     bind::overload<
         box,
         bind::Fn<M, static_cast<math::float2 (*)(const math::float2&, const math::float2&)>(&R::getPointInBox),
                  box_float2>,
         bind::Fn<M, static_cast<math::float3 (*)(const math::float3&, const math::float3&)>(&R::getPointInBox),
                  box_float3>>},
    {"RandomUtil_getPointInCylinder",
     bind::overload<cylinder,
                    bind::Fn<M, static_cast<math::float3 (*)(float, float, float)>(&R::getPointInCylinder), cyl3>,
                    bind::Fn<M,
                             static_cast<math::float3 (*)(const math::float3&, const math::float3&, float, float)>(
                                 &R::getPointInCylinder),
                             cyl4>>},
    {"RandomUtil_getPointOnRectangle",
     bind::overload<
         rectangle,
         bind::Fn<M,
                  static_cast<math::float2 (*)(const math::float2&, const math::float2&, const math::float2&)>(
                      &R::getPointOnRectangle),
                  rectangle_float2>,
         bind::Fn<M,
                  static_cast<math::float3 (*)(const math::float3&, const math::float3&, const math::float3&)>(
                      &R::getPointOnRectangle),
                  rectangle_float3>>},
    {"RandomUtil_getPointOnTriangle",
     bind::overload<
         triangle,
         bind::Fn<M,
                  static_cast<math::float2 (*)(const math::float2&, const math::float2&, const math::float2&)>(
                      &R::getPointOnTriangle),
                  triangle_float2>,
         bind::Fn<M,
                  static_cast<math::float3 (*)(const math::float3&, const math::float3&, const math::float3&)>(
                      &R::getPointOnTriangle),
                  triangle_float3>>},
    {nullptr, nullptr},
};

// Registered, with no constructor or members: its functions are commands.
bind::BindingClass randomUtilClass
    = {"RandomUtil", nullptr, nullptr, &bind::destroy<math::RandomUtil>, nullptr, nullptr, {}, {}};

} // namespace distribution::math_module
