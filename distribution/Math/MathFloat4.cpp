/*
 * Makes math::float4 usable from Lua as a class with four readable and writable components,
 * arithmetic, length functions and access to its leading parts. Rows describe each callable form,
 * and the attributes and methods tables join them to C++ functions, either members of V or the
 * small helpers at the top. float4Class ties both tables to the constructors and the destructor
 * and is the object other code refers to.
 */
#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

using M = Math;
using V = math::float4;

// Zero-filled: the engine's default construction leaves components unset.
V* zero()
{
    // Allocated with new because the result outlives this call: make0 marks it as owned, and
    // bind::destroy<V> in float4Class is the matching release.
    return new V(0.f, 0.f, 0.f, 0.f);
}

// Lua passes the operand twice; the second is not read.
V negate(const V* v, bind::Any)
{
    // Works on a copy, since -v in a script must leave v unchanged. For example, (1, -2, 3, 4)
    // gives (-1, 2, -3, -4) in a new value.
    V r = *v;
    // The loop runs over V's own begin() and end(), so it covers the four components. The
    // reference is needed: with a plain float the sign change would be lost and r returned
    // unaltered.
    for (float& c : r)
        c = -c;
    return r;
}

// The plane is set in place; scripts get no result.
void setPlane(V* v, const math::float3& normal, const math::float3& point)
{
    v->setPlane(normal, point);
}

constexpr bind::Row make0{.native = "math::float4::float4", .luaName = "new_float4", .types = {}, .owned = true};
constexpr bind::Row make4{.native = "math::float4::float4",
                          .luaName = "new_float4",
                          .types = {"float", "float", "float", "float"},
                          .owned = true};
constexpr bind::Row makeV3{.native = "math::float4::float4",
                           .luaName = "new_float4",
                           .types = {"math::float3 const &", "float"},
                           .owned = true};
constexpr bind::Row makeV2{.native = "math::float4::float4",
                           .luaName = "new_float4",
                           .types = {"math::float2 const &", "float", "float"},
                           .owned = true};
// The forms take zero, four, two and three arguments, so the count alone tells them apart. Each
// non-empty form supplies exactly four components: a float3 plus one number, or a float2 plus two.
constexpr bind::OverloadRow construct{.luaName = "new_float4",
                                      .prototypes
                                      = {"math::float4::float4()", "math::float4::float4(float,float,float,float)",
                                         "math::float4::float4(math::float3 const &,float)",
                                         "math::float4::float4(math::float2 const &,float,float)"}};
// Each component has a pair of rows: reading v.x needs only the vector, while v.x = 5 passes the
// vector and the new number.
constexpr bind::Row xGet{.native = "math::float4::x", .luaName = "float4_x_get", .types = {"math::float4 *"}};
constexpr bind::Row xSet{.native = "math::float4::x", .luaName = "float4_x_set", .types = {"math::float4 *", "float"}};
constexpr bind::Row yGet{.native = "math::float4::y", .luaName = "float4_y_get", .types = {"math::float4 *"}};
constexpr bind::Row ySet{.native = "math::float4::y", .luaName = "float4_y_set", .types = {"math::float4 *", "float"}};
constexpr bind::Row zGet{.native = "math::float4::z", .luaName = "float4_z_get", .types = {"math::float4 *"}};
constexpr bind::Row zSet{.native = "math::float4::z", .luaName = "float4_z_set", .types = {"math::float4 *", "float"}};
constexpr bind::Row wGet{.native = "math::float4::w", .luaName = "float4_w_get", .types = {"math::float4 *"}};
constexpr bind::Row wSet{.native = "math::float4::w", .luaName = "float4_w_set", .types = {"math::float4 *", "float"}};
constexpr bind::Row add{.native = "math::float4::operator +",
                        .luaName = "float4___add",
                        .types = {"math::float4 const *", "math::float4 const &"}};
constexpr bind::Row sub{.native = "math::float4::operator -",
                        .luaName = "float4___sub",
                        .types = {"math::float4 const *", "math::float4 const &"}};
// The second entry stands for the repeated operand that negate accepts as bind::Any and ignores.
constexpr bind::Row unm{.native = "math::float4::operator -",
                        .luaName = "float4___unm",
                        .types = {"math::float4 const *", "math::float4 const &"}};
// Vector times vector returns another float4, as the cast in the table shows, so it is not a dot
// product, which would be a single number.
constexpr bind::Row mulVector{.native = "math::float4::operator *",
                              .luaName = "float4___mul",
                              .types = {"math::float4 const *", "math::float4 const &"}};
constexpr bind::Row mulNumber{
    .native = "math::float4::operator *", .luaName = "float4___mul", .types = {"math::float4 const *", "float"}};
constexpr bind::OverloadRow mul{
    .luaName = "float4___mul",
    .prototypes = {"math::float4::operator *(math::float4 const &) const", "math::float4::operator *(float) const"}};
constexpr bind::Row eq{.native = "math::float4::operator ==",
                       .luaName = "float4___eq",
                       .types = {"math::float4 const *", "math::float4 const &"}};
constexpr bind::Row length{
    .native = "math::float4::length", .luaName = "float4_length", .types = {"math::float4 const *"}};
constexpr bind::Row lengthSquared{
    .native = "math::float4::lengthSquared", .luaName = "float4_lengthSquared", .types = {"math::float4 const *"}};
