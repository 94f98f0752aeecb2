/*
 * Makes math::float3x4 usable from Lua: constructors, element access, operators and transform
 * functions. Constant rows first describe each callable form by native name, Lua name and argument
 * types. The methods table then joins each method row to a C++ function with bind::fn, or puts
 * several forms under one Lua name with bind::overload. The functions are members of X, accessors
 * from A, or adapters (Discard, Out, getRotationOut) where the native signature differs from the
 * script's. float3x4Class collects the constructors, the destructor and the table, and is the one
 * name here with external linkage.
 */
#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float3x4;

constexpr const char* NAMES[]
    = {"math::float3x4::get",         "math::float3x4::set",       "math::float3x4::getRow",
       "math::float3x4::setRow",      "math::float3x4::getColumn", "math::float3x4::setColumn",
       "math::float3x4::operator ()", "math::float3x4::getRow3",   "math::float3x4::setRow3"};
using A = MatrixAccess<X, NAMES>;

// Adapter for getRotation: X::getRotation fills a reference, while the script form takes a pointer
// as its second argument. The result is written into the caller's float3x3 and nothing is
// returned. Both pointers are dereferenced without a test, so each must point at a live object.
void getRotationOut(const X* m, math::float3x3* out)
{
    m->getRotation(*out);
}

// Constructor rows have no self entry in .types, since no object exists yet; in the method rows
// the first entry is the matrix itself. They set owned because the call creates a new object, the
// counterpart of bind::destroy<X> in float3x4Class. This empty form is bound to A::zero, while the
// other six go through bind::make.
constexpr bind::Row make1{.native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {}, .owned = true};
constexpr bind::Row make2{.native = "math::float3x4::float3x4",
                          .luaName = "new_float3x4",
                          .types = {"math::float4x4 const &"},
                          .owned = true};
// This form and make2 both take one argument, so only its type, number or float4x4, tells them
// apart.
constexpr bind::Row make3{
    .native = "math::float3x4::float3x4", .luaName = "new_float3x4", .types = {"float"}, .owned = true};
// make4 and make5 take two arguments and differ only in the first, float3x3 or quaternion. make6
// and make7 repeat that pair with one more float3. So the argument count separates make4 from
// make6, and the type of the first argument separates make4 from make5.
constexpr bind::Row make4{.native = "math::float3x4::float3x4",
                          .luaName = "new_float3x4",
                          .types = {"math::float3x3 const &", "math::float3 const &"},
                          .owned = true};
constexpr bind::Row make5{.native = "math::float3x4::float3x4",
                          .luaName = "new_float3x4",
                          .types = {"math::quaternion const &", "math::float3 const &"},
                          .owned = true};
// The C++ types are given again as template arguments of bind::make in float3x4Class. These
// strings are a separate copy, so a changed signature has to be changed in both places and in
// makeForms.
constexpr bind::Row make6{.native = "math::float3x4::float3x4",
                          .luaName = "new_float3x4",
                          .types = {"math::float3x3 const &", "math::float3 const &", "math::float3 const &"},
                          .owned = true};
constexpr bind::Row make7{.native = "math::float3x4::float3x4",
                          .luaName = "new_float3x4",
                          .types = {"math::quaternion const &", "math::float3 const &", "math::float3 const &"},
                          .owned = true};
// The prototypes are not index-matched to the candidates in float3x4Class: the second string here
// is the float form, while the second candidate there is make2, the float4x4 form. Do not use a
// position in one list to find an entry in the other.
constexpr bind::OverloadRow makeForms{
    .luaName = "new_float3x4",
    .prototypes = {"math::float3x4::float3x4()", "math::float3x4::float3x4(float)",
                   "math::float3x4::float3x4(math::float4x4 const &)",
                   "math::float3x4::float3x4(math::float3x3 const &,math::float3 const &)",
                   "math::float3x4::float3x4(math::float3x3 const &,math::float3 const &,math::float3 const &)",
                   "math::float3x4::float3x4(math::quaternion const &,math::float3 const &)",
                   "math::float3x4::float3x4(math::quaternion const &,math::float3 const &,math::float3 const &)"}};
