/*
 * Describes math::float3 to Lua: three constructors, the x, y and z fields, arithmetic, lengths,
 * component pointers, the xy part and rotate. Rows give the text and flags of each call, and
 * bind::fn or bind::overload joins them to the C++ functions that do the work. Most of these are
 * engine members; construction without arguments and negation use the two local functions. The
 * finished tables are reachable only through the class entry at the end.
 */
#include "distribution/Math/Math.h"

namespace distribution::math_module {

namespace {

using M = Math;
using V = math::float3;

// Zero-filled: the engine's default construction leaves components unset.
V* zero()
{
    // The object passes to the caller, as the owned flag in make0 states. The unnamed namespace
    // matters here: a zero() without parameters also exists in the float2 bindings, in the same
    // outer namespace, and the two would otherwise clash.
    return new V(0.f, 0.f, 0.f);
}

// Lua passes the operand twice; the second is not read.
V negate(const V* v, bind::Any)
{
    // The copy protects the script's vector, since v is read and never written. begin() and end()
    // cover all three components, so (1,0,-2) becomes (-1,-0,2); the negative zero still compares
    // equal to zero.
    V r = *v;
    for (float& c : r)
        c = -c;
    return r;
}

constexpr bind::Row make0{.native = "math::float3::float3", .luaName = "new_float3", .types = {}, .owned = true};
// The two operands supply three components, a float2 and one number. The constructors take zero,
// two or three arguments, so the count alone tells them apart.
constexpr bind::Row makeV{.native = "math::float3::float3",
                          .luaName = "new_float3",
                          .types = {"math::float2 const &", "float"},
                          .owned = true};
constexpr bind::Row make3{
    .native = "math::float3::float3", .luaName = "new_float3", .types = {"float", "float", "float"}, .owned = true};
constexpr bind::OverloadRow construct{.luaName = "new_float3",
                                      .prototypes
                                      = {"math::float3::float3()", "math::float3::float3(math::float2 const &,float)",
                                         "math::float3::float3(float,float,float)"}};
// Getter and setter share the native name of the field; the _get and _set endings keep their Lua
// names distinct, and only the setter lists a value.
constexpr bind::Row xGet{.native = "math::float3::x", .luaName = "float3_x_get", .types = {"math::float3 *"}};
constexpr bind::Row xSet{.native = "math::float3::x", .luaName = "float3_x_set", .types = {"math::float3 *", "float"}};
constexpr bind::Row yGet{.native = "math::float3::y", .luaName = "float3_y_get", .types = {"math::float3 *"}};
constexpr bind::Row ySet{.native = "math::float3::y", .luaName = "float3_y_set", .types = {"math::float3 *", "float"}};
constexpr bind::Row zGet{.native = "math::float3::z", .luaName = "float3_z_get", .types = {"math::float3 *"}};
constexpr bind::Row zSet{.native = "math::float3::z", .luaName = "float3_z_set", .types = {"math::float3 *", "float"}};
constexpr bind::Row add{.native = "math::float3::operator +",
                        .luaName = "float3___add",
                        .types = {"math::float3 const *", "math::float3 const &"}};
constexpr bind::Row sub{.native = "math::float3::operator -",
                        .luaName = "float3___sub",
                        .types = {"math::float3 const *", "math::float3 const &"}};
constexpr bind::Row unm{.native = "math::float3::operator -",
                        .luaName = "float3___unm",
                        .types = {"math::float3 const *", "math::float3 const &"}};
constexpr bind::Row mulVector{.native = "math::float3::operator *",
                              .luaName = "float3___mul",
                              .types = {"math::float3 const *", "math::float3 const &"}};
// Chosen over mulVector when the second operand is a number, as in v * 0.5. With the number in
// front, Lua passes it first, and neither row accepts that order.
constexpr bind::Row mulNumber{
    .native = "math::float3::operator *", .luaName = "float3___mul", .types = {"math::float3 const *", "float"}};
constexpr bind::OverloadRow mul{
    .luaName = "float3___mul",
    .prototypes = {"math::float3::operator *(math::float3 const &) const", "math::float3::operator *(float) const"}};
constexpr bind::Row eq{.native = "math::float3::operator ==",
                       .luaName = "float3___eq",
                       .types = {"math::float3 const *", "math::float3 const &"}};
constexpr bind::Row length{
    .native = "math::float3::length", .luaName = "float3_length", .types = {"math::float3 const *"}};
constexpr bind::Row lengthSquared{
    .native = "math::float3::lengthSquared", .luaName = "float3_lengthSquared", .types = {"math::float3 const *"}};
// The pointer leads into the vector itself, hence view, and covers three floats, hence the extent.
// It must not outlive the vector.
constexpr bind::Row beginRow{
    .native = "math::float3::begin", .luaName = "float3_begin", .types = {"math::float3 *"}, .extent = 3, .view = true};
constexpr bind::Row beginConst{.native = "math::float3::begin",
                               .luaName = "float3_begin",
                               .types = {"math::float3 const *"},
                               .extent = 3,
                               .view = true};
constexpr bind::OverloadRow begin{.luaName = "float3_begin",
                                  .prototypes = {"math::float3::begin()", "math::float3::begin() const"}};
// Past the last float there is nothing to read, so the extent is 0 and the pointer serves only as
// a bound.
constexpr bind::Row endRow{
    .native = "math::float3::end", .luaName = "float3_end", .types = {"math::float3 *"}, .extent = 0, .view = true};
constexpr bind::Row endConst{.native = "math::float3::end",
                             .luaName = "float3_end",
                             .types = {"math::float3 const *"},
                             .extent = 0,
                             .view = true};
constexpr bind::OverloadRow end{.luaName = "float3_end",
                                .prototypes = {"math::float3::end()", "math::float3::end() const"}};
constexpr bind::Row finite{
    .native = "math::float3::finite", .luaName = "float3_finite", .types = {"math::float3 const *"}};
// The bound overload returns a float2& and not a value, so view is set and the result refers to
// the engine's storage. The cast in the method table selects the non-const overload; the const in
// this text has no say in that.
constexpr bind::Row xy{
    .native = "math::float3::xy", .luaName = "float3_xy", .types = {"math::float3 const *"}, .view = true};
constexpr bind::Row rotate{.native = "math::float3::rotate",
                           .luaName = "float3_rotate",
                           .types = {"math::float3 const *", "math::float3 const &", "float"}};

// Each entry pairs a name with its getter and setter, both made from the same member pointer. Keep
// the three names of an entry in step, or a script would read one component and write another.
constexpr bind::BindingAttribute attributes[] = {
    {"x", bind::fn<M, &bind::Field<&V::x>::get, xGet>, bind::fn<M, &bind::Field<&V::x>::set, xSet>},
    {"y", bind::fn<M, &bind::Field<&V::y>::get, yGet>, bind::fn<M, &bind::Field<&V::y>::set, ySet>},
    {"z", bind::fn<M, &bind::Field<&V::z>::get, zGet>, bind::fn<M, &bind::Field<&V::z>::set, zSet>},
    {nullptr, nullptr, nullptr},
};

// Casts single out one signature where the engine overloads a member; length, rotate and finite
// are bound bare and so depend on having just one. The null row closes the table and must remain
// last.
constexpr bind::BindingMethod methods[] = {
    {"__add", bind::fn<M, &V::operator+, add>},
    {"__sub", bind::fn<M, static_cast<V (V::*)(const V&) const>(&V::operator-), sub>},
    {"__unm", bind::fn<M, &negate, unm>},
    {"__mul",
     bind::overload<mul, bind::Fn<M, static_cast<V (V::*)(const V&) const>(&V::operator*), mulVector>,
                    bind::Fn<M, static_cast<V (V::*)(float) const>(&V::operator*), mulNumber>>},
    {"__eq", bind::fn<M, &V::operator==, eq>},
    {"xy", bind::fn<M, static_cast<math::float2& (V::*)()>(&V::xy), xy>},
    {"length", bind::fn<M, &V::length, length>},
    {"lengthSquared", bind::fn<M, &V::lengthSquared, lengthSquared>},
    {"begin",
     bind::overload<begin, bind::Fn<M, static_cast<float* (V::*)()>(&V::begin), beginRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::begin), beginConst>>},
    {"end",
     bind::overload<end, bind::Fn<M, static_cast<float* (V::*)()>(&V::end), endRow>,
                    bind::Fn<M, static_cast<const float* (V::*)() const>(&V::end), endConst>>},
    {"rotate", bind::fn<M, &V::rotate, rotate>},
    {"finite", bind::fn<M, &V::finite, finite>},
    {nullptr, nullptr},
};

} // namespace

// The three constructor candidates follow the rows make0, makeV and make3, and the types given to
// bind::make must agree with the row next to them.
bind::BindingClass float3Class
    = {"float3",
       nullptr,
       bind::overload<construct, bind::Fn<M, &zero, make0>,
                      bind::Fn<M, &bind::make<math::float3, const math::float2&, float>, makeV>,
                      bind::Fn<M, &bind::make<math::float3, float, float, float>, make3>>,
       &bind::destroy<V>,
       methods,
       attributes,
       {},
       {}};

} // namespace distribution::math_module
