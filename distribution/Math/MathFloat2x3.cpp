#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float2x3;

constexpr const char* NAMES[] = {"math::float2x3::get", "math::float2x3::set", "math::float2x3::getRow", "math::float2x3::setRow", "math::float2x3::getColumn",
                                 "math::float2x3::setColumn", "math::float2x3::operator ()", "math::float2x3::getRow3", "math::float2x3::setRow3"};
using A = MatrixAccess<X, NAMES>;

void transformOut2(const X* m, const math::float2& p, math::float2* out)
{
    m->transform(p, *out);
}

void transformOut3(const X* m, const math::float3& p, math::float3* out)
{
    m->transform(p, *out);
}

void rotateOut(const X* m, const math::float2& v, math::float2* out)
{
    m->rotate(v, *out);
}

constexpr bind::Row r1{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {}, .owned = true};
constexpr bind::Row r2{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"math::float3x3 const &"}, .owned = true};
constexpr bind::Row r3{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"float"}, .owned = true};
constexpr bind::Row r4{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"math::float2 const &", "math::float2 const &"}, .owned = true};
constexpr bind::Row r5{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"float", "math::float2 const &"}, .owned = true};
constexpr bind::Row r6{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"math::float2 const &", "math::float2 const &", "math::float2 const &"}, .owned = true};
constexpr bind::Row r7{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"float", "math::float2 const &", "math::float2 const &"}, .owned = true};
constexpr bind::Row r8{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"float", "float", "float", "float", "float", "float"}, .owned = true};
constexpr bind::OverloadRow r9{.luaName = "new_float2x3", .prototypes = {"math::float2x3::float2x3()", "math::float2x3::float2x3(float)", "math::float2x3::float2x3(math::float3x3 const &)", "math::float2x3::float2x3(float const,float const,float const,float const,float const,float const)", "math::float2x3::float2x3(float,math::float2 const &)", "math::float2x3::float2x3(float,math::float2 const &,math::float2 const &)", "math::float2x3::float2x3(math::float2 const &,math::float2 const &)", "math::float2x3::float2x3(math::float2 const &,math::float2 const &,math::float2 const &)"}};
constexpr bind::Row r10{.native = "math::float2x3::get", .luaName = "float2x3_get", .types = {"math::float2x3 const *", "int", "int"}, .indexErrors = true};
constexpr bind::Row r11{.native = "math::float2x3::set", .luaName = "float2x3_set", .types = {"math::float2x3 *", "int", "int", "float"}, .indexErrors = true};
constexpr bind::Row r12{.native = "math::float2x3::getRow", .luaName = "float2x3_getRow", .types = {"math::float2x3 const *", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r13{.native = "math::float2x3::setRow", .luaName = "float2x3_setRow", .types = {"math::float2x3 *", "int", "math::float3 const &"}, .indexErrors = true};
constexpr bind::Row r14{.native = "math::float2x3::getColumn", .luaName = "float2x3_getColumn", .types = {"math::float2x3 const *", "int"}, .indexErrors = true};
constexpr bind::Row r15{.native = "math::float2x3::setColumn", .luaName = "float2x3_setColumn", .types = {"math::float2x3 *", "int", "math::float2 const &"}, .indexErrors = true};
constexpr bind::Row r16{.native = "math::float2x3::inverse", .luaName = "float2x3_inverse", .types = {"math::float2x3 const *"}};
constexpr bind::Row r17{.native = "math::float2x3::finite", .luaName = "float2x3_finite", .types = {"math::float2x3 const *"}};
constexpr bind::Row r18{.native = "math::float2x3::operator +", .luaName = "float2x3___add", .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row r19{.native = "math::float2x3::operator -", .luaName = "float2x3___sub", .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row r20{.native = "math::float2x3::operator -", .luaName = "float2x3___unm", .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row r21{.native = "math::float2x3::operator ==", .luaName = "float2x3___eq", .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row r22{.native = "math::float2x3::operator ()", .luaName = "float2x3___call", .types = {"math::float2x3 *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r23{.native = "math::float2x3::operator ()", .luaName = "float2x3___call", .types = {"math::float2x3 const *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::OverloadRow r24{.luaName = "float2x3___call", .prototypes = {"math::float2x3::operator ()(int,int)", "math::float2x3::operator ()(int,int) const"}};
constexpr bind::Row r25{.native = "math::float2x3::operator *", .luaName = "float2x3___mul", .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row r26{.native = "math::float2x3::operator *", .luaName = "float2x3___mul", .types = {"math::float2x3 const *", "math::float3 const &"}};
constexpr bind::Row r27{.native = "math::float2x3::operator *", .luaName = "float2x3___mul", .types = {"math::float2x3 const *", "float"}};
constexpr bind::OverloadRow r28{.luaName = "float2x3___mul", .prototypes = {"math::float2x3::operator *(float) const", "math::float2x3::operator *(math::float2x3 const &) const", "math::float2x3::operator *(math::float3 const &) const"}};
constexpr bind::Row r29{.native = "math::float2x3::setRotation", .luaName = "float2x3_setRotation", .types = {"math::float2x3 *", "math::float2 const &"}};
constexpr bind::Row r30{.native = "math::float2x3::setRotation", .luaName = "float2x3_setRotation", .types = {"math::float2x3 *", "float"}};
constexpr bind::OverloadRow r31{.luaName = "float2x3_setRotation", .prototypes = {"math::float2x3::setRotation(math::float2 const &)", "math::float2x3::setRotation(float)"}};
constexpr bind::Row r32{.native = "math::float2x3::setTranslation", .luaName = "float2x3_setTranslation", .types = {"math::float2x3 *", "math::float2 const &"}};
constexpr bind::Row r33{.native = "math::float2x3::setInverseOrthonormalTransform", .luaName = "float2x3_setInverseOrthonormalTransform", .types = {"math::float2x3 *", "math::float2 const &", "math::float2 const &"}};
constexpr bind::Row r34{.native = "math::float2x3::setReflection", .luaName = "float2x3_setReflection", .types = {"math::float2x3 *", "math::float3 const &"}};
constexpr bind::Row r35{.native = "math::float2x3::getRotationRadians", .luaName = "float2x3_getRotationRadians", .types = {"math::float2x3 const *"}};
constexpr bind::Row r36{.native = "math::float2x3::getRotationFloat2", .luaName = "float2x3_getRotationFloat2", .types = {"math::float2x3 const *"}};
constexpr bind::Row r37{.native = "math::float2x3::translation", .luaName = "float2x3_translation", .types = {"math::float2x3 const *"}};
constexpr bind::Row r38{.native = "math::float2x3::getTranslation", .luaName = "float2x3_getTranslation", .types = {"math::float2x3 const *", "math::float2 *"}};
constexpr bind::Row r39{.native = "math::float2x3::scale", .luaName = "float2x3_scale", .types = {"math::float2x3 const *"}};
constexpr bind::Row r40{.native = "math::float2x3::transform", .luaName = "float2x3_transform", .types = {"math::float2x3 const *", "math::float2 const &"}};
constexpr bind::Row r41{.native = "math::float2x3::transform", .luaName = "float2x3_transform", .types = {"math::float2x3 const *", "math::float3 const &"}};
constexpr bind::Row r42{.native = "math::float2x3::transform", .luaName = "float2x3_transform", .types = {"math::float2x3 const *", "math::float2 const &", "math::float2 *"}};
constexpr bind::Row r43{.native = "math::float2x3::transform", .luaName = "float2x3_transform", .types = {"math::float2x3 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::OverloadRow r44{.luaName = "float2x3_transform", .prototypes = {"math::float2x3::transform(math::float2 const &) const", "math::float2x3::transform(math::float3 const &) const", "math::float2x3::transform(math::float2 const &,math::float2 *) const", "math::float2x3::transform(math::float3 const &,math::float3 *) const"}};
constexpr bind::Row r45{.native = "math::float2x3::rotate", .luaName = "float2x3_rotate", .types = {"math::float2x3 const *", "math::float2 const &"}};
constexpr bind::Row r46{.native = "math::float2x3::rotate", .luaName = "float2x3_rotate", .types = {"math::float2x3 const *", "math::float2 const &", "math::float2 *"}};
constexpr bind::OverloadRow r47{.luaName = "float2x3_rotate", .prototypes = {"math::float2x3::rotate(math::float2 const &) const", "math::float2x3::rotate(math::float2 const &,math::float2 *) const"}};
constexpr bind::Row r48{.native = "math::float2x3::determinant2", .luaName = "float2x3_determinant2", .types = {"math::float2x3 const *"}};

constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, r10>},
    {"set", bind::fn<M, &A::set, r11>},
    {"getRow", bind::fn<M, &A::getRow, r12>},
    {"setRow", bind::fn<M, &A::setRow, r13>},
    {"getColumn", bind::fn<M, &A::getColumn, r14>},
    {"setColumn", bind::fn<M, &A::setColumn, r15>},
    {"inverse", bind::fn<M, &X::inverse, r16>},
    {"finite", bind::fn<M, &X::finite, r17>},
    {"__add", bind::fn<M, &X::operator+, r18>},
    {"__sub", bind::fn<M, static_cast<X (X::*)(const X&) const>(&X::operator-), r19>},
    {"__unm", bind::fn<M, &A::negate, r20>},
    {"__eq", bind::fn<M, &X::operator==, r21>},
    {"__call", bind::overload<r24, bind::Fn<M, &A::element, r22>, bind::Fn<M, &A::element, r23>>},
    {"__mul", bind::overload<r28, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), r25>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::operator*), r26>, bind::Fn<M, static_cast<X (X::*)(float) const>(&X::operator*), r27>>},
    {"setRotation", bind::overload<r31, bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float2&)>(&X::setRotation)>::call, r29>, bind::Fn<M, &Discard<static_cast<X& (X::*)(float)>(&X::setRotation)>::call, r30>>},
    {"setTranslation", bind::fn<M, &Discard<&X::setTranslation>::call, r32>},
    {"setInverseOrthonormalTransform", bind::fn<M, &Discard<&X::setInverseOrthonormalTransform>::call, r33>},
    {"setReflection", bind::fn<M, &Discard<&X::setReflection>::call, r34>},
    {"getRotationRadians", bind::fn<M, &X::getRotationRadians, r35>},
    {"getRotationFloat2", bind::fn<M, &X::getRotationFloat2, r36>},
    {"translation", bind::fn<M, &X::translation, r37>},
    {"getTranslation", bind::fn<M, &Out<&X::getTranslation>::call, r38>},
    {"scale", bind::fn<M, &X::scale, r39>},
    {"transform", bind::overload<r44, bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::transform), r40>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), r41>, bind::Fn<M, &transformOut2, r42>, bind::Fn<M, &transformOut3, r43>>},
    {"rotate", bind::overload<r47, bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::rotate), r45>, bind::Fn<M, &rotateOut, r46>>},
    {"determinant2", bind::fn<M, &X::determinant2, r48>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass float2x3Class = {"float2x3", nullptr, bind::overload<r9, bind::Fn<M, &A::zero, r1>, bind::Fn<M, &bind::make<X, const math::float3x3&>, r2>, bind::Fn<M, &bind::make<X, float>, r3>, bind::Fn<M, &bind::make<X, const math::float2&, const math::float2&>, r4>, bind::Fn<M, &bind::make<X, float, const math::float2&>, r5>, bind::Fn<M, &bind::make<X, const math::float2&, const math::float2&, const math::float2&>, r6>, bind::Fn<M, &bind::make<X, float, const math::float2&, const math::float2&>, r7>, bind::Fn<M, &bind::make<X, float, float, float, float, float, float>, r8>>, &bind::destroy<X>, methods, nullptr, {}, {}};

} // namespace distribution::math_module
