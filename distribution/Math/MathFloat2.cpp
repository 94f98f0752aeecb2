/*
 * Describes math::float2 to Lua through constant tables that end in one class entry. A Row holds a
 * callable's native name, Lua name, operand types and result flags; it is paired with a C++
 * function as template arguments of bind::fn, or of bind::Fn inside bind::overload where one Lua
 * name covers several signatures. The results fill the attribute and method tables, which the
 * class entry gathers with the constructor and destroyer. Small local functions stand in where no
 * engine member is bound directly.
 */
#include "distribution/Math/Math.h"
#include "lang/string.h"

namespace distribution::math_module {

namespace {

using M = Math;
using V = math::float2;

// Zero-filled: the engine's default construction leaves components unset.
V* zero()
{
    // The caller takes over this heap object: make0 marks the result owned, and float2Class names
    // bind::destroy<V> as the destroyer.
    return new V(0.f, 0.f);
}

// Lua passes the operand twice; the second is not read.
V negate(const V* v, bind::Any)
{
    // Works on a copy so the operand keeps its value. The loop runs from begin() to end() and
    // needs the reference to change components: (1,-2) gives (-1,2).
    V r = *v;
    for (float& c : r)
        c = -c;
    return r;
}

std::string text(V* v)
{
    char buffer[256];
    // Room for any pair of finite values: the largest float prints 39 digits, so sign, point and
    // three decimals make 44 characters, and two of them with brackets and comma make 91.
    lang::snprintf(buffer, sizeof(buffer), "(%.3f,%.3f)", static_cast<double>(v->x), static_cast<double>(v->y));
    return buffer;
}

// Lua names are new_ plus the class, or class, underscore and member: float2 and __add give
// float2___add, with three underscores.
constexpr bind::Row make0{.native = "math::float2::float2", .luaName = "new_float2", .types = {}, .owned = true};
constexpr bind::Row make2{
    .native = "math::float2::float2", .luaName = "new_float2", .types = {"float", "float"}, .owned = true};
constexpr bind::OverloadRow construct{.luaName = "new_float2",
                                      .prototypes = {"math::float2::float2()", "math::float2::float2(float,float)"}};
constexpr bind::Row xGet{.native = "math::float2::x", .luaName = "float2_x_get", .types = {"math::float2 *"}};
constexpr bind::Row xSet{.native = "math::float2::x", .luaName = "float2_x_set", .types = {"math::float2 *", "float"}};
constexpr bind::Row yGet{.native = "math::float2::y", .luaName = "float2_y_get", .types = {"math::float2 *"}};
constexpr bind::Row ySet{.native = "math::float2::y", .luaName = "float2_y_set", .types = {"math::float2 *", "float"}};
constexpr bind::Row add{.native = "math::float2::operator +",
                        .luaName = "float2___add",
                        .types = {"math::float2 const *", "math::float2 const &"}};
constexpr bind::Row sub{.native = "math::float2::operator -",
                        .luaName = "float2___sub",
                        .types = {"math::float2 const *", "math::float2 const &"}};
// Two types, although negation has one operand, because the list follows the two parameters of
// negate.
constexpr bind::Row unm{.native = "math::float2::operator -",
                        .luaName = "float2___unm",
                        .types = {"math::float2 const *", "math::float2 const &"}};
constexpr bind::Row mulVector{.native = "math::float2::operator *",
                              .luaName = "float2___mul",
                              .types = {"math::float2 const *", "math::float2 const &"}};
// Both __mul rows take the vector first: v * 2 fits this one, whereas for 2 * v Lua passes the
// number first, which neither row lists.
constexpr bind::Row mulNumber{
    .native = "math::float2::operator *", .luaName = "float2___mul", .types = {"math::float2 const *", "float"}};
constexpr bind::OverloadRow mul{
    .luaName = "float2___mul",
    .prototypes = {"math::float2::operator *(math::float2 const &) const", "math::float2::operator *(float) const"}};
constexpr bind::Row eq{.native = "math::float2::operator ==",
                       .luaName = "float2___eq",
                       .types = {"math::float2 const *", "math::float2 const &"}};
constexpr bind::Row length{
    .native = "math::float2::length", .luaName = "float2_length", .types = {"math::float2 const *"}};
constexpr bind::Row lengthSquared{
    .native = "math::float2::lengthSquared", .luaName = "float2_lengthSquared", .types = {"math::float2 const *"}};
// Marked view because begin returns a pointer into the vector, which is valid only while that
// vector lives. The extent of 2 matches the two components.
constexpr bind::Row beginRow{
    .native = "math::float2::begin", .luaName = "float2_begin", .types = {"math::float2 *"}, .extent = 2, .view = true};
constexpr bind::Row beginConst{.native = "math::float2::begin",
                               .luaName = "float2_begin",
                               .types = {"math::float2 const *"},
                               .extent = 2,
                               .view = true};
constexpr bind::OverloadRow begin{.luaName = "float2_begin",
                                  .prototypes = {"math::float2::begin()", "math::float2::begin() const"}};
// Extent 0, since end points just past the last component and nothing may be read there.
constexpr bind::Row endRow{
    .native = "math::float2::end", .luaName = "float2_end", .types = {"math::float2 *"}, .extent = 0, .view = true};
constexpr bind::Row endConst{.native = "math::float2::end",
                             .luaName = "float2_end",
                             .types = {"math::float2 const *"},
                             .extent = 0,
                             .view = true};
constexpr bind::OverloadRow end{.luaName = "float2_end",
                                .prototypes = {"math::float2::end()", "math::float2::end() const"}};
constexpr bind::Row finite{
    .native = "math::float2::finite", .luaName = "float2_finite", .types = {"math::float2 const *"}};
constexpr bind::Row toString{
    .native = "math::float2::__str__", .luaName = "float2___tostring", .types = {"math::float2 *"}};

constexpr bind::BindingAttribute attributes[] = {
    {"x", bind::fn<M, &bind::Field<&V::x>::get, xGet>, bind::fn<M, &bind::Field<&V::x>::set, xSet>},
    {"y", bind::fn<M, &bind::Field<&V::y>::get, yGet>, bind::fn<M, &bind::Field<&V::y>::set, ySet>},
    {nullptr, nullptr, nullptr},
};

// The casts pick one signature of an overloaded member, whose bare address would be ambiguous as a
// template argument. The table is passed on without a length, so the null row must stay last.
constexpr bind::BindingMethod methods[] = {
    {"__add", bind::fn<M, &V::operator+, add>},
    {"__sub", bind::fn<M, static_cast<V (V::*)(const V&) const>(&V::operator-), sub>},
    {"__unm", bind::fn<M, &negate, unm>},
    {"__mul",
     bind::overload<mul, bind::Fn<M, static_cast<V (V::*)(const V&) const>(&V::operator*), mulVector>,
                    bind::Fn<M, static_cast<V (V::*)(float) const>(&V::operator*), mulNumber>>},
    {"__eq", bind::fn<M, &V::operator==, eq>},
    {"length", bind::fn<M, &V::length, length>},
    {"lengthSquared", bind::fn<M, &V::lengthSquared, lengthSquared>},
    {"begin",
     bind::overload<begin, bind::Fn<M, static_cast<float* (V::*)()>(&V::begin), beginRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::begin), beginConst>>},
    {"end",
     bind::overload<end, bind::Fn<M, static_cast<float* (V::*)()>(&V::end), endRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::end), endConst>>},
    {"finite", bind::fn<M, &V::finite, finite>},
    {"__tostring", bind::fn<M, &text, toString>},
    {nullptr, nullptr},
};

} // namespace

// Declared outside the unnamed namespace, so other source files can refer to it, unlike the tables
// it points to.
bind::BindingClass float2Class = {
    "float2",
    nullptr,
    bind::overload<construct, bind::Fn<M, &zero, make0>, bind::Fn<M, &bind::make<math::float2, float, float>, make2>>,
    &bind::destroy<V>,
    methods,
    attributes,
    {},
    {}};

} // namespace distribution::math_module
