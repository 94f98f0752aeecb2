/*
 * Describes two classes to ProbeB. Gadget names Widget as its base, although the class record for
 * Widget belongs to ProbeA, so the inheritance crosses modules. Token is published under the name
 * Pair, which ProbeA also uses for a different native type.
 */
#include "Probe.h"

namespace {

using probe::Gadget;

constexpr bind::Row make{.native = "probe::Gadget::Gadget", .luaName = "new_Gadget", .owned = true};
constexpr bind::Row level{
    .native = "probe::Gadget::level", .luaName = "Gadget_level", .types = {"probe::Gadget const *"}};

constexpr bind::BindingMethod methods[] = {
    {"level", bind::fn<ProbeB, &Gadget::level, level>},
    {nullptr, nullptr},
};

// The Lua names say Pair while the native and type texts say Token; kind() returns 2, which shows
// that Token's method was reached.
constexpr bind::Row makeToken{.native = "probe::Token::Token", .luaName = "new_Pair", .owned = true};
constexpr bind::Row kind{.native = "probe::Token::kind", .luaName = "Pair_kind", .types = {"probe::Token const *"}};

constexpr bind::BindingMethod tokenMethods[] = {
    {"kind", bind::fn<ProbeB, &probe::Token::kind, kind>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass probeB::tokenClass = {"Pair",
                                         nullptr,
                                         bind::fn<ProbeB, &bind::make<probe::Token>, makeToken>,
                                         &bind::destroy<probe::Token>,
                                         tokenMethods,
                                         nullptr,
                                         {},
                                         {}};
bind::BindingClass probeB::gadgetClass = {
    "Gadget", nullptr,           bind::fn<ProbeB, &bind::make<Gadget>, make>, &bind::destroy<Gadget>, methods, nullptr,
    {},       {"probe::Widget*"}};
