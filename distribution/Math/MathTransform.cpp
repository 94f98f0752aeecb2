/*
 * Exposes math::Transform to Lua: construction, access to its parts, application to vectors and
 * other transforms, and conversion to matrices. The row constants describe the signatures in text,
 * while the tables lower down pair them with the C++ functions. The getters for translation,
 * rotation and scale carry the dimension in their names, because they take no argument that could
 * tell the variants apart; the matching setters share one name and are resolved by argument.
 * transformClass is the entry that leaves this file, and it refers to the method table and the
 * constructor dispatch.
 */
#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::Transform;

// The numbers in make1 to make10 follow the order of the bind::Fn list in transformClass, which is
// not the order of the prototypes.
constexpr bind::Row make1{
    .native = "math::Transform::Transform", .luaName = "new_Transform", .types = {}, .owned = true};
// One of four forms with one argument (float2, float2x3, float3, float3x4), which the type of that
// argument separates.
constexpr bind::Row make2{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float2 const &"},
                          .owned = true};
constexpr bind::Row make3{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float2x3 const &"},
                          .owned = true};
constexpr bind::Row make4{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float3 const &"},
                          .owned = true};
constexpr bind::Row make5{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float3x4 const &"},
                          .owned = true};
// With two arguments the first one decides: a float2 here, a float3 in make7 and a plain number in
// make8.
constexpr bind::Row make6{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float2 const &", "float"},
                          .owned = true};
// The second argument is a float3x3, the type setRotation1 takes; make6 has a float in that place,
// as setRotation2 does.
constexpr bind::Row make7{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float3 const &", "math::float3x3 const &"},
                          .owned = true};
// Two bare numbers, with no Mode. The form with three numbers does ask for one.
constexpr bind::Row make8{
    .native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"float", "float"}, .owned = true};
// The sole form with three arguments, so three bare numbers fit no prototype: they need a Mode as
// the fourth.
constexpr bind::Row make9{.native = "math::Transform::Transform",
                          .luaName = "new_Transform",
                          .types = {"math::float2 const &", "float", "math::float2 const &"},
                          .owned = true};
// The Mode comes last. Scripts have the constants Transform_MODE_2D and Transform_MODE_3D for it,
// which MathModule.cpp registers from the same enum.
constexpr bind::Row make10{.native = "math::Transform::Transform",
                           .luaName = "new_Transform",
                           .types = {"float", "float", "float", "math::Transform::Mode"},
                           .owned = true};
// Do not pair these by position with the candidates in transformClass: Transform(float,float) is
// third here and eighth there. What has to hold is that both lists cover the same ten signatures.
constexpr bind::OverloadRow makeForms{
    .luaName = "new_Transform",
    .prototypes
    = {"math::Transform::Transform()", "math::Transform::Transform(math::float2 const &)",
       "math::Transform::Transform(float,float)", "math::Transform::Transform(float,float,float,math::Transform::Mode)",
       "math::Transform::Transform(math::float2 const &,float)",
       "math::Transform::Transform(math::float2 const &,float,math::float2 const &)",
       "math::Transform::Transform(math::float2x3 const &)", "math::Transform::Transform(math::float3 const &)",
       "math::Transform::Transform(math::float3 const &,math::float3x3 const &)",
       "math::Transform::Transform(math::float3x4 const &)"}};
constexpr bind::Row getMode{
    .native = "math::Transform::getMode", .luaName = "Transform_getMode", .types = {"math::Transform const *"}};
// The object is listed without const, as in the other setters; the getters list it as const.
constexpr bind::Row setMode{.native = "math::Transform::setMode",
                            .luaName = "Transform_setMode",
                            .types = {"math::Transform *", "math::Transform::Mode"}};
constexpr bind::Row getTranslation2D{.native = "math::Transform::getTranslation2D",
                                     .luaName = "Transform_getTranslation2D",
                                     .types = {"math::Transform const *"}};
constexpr bind::Row getTranslation3D{.native = "math::Transform::getTranslation3D",
                                     .luaName = "Transform_getTranslation3D",
                                     .types = {"math::Transform const *"}};
constexpr bind::Row getRotation2D{.native = "math::Transform::getRotation2D",
                                  .luaName = "Transform_getRotation2D",
                                  .types = {"math::Transform const *"}};
constexpr bind::Row getRotation3D{.native = "math::Transform::getRotation3D",
                                  .luaName = "Transform_getRotation3D",
                                  .types = {"math::Transform const *"}};
// Scale is read under two names but written under one, setScale, where the width of the argument
// picks the form.
constexpr bind::Row getScale2D{
    .native = "math::Transform::getScale2D", .luaName = "Transform_getScale2D", .types = {"math::Transform const *"}};
constexpr bind::Row getScale3D{
    .native = "math::Transform::getScale3D", .luaName = "Transform_getScale3D", .types = {"math::Transform const *"}};
