/*
 * Exposes math::OBB2D to Lua. Rows describe a native function form by its Lua name and argument
 * types, and go as template arguments to the bind wrappers along with the function itself. Forms
 * that share a Lua name are joined by bind::overload under one OverloadRow. The method table
 * gathers the wrappers, and obb2dClass ties them to the constructor and the destroy function.
 */
#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

using M = Math;
using math::OBB2D;

constexpr bind::Row make{.native = "math::OBB2D::OBB2D", .luaName = "new_OBB2D", .owned = true};
constexpr bind::Row makeFrom{.native = "math::OBB2D::OBB2D",
                             .luaName = "new_OBB2D",
                             .types = {"math::float2x3 const &", "math::float2 const &"},
                             .owned = true};
// Owned like the default form: both create a new object, the counterpart of bind::destroy in the
// class entry.
constexpr bind::OverloadRow construct{
    .luaName = "new_OBB2D",
    .prototypes = {"math::OBB2D::OBB2D()", "math::OBB2D::OBB2D(math::float2x3 const &,math::float2 const &)"}};
constexpr bind::Row transform{.native = "math::OBB2D::transform",
                              .luaName = "OBB2D_transform",
                              .types = {"math::OBB2D *", "math::float2x3 const &"}};
constexpr bind::Row closestPoint{.native = "math::OBB2D::closestPoint",
                                 .luaName = "OBB2D_closestPoint",
                                 .types = {"math::OBB2D const *", "math::float2 const &"}};
constexpr bind::Row overlapsPoint{.native = "math::OBB2D::overlaps",
                                  .luaName = "OBB2D_overlaps",
                                  .types = {"math::OBB2D const *", "math::float2 const &"}};
constexpr bind::Row overlapsBox{.native = "math::OBB2D::overlaps",
                                .luaName = "OBB2D_overlaps",
                                .types = {"math::OBB2D const *", "math::OBB2D const &"}};
// Prototypes leave out the object, which the rows list first: a row with two types matches a
// prototype with one argument.
constexpr bind::OverloadRow overlaps{.luaName = "OBB2D_overlaps",
                                     .prototypes = {"math::OBB2D::overlaps(math::float2 const &) const",
                                                    "math::OBB2D::overlaps(math::OBB2D const &) const"}};
// Among the methods here, owned is set on this row and getTransform, the two bound through
// bind::Copy in place of the plain member.
constexpr bind::Row getExtents{.native = "math::OBB2D::getExtents",
                               .luaName = "OBB2D_getExtents",
                               .types = {"math::OBB2D const *"},
                               .owned = true};
constexpr bind::Row getTransform{.native = "math::OBB2D::getTransform",
                                 .luaName = "OBB2D_getTransform",
                                 .types = {"math::OBB2D const *"},
                                 .owned = true};

// The name overlaps stands for two functions, so a cast chooses one for each Fn; without it the
// template argument would be ambiguous. The null pair ends the table, which is passed on without a
// length.
constexpr bind::BindingMethod methods[] = {
    {"transform", bind::fn<M, &OBB2D::transform, transform>},
    {"closestPoint", bind::fn<M, &OBB2D::closestPoint, closestPoint>},
    {"overlaps",
     bind::overload<
         overlaps,
         bind::Fn<M, static_cast<bool (OBB2D::*)(const math::float2&) const>(&OBB2D::overlaps), overlapsPoint>,
         bind::Fn<M, static_cast<bool (OBB2D::*)(const OBB2D&) const>(&OBB2D::overlaps), overlapsBox>>},
    {"getExtents", bind::fn<M, &bind::Copy<&OBB2D::getExtents>::get, getExtents>},
    {"getTransform", bind::fn<M, &bind::Copy<&OBB2D::getTransform>::get, getTransform>},
    {nullptr, nullptr},
};

} // namespace

// Fields are filled by position, so the null and empty ones must stay in place.
bind::BindingClass obb2dClass
    = {"OBB2D",
       nullptr,
       bind::overload<construct, bind::Fn<M, &bind::make<OBB2D>, make>,
                      bind::Fn<M, &bind::make<OBB2D, const math::float2x3&, const math::float2&>, makeFrom>>,
       &bind::destroy<OBB2D>,
       methods,
       nullptr,
       {},
       {}};

} // namespace distribution::math_module
