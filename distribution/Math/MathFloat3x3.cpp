#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float3x3;

constexpr const char* NAMES[] = {"math::float3x3::get", "math::float3x3::set", "math::float3x3::getRow", "math::float3x3::setRow", "math::float3x3::getColumn",
                                 "math::float3x3::setColumn", "math::float3x3::operator ()", "math::float3x3::getRow3", "math::float3x3::setRow3"};
using A = MatrixAccess<X, NAMES>;

// A new matrix: the engine's orthonormalize works in place.
X orthonormalized(const X* m)
{
    X copy = *m;
    copy.orthonormalize();
    return copy;
}

void rotateOut(const X* m, const math::float3& v, math::float3* out)
{
    m->rotate(v, *out);
}

constexpr bind::Row r1{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {}, .owned = true};
constexpr bind::Row r2{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {"math::quaternion const &"}, .owned = true};
constexpr bind::Row r3{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {"float"}, .owned = true};
constexpr bind::Row r4{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {"math::float3 const &", "float"}, .owned = true};
constexpr bind::Row r5{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {"float", "float", "float", "float", "float", "float", "float", "float", "float"}, .owned = true};
constexpr bind::OverloadRow r6{.luaName = "new_float3x3", .prototypes = {"math::float3x3::float3x3()", "math::float3x3::float3x3(math::float3 const &,float)", "math::float3x3::float3x3(float,float,float,float,float,float,float,float,float)", "math::float3x3::float3x3(float)", "math::float3x3::float3x3(math::quaternion const &)"}};
constexpr bind::Row r7{.native = "math::float3x3::get", .luaName = "float3x3_get", .types = {"math::float3x3 const *", "int", "int"}, .indexErrors = true};
constexpr bind::Row r8{.native = "math::float3x3::set", .luaName = "float3x3_set", .types = {"math::float3x3 *", "int", "float"}, .indexErrors = true};
constexpr bind::Row r9{.native = "math::float3x3::set", .luaName = "float3x3_set", .types = {"math::float3x3 *", "int", "int", "float"}, .indexErrors = true};
constexpr bind::OverloadRow r10{.luaName = "float3x3_set", .prototypes = {"math::float3x3::set(int,int,float)", "math::float3x3::set(int,float)"}};
constexpr bind::Row r11{.native = "math::float3x3::getRow", .luaName = "float3x3_getRow", .types = {"math::float3x3 const *", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r12{.native = "math::float3x3::setRow", .luaName = "float3x3_setRow", .types = {"math::float3x3 *", "int", "math::float3 const &"}, .indexErrors = true};
constexpr bind::Row r13{.native = "math::float3x3::getColumn", .luaName = "float3x3_getColumn", .types = {"math::float3x3 const *", "int"}, .indexErrors = true};
constexpr bind::Row r14{.native = "math::float3x3::setColumn", .luaName = "float3x3_setColumn", .types = {"math::float3x3 *", "int", "math::float3 const &"}, .indexErrors = true};
constexpr bind::Row r15{.native = "math::float3x3::inverse", .luaName = "float3x3_inverse", .types = {"math::float3x3 const *"}};
constexpr bind::Row r16{.native = "math::float3x3::finite", .luaName = "float3x3_finite", .types = {"math::float3x3 const *"}};
constexpr bind::Row r17{.native = "math::float3x3::operator +", .luaName = "float3x3___add", .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row r18{.native = "math::float3x3::operator -", .luaName = "float3x3___sub", .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row r19{.native = "math::float3x3::operator -", .luaName = "float3x3___unm", .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row r20{.native = "math::float3x3::operator ==", .luaName = "float3x3___eq", .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row r21{.native = "math::float3x3::operator ()", .luaName = "float3x3___call", .types = {"math::float3x3 *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::Row r22{.native = "math::float3x3::operator ()", .luaName = "float3x3___call", .types = {"math::float3x3 const *", "int", "int"}, .indexErrors = true, .view = true};
constexpr bind::OverloadRow r23{.luaName = "float3x3___call", .prototypes = {"math::float3x3::operator ()(int,int)", "math::float3x3::operator ()(int,int) const"}};
constexpr bind::Row r24{.native = "math::float3x3::operator *", .luaName = "float3x3___mul", .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row r25{.native = "math::float3x3::operator *", .luaName = "float3x3___mul", .types = {"math::float3x3 const *", "math::float3 const &"}};
constexpr bind::Row r26{.native = "math::float3x3::operator *", .luaName = "float3x3___mul", .types = {"math::float3x3 const *", "float"}};
constexpr bind::OverloadRow r27{.luaName = "float3x3___mul", .prototypes = {"math::float3x3::operator *(float) const", "math::float3x3::operator *(math::float3x3 const &) const", "math::float3x3::operator *(math::float3 const &) const"}};
constexpr bind::Row r28{.native = "math::float3x3::generateOrthonormalBasisFromZ", .luaName = "float3x3_generateOrthonormalBasisFromZ", .types = {"math::float3x3 *", "math::float3 const &"}};
constexpr bind::Row r29{.native = "math::float3x3::generateOrthonormalBasisFromZ", .luaName = "float3x3_generateOrthonormalBasisFromZ", .types = {"math::float3x3 *", "math::float3 const &", "math::float3 const &"}};
constexpr bind::OverloadRow r30{.luaName = "float3x3_generateOrthonormalBasisFromZ", .prototypes = {"math::float3x3::generateOrthonormalBasisFromZ(math::float3 const &)", "math::float3x3::generateOrthonormalBasisFromZ(math::float3 const &,math::float3 const &)"}};
constexpr bind::Row r31{.native = "math::float3x3::determinant", .luaName = "float3x3_determinant", .types = {"math::float3x3 const *"}};
constexpr bind::Row r32{.native = "math::float3x3::transpose", .luaName = "float3x3_transpose", .types = {"math::float3x3 const *"}};
constexpr bind::Row r33{.native = "math::float3x3::orthonormalize", .luaName = "float3x3_orthonormalize", .types = {"math::float3x3 const *"}};
constexpr bind::Row r34{.native = "math::float3x3::rotate", .luaName = "float3x3_rotate", .types = {"math::float3x3 const *", "math::float3 const &"}};
constexpr bind::Row r35{.native = "math::float3x3::rotate", .luaName = "float3x3_rotate", .types = {"math::float3x3 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::OverloadRow r36{.luaName = "float3x3_rotate", .prototypes = {"math::float3x3::rotate(math::float3 const &,math::float3 *) const", "math::float3x3::rotate(math::float3 const &) const"}};

constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, r7>},
    {"set", bind::overload<r10, bind::Fn<M, &A::setLinear, r8>, bind::Fn<M, &A::set, r9>>},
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
    {"__mul", bind::overload<r27, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), r24>, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::operator*), r25>, bind::Fn<M, static_cast<X (X::*)(float) const>(&X::operator*), r26>>},
    {"generateOrthonormalBasisFromZ", bind::overload<r30, bind::Fn<M, &Discard<static_cast<int (X::*)(const math::float3&)>(&X::generateOrthonormalBasisFromZ)>::call, r28>, bind::Fn<M, &Discard<static_cast<int (X::*)(const math::float3&, const math::float3&)>(&X::generateOrthonormalBasisFromZ)>::call, r29>>},
    {"determinant", bind::fn<M, &X::determinant, r31>},
    {"transpose", bind::fn<M, &X::transpose, r32>},
    {"orthonormalize", bind::fn<M, &orthonormalized, r33>},
    {"rotate", bind::overload<r36, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), r34>, bind::Fn<M, &rotateOut, r35>>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass float3x3Class = {"float3x3", nullptr, bind::overload<r6, bind::Fn<M, &A::zero, r1>, bind::Fn<M, &bind::make<X, const math::quaternion&>, r2>, bind::Fn<M, &bind::make<X, float>, r3>, bind::Fn<M, &bind::make<X, const math::float3&, float>, r4>, bind::Fn<M, &bind::make<X, float, float, float, float, float, float, float, float, float>, r5>>, &bind::destroy<X>, methods, nullptr, {}, {}};

} // namespace distribution::math_module