// indexErrors is set on the rows that take a row or column index and on no others, because any int
// converts but few are inside a 3 by 4 matrix. The two ints follow self, and set adds the float to
// store as its fourth argument.
constexpr bind::Row get{.native = "math::float3x4::get",
                        .luaName = "float3x4_get",
                        .types = {"math::float3x4 const *", "int", "int"},
                        .indexErrors = true};
constexpr bind::Row set{.native = "math::float3x4::set",
                        .luaName = "float3x4_set",
                        .types = {"math::float3x4 *", "int", "int", "float"},
                        .indexErrors = true};
// Marked as a view, unlike getColumn. MathFloat4.cpp puts the same flag on functions that return a
// reference or pointer instead of a new value, so treat the result as tied to the life of the
// matrix.
constexpr bind::Row getRow1{.native = "math::float3x4::getRow",
                            .luaName = "float3x4_getRow",
                            .types = {"math::float3x4 const *", "int"},
                            .indexErrors = true,
                            .view = true};
// A full row has four components, hence float4 here and float3 in setColumn: the matrix has three
// rows of four columns.
constexpr bind::Row setRow1{.native = "math::float3x4::setRow",
                            .luaName = "float3x4_setRow",
                            .types = {"math::float3x4 *", "int", "math::float4 const &"},
                            .indexErrors = true};
// No view flag and no owned flag: a column is treated neither as part of the matrix nor as an
// object made by a constructor.
constexpr bind::Row getColumn{.native = "math::float3x4::getColumn",
                              .luaName = "float3x4_getColumn",
                              .types = {"math::float3x4 const *", "int"},
                              .indexErrors = true};
constexpr bind::Row setColumn{.native = "math::float3x4::setColumn",
                              .luaName = "float3x4_setColumn",
                              .types = {"math::float3x4 *", "int", "math::float3 const &"},
                              .indexErrors = true};
constexpr bind::Row inverseRow{
    .native = "math::float3x4::inverse", .luaName = "float3x4_inverse", .types = {"math::float3x4 const *"}};
constexpr bind::Row finiteRow{
    .native = "math::float3x4::finite", .luaName = "float3x4_finite", .types = {"math::float3x4 const *"}};
// Lua hands a binary metamethod both operands in source order, so for a + b the first entry is a
// and the second is b.
constexpr bind::Row sum{.native = "math::float3x4::operator +",
                        .luaName = "float3x4___add",
                        .types = {"math::float3x4 const *", "math::float3x4 const &"}};
// Shares its native name with negated, since C++ uses operator - for both. The table casts
// &X::operator- to the one-parameter signature to pick subtraction; without the cast the
// overloaded name could not serve as a template argument.
constexpr bind::Row difference{.native = "math::float3x4::operator -",
                               .luaName = "float3x4___sub",
                               .types = {"math::float3x4 const *", "math::float3x4 const &"}};
// Two entries although negation has one operand: Lua calls __unm with the operand passed twice, so
// the second slot has to be accounted for.
constexpr bind::Row negated{.native = "math::float3x4::operator -",
                            .luaName = "float3x4___unm",
                            .types = {"math::float3x4 const *", "math::float3x4 const &"}};
// One row also covers ~= in scripts, because Lua computes a ~= b by calling __eq and inverting the
// result.
constexpr bind::Row equals{.native = "math::float3x4::operator ==",
                           .luaName = "float3x4___eq",
                           .types = {"math::float3x4 const *", "math::float3x4 const &"}};
