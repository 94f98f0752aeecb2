/*
 * Runs every camera in the host's camera manager when UPDATE_RENDER arrives, and keeps the array
 * of renderables that the manager is told about whenever it changes. Cameras go straight into the
 * manager's shared list, while a renderable is recorded twice: as plain pointers in m_renderables
 * and as a counted reference in m_held. add() and remove() must change both records together, and
 * the count in m_held has to equal the number of entries in the array. A renderable has to join
 * the system before it is added.
 */
#include "game/GraphicsSystemComponent.h"

#include "game/CameraComponent.h"
#include "game/RenderableComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"
#include "lang/log.h"

namespace game {

const char* GraphicsSystemComponent::TYPE;
int GraphicsSystemComponent::RENDER;
int GraphicsSystemComponent::GET_VISUAL_OBB2D;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new GraphicsSystemComponent());
}

const bool s_registered = [] {
    detail::printLoadingComponent(GraphicsSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::GraphicsSystemComponent", host::ComponentCreator(&create));
    GraphicsSystemComponent::TYPE = "game::GraphicsSystemComponent";
    // The ids get their values during static initialisation, so code that runs earlier from
    // another source file still sees zero here.
    GraphicsSystemComponent::RENDER = lang::event::detail::getNextID();
    GraphicsSystemComponent::GET_VISUAL_OBB2D = lang::event::detail::getNextID();
    return true;
}();

} // namespace

GraphicsSystemComponent::GraphicsSystemComponent() : m_renderables("ALL_LAYERS")
{
    addDelegate(UPDATE_RENDER, lang::FastDelegate1<gr::Context*>(this, &GraphicsSystemComponent::render));
}

GraphicsSystemComponent::~GraphicsSystemComponent()
{
    forgetAdded();
    for (const auto& [renderable, held] : m_held)
        held.renderable->detachSystem(this, false);
    std::vector<CameraComponent*>& cameras = host::getCameraManager()->getCameras();
    // Walked from the end because removing a camera shortens the list being read. With three
    // cameras, taking out index 1 moves the last one down to 1, and the walk goes on at 0 without
    // skipping any.
    for (size_t i = cameras.size(); i-- > 0;) {
        CameraComponent* camera = cameras[i];
        const auto& joined = camera->registeredSystems();
        auto it = joined.find("game::GraphicsSystemComponent");
        // Another graphics system registers under the same name, so the pointer decides whether
        // the camera belongs to this one.
        if (it != joined.end() && it->second == this) {
            camera->detachSystem(this, false);
            host::getCameraManager()->remove(camera);
        }
    }
    // Cameras that stay listed copied from this array.
    host::getCameraManager()->renderableHierarchyChanged();
    // The plain pointers go first, since dropping the references in m_held may destroy the
    // renderables they point at.
    m_renderables.clear();
    m_held.clear();
}

void GraphicsSystemComponent::render(gr::Context* context)
{
    std::vector<CameraComponent*>& cameras = host::getCameraManager()->getCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
        cameras[i]->render(context);
}

void GraphicsSystemComponent::add(Component* component)
{
    // This compares pointers, not text, and the cast below relies on it.
    if (component->type() == CameraComponent::TYPE) {
        host::getCameraManager()->add(static_cast<CameraComponent*>(component));
        noteAdded(component);
        return;
    }
    if (auto* renderable = dynamic_cast<RenderableComponent*>(component)) {
        // The array holds plain pointers: only a renderable that joined this system
        // takes itself out when it goes.
        const auto& joined = renderable->registeredSystems();
        auto it = joined.find("game::GraphicsSystemComponent");
        if (it == joined.end() || it->second != this) {
            lang::log::log("GraphicsSystemComponent", __FILE__, "add", __LINE__, 2,
                           "Refusing a renderable that has not joined this system");
            return;
        }
        m_renderables.add(renderable);
        // The first add creates the record with a count of 0 and raises it to 1; a second add
        // makes it 2, matching two entries in the array.
        Held& held = m_held[renderable];
        held.renderable = renderable;
        ++held.count;
        host::getCameraManager()->renderableHierarchyChanged();
    }
}

void GraphicsSystemComponent::remove(Component* component)
{
    if (component->type() == CameraComponent::TYPE) {
        // Held: the record may hold the last reference; not from a destructor.
        const lang::Ptr<Component> hold = lang::holdIfCounted<Component>(component);
        host::getCameraManager()->remove(static_cast<CameraComponent*>(component));
        noteRemoved(component);
        return;
    }
    if (auto* renderable = dynamic_cast<RenderableComponent*>(component)) {
        auto it = m_held.find(renderable);
        if (it == m_held.end())
            return;
        // Added twice, it is listed twice; leaving the system, it leaves the array.
        // Released last: the renderable may go with its last reference.
        const lang::Ptr<RenderableComponent> released = std::move(it->second.renderable);
        // Read before the erase, which destroys the record. For a renderable added twice this is
        // 2, so the loop takes out both entries.
        const unsigned int listed = it->second.count;
        m_held.erase(it);
        for (unsigned int i = 0; i < listed; ++i)
            m_renderables.remove(renderable);
        host::getCameraManager()->renderableHierarchyChanged();
    }
}

const char* GraphicsSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
