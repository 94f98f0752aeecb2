/*
 * Describes math::float2x3 to Lua: construction, element, row and column access, arithmetic, and
 * the transform and rotation members. Calls reach C++ by one of several routes: straight to an
 * engine member, through the shared MatrixAccess helpers for indexed access, through the Discard
 * and Out adapters, or through the local functions that turn an output reference into a pointer.
 * Each route is paired with a Row describing the call, and overloaded names add an OverloadRow
 * with their prototypes. The method table collects the results, and the class entry at the end
 * joins it to the constructors and destroyer.
 */
#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float2x3;

// MatrixAccess receives these strings as one bare array with no keys, so position is all that
// tells them apart. Keep the order and add nothing in the middle; the float3x3 bindings pass an
// array of the same layout to the same template.
constexpr const char* NAMES[]
    = {"math::float2x3::get",         "math::float2x3::set",       "math::float2x3::getRow",
       "math::float2x3::setRow",      "math::float2x3::getColumn", "math::float2x3::setColumn",
       "math::float2x3::operator ()", "math::float2x3::getRow3",   "math::float2x3::setRow3"};
using A = MatrixAccess<X, NAMES>;

// Gives the engine's output-reference form a pointer parameter, matching the float2 * operand that
// transform3 lists. Nothing is returned, so the caller sees the result only in *out, and out must
// point to an existing float2 because it is dereferenced at once.
void transformOut2(const X* m, const math::float2& p, math::float2* out)
{
    m->transform(p, *out);
}

// The float3 counterpart of transformOut2. It is a separate function with its own name, so its
// address can be bound without a cast to choose between overloads.
void transformOut3(const X* m, const math::float3& p, math::float3* out)
{
    m->transform(p, *out);
}

// Same pointer-to-reference step as the transform helpers, used for the two-operand form of
// rotate; m is const, so only *out is written.
void rotateOut(const X* m, const math::float2& v, math::float2* out)
{
    m->rotate(v, *out);
}

// The form without arguments is bound to A::zero, while the seven constructor rows below go
// through bind::make. All eight are marked owned, since each hands a new object to the script.
constexpr bind::Row make1{.native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {}, .owned = true};
// Shares its argument count with make3, so a one-argument call can be told apart only by type: an
// object of type float3x3 belongs here, a plain number there.
constexpr bind::Row make2{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"math::float3x3 const &"},
                          .owned = true};
constexpr bind::Row make3{
    .native = "math::float2x3::float2x3", .luaName = "new_float2x3", .types = {"float"}, .owned = true};
// A two-argument call is settled by its first operand: a float2 leads here, a number leads to
// make5. The second operand is a float2 in both and tells nothing.
constexpr bind::Row make4{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"math::float2 const &", "math::float2 const &"},
                          .owned = true};
constexpr bind::Row make5{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"float", "math::float2 const &"},
                          .owned = true};
// The three-argument forms split the same way as the two-argument ones: a float2 in front means
// this row, a number in front means make7, and the last two operands are float2 in either case.
constexpr bind::Row make6{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"math::float2 const &", "math::float2 const &", "math::float2 const &"},
                          .owned = true};
constexpr bind::Row make7{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"float", "math::float2 const &", "math::float2 const &"},
                          .owned = true};
// One number for each element, two rows of three. No other constructor takes six arguments, so the
// count alone identifies this form.
constexpr bind::Row make8{.native = "math::float2x3::float2x3",
                          .luaName = "new_float2x3",
                          .types = {"float", "float", "float", "float", "float", "float"},
                          .owned = true};
// Lists the same eight forms as the make rows but in another order: the single float is second
// here and third there. Do not pair the two by position; a new constructor needs its own row, its
// own candidate in float2x3Class and a line here. The "float const" spelling means the same to a
// caller as the plain float in make8, because const on a by-value parameter is not part of the
// function's type.
constexpr bind::OverloadRow makeForms{
    .luaName = "new_float2x3",
    .prototypes = {"math::float2x3::float2x3()", "math::float2x3::float2x3(float)",
                   "math::float2x3::float2x3(math::float3x3 const &)",
                   "math::float2x3::float2x3(float const,float const,float const,float const,float const,float const)",
                   "math::float2x3::float2x3(float,math::float2 const &)",
                   "math::float2x3::float2x3(float,math::float2 const &,math::float2 const &)",
                   "math::float2x3::float2x3(math::float2 const &,math::float2 const &)",
                   "math::float2x3::float2x3(math::float2 const &,math::float2 const &,math::float2 const &)"}};
// indexErrors is set on every row in this file that has an int operand, and on no other. A new
// accessor that takes an index should follow the same pattern.
constexpr bind::Row get{.native = "math::float2x3::get",
                        .luaName = "float2x3_get",
                        .types = {"math::float2x3 const *", "int", "int"},
                        .indexErrors = true};
