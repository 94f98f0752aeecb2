/*
 * Describes math::float3x3 to Lua: five ways to construct it, access by element, row and column,
 * arithmetic, basis generation, transpose and rotation. Indexed access, negation and empty
 * construction go through MatrixAccess, shared with the other matrix bindings, while most
 * remaining calls go straight to engine members. Two local functions adapt members whose form does
 * not suit a script: one returns a changed copy, the other writes through a pointer. Rows describe
 * the calls, the method table collects them, and the class entry publishes the whole.
 */
#include "distribution/Math/MathMatrix.h"

namespace distribution::math_module {

namespace {

using M = Math;
using X = math::float3x3;

// Handed to MatrixAccess as a plain array, so each string is known only by its place. The order is
// the one used for float2x3; a swapped pair would compile without complaint and attach the wrong
// native names.
constexpr const char* NAMES[]
    = {"math::float3x3::get",         "math::float3x3::set",       "math::float3x3::getRow",
       "math::float3x3::setRow",      "math::float3x3::getColumn", "math::float3x3::setColumn",
       "math::float3x3::operator ()", "math::float3x3::getRow3",   "math::float3x3::setRow3"};
using A = MatrixAccess<X, NAMES>;

// A new matrix: the engine's orthonormalize works in place.
X orthonormalized(const X* m)
{
    // m is const and the engine call below changes the object it is invoked on, so the work has to
    // happen on a separate matrix. The script's matrix stays as it was, and a caller who ignores
    // the return value gets no effect.
    X copy = *m;
    copy.orthonormalize();
    return copy;
}

// Turns the engine's output reference into the pointer operand that rotate2 lists. The result is
// delivered only through out, which must point to an existing float3 since it is dereferenced
// without a test.
void rotateOut(const X* m, const math::float3& v, math::float3* out)
{
    m->rotate(v, *out);
}

// Built by A::zero and not by bind::make, unlike the other four. Each constructor row sets owned,
// because the script receives a new object that bind::destroy<X> later has to release.
constexpr bind::Row make1{.native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {}, .owned = true};
// One of two forms with a single argument; the type separates them, a quaternion here and a plain
// number in make3.
constexpr bind::Row make2{.native = "math::float3x3::float3x3",
                          .luaName = "new_float3x3",
                          .types = {"math::quaternion const &"},
                          .owned = true};
constexpr bind::Row make3{
    .native = "math::float3x3::float3x3", .luaName = "new_float3x3", .types = {"float"}, .owned = true};
// The only constructor with two arguments, so the count is enough to find it. The order is fixed,
// with the vector first and the number second.
constexpr bind::Row make4{.native = "math::float3x3::float3x3",
                          .luaName = "new_float3x3",
                          .types = {"math::float3 const &", "float"},
                          .owned = true};
// Nine numbers, one for each element of three rows by three columns. The bind::make call in
// float3x3Class must name float nine times to agree with this list.
constexpr bind::Row make5{.native = "math::float3x3::float3x3",
                          .luaName = "new_float3x3",
                          .types = {"float", "float", "float", "float", "float", "float", "float", "float", "float"},
                          .owned = true};
// The prototypes stand in a different order from the candidates: the quaternion form is last here
// but second among the make rows. Look entries up by signature, not by position.
constexpr bind::OverloadRow makeForms{
    .luaName = "new_float3x3",
    .prototypes = {"math::float3x3::float3x3()", "math::float3x3::float3x3(math::float3 const &,float)",
                   "math::float3x3::float3x3(float,float,float,float,float,float,float,float,float)",
                   "math::float3x3::float3x3(float)", "math::float3x3::float3x3(math::quaternion const &)"}};
constexpr bind::Row get{.native = "math::float3x3::get",
                        .luaName = "float3x3_get",
                        .types = {"math::float3x3 const *", "int", "int"},
                        .indexErrors = true};
// Takes one index and a value where set2 takes row, column and value, and is bound to A::setLinear
// instead of A::set. Not counting the matrix, that makes two arguments against three, so the count
// separates them: m:set(i, 0.5) comes here and m:set(i, j, 0.5) goes to set2. The float2x3
// bindings have no such short form.
constexpr bind::Row set1{.native = "math::float3x3::set",
                         .luaName = "float3x3_set",
                         .types = {"math::float3x3 *", "int", "float"},
                         .indexErrors = true};
constexpr bind::Row set2{.native = "math::float3x3::set",
                         .luaName = "float3x3_set",
                         .types = {"math::float3x3 *", "int", "int", "float"},
                         .indexErrors = true};
// Here the longer form is listed first, although set1 is the first candidate in the method table.
constexpr bind::OverloadRow setForms{
    .luaName = "float3x3_set", .prototypes = {"math::float3x3::set(int,int,float)", "math::float3x3::set(int,float)"}};
// The view flag ties the returned row to this matrix, so the result should not be kept longer than
// the matrix. getColumn below has no such flag.
constexpr bind::Row getRow{.native = "math::float3x3::getRow",
                           .luaName = "float3x3_getRow",
                           .types = {"math::float3x3 const *", "int"},
                           .indexErrors = true,
                           .view = true};
// Rows and columns are both float3 in a square matrix, so the operand type cannot reveal a mix-up
// between setRow and setColumn; only the name and the bound function distinguish them.
constexpr bind::Row setRow{.native = "math::float3x3::setRow",
                           .luaName = "float3x3_setRow",
                           .types = {"math::float3x3 *", "int", "math::float3 const &"},
                           .indexErrors = true};
constexpr bind::Row getColumn{.native = "math::float3x3::getColumn",
                              .luaName = "float3x3_getColumn",
                              .types = {"math::float3x3 const *", "int"},
                              .indexErrors = true};
constexpr bind::Row setColumn{.native = "math::float3x3::setColumn",
                              .luaName = "float3x3_setColumn",
                              .types = {"math::float3x3 *", "int", "math::float3 const &"},
                              .indexErrors = true};
constexpr bind::Row inverseRow{
    .native = "math::float3x3::inverse", .luaName = "float3x3_inverse", .types = {"math::float3x3 const *"}};
constexpr bind::Row finiteRow{
    .native = "math::float3x3::finite", .luaName = "float3x3_finite", .types = {"math::float3x3 const *"}};
constexpr bind::Row sum{.native = "math::float3x3::operator +",
                        .luaName = "float3x3___add",
                        .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row difference{.native = "math::float3x3::operator -",
                               .luaName = "float3x3___sub",
                               .types = {"math::float3x3 const *", "math::float3x3 const &"}};
// Two operands are listed for a negation because Lua calls __unm with the same operand twice.
// Subtraction has the same native name and the same types, so the Lua name is the only difference
// between the rows.
constexpr bind::Row negated{.native = "math::float3x3::operator -",
                            .luaName = "float3x3___unm",
                            .types = {"math::float3x3 const *", "math::float3x3 const &"}};
constexpr bind::Row equals{.native = "math::float3x3::operator ==",
                           .luaName = "float3x3___eq",
                           .types = {"math::float3x3 const *", "math::float3x3 const &"}};
// Serves m(i, j), where Lua passes the matrix itself as the first operand. Both element rows lead
// to A::element and differ in the const of that operand; both set view, in contrast to get, which
// reads an element without that flag.
constexpr bind::Row element1{.native = "math::float3x3::operator ()",
                             .luaName = "float3x3___call",
                             .types = {"math::float3x3 *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::Row element2{.native = "math::float3x3::operator ()",
                             .luaName = "float3x3___call",
                             .types = {"math::float3x3 const *", "int", "int"},
                             .indexErrors = true,
                             .view = true};
constexpr bind::OverloadRow elementForms{
    .luaName = "float3x3___call",
    .prototypes = {"math::float3x3::operator ()(int,int)", "math::float3x3::operator ()(int,int) const"}};
constexpr bind::Row product1{.native = "math::float3x3::operator *",
                             .luaName = "float3x3___mul",
                             .types = {"math::float3x3 const *", "math::float3x3 const &"}};
// A matrix times a float3 gives a float3. The reverse order, v * m, is not described by this row,
// since the matrix has to be the first operand.
constexpr bind::Row product2{.native = "math::float3x3::operator *",
                             .luaName = "float3x3___mul",
                             .types = {"math::float3x3 const *", "math::float3 const &"}};
// A number as second operand scales through the engine's operator *(float). As with the other two
// products, the matrix has to come first.
constexpr bind::Row product3{
    .native = "math::float3x3::operator *", .luaName = "float3x3___mul", .types = {"math::float3x3 const *", "float"}};
constexpr bind::OverloadRow productForms{.luaName = "float3x3___mul",
                                         .prototypes = {"math::float3x3::operator *(float) const",
                                                        "math::float3x3::operator *(math::float3x3 const &) const",
                                                        "math::float3x3::operator *(math::float3 const &) const"}};
// Changes the matrix it is called on, which is why the first operand is not const. The second form
// adds another float3, so the two are distinguished by count.
constexpr bind::Row generateOrthonormalBasisFromZ1{.native = "math::float3x3::generateOrthonormalBasisFromZ",
                                                   .luaName = "float3x3_generateOrthonormalBasisFromZ",
                                                   .types = {"math::float3x3 *", "math::float3 const &"}};
constexpr bind::Row generateOrthonormalBasisFromZ2{
    .native = "math::float3x3::generateOrthonormalBasisFromZ",
    .luaName = "float3x3_generateOrthonormalBasisFromZ",
    .types = {"math::float3x3 *", "math::float3 const &", "math::float3 const &"}};
constexpr bind::OverloadRow generateOrthonormalBasisFromZForms{
    .luaName = "float3x3_generateOrthonormalBasisFromZ",
    .prototypes = {"math::float3x3::generateOrthonormalBasisFromZ(math::float3 const &)",
                   "math::float3x3::generateOrthonormalBasisFromZ(math::float3 const &,math::float3 const &)"}};
constexpr bind::Row determinantRow{
    .native = "math::float3x3::determinant", .luaName = "float3x3_determinant", .types = {"math::float3x3 const *"}};
// Returns the transpose while the operand, taken as const, keeps its value. The orthonormalize row
// below promises the same, and there orthonormalized keeps the promise by copying.
constexpr bind::Row transposeRow{
    .native = "math::float3x3::transpose", .luaName = "float3x3_transpose", .types = {"math::float3x3 const *"}};
constexpr bind::Row orthonormalizeRow{.native = "math::float3x3::orthonormalize",
                                      .luaName = "float3x3_orthonormalize",
                                      .types = {"math::float3x3 const *"}};
constexpr bind::Row rotate1{.native = "math::float3x3::rotate",
                            .luaName = "float3x3_rotate",
                            .types = {"math::float3x3 const *", "math::float3 const &"}};
// The third operand receives the result, whereas rotate1 returns it. A script that already has a
// float3 to fill can use this form and needs no new vector for the answer.
constexpr bind::Row rotate2{.native = "math::float3x3::rotate",
                            .luaName = "float3x3_rotate",
                            .types = {"math::float3x3 const *", "math::float3 const &", "math::float3 *"}};
constexpr bind::OverloadRow rotateForms{.luaName = "float3x3_rotate",
                                        .prototypes
                                        = {"math::float3x3::rotate(math::float3 const &,math::float3 *) const",
                                           "math::float3x3::rotate(math::float3 const &) const"}};

// Both forms of generateOrthonormalBasisFromZ return int in the engine, as the casts show, and are
// bound through Discard so that the adapter's signature is used instead. The entry for
// orthonormalize points at the local copying function: binding the engine member directly would
// change the script's matrix, against the const in its row. Casts appear where a member has
// several signatures and are required there. The table's length is not passed on, so the null row
// ends it and new entries go above.
constexpr bind::BindingMethod methods[] = {
    {"get", bind::fn<M, &A::get, get>},
    {"set", bind::overload<setForms, bind::Fn<M, &A::setLinear, set1>, bind::Fn<M, &A::set, set2>>},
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
    {"generateOrthonormalBasisFromZ",
     bind::overload<
         generateOrthonormalBasisFromZForms,
         bind::Fn<M, &Discard<static_cast<int (X::*)(const math::float3&)>(&X::generateOrthonormalBasisFromZ)>::call,
                  generateOrthonormalBasisFromZ1>,
         bind::Fn<M,
                  &Discard<static_cast<int (X::*)(const math::float3&, const math::float3&)>(
                      &X::generateOrthonormalBasisFromZ)>::call,
                  generateOrthonormalBasisFromZ2>>},
    {"determinant", bind::fn<M, &X::determinant, determinantRow>},
    {"transpose", bind::fn<M, &X::transpose, transposeRow>},
    {"orthonormalize", bind::fn<M, &orthonormalized, orthonormalizeRow>},
    {"rotate",
     bind::overload<rotateForms,
                    bind::Fn<M, static_cast<math::float3 (X::*)(const math::float3&) const>(&X::rotate), rotate1>,
                    bind::Fn<M, &rotateOut, rotate2>>},
    {nullptr, nullptr},
};

} // namespace

// Pairs each constructor row with the function that builds that form; the types given to
// bind::make select the engine constructor, and the text in the row does not. make4, for example,
// needs const math::float3& and float in that order to match its row. The nullptr after methods is
// the attribute table, which this class does not have.
bind::BindingClass float3x3Class = {
    "float3x3",
    nullptr,
    bind::overload<makeForms, bind::Fn<M, &A::zero, make1>, bind::Fn<M, &bind::make<X, const math::quaternion&>, make2>,
                   bind::Fn<M, &bind::make<X, float>, make3>,
                   bind::Fn<M, &bind::make<X, const math::float3&, float>, make4>,
                   bind::Fn<M, &bind::make<X, float, float, float, float, float, float, float, float, float>, make5>>,
    &bind::destroy<X>,
    methods,
    nullptr,
    {},
    {}};

} // namespace distribution::math_module