// The digit is the position among the candidates in the method table: float2 first, float3 second.
constexpr bind::Row setTranslation1{.native = "math::Transform::setTranslation",
                                    .luaName = "Transform_setTranslation",
                                    .types = {"math::Transform *", "math::float2 const &"}};
constexpr bind::Row setTranslation2{.native = "math::Transform::setTranslation",
                                    .luaName = "Transform_setTranslation",
                                    .types = {"math::Transform *", "math::float3 const &"}};
// A float2 or a float3 settles the form. Loose numbers such as (1, 2) match neither, in contrast
// to the constructor, which has a (float,float) form.
constexpr bind::OverloadRow setTranslationForms{.luaName = "Transform_setTranslation",
                                                .prototypes
                                                = {"math::Transform::setTranslation(math::float2 const &)",
                                                   "math::Transform::setTranslation(math::float3 const &)"}};
// The matrix is candidate one and the plain number candidate two, the reverse of the prototype
// order in setRotationForms.
constexpr bind::Row setRotation1{.native = "math::Transform::setRotation",
                                 .luaName = "Transform_setRotation",
                                 .types = {"math::Transform *", "math::float3x3 const &"}};
constexpr bind::Row setRotation2{.native = "math::Transform::setRotation",
                                 .luaName = "Transform_setRotation",
                                 .types = {"math::Transform *", "float"}};
constexpr bind::OverloadRow setRotationForms{
    .luaName = "Transform_setRotation",
    .prototypes = {"math::Transform::setRotation(float)", "math::Transform::setRotation(math::float3x3 const &)"}};
constexpr bind::Row setScale1{.native = "math::Transform::setScale",
                              .luaName = "Transform_setScale",
                              .types = {"math::Transform *", "math::float2 const &"}};
constexpr bind::Row setScale2{.native = "math::Transform::setScale",
                              .luaName = "Transform_setScale",
                              .types = {"math::Transform *", "math::float3 const &"}};
// No form takes a bare number, so a uniform scale of 2 is passed as the float2 (2, 2) or the
// float3 (2, 2, 2).
constexpr bind::OverloadRow setScaleForms{.luaName = "Transform_setScale",
                                          .prototypes = {"math::Transform::setScale(math::float2 const &)",
                                                         "math::Transform::setScale(math::float3 const &)"}};
