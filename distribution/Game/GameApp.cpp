/*
 * Gives Lua the application class, the host's functions and the engine's phase events, and decides
 * when a collected application is really deleted. Methods, commands and variables are plain tables
 * of bound functions, but construction and destruction have logic of their own. makeApp refuses a
 * second application while one is being driven. destroyApp runs inside Lua's collector, so it puts
 * the application on a shared list and posts a task; deleteCollectedApps later empties that list
 * from the event queue. The task posts itself again if it is dropped before it ran.
 */
#include "distribution/Game/Game.h"
#include "framework/android/JNIMain.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace distribution::game_module {

namespace {

using G = Game;
using game::App;

// An application Lua collected, waiting for the queue, with its record held: one
// deleted another way meanwhile has ended its record, whoever took its address since.
struct CollectedApp
{
    // May already point to a deleted object by the time the queue runs, so it must not be touched
    // before life has been asked.
    App* app;
    // Stays readable after the application is gone because this entry holds it; the hold is given
    // up once, when the entry is handled.
    lang::Liveness* life;
};

// A function-local static is built on first use and then shared by destroyApp, the queued task and
// the task's destructor.
std::vector<CollectedApp>& collectedApps()
{
    static std::vector<CollectedApp> apps;
    return apps;
}

// Every application collected so far, those collected meanwhile too: each deletion
// clears the queue, and with it what was posted for the others. One deleted another
// way meanwhile is not deleted again.
void deleteCollectedApps()
{
    std::vector<CollectedApp>& apps = collectedApps();
    // The condition is read afresh on each turn because a deletion may cause further collections,
    // which append to this same list.
    while (!apps.empty()) {
        // Copied, not referenced: the erase on the next line would leave a reference pointing at
        // another entry or at none.
        const CollectedApp collected = apps.front();
        // Taken off the list before the deletion, so that code run by the destructor cannot find
        // this application still waiting and delete it twice.
        apps.erase(apps.begin());
        // An era of 0 means that the application is still alive; with any other value it was
        // deleted elsewhere, and only the record is left to handle.
        if (collected.life->era() == 0)
            delete collected.app;
        // Let go on both paths, whether or not the application was deleted here, to balance the
        // hold taken when it was collected.
        collected.life->letGo();
    }
}

// The queued deletion; a clear of the queue that drops it unrun posts it again, since
// nothing else would delete what Lua collected.
class PostedDeletion
{
public:
    // Runs when the last copy of the queued function is gone. Say A and B are collected and two
    // tasks are posted: the first task deletes A, which clears the queue and drops the second
    // unrun. B is still listed, so the second posts a replacement, while the first goes on to
    // delete B as well. The replacement then finds an empty list and does nothing.
    ~PostedDeletion()
    {
        if (!ran && !collectedApps().empty())
            post();
    }

    // std::function needs a copyable callable, so the copies share one object through the pointer,
    // and its destructor runs once for them all. The constructor is private, which rules out
    // std::make_shared.
    static void post()
    {
        const std::shared_ptr<PostedDeletion> deletion(new PostedDeletion());
        lang::event::post(lang::event::RUN, std::function<void()>([deletion] {
            // Set before the deletions, since these clear the queue: a task that has started must
            // not count as dropped and post itself again.
            deletion->ran = true;
            deleteCollectedApps();
        }));
    }

private:
    // Private so that instances come from post() alone, where a queued function holds them from
    // the start.
    PostedDeletion() = default;

