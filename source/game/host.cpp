#include "game/host.h"

#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/EntityHierarchyManager.h"
#include "game/EntityRef.h"
#include "lang/Exception.h"
#include "lang/log.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace host {

namespace {

struct LoadLine
{
    LoadLine() { game::detail::printLoadingComponent(game::EntityEventComponent::TYPE); }
};

const LoadLine s_loadLine;
gr::Context* s_context = nullptr;
game::EntityHierarchyManager s_hierarchyManager;
// A state that is gone leaves the stack: nothing keeps it but the tree or a script.
std::vector<game::EntityRef> s_gameStates;
SystemMap s_systems;
std::map<BindingInitFunc, int> s_bindingInitFuncs;
int s_bindingCounter = 0;
lang::Ptr<game::Entity> s_root;
int s_sceneDepth = 0;
bool s_resetWaiting = false;
// While a reset empties the map, nothing joins it: a system that a dying one put back
// would be released by the same loop, and one made afresh each time would keep it going.
bool s_resetting = false;

void replaceRoot(game::Entity* root)
{
    SceneScope scope;
    lang::Ptr<game::Entity> old = s_root;
    // The old tree goes whatever its scripts raise while it is told.
    if (old)
        old->callDetachEventsToEnd();
    s_root = root;
    old = nullptr;
    if (root)
        root->callAttachEvents();
    scope.close();
}

void dropGoneStates()
{
    std::erase_if(s_gameStates, [](const game::EntityRef& state) { return !state.get(); });
}

} // namespace

gr::Context* getContext()
{
    return s_context;
}

game::Entity* getEntityRoot()
{
    return s_root.ptr();
}

game::EntityHierarchyManager* getEntityHierarchyManager()
{
    return &s_hierarchyManager;
}

game::CameraManager* getCameraManager()
{
    // Never destroyed: a camera released by another unit's exit code still leaves it.
    static game::CameraManager* const manager = new game::CameraManager();
    return manager;
}

game::Entity* getGameState()
{
    dropGoneStates();
    if (s_gameStates.empty()) {
        lang::log::log("", __FILE__, "getGameState", __LINE__, 1, "No active game-state exists.\n");
        return nullptr;
    }
    return s_gameStates.back().get();
}

void pushGameState(game::Entity* state)
{
    dropGoneStates();
    if (!state)
        return;
    if (std::find(s_gameStates.begin(), s_gameStates.end(), state) != s_gameStates.end()) {
        lang::log::log("", __FILE__, "pushGameState", __LINE__, 1, "Game state already active.\n");
        return;
    }
    s_gameStates.push_back(state);
}

void popGameState(game::Entity* state)
{
    dropGoneStates();
    if (s_gameStates.empty()) {
        lang::log::log("", __FILE__, "popGameState", __LINE__, 1, "No active game-state exists to pop.\n");
        return;
    }
    if (s_gameStates.back().get() != state) {
        lang::log::log("", __FILE__, "popGameState", __LINE__, 1, "Could not pop game-state.\n");
        return;
    }
    s_gameStates.pop_back();
}

void addSystem(const std::string& name, game::SystemComponent* system)
{
    // The phases call through every entry, so none may be empty.
    if (!system) {
        lang::log::log("", __FILE__, "addSystem", __LINE__, 2, "Refusing null system \"%s\"", name.c_str());
        return;
    }
    if (s_resetting) {
        lang::log::log("", __FILE__, "addSystem", __LINE__, 2, "Refusing system \"%s\" while the host resets",
                       name.c_str());
        return;
    }
    if (s_systems.find(name) != s_systems.end()) {
        lang::log::log("", __FILE__, "addSystem", __LINE__, 2,
                       "System with a same name already exists, returning without modifying the existing system");
        return;
    }
    s_systems.emplace(name, system);
}

game::SystemComponent* getSystem(const std::string& name)
{
    auto it = s_systems.find(name);
    return it == s_systems.end() ? nullptr : it->second.ptr();
}

SystemMap& getSystems()
{
    return s_systems;
}

ComponentFactory& getComponentFactory()
{
    // Function-local, so component units can register from their own initialisers.
    static ComponentFactory factory;
    return factory;
}

std::map<int, BindingInitFunc> getBindingInitFunctions()
{
    std::map<int, BindingInitFunc> ordered;
    for (const auto& [func, number] : s_bindingInitFuncs)
        ordered.emplace(number, func);
    return ordered;
}

void reset()
{
    if (s_sceneDepth > 0) {
        s_resetWaiting = true;
        return;
    }
    {
        // A reset asked for by the detach notices is this one.
        SceneScope scope;
        replaceRoot(nullptr);
        s_gameStates.clear();
        // Each entry leaves the map before its system goes, so a dying system finds
        // the map consistent.
        s_resetting = true;
        while (!s_systems.empty()) {
            const lang::Ptr<game::SystemComponent> system = std::move(s_systems.begin()->second);
            s_systems.erase(s_systems.begin());
        }
        s_resetting = false;
        s_resetWaiting = false;
    }
}

SceneScope::SceneScope() noexcept : m_open(true)
{
    ++s_sceneDepth;
}

// The outermost scope runs a waiting reset however it ends: left waiting, the reset
// would run in some later, unrelated call. An error of the reset itself cannot leave a
// destructor, so it is logged.
SceneScope::~SceneScope()
{
    if (!m_open || --s_sceneDepth > 0 || !s_resetWaiting)
        return;
    try {
        reset();
    } catch (const std::exception& e) {
        lang::log::log("host", __FILE__, "~SceneScope", __LINE__, 1, "reset failed: %s", e.what());
    }
}

void SceneScope::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (--s_sceneDepth == 0 && s_resetWaiting)
        reset();
}

bool sceneRunning() noexcept
{
    return s_sceneDepth > 0;
}

namespace detail {

void setContext(gr::Context* context)
{
    s_context = context;
}

void setRootEntity(game::Entity* root)
{
    if (sceneRunning())
        throw lang::Exception(lang::Format("host::detail::setRootEntity: the scene is running"));
    replaceRoot(root);
}

void addBindingInitFunc(BindingInitFunc func)
{
    s_bindingInitFuncs[func] = s_bindingCounter++;
}

} // namespace detail

} // namespace host