// The object is const here: the rotated vector comes back by value and is not stored in the
// transform.
constexpr bind::Row rotate1{.native = "math::Transform::rotate",
                            .luaName = "Transform_rotate",
                            .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row rotate2{.native = "math::Transform::rotate",
                            .luaName = "Transform_rotate",
                            .types = {"math::Transform const *", "math::float3 const &"}};
// The result has the width of the argument, float2 for float2 and float3 for float3.
constexpr bind::OverloadRow rotateForms{.luaName = "Transform_rotate",
                                        .prototypes = {"math::Transform::rotate(math::float2 const &) const",
                                                       "math::Transform::rotate(math::float3 const &) const"}};
// Given a Transform, the result is a Transform too, so calls can be chained before a vector is put
// through.
constexpr bind::Row transform1{.native = "math::Transform::transform",
                               .luaName = "Transform_transform",
                               .types = {"math::Transform const *", "math::Transform const &"}};
constexpr bind::Row transform2{.native = "math::Transform::transform",
                               .luaName = "Transform_transform",
                               .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row transform3{.native = "math::Transform::transform",
                               .luaName = "Transform_transform",
                               .types = {"math::Transform const *", "math::float3 const &"}};
// Three forms, each with one argument after the object, so the type of that argument alone
// decides.
constexpr bind::OverloadRow transformForms{.luaName = "Transform_transform",
                                           .prototypes = {"math::Transform::transform(math::Transform const &) const",
                                                          "math::Transform::transform(math::float2 const &) const",
                                                          "math::Transform::transform(math::float3 const &) const"}};
// Bound as __mul, Lua's metamethod name for the * operator. Lua passes the operands in written
// order, and the rows want the Transform first: t * v fits them, v * t does not.
constexpr bind::Row product1{.native = "math::Transform::operator *",
                             .luaName = "Transform___mul",
                             .types = {"math::Transform const *", "math::Transform const &"}};
constexpr bind::Row product2{.native = "math::Transform::operator *",
                             .luaName = "Transform___mul",
                             .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row product3{.native = "math::Transform::operator *",
                             .luaName = "Transform___mul",
                             .types = {"math::Transform const *", "math::float3 const &"}};
// The argument types mirror transformForms one for one, but the two sets bind different members,
// operator * and transform.
constexpr bind::OverloadRow productForms{.luaName = "Transform___mul",
                                         .prototypes = {"math::Transform::operator *(math::Transform const &) const",
                                                        "math::Transform::operator *(math::float2 const &) const",
                                                        "math::Transform::operator *(math::float3 const &) const"}};
// The object is const, so the inverse is returned and not written back.
constexpr bind::Row inverseRow{
    .native = "math::Transform::inverse", .luaName = "Transform_inverse", .types = {"math::Transform const *"}};
constexpr bind::Row toFloat2x{
    .native = "math::Transform::toFloat2x3", .luaName = "Transform_toFloat2x3", .types = {"math::Transform const *"}};
// Bound through bind::Copy in the method table, whereas toFloat2x3 is bound as the plain member.
constexpr bind::Row toFloat3x{
    .native = "math::Transform::toFloat3x4", .luaName = "Transform_toFloat3x4", .types = {"math::Transform const *"}};

// Members with several forms need a cast, since &X::setScale by itself names a set of functions
// and cannot serve as a template argument. The casts spell out constness too, as it is part of a
// member function's type: rotate has it, setScale does not. Names here are the bare member names,
// while the rows carry the Transform_ prefix. The null pair marks the end, as the class entry
// receives no count.
constexpr bind::BindingMethod methods[] = {
    {"getMode", bind::fn<M, &X::getMode, getMode>},
    {"setMode", bind::fn<M, &X::setMode, setMode>},
    {"getTranslation2D", bind::fn<M, &X::getTranslation2D, getTranslation2D>},
    {"getTranslation3D", bind::fn<M, &X::getTranslation3D, getTranslation3D>},
    {"getRotation2D", bind::fn<M, &X::getRotation2D, getRotation2D>},
    {"getRotation3D", bind::fn<M, &X::getRotation3D, getRotation3D>},
    {"getScale2D", bind::fn<M, &X::getScale2D, getScale2D>},
    {"getScale3D", bind::fn<M, &X::getScale3D, getScale3D>},
    {"setTranslation",
     bind::overload<setTranslationForms,
                    bind::Fn<M, static_cast<void (X::*)(const math::float2&)>(&X::setTranslation), setTranslation1>,
                    bind::Fn<M, static_cast<void (X::*)(const math::float3&)>(&X::setTranslation), setTranslation2>>},
    {"setRotation",
     bind::overload<setRotationForms,
                    bind::Fn<M, static_cast<void (X::*)(const math::float3x3&)>(&X::setRotation), setRotation1>,
                    bind::Fn<M, static_cast<void (X::*)(float)>(&X::setRotation), setRotation2>>},
    {"setScale",
     bind::overload<setScaleForms, bind::Fn<M, static_cast<void (X::*)(const math::float2&)>(&X::setScale), setScale1>,
                    bind::Fn<M, static_cast<void (X::*)(const math::float3&)>(&X::setScale), setScale2>>},
    {"rotate",
     bind::overload<rotateForms,
                    bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::rotate), rotate1>,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), rotate2>>},
    {"transform",
     bind::overload<
         transformForms, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::transform), transform1>,
         bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::transform), transform2>,
         bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), transform3>>},
    {"__mul",
     bind::overload<productForms, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), product1>,
                    bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::operator*), product2>,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::operator*), product3>>},
    {"inverse", bind::fn<M, &X::inverse, inverseRow>},
    {"toFloat2x3", bind::fn<M, &X::toFloat2x3, toFloat2x>},
    {"toFloat3x4", bind::fn<M, &bind::Copy<&X::toFloat3x4>::get, toFloat3x>},
    {nullptr, nullptr},
};

} // namespace

// The types given to bind::make select the constructor, and the row beside them repeats those
// types as text, so the two must be changed together: make9, for example, holds float2, float,
// float2 in both places. Vectors and matrices are listed as const references, numbers and the Mode
// as plain values. The fields go by position: the name, a null, the constructor dispatch, the
// destroy function, then the method table.
bind::BindingClass transformClass
    = {"Transform",
       nullptr,
       bind::overload<makeForms, bind::Fn<M, &bind::make<X>, make1>,
                      bind::Fn<M, &bind::make<X, const math::float2&>, make2>,
                      bind::Fn<M, &bind::make<X, const math::float2x3&>, make3>,
                      bind::Fn<M, &bind::make<X, const math::float3&>, make4>,
                      bind::Fn<M, &bind::make<X, const math::float3x4&>, make5>,
                      bind::Fn<M, &bind::make<X, const math::float2&, float>, make6>,
                      bind::Fn<M, &bind::make<X, const math::float3&, const math::float3x3&>, make7>,
                      bind::Fn<M, &bind::make<X, float, float>, make8>,
                      bind::Fn<M, &bind::make<X, const math::float2&, float, const math::float2&>, make9>,
                      bind::Fn<M, &bind::make<X, float, float, float, X::Mode>, make10>>,
       &bind::destroy<X>,
       methods,
       nullptr,
       {},
       {}};

} // namespace distribution::math_module
