/*
 * Binds lang::Identifier to Lua as the class Identifier, with five constructor overloads, two
 * queries, equality and ordering. Each bind::Row describes one wrapped call by its native name,
 * Lua name and argument types, and bind::fn or bind::Fn joins that row to a function. Where
 * several functions share a Lua name, bind::overload groups them under an OverloadRow that lists
 * their prototypes. identifierClass gathers the constructor, the destructor and the method table.
 */
#include "distribution/Lang/Lang.h"

#include <cstdint>

namespace distribution::lang_module {

namespace {

using lang::Identifier;

// The range check must come before the narrowing cast, which would wrap a large value: with a
// 64-bit size_t, 4294967296 would turn into handle 0, but here it gives Identifier::INVALID. The
// result is allocated with new, and makeHandle marks it owned.
Identifier* fromHandle(size_t handle)
{
    // Identifier(uint32_t) keeps only handles of the table.
    return new Identifier(handle > UINT32_MAX ? Identifier::INVALID : static_cast<uint32_t>(handle));
}

// Comparing with a text looks it up without adding it to the table.
bool equalsText(const Identifier* id, const std::string& text)
{
    // A text that is not in the table gives INVALID, and the test below then yields false without
    // comparing, so even an invalid id is not equal to an unknown text.
    const uint32_t handle = Identifier::findHandle(text);
    return handle != Identifier::INVALID && *id == Identifier(handle);
}

// The call builds a temporary std::string, so text must point to a terminated string.
bool equalsChars(const Identifier* id, const char* text)
{
    return equalsText(id, text);
}

// The five constructor rows share one Lua name and differ in their argument types; this one takes
// no arguments and leaves types empty.
constexpr bind::Row make{.native = "lang::Identifier::Identifier", .luaName = "new_Identifier", .owned = true};
constexpr bind::Row makeCopy{.native = "lang::Identifier::Identifier",
                             .luaName = "new_Identifier",
                             .types = {"lang::Identifier const &"},
                             .owned = true};
constexpr bind::Row makeHandle{
    .native = "lang::Identifier::Identifier", .luaName = "new_Identifier", .types = {"size_t"}, .owned = true};
constexpr bind::Row makeChars{
    .native = "lang::Identifier::Identifier", .luaName = "new_Identifier", .types = {"char const *"}, .owned = true};
constexpr bind::Row makeText{.native = "lang::Identifier::Identifier",
                             .luaName = "new_Identifier",
                             .types = {"std::string const &"},
                             .owned = true};
// The order here differs from the order of the bind::Fn candidates in identifierClass, so an entry
// does not match a candidate by position.
constexpr bind::OverloadRow construct{
    .luaName = "new_Identifier",
    .prototypes = {"lang::Identifier::Identifier(size_t)", "lang::Identifier::Identifier()",
                   "lang::Identifier::Identifier(std::string const &)", "lang::Identifier::Identifier(char const *)",
                   "lang::Identifier::Identifier(lang::Identifier const &)"}};

constexpr bind::Row name{
    .native = "lang::Identifier::name", .luaName = "Identifier_name", .types = {"lang::Identifier const *"}};
constexpr bind::Row isValid{
    .native = "lang::Identifier::isValid", .luaName = "Identifier_isValid", .types = {"lang::Identifier const *"}};
constexpr bind::Row eqId{.native = "lang::Identifier::operator ==",
                         .luaName = "Identifier___eq",
                         .types = {"lang::Identifier const *", "lang::Identifier const &"}};
constexpr bind::Row eqText{.native = "lang::Identifier::operator ==",
                           .luaName = "Identifier___eq",
                           .types = {"lang::Identifier const *", "std::string const &"}};
constexpr bind::Row eqChars{.native = "lang::Identifier::operator ==",
                            .luaName = "Identifier___eq",
                            .types = {"lang::Identifier const *", "char const *"}};
constexpr bind::OverloadRow eq{.luaName = "Identifier___eq",
                               .prototypes = {"lang::Identifier::operator ==(char const *) const",
                                              "lang::Identifier::operator ==(std::string const &) const",
                                              "lang::Identifier::operator ==(lang::Identifier const &) const"}};
constexpr bind::Row lt{.native = "lang::Identifier::operator <",
                       .luaName = "Identifier___lt",
                       .types = {"lang::Identifier const *", "lang::Identifier const &"}};

using L = Lang;

// The static_cast fixes the signature that takes a const Identifier&, so the address names one
// member even where operator== is overloaded. The two text candidates are free functions whose
// first parameter is the object. The null pair ends the table, so new methods go before it.
constexpr bind::BindingMethod methods[]
    = {{"name", bind::fn<L, &Identifier::name, name>}, {"isValid", bind::fn<L, &Identifier::isValid, isValid>},
       {"__eq",
        bind::overload<
            eq, bind::Fn<L, static_cast<bool (Identifier::*)(const Identifier&) const>(&Identifier::operator==), eqId>,
            bind::Fn<L, &equalsText, eqText>, bind::Fn<L, &equalsChars, eqChars>>},
       {
           "__lt",
           bind::fn < L,
           &Identifier::operator<, lt> },
           {nullptr, nullptr},
    };

} // namespace

bind::BindingClass identifierClass = {
    "Identifier",
    nullptr,
    bind::overload<construct, bind::Fn<L, &bind::make<Identifier>, make>,
                   bind::Fn<L, &bind::make<Identifier, const Identifier&>, makeCopy>,
                   bind::Fn<L, &fromHandle, makeHandle>, bind::Fn<L, &bind::make<Identifier, const char*>, makeChars>,
                   bind::Fn<L, &bind::make<Identifier, const std::string&>, makeText>>,
    &bind::destroy<Identifier>,
    methods,
    nullptr,
    {},
    {}};

} // namespace distribution::lang_module
