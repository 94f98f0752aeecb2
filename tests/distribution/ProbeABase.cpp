/*
 * Describes two native classes to ProbeA: Base, which Lua can create and ask for its reference
 * count, and Pair, whose fields are read-only there. Each row carries the texts and flags of one
 * wrapped function, and the class records gather the wrappers.
 */
#include "Probe.h"

namespace {

using probe::Base;
using probe::Pair;

constexpr bind::Row make{.native = "probe::Base::Base", .luaName = "new_Base", .owned = true};
constexpr bind::Row refs{.native = "probe::Base::refs", .luaName = "Base_refs", .types = {"probe::Base const *"}};

constexpr bind::BindingMethod baseMethods[] = {
    {"refs", bind::fn<ProbeA, &Base::refs, refs>},
    {nullptr, nullptr},
};

constexpr bind::Row aGet{.native = "probe::Pair::a", .luaName = "Pair_a_get", .types = {"probe::Pair *"}};
constexpr bind::Row bGet{.native = "probe::Pair::b", .luaName = "Pair_b_get", .types = {"probe::Pair *"}};

constexpr bind::BindingAttribute pairAttributes[] = {
    {"a", bind::fn<ProbeA, &bind::Field<&Pair::a>::get, aGet>, bind::bindSetImmutable},
    {"b", bind::fn<ProbeA, &bind::Field<&Pair::b>::get, bGet>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

} // namespace

bind::BindingClass probeA::baseClass
    = {"Base", nullptr, bind::fn<ProbeA, &bind::make<Base>, make>, &bind::destroy<Base>, baseMethods, nullptr, {}, {}};
// The constructor slot is null, so a Pair reaches Lua from ProbeA_pair or the ProbeA_PAIR
// constant.
bind::BindingClass probeA::pairClass
    = {"Pair", nullptr, nullptr, &bind::destroy<Pair>, nullptr, pairAttributes, {}, {}};