constexpr bind::Row set{.native = "math::float2x3::set",
                        .luaName = "float2x3_set",
                        .types = {"math::float2x3 *", "int", "int", "float"},
                        .indexErrors = true};
// Carries view, as the element rows do, while getColumn does not. Treat the result as tied to the
// matrix it came from, not as an independent vector.
constexpr bind::Row getRow{.native = "math::float2x3::getRow",
                           .luaName = "float2x3_getRow",
                           .types = {"math::float2x3 const *", "int"},
                           .indexErrors = true,
                           .view = true};
// The operand types show the shape: a row is a float3 because there are three columns, and a
// column is a float2 because there are two rows. Swapping the two vector types between setRow and
// setColumn would no longer fit the matrix.
constexpr bind::Row setRow{.native = "math::float2x3::setRow",
                           .luaName = "float2x3_setRow",
                           .types = {"math::float2x3 *", "int", "math::float3 const &"},
                           .indexErrors = true};
constexpr bind::Row getColumn{.native = "math::float2x3::getColumn",
                              .luaName = "float2x3_getColumn",
                              .types = {"math::float2x3 const *", "int"},
                              .indexErrors = true};
constexpr bind::Row setColumn{.native = "math::float2x3::setColumn",
                              .luaName = "float2x3_setColumn",
                              .types = {"math::float2x3 *", "int", "math::float2 const &"},
                              .indexErrors = true};
// Takes the matrix as const, so the inverse comes back as a result and the original keeps its
// value.
constexpr bind::Row inverseRow{
    .native = "math::float2x3::inverse", .luaName = "float2x3_inverse", .types = {"math::float2x3 const *"}};
constexpr bind::Row finiteRow{
    .native = "math::float2x3::finite", .luaName = "float2x3_finite", .types = {"math::float2x3 const *"}};