// Lets a script write m(i, j): Lua passes the called object first, then the arguments, which gives
// self, int, int. element1 and element2 are both bound to A::element and differ only in whether
// self is listed as const, so a change to that function affects both forms.
constexpr bind::Row element1{.native = "math::float3x4::operator ()",
                             .luaName = "float3x4___call",
                             .types = {"math::float3x4 *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::Row element2{.native = "math::float3x4::operator ()",
                             .luaName = "float3x4___call",
                             .types = {"math::float3x4 const *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::OverloadRow elementForms{
    .luaName = "float3x4___call",
    .prototypes = {"math::float3x4::operator ()(int,int)", "math::float3x4::operator ()(int,int) const"}};
// The three products return different types, as the casts in the table show: matrix by matrix
// gives a float3x4, matrix by float4 gives a float4, and matrix by number gives a float3x4.
constexpr bind::Row product1{.native = "math::float3x4::operator *",
                             .luaName = "float3x4___mul",
                             .types = {"math::float3x4 const *", "math::float3x4 const &"}};
constexpr bind::Row product2{.native = "math::float3x4::operator *",
                             .luaName = "float3x4___mul",
                             .types = {"math::float3x4 const *", "math::float4 const &"}};
// The number belongs on the right, as in m * 2. For 2 * m Lua keeps the operand order and passes 2
// first, while each product form lists the matrix first.
constexpr bind::Row product3{
    .native = "math::float3x4::operator *", .luaName = "float3x4___mul", .types = {"math::float3x4 const *", "float"}};
// As with makeForms, the order differs from the candidates in the table: the float prototype is
// first here, but product3 is the last candidate there.
constexpr bind::OverloadRow productForms{.luaName = "float3x4___mul",
                                         .prototypes = {"math::float3x4::operator *(float) const",
                                                        "math::float3x4::operator *(math::float3x4 const &) const",
                                                        "math::float3x4::operator *(math::float4 const &) const"}};
// The three-component counterpart of getRow, with the same index and view flags. setRow3 likewise
// takes a float3 where setRow takes a float4, so the call carries no fourth component.
constexpr bind::Row getRow31{.native = "math::float3x4::getRow3",
                             .luaName = "float3x4_getRow3",
                             .types = {"math::float3x4 const *", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::Row setRow31{.native = "math::float3x4::setRow3",
                             .luaName = "float3x4_setRow3",
                             .types = {"math::float3x4 *", "int", "math::float3 const &"},
                             .indexErrors = true};
// setRotation1 and setRotation2 take one argument after self and are told apart by its type.
// setRotation3 takes two, a float3 and a float, so the count alone identifies it.
constexpr bind::Row setRotation1{.native = "math::float3x4::setRotation",
                                 .luaName = "float3x4_setRotation",
                                 .types = {"math::float3x4 *", "math::float3x3 const &"}};
constexpr bind::Row setRotation2{.native = "math::float3x4::setRotation",
                                 .luaName = "float3x4_setRotation",
                                 .types = {"math::float3x4 *", "math::quaternion const &"}};
constexpr bind::Row setRotation3{.native = "math::float3x4::setRotation",
                                 .luaName = "float3x4_setRotation",
                                 .types = {"math::float3x4 *", "math::float3 const &", "float"}};
constexpr bind::OverloadRow setRotationForms{.luaName = "float3x4_setRotation",
                                             .prototypes = {"math::float3x4::setRotation(math::float3x3 const &)",
                                                            "math::float3x4::setRotation(math::quaternion const &)",
                                                            "math::float3x4::setRotation(math::float3 const &,float)"}};
// The table binds this setter, like setRotation, setInverseOrthonormalTransform and setReflection,
// through Discard and not directly. The casts on setRotation show why an adapter is of use: the
// native setters hand back an X& for chaining in C++.
constexpr bind::Row setTranslation{.native = "math::float3x4::setTranslation",
                                   .luaName = "float3x4_setTranslation",
                                   .types = {"math::float3x4 *", "math::float3 const &"}};
// Takes the same float3x3 and float3 pair as make4, but writes into an existing matrix, so self is
// not const.
constexpr bind::Row setInverseOrthonormalTransform{
    .native = "math::float3x4::setInverseOrthonormalTransform",
    .luaName = "float3x4_setInverseOrthonormalTransform",
    .types = {"math::float3x4 *", "math::float3x3 const &", "math::float3 const &"}};
constexpr bind::Row setReflection{.native = "math::float3x4::setReflection",
                                  .luaName = "float3x4_setReflection",
                                  .types = {"math::float3x4 *", "math::float4 const &"}};
constexpr bind::Row rotationRow{
    .native = "math::float3x4::rotation", .luaName = "float3x4_rotation", .types = {"math::float3x4 const *"}};
// Output-argument twin of rotation: the script supplies the float3x3 that getRotationOut fills,
// whereas rotation takes only self.
constexpr bind::Row getRotation{.native = "math::float3x4::getRotation",
                                .luaName = "float3x4_getRotation",
                                .types = {"math::float3x4 const *", "math::float3x3 *"}};
constexpr bind::Row translationRow{
    .native = "math::float3x4::translation", .luaName = "float3x4_translation", .types = {"math::float3x4 const *"}};
// Same pattern as getRotation, but the pointer form comes from the Out template and needs no
// function of its own here.
constexpr bind::Row getTranslation{.native = "math::float3x4::getTranslation",
                                   .luaName = "float3x4_getTranslation",
                                   .types = {"math::float3x4 const *", "math::float3 *"}};
constexpr bind::Row scaleRow{
    .native = "math::float3x4::scale", .luaName = "float3x4_scale", .types = {"math::float3x4 const *"}};
// The four transform forms are two natives used twice. A float3 gives a float3 and a float4 gives
// a float4; transform3 and transform4 wrap the same two members in Out, which adds a trailing
// pointer for the result. For example, m:transform(v) passes two arguments counting self, and
// m:transform(v, out) passes three.
constexpr bind::Row transform1{.native = "math::float3x4::transform",
                               .luaName = "float3x4_transform",
                               .types = {"math::float3x4 const *", "math::float3 const &"}};
constexpr bind::Row transform2{.native = "math::float3x4::transform",
                               .luaName = "float3x4_transform",
                               .types = {"math::float3x4 const *", "math::float4 const &"}};
constexpr bind::Row transform3{.native = "math::float3x4::transform",
                               .luaName = "float3x4_transform",
                               .types = {"math::float3x4 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::Row transform4{.native = "math::float3x4::transform",
                               .luaName = "float3x4_transform",
                               .types = {"math::float3x4 const *", "math::float4 const &", "math::float4 *"}};
constexpr bind::OverloadRow transformForms{.luaName = "float3x4_transform",
                                           .prototypes
                                           = {"math::float3x4::transform(math::float3 const &) const",
                                              "math::float3x4::transform(math::float4 const &) const",
                                              "math::float3x4::transform(math::float3 const &,math::float3 *) const",
                                              "math::float3x4::transform(math::float4 const &,math::float4 *) const"}};
constexpr bind::Row rotate1{.native = "math::float3x4::rotate",
                            .luaName = "float3x4_rotate",
                            .types = {"math::float3x4 const *", "math::float3 const &"}};
constexpr bind::Row rotate2{.native = "math::float3x4::rotate",
                            .luaName = "float3x4_rotate",
                            .types = {"math::float3x4 const *", "math::float3 const &", "math::float3 *"}};
// Only float3 input is offered here, so the argument count is enough to choose: two with self for
// rotate1, three with the output pointer for rotate2.
constexpr bind::OverloadRow rotateForms{.luaName = "float3x4_rotate",
                                        .prototypes
                                        = {"math::float3x4::rotate(math::float3 const &) const",
                                           "math::float3x4::rotate(math::float3 const &,math::float3 *) const"}};
constexpr bind::Row determinantRow{
    .native = "math::float3x4::determinant3", .luaName = "float3x4_determinant3", .types = {"math::float3x4 const *"}};

// Each entry pairs a Lua name with a function and its row, both given as template arguments, which
// is why the rows are constexpr. Casts appear where a member name is overloaded and one signature
// must be picked. The table is passed on without a count, so the null entry has to stay last and
// new methods go above it.
constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, get>},
    {"set", bind::fn<M, &A::set, set>},
    {"getRow", bind::fn<M, &A::getRow, getRow1>},
    {"setRow", bind::fn<M, &A::setRow, setRow1>},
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
                    bind::Fn<M, static_cast<math::float4 (X::*)(const math::float4&) const>(&X::operator*), product2>,
                    bind::Fn<M, static_cast<X (X::*)(float) const>(&X::operator*), product3>>},
    {"getRow3", bind::fn<M, &A::getRow3, getRow31>},
    {"setRow3", bind::fn<M, &A::setRow3, setRow31>},
    {"setRotation",
     bind::overload<
         setRotationForms,
         bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float3x3&)>(&X::setRotation)>::call, setRotation1>,
         bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::quaternion&)>(&X::setRotation)>::call, setRotation2>,
         bind::Fn<M, &Discard<static_cast<X& (X::*)(const math::float3&, float)>(&X::setRotation)>::call,
                  setRotation3>>},
    {"setTranslation", bind::fn<M, &Discard<&X::setTranslation>::call, setTranslation>},
    {"setInverseOrthonormalTransform",
     bind::fn<M, &Discard<&X::setInverseOrthonormalTransform>::call, setInverseOrthonormalTransform>},
    {"setReflection", bind::fn<M, &Discard<&X::setReflection>::call, setReflection>},
    {"rotation", bind::fn<M, &X::rotation, rotationRow>},
    {"getRotation", bind::fn<M, &getRotationOut, getRotation>},
    {"translation", bind::fn<M, &X::translation, translationRow>},
    {"getTranslation", bind::fn<M, &Out<&X::getTranslation>::call, getTranslation>},
    {"scale", bind::fn<M, &X::scale, scaleRow>},
    {"transform",
     bind::overload<transformForms,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform), transform1>,
                    bind::Fn<M, static_cast<math::float4 (X::*)(const math::float4&) const>(&X::transform), transform2>,
                    bind::Fn<M, &Out<static_cast<math::float3 (X::*)(const math::float3&) const>(&X::transform)>::call,
                             transform3>,
                    bind::Fn<M, &Out<static_cast<math::float4 (X::*)(const math::float4&) const>(&X::transform)>::call,
                             transform4>>},
    {"rotate",
     bind::overload<
         rotateForms, bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), rotate1>,
         bind::Fn<M, &Out<static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate)>::call, rotate2>>},
    {"determinant3", bind::fn<M, &X::determinant3, determinantRow>},
    {nullptr, nullptr},
};

} // namespace

// The fields are filled by position. The null after methods is the slot where float4Class passes
// its attribute table: a matrix has no named fields for scripts, and elements are reached through
// get, set or a call. Candidates follow make1 to make7, and each must be paired with the row that
// describes its parameters. Objects from these constructors are released through bind::destroy<X>,
// so they have to be created in a way that matches it.
bind::BindingClass float3x4Class
    = {"float3x4",
       nullptr,
       bind::overload<
           makeForms, bind::Fn<M, &A::zero, make1>, bind::Fn<M, &bind::make<X, const math::float4x4&>, make2>,
           bind::Fn<M, &bind::make<X, float>, make3>,
           bind::Fn<M, &bind::make<X, const math::float3x3&, const math::float3&>, make4>,
           bind::Fn<M, &bind::make<X, const math::quaternion&, const math::float3&>, make5>,
           bind::Fn<M, &bind::make<X, const math::float3x3&, const math::float3&, const math::float3&>, make6>,
           bind::Fn<M, &bind::make<X, const math::quaternion&, const math::float3&, const math::float3&>, make7>>,
       &bind::destroy<X>,
       methods,
       nullptr,
       {},
       {}};

} // namespace distribution::math_module