// extent is the number of floats that can be read from the returned pointer, four from the start
// of the vector. The pointer leads into the vector's own storage, hence view, and must not be used
// after the vector is gone.
constexpr bind::Row beginRow{
    .native = "math::float4::begin", .luaName = "float4_begin", .types = {"math::float4 *"}, .extent = 4, .view = true};
constexpr bind::Row beginConst{.native = "math::float4::begin",
                               .luaName = "float4_begin",
                               .types = {"math::float4 const *"},
                               .extent = 4,
                               .view = true};
constexpr bind::OverloadRow begin{.luaName = "float4_begin",
                                  .prototypes = {"math::float4::begin()", "math::float4::begin() const"}};
// extent is 0 because end() points one past the last component: it may be compared with other
// pointers into the vector but not read.
constexpr bind::Row endRow{
    .native = "math::float4::end", .luaName = "float4_end", .types = {"math::float4 *"}, .extent = 0, .view = true};
constexpr bind::Row endConst{.native = "math::float4::end",
                             .luaName = "float4_end",
                             .types = {"math::float4 const *"},
                             .extent = 0,
                             .view = true};
constexpr bind::OverloadRow end{.luaName = "float4_end",
                                .prototypes = {"math::float4::end()", "math::float4::end() const"}};
constexpr bind::Row finite{
    .native = "math::float4::finite", .luaName = "float4_finite", .types = {"math::float4 const *"}};
// Carries the Row suffix because the helper function setPlane already has the plain name in this
// namespace; beginRow and endRow give way to their overload rows in the same way.
constexpr bind::Row setPlaneRow{.native = "math::float4::setPlane",
                                .luaName = "float4_setPlane",
                                .types = {"math::float4 *", "math::float3 const &", "math::float3 const &"}};
// The table casts xyz and xy to the overloads that return float3& and float2&. The result is
// therefore a reference and not a new vector, which is what view records.
constexpr bind::Row xyz{
    .native = "math::float4::xyz", .luaName = "float4_xyz", .types = {"math::float4 const *"}, .view = true};
constexpr bind::Row xy{
    .native = "math::float4::xy", .luaName = "float4_xy", .types = {"math::float4 const *"}, .view = true};

// Each entry holds a name, a getter and a setter, so a null entry needs three nulls here. It ends
// the table and must stay last.
constexpr bind::BindingAttribute attributes[] = {
    {"x", bind::fn<M, &bind::Field<&V::x>::get, xGet>, bind::fn<M, &bind::Field<&V::x>::set, xSet>},
    {"y", bind::fn<M, &bind::Field<&V::y>::get, yGet>, bind::fn<M, &bind::Field<&V::y>::set, ySet>},
    {"z", bind::fn<M, &bind::Field<&V::z>::get, zGet>, bind::fn<M, &bind::Field<&V::z>::set, zSet>},
    {"w", bind::fn<M, &bind::Field<&V::w>::get, wGet>, bind::fn<M, &bind::Field<&V::w>::set, wSet>},
    {nullptr, nullptr, nullptr},
};

// The casts choose one signature where V overloads a name; operator+, operator== and length need
// none. begin and end list the non-const form before the const one, in the same order as their
// prototypes.
constexpr bind::BindingMethod methods[] = {
    {"setPlane", bind::fn<M, &setPlane, setPlaneRow>},
    {"__add", bind::fn<M, &V::operator+, add>},
    {"__sub", bind::fn<M, static_cast<V (V::*)(const V&) const>(&V::operator-), sub>},
    {"__unm", bind::fn<M, &negate, unm>},
    {"__mul",
     bind::overload<mul, bind::Fn<M, static_cast<V (V::*)(const V&) const>(&V::operator*), mulVector>,
                    bind::Fn<M, static_cast<V (V::*)(float) const>(&V::operator*), mulNumber>>},
    {"__eq", bind::fn<M, &V::operator==, eq>},
    {"xyz", bind::fn<M, static_cast<math::float3& (V::*)()>(&V::xyz), xyz>},
    {"xy", bind::fn<M, static_cast<math::float2& (V::*)()>(&V::xy), xy>},
    {"length", bind::fn<M, &V::length, length>},
    {"lengthSquared", bind::fn<M, &V::lengthSquared, lengthSquared>},
    {"begin",
     bind::overload<begin, bind::Fn<M, static_cast<float* (V::*)()>(&V::begin), beginRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::begin), beginConst>>},
    {"end",
     bind::overload<end, bind::Fn<M, static_cast<float* (V::*)()>(&V::end), endRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::end), endConst>>},
    {"finite", bind::fn<M, &V::finite, finite>},
    {nullptr, nullptr},
};

} // namespace

// Filled by position, with attributes directly after methods. The empty constructor uses zero()
// and not bind::make, so that a script calling it without arguments gets (0, 0, 0, 0) and not
// unset values.
bind::BindingClass float4Class
    = {"float4",
       nullptr,
       bind::overload<construct, bind::Fn<M, &zero, make0>,
                      bind::Fn<M, &bind::make<math::float4, float, float, float, float>, make4>,
                      bind::Fn<M, &bind::make<math::float4, const math::float3&, float>, makeV3>,
                      bind::Fn<M, &bind::make<math::float4, const math::float2&, float, float>, makeV2>>,
       &bind::destroy<V>,
       methods,
       attributes,
       {},
       {}};

} // namespace distribution::math_module
