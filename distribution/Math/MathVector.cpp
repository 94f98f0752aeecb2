/*
 * Describes free vector functions as constexpr rows and gathers them in vectorCommands, the table
 * that pairs a Lua name with a binding made from a function pointer and its row. A function with
 * one form goes through bind::fn with a single bind::Row. A function with float2, float3 and
 * float4 forms has a Row for each size plus a bind::OverloadRow listing the three prototypes, and
 * goes through bind::overload. The rows hold text while the table holds the real pointers, so a
 * change to a signature has to be made in the row, the prototype list and the table together.
 */
#include "distribution/Math/Math.h"

// The free vector functions.

namespace distribution::math_module {

namespace {

using M = Math;

// cross exists here for float3 alone, so it needs neither an OverloadRow nor a cast in the table.
// A second size would need both.
constexpr bind::Row cross{.native = "math::cross",
                          .luaName = "cross",
                          .types = {"math::float3 const &", "math::float3 const &"},
                          .owned = true};
// Takes three float3 arguments, and unlike the cross row it leaves .owned at its default.
constexpr bind::Row signedAngle{.native = "math::signedAngle",
                                .luaName = "signedAngle",
                                .types = {"math::float3 const &", "math::float3 const &", "math::float3 const &"}};
// The scalar comes first in the three multiply rows. Lua passes the operands of * to __mul in
// written order, so 2 * v arrives as (float, vector) and fits, while v * 2 arrives vector first
// and matches none of these rows.
constexpr bind::Row mul_float2{
    .native = "math::operator *", .luaName = "__mul", .types = {"float", "math::float2 const &"}, .owned = true};
constexpr bind::Row mul_float3{
    .native = "math::operator *", .luaName = "__mul", .types = {"float", "math::float3 const &"}, .owned = true};
constexpr bind::Row mul_float4{
    .native = "math::operator *", .luaName = "__mul", .types = {"float", "math::float4 const &"}, .owned = true};
// A prototype is the row's .native text followed by its .types in brackets, joined by commas
// without a space: "math::operator *" with "float" and "math::float2 const &" gives the first
// string. The order float2, float3, float4 is the same as that of the bind::Fn entries in
// vectorCommands.
constexpr bind::OverloadRow mul{.luaName = "__mul",
                                .prototypes = {"math::operator *(float,math::float2 const &)",
                                               "math::operator *(float,math::float3 const &)",
                                               "math::operator *(float,math::float4 const &)"}};
// The dot rows leave .owned unset because the result is a plain float. In the other overloaded
// groups the function returns a vector by value, and their rows set it.
constexpr bind::Row dot_float2{
    .native = "math::dot", .luaName = "dot", .types = {"math::float2 const &", "math::float2 const &"}};
constexpr bind::Row dot_float3{
    .native = "math::dot", .luaName = "dot", .types = {"math::float3 const &", "math::float3 const &"}};
constexpr bind::Row dot_float4{
    .native = "math::dot", .luaName = "dot", .types = {"math::float4 const &", "math::float4 const &"}};
// Both arguments have the same size in each prototype. There is no mixed form such as float2 with
// float3.
constexpr bind::OverloadRow dot{.luaName = "dot",
                                .prototypes = {"math::dot(math::float2 const &,math::float2 const &)",
                                               "math::dot(math::float3 const &,math::float3 const &)",
                                               "math::dot(math::float4 const &,math::float4 const &)"}};
// Takes one vector and returns a new one of the same size by value, as the cast in the table
// shows, hence .owned. The argument is a const reference and is not the place where the result
// goes.
constexpr bind::Row normalize_float2{
    .native = "math::normalize", .luaName = "normalize", .types = {"math::float2 const &"}, .owned = true};
constexpr bind::Row normalize_float3{
    .native = "math::normalize", .luaName = "normalize", .types = {"math::float3 const &"}, .owned = true};
constexpr bind::Row normalize_float4{
    .native = "math::normalize", .luaName = "normalize", .types = {"math::float4 const &"}, .owned = true};
// The three prototypes differ only in the size of their single argument, so that type is all there
// is to tell the forms apart.
constexpr bind::OverloadRow normalize{.luaName = "normalize",
                                      .prototypes = {"math::normalize(math::float2 const &)",
                                                     "math::normalize(math::float3 const &)",
                                                     "math::normalize(math::float4 const &)"}};
// Same shape as the normalize rows: one vector in, one of the same size out by value.
constexpr bind::Row saturate_float2{
    .native = "math::saturate", .luaName = "saturate", .types = {"math::float2 const &"}, .owned = true};
constexpr bind::Row saturate_float3{
    .native = "math::saturate", .luaName = "saturate", .types = {"math::float3 const &"}, .owned = true};
constexpr bind::Row saturate_float4{
    .native = "math::saturate", .luaName = "saturate", .types = {"math::float4 const &"}, .owned = true};
constexpr bind::OverloadRow saturate{.luaName = "saturate",
                                     .prototypes
                                     = {"math::saturate(math::float2 const &)", "math::saturate(math::float3 const &)",
                                        "math::saturate(math::float4 const &)"}};
// All three arguments are vectors of the same size. These rows offer no form with plain float
// bounds, so a script has to pass vectors for them too.
constexpr bind::Row clamp_float2{.native = "math::clamp",
                                 .luaName = "clamp",
                                 .types = {"math::float2 const &", "math::float2 const &", "math::float2 const &"},
                                 .owned = true};
constexpr bind::Row clamp_float3{.native = "math::clamp",
                                 .luaName = "clamp",
                                 .types = {"math::float3 const &", "math::float3 const &", "math::float3 const &"},
                                 .owned = true};
constexpr bind::Row clamp_float4{.native = "math::clamp",
                                 .luaName = "clamp",
                                 .types = {"math::float4 const &", "math::float4 const &", "math::float4 const &"},
                                 .owned = true};
// With three arguments the prototype repeats the type three times, and it must stay equal to the
// .types list of the matching row.
constexpr bind::OverloadRow clamp{.luaName = "clamp",
                                  .prototypes
                                  = {"math::clamp(math::float2 const &,math::float2 const &,math::float2 const &)",
                                     "math::clamp(math::float3 const &,math::float3 const &,math::float3 const &)",
                                     "math::clamp(math::float4 const &,math::float4 const &,math::float4 const &)"}};
// The constants share their names with the functions they describe. Inside this namespace an
// unqualified abs means the OverloadRow below and hides the C library's abs, which is why the
// table writes &math::abs in full.
constexpr bind::Row abs_float2{
    .native = "math::abs", .luaName = "abs", .types = {"math::float2 const &"}, .owned = true};
constexpr bind::Row abs_float3{
    .native = "math::abs", .luaName = "abs", .types = {"math::float3 const &"}, .owned = true};
constexpr bind::Row abs_float4{
    .native = "math::abs", .luaName = "abs", .types = {"math::float4 const &"}, .owned = true};
constexpr bind::OverloadRow abs{.luaName = "abs",
                                .prototypes = {"math::abs(math::float2 const &)", "math::abs(math::float3 const &)",
                                               "math::abs(math::float4 const &)"}};
// normalize0 is a separate Lua name with its own rows and its own overload set. It is not a fourth
// form of normalize, so a change to one group does not reach the other.
constexpr bind::Row normalize0_float2{
    .native = "math::normalize0", .luaName = "normalize0", .types = {"math::float2 const &"}, .owned = true};
constexpr bind::Row normalize0_float3{
    .native = "math::normalize0", .luaName = "normalize0", .types = {"math::float3 const &"}, .owned = true};
constexpr bind::Row normalize0_float4{
    .native = "math::normalize0", .luaName = "normalize0", .types = {"math::float4 const &"}, .owned = true};
constexpr bind::OverloadRow normalize0{.luaName = "normalize0",
                                       .prototypes = {"math::normalize0(math::float2 const &)",
                                                      "math::normalize0(math::float3 const &)",
                                                      "math::normalize0(math::float4 const &)"}};

} // namespace

// The address of an overloaded function has no single type, so a static_cast picks the form that
// belongs to the row beside it; math::cross and math::signedAngle are passed without one. When
// adding a size, extend the Row, the OverloadRow and the bind::Fn list in the same order. The null
// pair closes the table, so new entries go above it.
const bind::BindingCommand vectorCommands[] = {
    {"cross", bind::fn<M, &math::cross, cross>},
    {"signedAngle", bind::fn<M, &math::signedAngle, signedAngle>},
    {"__mul",
     bind::overload<
         mul, bind::Fn<M, static_cast<math::float2 (*)(float, const math::float2&)>(&math::operator*), mul_float2>,
         bind::Fn<M, static_cast<math::float3 (*)(float, const math::float3&)>(&math::operator*), mul_float3>,
         bind::Fn<M, static_cast<math::float4 (*)(float, const math::float4&)>(&math::operator*), mul_float4>>},
    {"dot",
     bind::overload<
         dot, bind::Fn<M, static_cast<float (*)(const math::float2&, const math::float2&)>(&math::dot), dot_float2>,
         bind::Fn<M, static_cast<float (*)(const math::float3&, const math::float3&)>(&math::dot), dot_float3>,
         bind::Fn<M, static_cast<float (*)(const math::float4&, const math::float4&)>(&math::dot), dot_float4>>},
    {"normalize",
     bind::overload<
         normalize,
         bind::Fn<M, static_cast<math::float2 (*)(const math::float2&)>(&math::normalize), normalize_float2>,
         bind::Fn<M, static_cast<math::float3 (*)(const math::float3&)>(&math::normalize), normalize_float3>,
         bind::Fn<M, static_cast<math::float4 (*)(const math::float4&)>(&math::normalize), normalize_float4>>},
    {"saturate",
     bind::overload<saturate,
                    bind::Fn<M, static_cast<math::float2 (*)(const math::float2&)>(&math::saturate), saturate_float2>,
                    bind::Fn<M, static_cast<math::float3 (*)(const math::float3&)>(&math::saturate), saturate_float3>,
                    bind::Fn<M, static_cast<math::float4 (*)(const math::float4&)>(&math::saturate), saturate_float4>>},
    {"clamp",
     bind::overload<
         clamp,
         bind::Fn<M,
                  static_cast<math::float2 (*)(const math::float2&, const math::float2&, const math::float2&)>(
                      &math::clamp),
                  clamp_float2>,
         bind::Fn<M,
                  static_cast<math::float3 (*)(const math::float3&, const math::float3&, const math::float3&)>(
                      &math::clamp),
                  clamp_float3>,
         bind::Fn<M,
                  static_cast<math::float4 (*)(const math::float4&, const math::float4&, const math::float4&)>(
                      &math::clamp),
                  clamp_float4>>},
    {"abs",
     bind::overload<abs, bind::Fn<M, static_cast<math::float2 (*)(const math::float2&)>(&math::abs), abs_float2>,
                    bind::Fn<M, static_cast<math::float3 (*)(const math::float3&)>(&math::abs), abs_float3>,
                    bind::Fn<M, static_cast<math::float4 (*)(const math::float4&)>(&math::abs), abs_float4>>},
    {"normalize0",
     bind::overload<
         normalize0,
         bind::Fn<M, static_cast<math::float2 (*)(const math::float2&)>(&math::normalize0), normalize0_float2>,
         bind::Fn<M, static_cast<math::float3 (*)(const math::float3&)>(&math::normalize0), normalize0_float3>,
         bind::Fn<M, static_cast<math::float4 (*)(const math::float4&)>(&math::normalize0), normalize0_float4>>},
    {nullptr, nullptr},
};

} // namespace distribution::math_module
