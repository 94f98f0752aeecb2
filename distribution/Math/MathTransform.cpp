#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::Transform;


constexpr bind::Row r1{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {}, .owned = true};
constexpr bind::Row r2{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float2 const &"}, .owned = true};
constexpr bind::Row r3{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float2x3 const &"}, .owned = true};
constexpr bind::Row r4{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float3 const &"}, .owned = true};
constexpr bind::Row r5{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float3x4 const &"}, .owned = true};
constexpr bind::Row r6{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float2 const &", "float"}, .owned = true};
constexpr bind::Row r7{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float3 const &", "math::float3x3 const &"}, .owned = true};
constexpr bind::Row r8{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"float", "float"}, .owned = true};
constexpr bind::Row r9{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"math::float2 const &", "float", "math::float2 const &"}, .owned = true};
constexpr bind::Row r10{.native = "math::Transform::Transform", .luaName = "new_Transform", .types = {"float", "float", "float", "math::Transform::Mode"}, .owned = true};
constexpr bind::OverloadRow r11{.luaName = "new_Transform", .prototypes = {"math::Transform::Transform()", "math::Transform::Transform(math::float2 const &)", "math::Transform::Transform(float,float)", "math::Transform::Transform(float,float,float,math::Transform::Mode)", "math::Transform::Transform(math::float2 const &,float)", "math::Transform::Transform(math::float2 const &,float,math::float2 const &)", "math::Transform::Transform(math::float2x3 const &)", "math::Transform::Transform(math::float3 const &)", "math::Transform::Transform(math::float3 const &,math::float3x3 const &)", "math::Transform::Transform(math::float3x4 const &)"}};
constexpr bind::Row r12{.native = "math::Transform::getMode", .luaName = "Transform_getMode", .types = {"math::Transform const *"}};
constexpr bind::Row r13{.native = "math::Transform::setMode", .luaName = "Transform_setMode", .types = {"math::Transform *", "math::Transform::Mode"}};
constexpr bind::Row r14{.native = "math::Transform::getTranslation2D", .luaName = "Transform_getTranslation2D", .types = {"math::Transform const *"}};
constexpr bind::Row r15{.native = "math::Transform::getTranslation3D", .luaName = "Transform_getTranslation3D", .types = {"math::Transform const *"}};
constexpr bind::Row r16{.native = "math::Transform::getRotation2D", .luaName = "Transform_getRotation2D", .types = {"math::Transform const *"}};
constexpr bind::Row r17{.native = "math::Transform::getRotation3D", .luaName = "Transform_getRotation3D", .types = {"math::Transform const *"}};
constexpr bind::Row r18{.native = "math::Transform::getScale2D", .luaName = "Transform_getScale2D", .types = {"math::Transform const *"}};
constexpr bind::Row r19{.native = "math::Transform::getScale3D", .luaName = "Transform_getScale3D", .types = {"math::Transform const *"}};
constexpr bind::Row r20{.native = "math::Transform::setTranslation", .luaName = "Transform_setTranslation", .types = {"math::Transform *", "math::float2 const &"}};
constexpr bind::Row r21{.native = "math::Transform::setTranslation", .luaName = "Transform_setTranslation", .types = {"math::Transform *", "math::float3 const &"}};
constexpr bind::OverloadRow r22{.luaName = "Transform_setTranslation", .prototypes = {"math::Transform::setTranslation(math::float2 const &)", "math::Transform::setTranslation(math::float3 const &)"}};
constexpr bind::Row r23{.native = "math::Transform::setRotation", .luaName = "Transform_setRotation", .types = {"math::Transform *", "math::float3x3 const &"}};
constexpr bind::Row r24{.native = "math::Transform::setRotation", .luaName = "Transform_setRotation", .types = {"math::Transform *", "float"}};
constexpr bind::OverloadRow r25{.luaName = "Transform_setRotation", .prototypes = {"math::Transform::setRotation(float)", "math::Transform::setRotation(math::float3x3 const &)"}};
constexpr bind::Row r26{.native = "math::Transform::setScale", .luaName = "Transform_setScale", .types = {"math::Transform *", "math::float2 const &"}};
constexpr bind::Row r27{.native = "math::Transform::setScale", .luaName = "Transform_setScale", .types = {"math::Transform *", "math::float3 const &"}};
constexpr bind::OverloadRow r28{.luaName = "Transform_setScale", .prototypes = {"math::Transform::setScale(math::float2 const &)", "math::Transform::setScale(math::float3 const &)"}};
constexpr bind::Row r29{.native = "math::Transform::rotate", .luaName = "Transform_rotate", .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row r30{.native = "math::Transform::rotate", .luaName = "Transform_rotate", .types = {"math::Transform const *", "math::float3 const &"}};
constexpr bind::OverloadRow r31{.luaName = "Transform_rotate", .prototypes = {"math::Transform::rotate(math::float2 const &) const", "math::Transform::rotate(math::float3 const &) const"}};
constexpr bind::Row r32{.native = "math::Transform::transform", .luaName = "Transform_transform", .types = {"math::Transform const *", "math::Transform const &"}};
constexpr bind::Row r33{.native = "math::Transform::transform", .luaName = "Transform_transform", .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row r34{.native = "math::Transform::transform", .luaName = "Transform_transform", .types = {"math::Transform const *", "math::float3 const &"}};
constexpr bind::OverloadRow r35{.luaName = "Transform_transform", .prototypes = {"math::Transform::transform(math::Transform const &) const", "math::Transform::transform(math::float2 const &) const", "math::Transform::transform(math::float3 const &) const"}};
constexpr bind::Row r36{.native = "math::Transform::operator *", .luaName = "Transform___mul", .types = {"math::Transform const *", "math::Transform const &"}};
constexpr bind::Row r37{.native = "math::Transform::operator *", .luaName = "Transform___mul", .types = {"math::Transform const *", "math::float2 const &"}};
constexpr bind::Row r38{.native = "math::Transform::operator *", .luaName = "Transform___mul", .types = {"math::Transform const *", "math::float3 const &"}};
constexpr bind::OverloadRow r39{.luaName = "Transform___mul", .prototypes = {"math::Transform::operator *(math::Transform const &) const", "math::Transform::operator *(math::float2 const &) const", "math::Transform::operator *(math::float3 const &) const"}};
constexpr bind::Row r40{.native = "math::Transform::inverse", .luaName = "Transform_inverse", .types = {"math::Transform const *"}};
constexpr bind::Row r41{.native = "math::Transform::toFloat2x3", .luaName = "Transform_toFloat2x3", .types = {"math::Transform const *"}};
constexpr bind::Row r42{.native = "math::Transform::toFloat3x4", .luaName = "Transform_toFloat3x4", .types = {"math::Transform const *"}};

constexpr bind::BindingMethod methods[] = {
    {"getMode", bind::fn<M, &X::getMode, r12>},
    {"setMode", bind::fn<M, &X::setMode, r13>},
    {"getTranslation2D", bind::fn<M, &X::getTranslation2D, r14>},
    {"getTranslation3D", bind::fn<M, &X::getTranslation3D, r15>},
    {"getRotation2D", bind::fn<M, &X::getRotation2D, r16>},
    {"getRotation3D", bind::fn<M, &X::getRotation3D, r17>},
    {"getScale2D", bind::fn<M, &X::getScale2D, r18>},
    {"getScale3D", bind::fn<M, &X::getScale3D, r19>},
    {"setTranslation", bind::overload<r22, bind::Fn<M, static_cast<void (X::*)(const math::float2&)>(&X::setTranslation), r20>, bind::Fn<M, static_cast<void (X::*)(const math::float3&)>(&X::setTranslation), r21>>},
    {"setRotation", bind::overload<r25, bind::Fn<M, static_cast<void (X::*)(const math::float3x3&)>(&X::setRotation), r23>, bind::Fn<M, static_cast<void (X::*)(float)>(&X::setRotation), r24>>},
    {"setScale", bind::overload<r28, bind::Fn<M, static_cast<void (X::*)(const math::float2&)>(&X::setScale), r26>, bind::Fn<M, static_cast<void (X::*)(const math::float3&)>(&X::setScale), r27>>},
    {"rotate", bind::overload<r31, bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::rotate), r29>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), r30>>},
    {"transform", bind::overload<r35, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::transform), r32>, bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::transform), r33>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), r34>>},
    {"__mul", bind::overload<r39, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), r36>, bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::operator*), r37>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::operator*), r38>>},
    {"inverse", bind::fn<M, &X::inverse, r40>},
    {"toFloat2x3", bind::fn<M, &X::toFloat2x3, r41>},
    {"toFloat3x4", bind::fn<M, &bind::Copy<&X::toFloat3x4>::get, r42>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass transformClass = {"Transform", nullptr, bind::overload<r11, bind::Fn<M, &bind::make<X>, r1>, bind::Fn<M, &bind::make<X, const math::float2&>, r2>, bind::Fn<M, &bind::make<X, const math::float2x3&>, r3>, bind::Fn<M, &bind::make<X, const math::float3&>, r4>, bind::Fn<M, &bind::make<X, const math::float3x4&>, r5>, bind::Fn<M, &bind::make<X, const math::float2&, float>, r6>, bind::Fn<M, &bind::make<X, const math::float3&, const math::float3x3&>, r7>, bind::Fn<M, &bind::make<X, float, float>, r8>, bind::Fn<M, &bind::make<X, const math::float2&, float, const math::float2&>, r9>, bind::Fn<M, &bind::make<X, float, float, float, X::Mode>, r10>>, &bind::destroy<X>, methods, nullptr, {}, {}};

} // namespace distribution::math_module
