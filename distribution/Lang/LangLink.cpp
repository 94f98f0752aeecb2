/*
 * Binds lang::event::Link to Lua as the class Link, which is built from a status function and can
 * be connected, disconnected and asked for its status. The rows describe the wrapped calls,
 * methods pairs them with script names, and linkClass joins these to the constructor and
 * destructor.
 */
#include "distribution/Lang/Lang.h"

namespace distribution::lang_module {

namespace {

using lang::event::Link;

// The two adjacent literals join into one type name, so neither may gain a space at the break.
constexpr bind::Row make{.native = "lang::event::Link::Link",
                         .luaName = "new_Link",
                         .types = {"std::function< lang::event::Link::Status (lang::event::Link *,lang::event::Link::"
                                   "Status) > const &"},
                         .owned = true};
constexpr bind::Row connect{
    .native = "lang::event::Link::connect", .luaName = "Link_connect", .types = {"lang::event::Link *"}};
constexpr bind::Row disconnect{
    .native = "lang::event::Link::disconnect", .luaName = "Link_disconnect", .types = {"lang::event::Link *"}};
constexpr bind::Row status{
    .native = "lang::event::Link::status", .luaName = "Link_status", .types = {"lang::event::Link const *"}};

using L = Lang;

constexpr bind::BindingMethod methods[] = {
    {"connect", bind::fn<L, &Link::connect, connect>},
    {"disconnect", bind::fn<L, &Link::disconnect, disconnect>},
    {"status", bind::fn<L, &Link::status, status>},
    {nullptr, nullptr},
};

} // namespace

// The last entry names lang::Object as the base, spelled as in the rows of the Object binding.
bind::BindingClass linkClass = {"Link",
                                nullptr,
                                bind::fn<L, &bind::make<Link, const Link::StatusFunction&>, make>,
                                &bind::destroy<Link>,
                                methods,
                                nullptr,
                                {},
                                {"lang::Object *"}};

} // namespace distribution::lang_module
