/*
 * Builds the Lua module Game from its command, variable and constant lists and opens it on a Lua
 * state. luaopen_Game has bindOpenModule register the module, then luaopen_Game_user adds item
 * access to the metatables of entities and five component classes. That order matters, because the
 * metatables are looked up by name in the registry and a missing one is passed over in silence. A
 * static object touches the component map and the property event ids beforehand, during static
 * initialisation.
 */
#include "distribution/Game/Game.h"
#include "game/EntityEventComponent.h"
#include "game/PropertyTypes.h"
#include "lang/Identifier.h"
#include "lang/Property.h"

namespace distribution {

// The map is a local static, so the first call constructs it. Static initialisers of other units
// may therefore call this in whatever order they run, and all callers share and change the same
// map.
std::map<std::string, bind::BindingTypeInfo*>& componentBindingTypes()
{
    static std::map<std::string, bind::BindingTypeInfo*> types;
    return types;
}

} // namespace distribution

namespace distribution::game_module {

const char* const gameUnitFile = __FILE__;

namespace {

// Stays above Game::module, whose initialiser calls into it: objects of one unit are initialised
// in the order of their definitions.
bind::ModuleStorage<Game::Types, Game::Casts> storage;

// The unit's start-up step: announce the components it serves, make the shared map,
// and draw the change-event ids of the property types the item access handles.
struct StartUp
{
    StartUp()
    {
        game::detail::printLoadingComponent(game::EntityEventComponent::TYPE);
        componentBindingTypes();
        (void)lang::Property<std::string>::changedId();
        (void)lang::Property<lang::Identifier>::changedId();
        (void)lang::Property<game::Entity*>::changedId();
        (void)lang::Property<game::Anchor>::changedId();
        (void)lang::Property<int>::changedId();
        (void)lang::Property<float>::changedId();
    }
} startUp;

const bind::BindingConstant constants[] = {
    {bind::CONSTANT_INTEGER, "Anchor_TOP", game::Anchor::TOP, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_VCENTER", game::Anchor::VCENTER, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_BOTTOM", game::Anchor::BOTTOM, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_BASELINE", game::Anchor::BASELINE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_VPIVOT", game::Anchor::VPIVOT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_LEFT", game::Anchor::LEFT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_HCENTER", game::Anchor::HCENTER, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_RIGHT", game::Anchor::RIGHT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Anchor_HPIVOT", game::Anchor::HPIVOT, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Entity_SERIALIZE_NONRECURSIVE", game::Entity::SERIALIZE_NONRECURSIVE, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "Entity_SERIALIZE_IDS", game::Entity::SERIALIZE_IDS, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "SystemFont_Normal", 0, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "SystemFont_Bold", 1, 0, nullptr, 0},
    {bind::CONSTANT_INTEGER, "SystemFont_Italic", 2, 0, nullptr, 0},
    {0, nullptr, 0, 0, nullptr, 0},
};

// Null ends each outer list, so a further list goes in front of it.
const bind::BindingCommand* const commandLists[] = {hostCommands, anchorCommands, fontCommands, nullptr};
const bind::BindingVariable* const variableLists[] = {hostVariables, nullptr};
const bind::BindingConstant* const constantLists[] = {constants, nullptr};

// Sets getter and setter under the item keys of the class metatable BIND[name];
// a class whose module has not opened on this state is skipped.
void installItems(lua_State* lua, const char* name, lua_CFunction get, lua_CFunction set)
{
    lua_pushstring(lua, "BIND");
    lua_rawget(lua, LUA_REGISTRYINDEX);
    // With no BIND table the lookup has pushed nil; the last pop removes that nil or the table
    // alike, so the stack stays balanced.
    if (lua_istable(lua, -1)) {
        lua_getfield(lua, -1, name);
        if (lua_istable(lua, -1)) {
            // Key and value lie above the metatable, which puts it at -3. The raw set stores the
            // pair without running a __newindex.
            lua_pushstring(lua, "__setitem");
            lua_pushcfunction(lua, set);
            lua_rawset(lua, -3);
            lua_pushstring(lua, "__getitem");
            lua_pushcfunction(lua, get);
            lua_rawset(lua, -3);
        }
        lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
}

} // namespace

} // namespace distribution::game_module

extern "C" const char luaopen_Game_luacode[] = "";

bind::BindingModule distribution::game_module::Game::module = distribution::game_module::storage.module(
    "Game", distribution::game_module::commandLists, distribution::game_module::variableLists,
    distribution::game_module::constantLists, luaopen_Game_luacode);

void luaopen_Game_user(lua_State* lua)
{
    using namespace distribution::game_module;
    const int top = lua_gettop(lua);
    installItems(lua, "Entity", EntityGetItem, EntitySetItem);
    for (const char* name :
         {"CameraComponent", "AudioSourceComponent", "LuaComponent", "SpriteComponent", "LabelComponent"})
        installItems(lua, name, ComponentGetItem, ComponentSetItem);
    lua_settop(lua, top);
}

extern "C" int luaopen_Game(lua_State* lua)
{
    // The results are already on the stack here. luaopen_Game_user restores the stack top it
    // found, so they are still the topmost values when their count is returned.
    const int results = bind::bindOpenModule(lua, &distribution::game_module::Game::module);
    luaopen_Game_user(lua);
    return results;
}
