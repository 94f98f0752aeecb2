#include "game/GraphicsSystemComponent.h"

#include "game/CameraComponent.h"
#include "game/RenderableComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"
#include "lang/event.h"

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
    for (const RenderableArray::PositionedRenderable& entry : m_renderables.getRenderables())
        entry.renderable->detachSystem(this, false);
    std::vector<CameraComponent*>& cameras = host::getCameraManager()->getCameras();
    for (size_t i = cameras.size(); i-- > 0;) {
        CameraComponent* camera = cameras[i];
        const auto& joined = camera->registeredSystems();
        auto it = joined.find("game::GraphicsSystemComponent");
        if (it != joined.end() && it->second == this) {
            camera->detachSystem(this, false);
            host::getCameraManager()->remove(camera);
        }
    }
}

void GraphicsSystemComponent::render(gr::Context* context)
{
    std::vector<CameraComponent*>& cameras = host::getCameraManager()->getCameras();
    for (size_t i = 0; i < cameras.size(); ++i)
        cameras[i]->render(context);
}

void GraphicsSystemComponent::add(Component* component)
{
    if (component->type() == CameraComponent::TYPE) {
        host::getCameraManager()->add(static_cast<CameraComponent*>(component));
        return;
    }
    if (auto* renderable = dynamic_cast<RenderableComponent*>(component)) {
        m_renderables.add(renderable);
        host::getCameraManager()->renderableHierarchyChanged();
    }
}

void GraphicsSystemComponent::remove(Component* component)
{
    if (component->type() == CameraComponent::TYPE) {
        host::getCameraManager()->remove(static_cast<CameraComponent*>(component));
        return;
    }
    if (auto* renderable = dynamic_cast<RenderableComponent*>(component)) {
        m_renderables.remove(renderable);
        host::getCameraManager()->renderableHierarchyChanged();
    }
}

const char* GraphicsSystemComponent::type() const
{
    return TYPE;
}

} // namespace game
