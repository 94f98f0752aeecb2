#include "Probe.h"

namespace {

using probe::Gadget;

constexpr bind::Row make{.native = "probe::Gadget::Gadget", .luaName = "new_Gadget", .owned = true};
constexpr bind::Row level{.native = "probe::Gadget::level", .luaName = "Gadget_level", .types = {"probe::Gadget const *"}};

constexpr bind::BindingMethod methods[] = {
    {"level", bind::fn<ProbeB, &Gadget::level, level>},
    {nullptr, nullptr},
};

} // namespace

bind::BindingClass probeB::gadgetClass = {"Gadget", nullptr, bind::fn<ProbeB, &bind::make<Gadget>, make>,
                                          &bind::destroy<Gadget>, methods, nullptr, {}, {"probe::Widget*"}};
