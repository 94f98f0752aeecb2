#include "game/App.h"

#include "game/CameraComponent.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/PropertyTypes.h"
#include "game/ResourceScope.h"
#include "game/StateComponent.h"
#include "game/SystemComponent.h"
#include "game/TagComponent.h"
#include "game/TagSystemComponent.h"
#include "game/host.h"
#include "gr/Context.h"
#include "io/BundleInputStream.h"
#include "io/PathName.h"
#include "io/ReplacingFileOutputStream.h"
#include "lang/Exception.h"
#include "math/float2.h"
#include "util/JSON.h"

#include <algorithm>
#include <string>

// The Component Lua module, opened first on every Lua system's state.
extern "C" int luaopen_Component(lua_State* L);

namespace game {

framework::App::Configuration* s_config = nullptr;
lang::Ptr<Entity> App::m_sceneRoot;
lang::event::Event<void()> App::EVENT_PAUSE{0};

namespace {

const bool s_loaded = [] {
    detail::printLoadingComponent(TagSystemComponent::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(ResourceScope::TYPE);
    detail::printLoadingComponent(CameraComponent::TYPE);
    detail::printLoadingComponent(TagComponent::TYPE);
    detail::printLoadingComponent(StateComponent::TYPE);
    App::EVENT_PAUSE = lang::event::Event<void()>(lang::event::detail::getNextID());
    return true;
}();

// Every application not yet deleted. Game thread only.
std::vector<const App*>& liveApps()
{
    static std::vector<const App*> apps;
    return apps;
}

} // namespace

App::App(framework::OSInterface* os, gr::Context* context) : framework::App(os)
{
    host::detail::setContext(context);
    initPropertyHandlers();
    const io::PathName shaders(path("data/shaders"), context->platformString());
    context->setShaderPath(shaders.toString());
    liveApps().push_back(this);
}

App::~App()
{
    m_life->end();
    m_life->letGo();
    std::erase(liveApps(), this);
    // Pending changes would keep entities of the old tree and run on the next pass.
    lang::event::clearEvents();
    m_sceneRoot = nullptr;
    host::reset();
    links.clear();
}

void App::init()
{
    setDataPath("data");
    host::detail::addBindingInitFunc(&luaopen_Component);
    createRoot();
}

void App::createRoot()
{
    const lang::Ptr<Entity> root(new Entity("root"));
    host::detail::setRootEntity(root.ptr());

    const lang::Ptr<ResourceScope> scope(new ResourceScope());
    root->addComponent(scope.ptr());
    for (const char* type : {"game::GraphicsSystemComponent", "game::AudioSystemComponent",
                             "game::InputSystemComponent", "game::TagSystemComponent", "game::LuaSystemComponent"})
        scope->createSystem(type);

    const lang::Ptr<Entity> camera(new Entity("MainCamera"));
    root->addChild(camera.ptr());
    const lang::Ptr<CameraComponent> cameraComponent(new CameraComponent());
    cameraComponent->layers().set({lang::Identifier("default")});
    camera->addComponent(cameraComponent.ptr());
    camera->addComponent(lang::Ptr<TagComponent>(new TagComponent("MainCamera")).ptr());

    m_sceneRoot = new Entity("SceneRoot");
    root->addChild(m_sceneRoot.ptr());
    m_sceneRoot->addComponent(lang::Ptr<TagComponent>(new TagComponent("SceneRoot")).ptr());

    const lang::Ptr<Entity> state = load("data/main.json");
    try {
        m_sceneRoot->addChild(state.ptr());
    } catch (const lang::Exception& e) {
        throw lang::Exception(lang::Format("data/main.json cannot stand under \"SceneRoot\": {0}", e.what()));
    }
    host::pushGameState(state.ptr());
}

void App::update(float dt, gr::Context* context, int flags)
{
    if (flags & UPDATE_SIMULATION)
        updateApp(dt, context);
    if (flags & UPDATE_DRAW)
        drawApp(context);
}

namespace {

// A phase run from inside a phase would run the systems' steps under themselves.
void refuseNested(const char* what)
{
    if (host::sceneRunning())
        throw lang::Exception(lang::Format("{0}: the scene is running", what));
}

// One phase over every system, in name order. Each system is held while it runs; a
// reset asked for meanwhile runs once the phase is over. A system may take entries out
// of the map while it runs, its own among them: the walk goes on after its name, so a
// system that left is not reached again.
template <class... A>
void runPhase(int id, A... args)
{
    host::SceneScope scope;
    host::SystemMap& systems = host::getSystems();
    // Phases never nest (refuseNested), so one buffer serves, and a frame allocates no name.
    static std::string name;
    for (auto it = systems.begin(); it != systems.end(); it = systems.upper_bound(name)) {
        name = it->first;
        const lang::Ptr<SystemComponent> system = it->second;
        system->call<void(A...)>(id, args...);
    }
    scope.close();
}

} // namespace

void App::updateApp(float dt, gr::Context*)
{
    refuseNested("game::App::updateApp");
    runPhase(SystemComponent::UPDATE_INPUT, dt);
    runPhase(SystemComponent::UPDATE_LOGIC, dt);
    host::SceneScope scope;
    if (const Entity* state = host::getGameState())
        state->callComponents<void(float)>(StateComponent::PROPAGATE_UPDATE, dt);
    scope.close();
}

void App::drawApp(gr::Context* context)
{
    refuseNested("game::App::drawApp");
    {
        gr::Context::RenderScene scene(context);
        context->clear(0xFF0000FFu, true, true, true);
        runPhase(SystemComponent::UPDATE_RENDER, context);
    }
    context->present();
}

void App::keyDown(KeyType key)
{
    if (key != KEY_ESCAPE)
        return;
    host::SceneScope scope;
    lang::event::call(EVENT_PAUSE);
    scope.close();
}

void App::resolutionChanged()
{
    Entity* root = host::getEntityRoot();
    gr::Context* context = host::getContext();
    // Without a reference resolution there is nothing to scale against.
    if (!root || !m_sceneRoot || !context || !s_config || s_config->width == 0 || s_config->height == 0)
        return;
    const float sx = static_cast<float>(context->width()) / static_cast<float>(s_config->width);
    const float sy = static_cast<float>(context->height()) / static_cast<float>(s_config->height);
    const math::Transform& world = m_sceneRoot->getWorldTransform();
    math::float3x4 m = world.toFloat3x4();
    const math::float2 x = math::normalize0(math::float2(m(0, 0), m(1, 0))) * sx;
    const math::float2 y = math::normalize0(math::float2(m(0, 1), m(1, 1))) * sy;
    m(0, 0) = x.x;
    m(1, 0) = x.y;
    m(0, 1) = y.x;
    m(1, 1) = y.y;
    math::Transform scaled(m);
    scaled.setMode(world.getMode());
    m_sceneRoot->setWorldTransform(scaled);
}

Entity* App::getSceneRoot()
{
    return m_sceneRoot.ptr();
}

bool App::exists(const App* app)
{
    const std::vector<const App*>& apps = liveApps();
    return std::find(apps.begin(), apps.end(), app) != apps.end();
}

namespace detail {

void setSceneRoot(Entity* root)
{
    App::m_sceneRoot = root;
}

} // namespace detail

lang::Ptr<Entity> load(const std::string& path)
{
    io::BundleInputStream in(path, io::BundleInputStream::READ_MODE_WHOLE);
    const util::JSON json = util::toJSON(in);
    const lang::Ptr<Entity> entity(new Entity("root"));
    entity->deserialize(json);
    return entity;
}

void save(const std::string& path, Entity* entity)
{
    const std::string text = entity->serialize(0).toString(false);
    // Refused while the old file is still whole: a scene that does not read back is lost.
    try {
        util::JSON().parse(text);
    } catch (const util::JSON::ParseError& e) {
        throw lang::Exception(lang::Format("game::save: {0} would not read back: {1}", path, e.reason()));
    }
    io::ReplacingFileOutputStream out(path);
    out.write(text.data(), static_cast<int>(text.size()));
    out.close();
}

} // namespace game