constexpr bind::Row sum{.native = "math::float2x3::operator +",
                        .luaName = "float2x3___add",
                        .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row difference{.native = "math::float2x3::operator -",
                               .luaName = "float2x3___sub",
                               .types = {"math::float2x3 const *", "math::float2x3 const &"}};
// Shares its native name with the subtraction row above, since C++ uses operator - for both; only
// the Lua name separates them. It lists two operands because Lua passes the operand of __unm
// twice.
constexpr bind::Row negated{.native = "math::float2x3::operator -",
                            .luaName = "float2x3___unm",
                            .types = {"math::float2x3 const *", "math::float2x3 const &"}};
constexpr bind::Row equals{.native = "math::float2x3::operator ==",
                           .luaName = "float2x3___eq",
                           .types = {"math::float2x3 const *", "math::float2x3 const &"}};
// Backs the m(i, j) call syntax, which Lua routes to __call with the matrix as first operand. This
// row and the next describe the same function, A::element, and differ only in whether the matrix
// is const.
constexpr bind::Row element1{.native = "math::float2x3::operator ()",
                             .luaName = "float2x3___call",
                             .types = {"math::float2x3 *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::Row element2{.native = "math::float2x3::operator ()",
                             .luaName = "float2x3___call",
                             .types = {"math::float2x3 const *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::OverloadRow elementForms{
    .luaName = "float2x3___call",
    .prototypes = {"math::float2x3::operator ()(int,int)", "math::float2x3::operator ()(int,int) const"}};
constexpr bind::Row product1{.native = "math::float2x3::operator *",
                             .luaName = "float2x3___mul",
                             .types = {"math::float2x3 const *", "math::float2x3 const &"}};
// Multiplying by a float3 yields a float3, as the cast in the method table shows, even though the
// matrix itself has only two rows. Scripts must not expect a float2 here.
constexpr bind::Row product2{.native = "math::float2x3::operator *",
                             .luaName = "float2x3___mul",
                             .types = {"math::float2x3 const *", "math::float3 const &"}};
// The three products share a count of two operands, so the type of the second one decides: matrix,
// float3 or number. The matrix stands first in each of them, so m * 2 fits this row, but 2 * m,
// where Lua passes the number first, fits none.
constexpr bind::Row product3{
    .native = "math::float2x3::operator *", .luaName = "float2x3___mul", .types = {"math::float2x3 const *", "float"}};
constexpr bind::OverloadRow productForms{.luaName = "float2x3___mul",
                                         .prototypes = {"math::float2x3::operator *(float) const",
                                                        "math::float2x3::operator *(math::float2x3 const &) const",
                                                        "math::float2x3::operator *(math::float3 const &) const"}};
// Both setRotation forms take one operand after the matrix, so the choice rests on its type: a
// float2 here, a number in the next row.
constexpr bind::Row setRotation1{.native = "math::float2x3::setRotation",
                                 .luaName = "float2x3_setRotation",
                                 .types = {"math::float2x3 *", "math::float2 const &"}};
constexpr bind::Row setRotation2{
    .native = "math::float2x3::setRotation", .luaName = "float2x3_setRotation", .types = {"math::float2x3 *", "float"}};
constexpr bind::OverloadRow setRotationForms{
    .luaName = "float2x3_setRotation",
    .prototypes = {"math::float2x3::setRotation(math::float2 const &)", "math::float2x3::setRotation(float)"}};
constexpr bind::Row setTranslation{.native = "math::float2x3::setTranslation",
                                   .luaName = "float2x3_setTranslation",
                                   .types = {"math::float2x3 *", "math::float2 const &"}};
// The matrix is the non-const first operand, as for the other setters, so the call changes it in
// place instead of building a new one.
constexpr bind::Row setInverseOrthonormalTransform{
    .native = "math::float2x3::setInverseOrthonormalTransform",
    .luaName = "float2x3_setInverseOrthonormalTransform",
    .types = {"math::float2x3 *", "math::float2 const &", "math::float2 const &"}};
constexpr bind::Row setReflection{.native = "math::float2x3::setReflection",
                                  .luaName = "float2x3_setReflection",
                                  .types = {"math::float2x3 *", "math::float3 const &"}};
constexpr bind::Row getRotationRadians{.native = "math::float2x3::getRotationRadians",
                                       .luaName = "float2x3_getRotationRadians",
                                       .types = {"math::float2x3 const *"}};
constexpr bind::Row getRotationFloat{.native = "math::float2x3::getRotationFloat2",
                                     .luaName = "float2x3_getRotationFloat2",
                                     .types = {"math::float2x3 const *"}};
constexpr bind::Row translationRow{
    .native = "math::float2x3::translation", .luaName = "float2x3_translation", .types = {"math::float2x3 const *"}};
// Writes into a float2 supplied by the script, which is why it lists a second, non-const pointer
// and is bound through Out. The translation row above lists the matrix alone and is bound to the
// engine member directly.
constexpr bind::Row getTranslation{.native = "math::float2x3::getTranslation",
                                   .luaName = "float2x3_getTranslation",
                                   .types = {"math::float2x3 const *", "math::float2 *"}};
constexpr bind::Row scaleRow{
    .native = "math::float2x3::scale", .luaName = "float2x3_scale", .types = {"math::float2x3 const *"}};
// The four transform forms are separated by two questions: is the point a float2 or a float3, and
// is there an output operand? With a float2 alone the call lands here and returns a float2; with a
// float2 and an output it belongs to transform3.
constexpr bind::Row transform1{.native = "math::float2x3::transform",
                               .luaName = "float2x3_transform",
                               .types = {"math::float2x3 const *", "math::float2 const &"}};
constexpr bind::Row transform2{.native = "math::float2x3::transform",
                               .luaName = "float2x3_transform",
                               .types = {"math::float2x3 const *", "math::float3 const &"}};
constexpr bind::Row transform3{.native = "math::float2x3::transform",
                               .luaName = "float2x3_transform",
                               .types = {"math::float2x3 const *", "math::float2 const &", "math::float2 *"}};
// The output has the same type as the point, so a float3 input needs a float3 to write to; no row
// mixes the two sizes.
constexpr bind::Row transform4{.native = "math::float2x3::transform",
                               .luaName = "float2x3_transform",
                               .types = {"math::float2x3 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::OverloadRow transformForms{.luaName = "float2x3_transform",
                                           .prototypes
                                           = {"math::float2x3::transform(math::float2 const &) const",
                                              "math::float2x3::transform(math::float3 const &) const",
                                              "math::float2x3::transform(math::float2 const &,math::float2 *) const",
                                              "math::float2x3::transform(math::float3 const &,math::float3 *) const"}};
constexpr bind::Row rotate1{.native = "math::float2x3::rotate",
                            .luaName = "float2x3_rotate",
                            .types = {"math::float2x3 const *", "math::float2 const &"}};
// Differs from rotate1 by count alone, because the vector is a float2 in both. The extra operand
// receives the result, which rotate1 returns instead.
constexpr bind::Row rotate2{.native = "math::float2x3::rotate",
                            .luaName = "float2x3_rotate",
                            .types = {"math::float2x3 const *", "math::float2 const &", "math::float2 *"}};
constexpr bind::OverloadRow rotateForms{.luaName = "float2x3_rotate",
                                        .prototypes
                                        = {"math::float2x3::rotate(math::float2 const &) const",
                                           "math::float2x3::rotate(math::float2 const &,math::float2 *) const"}};
constexpr bind::Row determinantRow{
    .native = "math::float2x3::determinant2", .luaName = "float2x3_determinant2", .types = {"math::float2x3 const *"}};

// Members with several signatures need a cast to name one, since a bare address would be ambiguous
// as a template argument. Members bound without a cast, such as operator+, inverse and scale, rely
// on having a single signature, so giving one a second overload in the engine stops this table
// from compiling. The setters go through Discard, so the binding sees the adapter's signature and
// not the X& that setRotation returns. The null row marks the end and has to stay last.
constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, get>},
    {"set", bind::fn<M, &A::set, set>},
    {"getRow", bind::fn<M, &A::getRow, getRow>},
    {"setRow", bind::fn<M, &A::setRow, setRow>},
    {"getColumn", bind::fn<M, &A::getColumn, getColumn>},
    {"setColumn", bind::fn<M, &A::setColumn, setColumn>},
    {"inverse", bind::fn<M, &X::inverse, inverseRow>},
    {"finite", bind::fn<M, &X::finite, finiteRow>},
    {"__add", bind::fn<M, &X::operator+, sum>},
    {"__sub", bind::fn<M, static_cast<X (X::*)(const X&) const>(&X::operator-), difference>},
    {"__unm", bind::fn<M, &A::negate, negated>},
    {"__eq", bind::fn<M, &X::operator==, equals>},
    {"__call", bind::overload<elementForms, bind::Fn<M, &A::element, element1>, bind::Fn<M, &A::element, element2>>},
    {"__mul",
     bind::overload<productForms, bind::Fn<M, static_cast<X (X::*)(const X&) const>(&X::operator*), product1>,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::operator*), product2>,
                    bind::Fn<M, static_cast<X (X::*)(float) const>(&X::operator*), product3>>},
    {"setRotation",
     bind::overload<
         setRotationForms,
         bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float2&)>(&X::setRotation)>::call, setRotation1>,
         bind::Fn<M, &Discard<static_cast<X& (X::*)(float)>(&X::setRotation)>::call, setRotation2>>},
    {"setTranslation", bind::fn<M, &Discard<&X::setTranslation>::call, setTranslation>},
    {"setInverseOrthonormalTransform",
     bind::fn<M, &Discard<&X::setInverseOrthonormalTransform>::call, setInverseOrthonormalTransform>},
    {"setReflection", bind::fn<M, &Discard<&X::setReflection>::call, setReflection>},
    {"getRotationRadians", bind::fn<M, &X::getRotationRadians, getRotationRadians>},
    {"getRotationFloat2", bind::fn<M, &X::getRotationFloat2, getRotationFloat>},
    {"translation", bind::fn<M, &X::translation, translationRow>},
    {"getTranslation", bind::fn<M, &Out<&X::getTranslation>::call, getTranslation>},
    {"scale", bind::fn<M, &X::scale, scaleRow>},
    {"transform",
     bind::overload<transformForms,
                    bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::transform), transform1>,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), transform2>,
                    bind::Fn<M, &transformOut2, transform3>, bind::Fn<M, &transformOut3, transform4>>},
    {"rotate",
     bind::overload<rotateForms,
                    bind::Fn<M, static_cast<math::float2 (X::*)(const math::float2&) const>(&X::rotate), rotate1>,
                    bind::Fn<M, &rotateOut, rotate2>>},
    {"determinant2", bind::fn<M, &X::determinant2, determinantRow>},
    {nullptr, nullptr},
};

} // namespace

// The argument types given to bind::make choose the engine constructor, while the row beside them
// only describes it in text, so the two must be edited together: make5 lists a number and a
// float2, and its bind::make names float and const math::float2& in that order. The attribute slot
// is nullptr because this class publishes no fields; elements are reached through get, set, rows,
// columns and the call syntax.
bind::BindingClass float2x3Class = {
    "float2x3",
    nullptr,
    bind::overload<makeForms, bind::Fn<M, &A::zero, make1>, bind::Fn<M, &bind::make<X, const math::float3x3&>, make2>,
                   bind::Fn<M, &bind::make<X, float>, make3>,
                   bind::Fn<M, &bind::make<X, const math::float2&, const math::float2&>, make4>,
                   bind::Fn<M, &bind::make<X, float, const math::float2&>, make5>,
                   bind::Fn<M, &bind::make<X, const math::float2&, const math::float2&, const math::float2&>, make6>,
                   bind::Fn<M, &bind::make<X, float, const math::float2&, const math::float2&>, make7>,
                   bind::Fn<M, &bind::make<X, float, float, float, float, float, float>, make8>>,
    &bind::destroy<X>,
    methods,
    nullptr,
    {},
    {}};

} // namespace distribution::math_module
