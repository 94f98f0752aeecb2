/*
 * Exposes the engine's anchor type to Lua: construction, the v and h fields, comparison, parsing
 * from a string, rectangle offsetting and the sum of a vertical and a horizontal part. Small free
 * functions stand in where a constructor, an overloaded operator or a shortened argument list
 * cannot be named as one function address. Constexpr rows describe the bound functions by native
 * name, Lua name and argument types, and bind::fn or bind::overload joins a row to its function.
 * The results are gathered in null-ended tables, published through anchorClass and anchorCommands.
 */
#include "distribution/Game/Game.h"

namespace distribution::game_module {

namespace {

using G = Game;
using game::Anchor;

// A constructor has no address and so cannot be a template argument of bind::Fn. This function and
// the two below wrap the new expression instead, and their rows mark the result as owned by the
// script's handle.
Anchor* make0()
{
    return new Anchor();
}

Anchor* make1(Anchor::VAnchor v)
{
    return new Anchor(v);
}

Anchor* make2(Anchor::VAnchor v, Anchor::HAnchor h)
{
    return new Anchor(v, h);
}

// Picks one overload of operator +, which its bare address could not do. The sum comes back by
// value, so the add row marks it as owned.
Anchor sum(Anchor::VAnchor v, Anchor::HAnchor h)
{
    return v + h;
}

// A member function's address carries no default arguments, so the shorter calls need functions
// that supply the zeros themselves.
gr::Rect offset0(const Anchor* a, const gr::Rect& r)
{
    return a->offsetRect(r, 0, 0);
}

// With x = 5 the call becomes offsetRect(r, 5, 0).
gr::Rect offset1(const Anchor* a, const gr::Rect& r, int x)
{
    return a->offsetRect(r, x, 0);
}

constexpr bind::Row makeNone{.native = "game::Anchor::Anchor", .luaName = "new_Anchor", .owned = true};
constexpr bind::Row makeV{
    .native = "game::Anchor::Anchor", .luaName = "new_Anchor", .types = {"game::Anchor::VAnchor"}, .owned = true};
constexpr bind::Row makeVH{.native = "game::Anchor::Anchor",
                           .luaName = "new_Anchor",
                           .types = {"game::Anchor::VAnchor", "game::Anchor::HAnchor"},
                           .owned = true};
// The three candidates bound to this row take zero, one and two arguments, so the count alone
// tells them apart.
constexpr bind::OverloadRow construct{
    .luaName = "new_Anchor",
    .prototypes = {"game::Anchor::Anchor()", "game::Anchor::Anchor(game::Anchor::VAnchor)",
                   "game::Anchor::Anchor(game::Anchor::HAnchor)",
                   "game::Anchor::Anchor(game::Anchor::VAnchor,game::Anchor::HAnchor)",
                   "game::Anchor::Anchor(game::Anchor::HAnchor,game::Anchor::VAnchor)"}};
// The first type is the object itself; in the two set rows the assigned value follows as the
// second.
constexpr bind::Row vGet{.native = "game::Anchor::v", .luaName = "Anchor_v_get", .types = {"game::Anchor *"}};
constexpr bind::Row vSet{
    .native = "game::Anchor::v", .luaName = "Anchor_v_set", .types = {"game::Anchor *", "game::Anchor::VAnchor"}};
constexpr bind::Row hGet{.native = "game::Anchor::h", .luaName = "Anchor_h_get", .types = {"game::Anchor *"}};
constexpr bind::Row hSet{
    .native = "game::Anchor::h", .luaName = "Anchor_h_set", .types = {"game::Anchor *", "game::Anchor::HAnchor"}};
constexpr bind::Row eq{.native = "game::Anchor::operator ==",
                       .luaName = "Anchor___eq",
                       .types = {"game::Anchor const *", "game::Anchor const &"}};
// nullable is a mask by argument position, lowest bit first: 0b10 lets the second argument, the
// string, be nil, while the object must be present.
constexpr bind::Row fromString{.native = "game::Anchor::fromString",
                               .luaName = "Anchor_fromString",
                               .types = {"game::Anchor *", "char const *"},
                               .nullable = 0b10};
// The three offset rows share one Lua name and grow by one int each, from two types to four, to
// match offset0, offset1 and the member function.
constexpr bind::Row offsetRow0{.native = "game::Anchor::offsetRect",
                               .luaName = "Anchor_offsetRect",
                               .types = {"game::Anchor const *", "gr::Rect const &"},
                               .owned = true};
constexpr bind::Row offsetRow1{.native = "game::Anchor::offsetRect",
                               .luaName = "Anchor_offsetRect",
                               .types = {"game::Anchor const *", "gr::Rect const &", "int"},
                               .owned = true};
constexpr bind::Row offsetRow2{.native = "game::Anchor::offsetRect",
                               .luaName = "Anchor_offsetRect",
                               .types = {"game::Anchor const *", "gr::Rect const &", "int", "int"},
                               .owned = true};
constexpr bind::OverloadRow offsetRect{.luaName = "Anchor_offsetRect",
                                       .prototypes = {"game::Anchor::offsetRect(gr::Rect const &,int,int) const",
                                                      "game::Anchor::offsetRect(gr::Rect const &,int) const",
                                                      "game::Anchor::offsetRect(gr::Rect const &) const"}};
constexpr bind::Row add{.native = "game::operator +",
                        .luaName = "__add",
                        .types = {"game::Anchor::VAnchor", "game::Anchor::HAnchor"},
                        .owned = true};
constexpr bind::OverloadRow addForms{.luaName = "__add",
                                     .prototypes = {"game::operator +(game::Anchor::VAnchor,game::Anchor::HAnchor)",
                                                    "game::operator +(game::Anchor::HAnchor,game::Anchor::VAnchor)"}};

// The table is handed on as a pointer without a length, so the row of nulls marks its end and has
// to stay last.
constexpr bind::BindingAttribute attributes[] = {
    {"v", bind::fn<G, &bind::Field<&Anchor::v>::get, vGet>, bind::fn<G, &bind::Field<&Anchor::v>::set, vSet>},
    {"h", bind::fn<G, &bind::Field<&Anchor::h>::get, hGet>, bind::fn<G, &bind::Field<&Anchor::h>::set, hSet>},
    {nullptr, nullptr, nullptr},
};

constexpr bind::BindingMethod methods[] = {
    {"__eq", bind::fn<G, &Anchor::operator==, eq>},
    {"fromString", bind::fn<G, &Anchor::fromString, fromString>},
    {"offsetRect", bind::overload<offsetRect, bind::Fn<G, &offset0, offsetRow0>, bind::Fn<G, &offset1, offsetRow1>,
                                  bind::Fn<G, &Anchor::offsetRect, offsetRow2>>},
    {nullptr, nullptr},
};

} // namespace

// Neither operand of this sum is an Anchor object, so it is a command of the module and not a
// method of the class. A const array has internal linkage unless an earlier declaration makes it
// extern, so it depends on one to be seen elsewhere.
const bind::BindingCommand anchorCommands[] = {
    {"__add", bind::overload<addForms, bind::Fn<G, &sum, add>>},
    {nullptr, nullptr},
};

bind::BindingClass anchorClass = {"Anchor",
                                  nullptr,
                                  bind::overload<construct, bind::Fn<G, &make0, makeNone>, bind::Fn<G, &make1, makeV>,
                                                 bind::Fn<G, &make2, makeVH>>,
                                  &bind::destroy<Anchor>,
                                  methods,
                                  attributes,
                                  {},
                                  {}};

} // namespace distribution::game_module
