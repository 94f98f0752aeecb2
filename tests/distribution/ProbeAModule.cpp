/*
 * Assembles the ProbeA module from free functions, one read-only variable and a table of
 * constants, and opens it for Lua. It also holds the two shared objects that both modules lend
 * out. The functions differ in who owns their result, and the flags in their rows have to agree
 * with that.
 */
#include "Probe.h"

namespace probe {

Widget& sharedWidget()
{
    static Widget w;
    return w;
}

// Built on the first call, so the constants below can take its address during static
// initialisation, whichever file is initialised first.
Sprite& sharedSprite()
{
    static Sprite s;
    return s;
}

} // namespace probe

namespace {

using A = ProbeA;

bind::ModuleStorage<A::Types, A::Casts> storage;

probe::Widget* shared()
{
    return &probe::sharedWidget();
}

int refsOf(const probe::Base* b)
{
    return b->refs();
}

probe::Box* newBox()
{
    return new probe::Box();
}

constexpr int VERSION = 3;
constexpr probe::Pair PAIR{5, 6};

const probe::Pair* pair()
{
    return &PAIR;
}

constexpr bind::Row sharedRow{.native = "probe::shared", .luaName = "ProbeA_shared"};
constexpr bind::Row refsRow{.native = "probe::refs", .luaName = "ProbeA_refs", .types = {"probe::Base const *"}};
// Each call allocates a new Box, so the result is owned; sharedRow leaves the flag out because its
// Widget is a static.
constexpr bind::Row boxRow{.native = "probe::newBox", .luaName = "ProbeA_newBox", .owned = true};
constexpr bind::Row pairRow{.native = "probe::pair", .luaName = "ProbeA_pair", .lasting = true};
constexpr bind::Row versionRow{.native = "probe::VERSION", .luaName = "ProbeA_VERSION_get"};

constexpr bind::BindingCommand commands[] = {
    {"ProbeA_shared", bind::fn<A, &shared, sharedRow>},
    {"ProbeA_refs", bind::fn<A, &refsOf, refsRow>},
    {"ProbeA_newBox", bind::fn<A, &newBox, boxRow>},
    {"ProbeA_pair", bind::fn<A, &pair, pairRow>},
    {nullptr, nullptr},
};
constexpr bind::BindingVariable variables[] = {
    {"ProbeA_VERSION", bind::fn<A, &bind::value<&VERSION>, versionRow>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

constexpr size_t PAIR_TYPE = A::Types::index<probe::Pair>();
constexpr size_t SPRITE_TYPE = A::Types::index<probe::Sprite>();

// The value sits in the field its kind uses: 42 and 'x' in the integer, 0.5 in the float. The
// packed Pair puts its size in the integer field, and pointer and bytes entries add a type index
// computed from A::Types, which stays right if that list is reordered.
const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "ProbeA_ANSWER", 42, 0, nullptr, 0},
    {bind::CONSTANT_FLOAT, "ProbeA_HALF", 0, 0.5, nullptr, 0},
    {bind::CONSTANT_STRING, "ProbeA_NAME", 0, 0, "probe", 0},
    {bind::CONSTANT_POINTER, "ProbeA_SPRITE", 0, 0, &probe::sharedSprite(), SPRITE_TYPE},
    {bind::CONSTANT_BYTES, "ProbeA_PAIR", sizeof(probe::Pair), 0, &PAIR, PAIR_TYPE},
    {bind::CONSTANT_CHARACTER, "ProbeA_LETTER", 'x', 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

const bind::BindingCommand* const commandLists[] = {commands, nullptr};
const bind::BindingVariable* const variableLists[] = {variables, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

} // namespace

bind::BindingModule ProbeA::module = storage.module("ProbeA", commandLists, variableLists, constantLists, "");

extern "C" int luaopen_ProbeA(lua_State* lua)
{
    return bind::bindOpenModule(lua, &ProbeA::module);
}