    bool ran = false;
};

// Lua collects an application inside its collector, where deleting it would reset
// the host and with it the Lua system whose state is collecting: the next pass of
// the event queue deletes it instead.
void destroyApp(void* p)
{
    App* app = static_cast<App*>(p);
    // The record is fetched here, while the application is certainly alive; at deletion time it
    // would be too late to ask for it.
    collectedApps().push_back({app, app->liveness()});
    // One task is posted for each collected application, though the first to run empties the whole
    // list and the others then find nothing to do.
    PostedDeletion::post();
}

// A new application becomes the process's single one: while the entry points drive
// theirs, replacing it would leave them calling one the script's handle deletes.
App* makeApp(framework::OSInterface* os, gr::Context* context)
{
    // Tested before the new expression, because constructing the application is already what
    // replaces the current one.
    if (framework::detail::appIsDriven())
        throw std::logic_error("game::App::App: the application is running");
    return new App(os, context);
}

// The systems' phases are plain ids in the engine; scripts hold them as events.
const FloatEvent* updateInput()
{
    // The script receives this address, so the event must outlive the call; a static keeps one
    // object per phase, as the lasting mark on its row requires.
    static const FloatEvent event(game::SystemComponent::UPDATE_INPUT);
    return &event;
}

const FloatEvent* updateLogic()
{
    static const FloatEvent event(game::SystemComponent::UPDATE_LOGIC);
    return &event;
}

// This phase is wrapped as a ContextEvent, where the input and logic phases are FloatEvents.
const ContextEvent* updateRender()
{
    static const ContextEvent event(game::SystemComponent::UPDATE_RENDER);
    return &event;
}

// Already an event in the engine, so its own address is handed out with no wrapper.
const VoidEvent* pauseEvent()
{
    return &App::EVENT_PAUSE;
}

constexpr bind::Row make{.native = "game::App::App",
                         .luaName = "new_App",
                         .types = {"framework::OSInterface *", "gr::Context *"},
                         .owned = true};
constexpr bind::Row init{.native = "game::App::init", .luaName = "App_init", .types = {"game::App *"}};
constexpr bind::Row update{
    .native = "game::App::update", .luaName = "App_update", .types = {"game::App *", "float", "gr::Context *", "int"}};
constexpr bind::Row keyDown{
    .native = "game::App::keyDown", .luaName = "App_keyDown", .types = {"game::App *", "framework::App::KeyType"}};
constexpr bind::Row resolutionChanged{
    .native = "game::App::resolutionChanged", .luaName = "App_resolutionChanged", .types = {"game::App *"}};
constexpr bind::Row pause{.native = "game::App::pause", .luaName = "App_pause", .types = {"game::App *"}};

constexpr bind::Row getSceneRoot{.native = "game::App::getSceneRoot", .luaName = "App_getSceneRoot"};
constexpr bind::Row getContext{.native = "host::getContext", .luaName = "getContext"};
constexpr bind::Row getEntityRoot{.native = "host::getEntityRoot", .luaName = "getEntityRoot"};
// lasting marks a result that lives for the whole run. The context, root entity and game state
// rows do not make that promise.
constexpr bind::Row getEntityHierarchyManager{
    .native = "host::getEntityHierarchyManager", .luaName = "getEntityHierarchyManager", .lasting = true};
constexpr bind::Row getCameraManager{
    .native = "host::getCameraManager", .luaName = "getCameraManager", .lasting = true};
// Marked as owned, so the script's handle disposes of this list, whereas getSystems below hands
// out a lasting one.
constexpr bind::Row getBindingInitFunctions{
    .native = "host::getBindingInitFunctions", .luaName = "getBindingInitFunctions", .owned = true};
constexpr bind::Row getGameState{.native = "host::getGameState", .luaName = "getGameState"};
constexpr bind::Row pushGameState{
    .native = "host::pushGameState", .luaName = "pushGameState", .types = {"game::Entity *"}};
constexpr bind::Row popGameState{.native = "host::popGameState", .luaName = "popGameState", .types = {"game::Entity *"}};
constexpr bind::Row getSystem{.native = "host::getSystem", .luaName = "getSystem", .types = {"std::string const &"}};
constexpr bind::Row getSystems{.native = "host::getSystems", .luaName = "getSystems", .lasting = true};
constexpr bind::Row addSystem{
    .native = "host::addSystem", .luaName = "addSystem", .types = {"std::string const &", "game::SystemComponent *"}};
constexpr bind::Row reset{.native = "host::reset", .luaName = "reset"};
// The lowest bit stands for the first argument, so nil is accepted here and reaches the host as a
// null pointer; setRootEntity does the same, while pushGameState refuses nil.
constexpr bind::Row setContext{
    .native = "host::detail::setContext", .luaName = "setContext", .types = {"gr::Context *"}, .nullable = 0b1};
constexpr bind::Row setRootEntity{.native = "host::detail::setRootEntity",
                                  .luaName = "setRootEntity",
                                  .types = {"game::Entity *"},
                                  .nullable = 0b1};
constexpr bind::Row addBindingInitFunc{.native = "host::detail::addBindingInitFunc",
                                       .luaName = "addBindingInitFunc",
                                       .types = {"host::binding_init_func"}};

constexpr bind::Row pauseRow{.native = "game::App::EVENT_PAUSE", .luaName = "App_EVENT_PAUSE_get", .lasting = true};
constexpr bind::Row inputRow{
    .native = "game::SystemComponent::UPDATE_INPUT", .luaName = "SystemComponent_UPDATE_INPUT_get", .lasting = true};
constexpr bind::Row logicRow{
    .native = "game::SystemComponent::UPDATE_LOGIC", .luaName = "SystemComponent_UPDATE_LOGIC_get", .lasting = true};
constexpr bind::Row renderRow{.native = "game::SystemComponent::UPDATE_RENDER",
                              .luaName = "SystemComponent_UPDATE_RENDER_get",
                              .lasting = true};

constexpr bind::BindingMethod methods[] = {
    {"init", bind::fn<G, &App::init, init>},
    {"update", bind::fn<G, &App::update, update>},
    {"keyDown", bind::fn<G, &App::keyDown, keyDown>},
    {"resolutionChanged", bind::fn<G, &App::resolutionChanged, resolutionChanged>},
    {"pause", bind::fn<G, &App::pause, pause>},
    {nullptr, nullptr},
};

} // namespace

