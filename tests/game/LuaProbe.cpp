/*
 * Supplies a binding module assembled from static tables and the fixture that starts a Lua system
 * over a temporary bundle. The module is built once during static initialization and opened
 * through openProbe, which SetUp registers before it creates the system. The system then hands out
 * its Lua state, in which run executes source.
 */
#include "LuaProbe.h"

#include "SpriteTestSupport.h"

#include "game/host.h"
#include "support/Files.h"
#include "support/jvm/Jvm.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <filesystem>

namespace luaprobe {

namespace {

// Key names in strcmp order, as the runtime's binary search expects.
bind::BindingTypeInfo s_types[] = {
    {"_p_float", "float"},
    {"_p_game__Entity", "game::Entity *"},
    {"_p_game__TagComponent", "game::TagComponent *"},
    {"_p_gr__Context", "gr::Context *"},
    {"_p_int", "int"},
    {"_p_math__OBB2D", "math::OBB2D *"},
    {"_p_p_game__OBB2D", "game::OBB2D **"},
    {"_p_p_lua__LuaState", "lua::LuaState **"},
    {"_p_std__functionT_void_fF_t", "std::function< void () > *"},
    {"_p_std__string", "std::string *"},
    {"_p_bool", "bool *"},
    {"_p_framework__TouchEvent", "framework::TouchEvent *"},
    {"_p_game__InputSystemComponent__InputData", "game::InputSystemComponent::InputData *"},
};
constexpr size_t COUNT = sizeof(s_types) / sizeof(s_types[0]);

bind::BindingCast s_noCasts[] = {{}};
bind::BindingTypeInfo* s_own[COUNT];
bind::BindingCast* s_casts[COUNT];
// Filled when the module is opened; until then its entries are null, which probeType relies on.
// The extra slot stays null.
bind::BindingTypeInfo* s_shared[COUNT + 1];

bind::BindingModule makeModule()
{
    // The list above is not in order ("_p_bool" follows "_p_std__string"), so it is sorted here.
    // This must precede the loop: sorting moves the records, and pointers taken earlier would name
    // other types.
    std::sort(std::begin(s_types), std::end(s_types), [](const auto& a, const auto& b) {
        return std::strcmp(a.keyName, b.keyName) < 0;
    });
    for (size_t i = 0; i < COUNT; ++i) {
        s_own[i] = &s_types[i];
        s_casts[i] = s_noCasts;
    }
    bind::BindingModule module{};
    module.name = "GameProbe";
    module.types = s_shared;
    module.size = COUNT;
    module.ownTypes = s_own;
    module.ownCasts = s_casts;
    return module;
}

bind::BindingModule s_module = makeModule();

} // namespace

int openProbe(lua_State* lua)
{
    return bind::bindOpenModule(lua, &s_module);
}

bind::BindingTypeInfo* probeType(const char* readableName)
{
    // Once open, the module's types are the process's shared records: another module of
    // the process may have brought a type first.
    for (size_t i = 0; i < COUNT; ++i) {
        bind::BindingTypeInfo* t = s_module.types[i] ? s_module.types[i] : s_own[i];
        // The spelling must match exactly: "game::Entity *" is found, "game::Entity*" gives null.
        if (std::strcmp(t->readableName, readableName) == 0)
            return t;
    }
    return nullptr;
}

void LuaFixture::SetUp()
{
    SceneFixture::SetUp();
    testjvm::setBundleFolder(bundle.path());
    host::detail::addBindingInitFunc(&openProbe);
    luaSystem = new game::LuaSystemComponent();
    host::addSystem(game::LuaSystemComponent::TYPE, luaSystem.ptr());
    // The system writes its state through the pointer, so state is usable only from here on.
    luaSystem->call<void(lua::LuaState**)>(game::LuaSystemComponent::GET_LUA_STATE, &state);
}

void LuaFixture::TearDown()
{
    // The scene is torn down while the Lua system is still held, and the system is released after
    // it.
    SceneFixture::TearDown();
    luaSystem = nullptr;
    // The other game tests read the shared bundle.
    testjvm::setBundleFolder(gametest::bundle());
}

void LuaFixture::writeScript(const std::string& path, const std::string& text)
{
    const std::string file = bundle.file("data/" + path);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    testsupport::writeText(file, text);
}

void LuaFixture::removeScript(const std::string& path)
{
    // Removing a file that does not exist is not an error.
    std::filesystem::remove(bundle.file("data/" + path));
}

void LuaFixture::run(const std::string& source)
{
    state->compile(source.c_str(), static_cast<int>(source.size()), "test", nullptr);
}

} // namespace luaprobe
