#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float3x4;

constexpr const char* NAMES[] = {"math::float3x4::get", "math::float3x4::set", "math::float3x4::getRow", "math::float3x4::setRow", "math::float3x4::getColumn",
                                 "math::float3x4::setColumn", "math::float3x4::operator ()", "math::float3x4::getRow3", "math::float3x4::setRow3"};
using A = MatrixAccess<X, NAMES>;

void getRotationOut(const X* m, math::float3x3* out)
{
    m->getRotation(*out);
}

constexpr bind::Row r1{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {}, .owned = true};
constexpr bind::Row r2{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"math::float4x4 const &"}, .owned = true};
constexpr bind::Row r3{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"float"}, .owned = true};
constexpr bind::Row r4{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"math::float3x3 const &", "math::float3 const &"}, .owned = true};
constexpr bind::Row r5{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"math::quaternion const &", "math::float3 const &"}, .owned = true};
constexpr bind::Row r6{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"math::float3x3 const &", "math::float3 const &", "math::float3 const &"}, .owned = true};
constexpr bind::Row r7{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"math::quaternion const &", "math::float3 const &", "math::float3 const &"}, .owned = true};
constexpr bind::OverloadRow r8{.luaName = "new_float3x4", .prototypes = {"math::float3x4::float3x4()", "math::float3x4::float3x4(float)", "math::float3x4::float3x4(math::float4x4 const &)", "math::float3x4::float3x4(math::float3x3 const &,math::float3 const &)", "math::float3x4::float3x4(math::float3x3 const &,math::float3 const &,math::float3 const &)", "math::float3x4::float3x4(math::quaternion const &,math::float3 const &)", "math::float3x4::float3x4(math::quaternion const &,math::float3 const &,math::float3 const &)"}};
constexpr bind::Row r9{.native = "math::float3x4::get", .luaName = "float3x4_get", .types = {"math::float3x4 const *", "int", "int"}, .indexErrors = true};
constexpr bind::Row r10{.native = "math::float3x4::set", .luaName = "float3x4_set", .types = {"math::float3x4 *", "int", "int", "float"}, .indexErrors = true};
constexpr bind::Row r11{.native = "math::float3x4::getRow", .luaName = "float3x4_getRow", .types = {"math::float3x4 const *", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r12{.native = "math::float3x4::setRow", .luaName = "float3x4_setRow", .types = {"math::float3x4 *", "int", "math::float4 const &"}, .indexErrors = true};
constexpr bind::Row r13{.native = "math::float3x4::getColumn", .luaName = "float3x4_getColumn", .types = {"math::float3x4 const *", "int"}, .indexErrors = true};
constexpr bind::Row r14{.native = "math::float3x4::setColumn", .luaName = "float3x4_setColumn", .types = {"math::float3x4 *", "int", "math::float3 const &"}, .indexErrors = true};
constexpr bind::Row r15{.native = "math::float3x4::inverse", .luaName = "float3x4_inverse", .types = {"math::float3x4 const *"}};
constexpr bind::Row r16{.native = "math::float3x4::finite", .luaName = "float3x4_finite", .types = {"math::float3x4 const *"}};
constexpr bind::Row r17{.native = "math::float3x4::operator +", .luaName = "float3x4___add", .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row r18{.native = "math::float3x4::operator -", .luaName = "float3x4___sub", .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row r19{.native = "math::float3x4::operator -", .luaName = "float3x4___unm", .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row r20{.native = "math::float3x4::operator ==", .luaName = "float3x4___eq", .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row r21{.native = "math::float3x4::operator ()", .luaName = "float3x4___call", .types = {"math::float3x4 *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r22{.native = "math::float3x4::operator ()", .luaName = "float3x4___call", .types = {"math::float3x4 const *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::OverloadRow r23{.luaName = "float3x4___call", .prototypes = {"math::float3x4::operator ()(int,int)", "math::float3x4::operator ()(int,int) const"}};
constexpr bind::Row r24{.native = "math::float3x4::operator *", .luaName = "float3x4___mul", .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row r25{.native = "math::float3x4::operator *", .luaName = "float3x4___mul", .types = {"math::float3x4 const *", "math::float4 const &"}};
constexpr bind::Row r26{.native = "math::float3x4::operator *", .luaName = "float3x4___mul", .types = {"math::float3x4 const *", "float"}};
constexpr bind::OverloadRow r27{.luaName = "float3x4___mul", .prototypes = {"math::float3x4::operator *(float) const", "math::float3x4::operator *(math::float3x4 const &) const", "math::float3x4::operator *(math::float4 const &) const"}};
constexpr bind::Row r28{.native = "math::float3x4::getRow3", .luaName = "float3x4_getRow3", .types = {"math::float3x4 const *", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r29{.native = "math::float3x4::setRow3", .luaName = "float3x4_setRow3", .types = {"math::float3x4 *", "int", "math::float3 const &"}, .indexErrors = true};
constexpr bind::Row r30{.native = "math::float3x4::setRotation", .luaName = "float3x4_setRotation", .types = {"math::float3x4 *", "math::float3x3 const &"}};
constexpr bind::Row r31{.native = "math::float3x4::setRotation", .luaName = "float3x4_setRotation", .types = {"math::float3x4 *", "math::quaternion const &"}};
constexpr bind::Row r32{.native = "math::float3x4::setRotation", .luaName = "float3x4_setRotation", .types = {"math::float3x4 *", "math::float3 const &", "float"}};
constexpr bind::OverloadRow r33{.luaName = "float3x4_setRotation", .prototypes = {"math::float3x4::setRotation(math::float3x3 const &)", "math::float3x4::setRotation(math::quaternion const &)", "math::float3x4::setRotation(math::float3 const &,float)"}};
constexpr bind::Row r34{.native = "math::float3x4::setTranslation", .luaName = "float3x4_setTranslation", .types = {"math::float3x4 *", "math::float3 const &"}};
constexpr bind::Row r35{.native = "math::float3x4::setInverseOrthonormalTransform", .luaName = "float3x4_setInverseOrthonormalTransform", .types = {"math::float3x4 *", "math::float3x3 const &", "math::float3 const &"}};
constexpr bind::Row r36{.native = "math::float3x4::setReflection", .luaName = "float3x4_setReflection", .types = {"math::float3x4 *", "math::float4 const &"}};
constexpr bind::Row r37{.native = "math::float3x4::rotation", .luaName = "float3x4_rotation", .types = {"math::float3x4 const *"}};
constexpr bind::Row r38{.native = "math::float3x4::getRotation", .luaName = "float3x4_getRotation", .types = {"math::float3x4 const *", "math::float3x3 *"}};
constexpr bind::Row r39{.native = "math::float3x4::translation", .luaName = "float3x4_translation", .types = {"math::float3x4 const *"}};
constexpr bind::Row r40{.native = "math::float3x4::getTranslation", .luaName = "float3x4_getTranslation", .types = {"math::float3x4 const *", "math::float3 *"}};
constexpr bind::Row r41{.native = "math::float3x4::scale", .luaName = "float3x4_scale", .types = {"math::float3x4 const *"}};
constexpr bind::Row r42{.native = "math::float3x4::transform", .luaName = "float3x4_transform", .types = {"math::float3x4 const *", "math::float3 const &"}};
constexpr bind::Row r43{.native = "math::float3x4::transform", .luaName = "float3x4_transform", .types = {"math::float3x4 const *", "math::float4 const &"}};
constexpr bind::Row r44{.native = "math::float3x4::transform", .luaName = "float3x4_transform", .types = {"math::float3x4 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::Row r45{.native = "math::float3x4::transform", .luaName = "float3x4_transform", .types = {"math::float3x4 const *", "math::float4 const &", "math::float4 *"}};
constexpr bind::OverloadRow r46{.luaName = "float3x4_transform", .prototypes = {"math::float3x4::transform(math::float3 const &) const", "math::float3x4::transform(math::float4 const &) const", "math::float3x4::transform(math::float3 const &,math::float3 *) const", "math::float3x4::transform(math::float4 const &,math::float4 *) const"}};
constexpr bind::Row r47{.native = "math::float3x4::rotate", .luaName = "float3x4_rotate", .types = {"math::float3x4 const *", "math::float3 const &"}};
constexpr bind::Row r48{.native = "math::float3x4::rotate", .luaName = "float3x4_rotate", .types = {"math::float3x4 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::OverloadRow r49{.luaName = "float3x4_rotate", .prototypes = {"math::float3x4::rotate(math::float3 const &) const", "math::float3x4::rotate(math::float3 const &,math::float3 *) const"}};
constexpr bind::Row r50{.native = "math::float3x4::determinant3", .luaName = "float3x4_determinant3", .types = {"math::float3x4 const *"}};

constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, r9>},
    {"set", bind::fn<M, &A::set, r10>},
    {"getRow", bind::fn<M, &A::getRow, r11>},
    {"setRow", bind::fn<M, &A::setRow, r12>},
    {"getColumn", bind::fn<M, &A::getColumn, r13>},
    {"setColumn", bind::fn<M, &A::setColumn, r14>},
    {"inverse", bind::fn<M, &X::inverse, r15>},
    {"finite", bind::fn<M, &X::finite, r16>},
    {"__add", bind::fn<M, &X::operator+, r17>},
    {"__sub", bind::fn<M, static_cast<X (X::*)(const X&) const>(&X::operator-), r18>},
    {"__unm", bind::fn<M, &A::negate, r19>},
    {"__eq", bind::fn<M, &X::operator==, r20>},
    {"__call", bind::overload<r23, bind::Fn<M, &A::element, r21>, bind::Fn<M, &A::element, r22>>},
    {"__mul", bind::overload<r27, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), r24>, bind::Fn<M, static_cast<math::float4 (X::*)(const math::float4&) const>(&X::operator*), r25>, bind::Fn<M, static_cast<X (X::*)(float) const>(&X::operator*), r26>>},
    {"getRow3", bind::fn<M, &A::getRow3, r28>},
    {"setRow3", bind::fn<M, &A::setRow3, r29>},
    {"setRotation", bind::overload<r33, bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float3x3&)>(&X::setRotation)>::call, r30>, bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::quaternion&)>(&X::setRotation)>::call, r31>, bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float3&, float)>(&X::setRotation)>::call, r32>>},
    {"setTranslation", bind::fn<M, &Discard<&X::setTranslation>::call, r34>},
    {"setInverseOrthonormalTransform", bind::fn<M, &Discard<&X::setInverseOrthonormalTransform>::call, r35>},
    {"setReflection", bind::fn<M, &Discard<&X::setReflection>::call, r36>},
    {"rotation", bind::fn<M, &X::rotation, r37>},
    {"getRotation", bind::fn<M, &getRotationOut, r38>},
    {"translation", bind::fn<M, &X::translation, r39>},
    {"getTranslation", bind::fn<M, &Out<&X::getTranslation>::call, r40>},
    {"scale", bind::fn<M, &X::scale, r41>},
    {"transform", bind::overload<r46, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), r42>, bind::Fn<M, static_cast<math::float4 (X::*)(const math::float4&) const>(&X::transform), r43>, bind::Fn<M, &Out<static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform)>::call, r44>, bind::Fn<M, &Out<static_cast<math::float4 (X::*)(const math::float4&) const>(&X::transform)>::call, r45>>},
    {"rotate", bind::overload<r49, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), r47>, bind::Fn<M, &Out<static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate)>::call, r48>>},
    {"determinant3", bind::fn<M, &X::determinant3, r50>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass float3x4Class = {"float3x4", nullptr, bind::overload<r8, bind::Fn<M, &A::zero, r1>, bind::Fn<M, &bind::make<X, const math::float4x4&>, r2>, bind::Fn<M, &bind::make<X, float>, r3>, bind::Fn<M, &bind::make<X, const math::float3x3&, const math::float3&>, r4>, bind::Fn<M, &bind::make<X, const math::quaternion&, const math::float3&>, r5>, bind::Fn<M, &bind::make<X, const math::float3x3&, const math::float3&, const math::float3&>, r6>, bind::Fn<M, &bind::make<X, const math::quaternion&, const math::float3&, const math::float3&>, r7>>, &bind::destroy<X>, methods, nullptr, {}, {}};

} // namespace distribution::math_module