// App_getSceneRoot is listed with the host functions because its row takes no object: it is called
// without an application in hand.
const bind::BindingCommand hostCommands[] = {
    {"App_getSceneRoot", bind::fn<G, &App::getSceneRoot, getSceneRoot>},
    {"getContext", bind::fn<G, &host::getContext, getContext>},
    {"getEntityRoot", bind::fn<G, &host::getEntityRoot, getEntityRoot>},
    {"getEntityHierarchyManager", bind::fn<G, &host::getEntityHierarchyManager, getEntityHierarchyManager>},
    {"getCameraManager", bind::fn<G, &host::getCameraManager, getCameraManager>},
    {"getBindingInitFunctions", bind::fn<G, &host::getBindingInitFunctions, getBindingInitFunctions>},
    {"getGameState", bind::fn<G, &host::getGameState, getGameState>},
    {"pushGameState", bind::fn<G, &host::pushGameState, pushGameState>},
    {"popGameState", bind::fn<G, &host::popGameState, popGameState>},
    {"getSystem", bind::fn<G, &host::getSystem, getSystem>},
    {"getSystems", bind::fn<G, &host::getSystems, getSystems>},
    {"addSystem", bind::fn<G, &host::addSystem, addSystem>},
    {"reset", bind::fn<G, &host::reset, reset>},
    {"setContext", bind::fn<G, &host::detail::setContext, setContext>},
    {"setRootEntity", bind::fn<G, &host::detail::setRootEntity, setRootEntity>},
    {"addBindingInitFunc", bind::fn<G, &host::detail::addBindingInitFunc, addBindingInitFunc>},
    {nullptr, nullptr},
};

// The getters return pointers to events. The third column is the setter, and these variables share
// bindSetImmutable in place of setters of their own.
const bind::BindingVariable hostVariables[] = {
    {"App_EVENT_PAUSE", bind::fn<G, &pauseEvent, pauseRow>, bind::bindSetImmutable},
    {"SystemComponent_UPDATE_INPUT", bind::fn<G, &updateInput, inputRow>, bind::bindSetImmutable},
    {"SystemComponent_UPDATE_LOGIC", bind::fn<G, &updateLogic, logicRow>, bind::bindSetImmutable},
    {"SystemComponent_UPDATE_RENDER", bind::fn<G, &updateRender, renderRow>, bind::bindSetImmutable},
    {nullptr, nullptr, nullptr},
};

// Uses destroyApp where other classes use bind::destroy, since deleting the application directly
// would tear down the Lua state that is collecting it.
bind::BindingClass appClass = {"App",
                               nullptr,
                               bind::fn<G, &makeApp, make>,
                               &destroyApp,
                               methods,
                               nullptr,
                               {},
                               {}};

} // namespace distribution::game_module
