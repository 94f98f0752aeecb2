/*
 * Draws the renderables of chosen layers as seen from an entity, and keeps the list of cameras in
 * drawing order. render() sets up the context through apply(), rebuilds the renderable list if
 * needed and then draws it. A change of layers or renderables only sets a dirty flag, so the
 * rebuild waits for the next render() of an enabled camera, while a change of depth re-sorts the
 * manager's list at once. That list holds raw pointers, so a camera has to leave it before it
 * dies.
 */
#include "game/CameraComponent.h"

#include "game/Entity.h"
#include "game/GraphicsSystemComponent.h"
#include "game/RenderableComponent.h"
#include "game/host.h"
#include "gr/Context.h"
#include "lang/Exception.h"

#include <algorithm>
#include <cmath>

namespace game {

const char* CameraComponent::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new CameraComponent());
}

// Runs during static initialisation; the bool only gives the lambda something to initialise. TYPE
// is null until the assignment below, so the creator is registered under the spelled-out name.
const bool s_registered = [] {
    detail::printLoadingComponent(CameraComponent::TYPE);
    host::getComponentFactory().registerCreator("game::CameraComponent", host::ComponentCreator(&create));
    CameraComponent::TYPE = "game::CameraComponent";
    return true;
}();

void describe(util::JSON& target, const char* prettyName, const char* type, const char* dataType)
{
    target["prettyname"] = prettyName;
    target["type"] = type;
    target["datatype"] = dataType;
}

} // namespace

CameraComponent::CameraComponent() : m_renderablesDirty(false), m_renderables(std::string())
{
    registerProperty("layers", m_layers, std::vector<lang::Identifier>(),
                     lang::Property<std::vector<lang::Identifier>>::Hook(this, &CameraComponent::layersSet));
    registerProperty("depth", m_depth, -1.f, lang::Property<float>::Hook(this, &CameraComponent::depthSet));
    registerProperty("projectionType", m_projectionType, PROJECTION_ORTHOGRAPHIC,
                     lang::Property<ProjectionType>::Hook());
    registerProperty("enabled", m_enabled, true, lang::Property<bool>::Hook());
    registerProperty("aspect", m_aspect, 1.33f, lang::Property<float>::Hook());
    registerProperty("fov", m_fov, 60.f, lang::Property<float>::Hook());
    registerProperty("front", m_front, 0.5f, lang::Property<float>::Hook());
    registerProperty("back", m_back, 100.f, lang::Property<float>::Hook());
    registerProperty("projtm", m_projtm, math::float4x4(1.f), lang::Property<math::float4x4>::Hook());
    // The literal stands in while the graphics system's TYPE is still null.
    registerToSystem(GraphicsSystemComponent::TYPE ? GraphicsSystemComponent::TYPE : "game::GraphicsSystemComponent");
}

CameraComponent::~CameraComponent()
{
    // Destroyed while listed (an attach that threw, a list cleared without a detach):
    // the next frame would draw through a freed camera.
    for (const auto& entry : registeredSystems())
        if (SystemComponent* system = joinedSystem(entry.first))
            system->remove(this);
    host::getCameraManager()->remove(this);
}

Component::PropertyMap& CameraComponent::getProperties() const
{
    static PropertyMap properties = Component::getProperties();
    return properties;
}

util::JSON CameraComponent::getDescription() const
{
    util::JSON description;
    describe(description["depth"], "Depth", "Float", "Float");
    describe(description["projectiontype"], "Projection Type", "Enum", "Int");
    describe(description["layers"], "Layers", "StringArray", "StringArray");
    // Lists just the fields the current projection uses; an orthographic camera adds none, as
    // apply() passes it no parameters.
    if (m_projectionType.get() == PROJECTION_PERSPECTIVE) {
        describe(description["aspect"], "Aspect", "Float", "Float");
        describe(description["fov"], "Fov", "Float", "Float");
        describe(description["front"], "Front", "Float", "Float");
        describe(description["back"], "Back", "Float", "Float");
    } else if (m_projectionType.get() == PROJECTION_USER) {
        describe(description["projtm"], "Projtm", "Float4x4", "FloatMatrix");
    }
    return description;
}

void CameraComponent::onAttach()
{
    if (m_layers.get().empty())
        throw lang::Exception(lang::Format("Camera layers not set"));
    hierarchyChanged();
}

const char* CameraComponent::type() const
{
    return TYPE;
}

void CameraComponent::apply(gr::Context* context)
{
    context->setRenderTarget(m_renderTarget.ptr());
    // Without an entity the camera looks from the origin. The view is the inverse of the world
    // transform: for an unrotated entity at x = 10, a point at x = 10 lands at view x = 0.
    const math::float4x4 world(getEntity() ? getEntity()->getWorldTransform().toFloat3x4() : math::float3x4(1.f));
    context->setViewTransform(world.inverse());
    switch (m_projectionType.get()) {
    case PROJECTION_PERSPECTIVE:
        context->setPerspectiveProjection(m_fov.get(), m_front.get(), m_back.get(), m_aspect.get());
        break;
    case PROJECTION_ORTHOGRAPHIC:
        context->setOrthographicProjection();
        break;
    case PROJECTION_USER:
        context->setProjection(m_projtm.get());
        break;
    default:
        break;
    }
}

void CameraComponent::render(gr::Context* context)
{
    // A disabled camera leaves before apply(), so the context keeps the target, view and
    // projection it had.
    if (!m_enabled.get())
        return;
    apply(context);
    // Only listed cameras hear that renderables come and go: any other rebuilds its list.
    const std::vector<CameraComponent*>& listed = host::getCameraManager()->getCameras();
    if (m_renderablesDirty || std::find(listed.begin(), listed.end(), this) == listed.end())
        refreshRenderables();
    RenderableArray::RenderableList& list = m_renderables.getRenderables();
    for (size_t i = 0; i < list.size(); ++i)
        list[i].renderable->render(context);
}

void CameraComponent::refreshRenderables()
{
    static const std::string systemName("game::GraphicsSystemComponent");
    // Emptied before the system is checked, so that without a graphics system the camera draws
    // nothing instead of a stale list.
    m_renderables.clear();
    if (auto* system = static_cast<GraphicsSystemComponent*>(host::getSystem(systemName));
        system && system->type() == GraphicsSystemComponent::TYPE) {
        m_renderables.clear();
        m_renderables.getRenderables(m_layers.get(), *system->getRenderables());
    }
    sortRenderables();
    // Cleared even when no system was found: for a listed camera, render() looks again only after
    // hierarchyChanged().
    m_renderablesDirty = false;
}

void CameraComponent::sortRenderables()
{
    RenderableArray::RenderableList& list = m_renderables.getRenderables();
    // Element (2, 3) is the z translation of the local transform, so a parent's offset does not
    // count. A renderable without an entity sorts as 0.
    auto z = [](const RenderableArray::PositionedRenderable& e) {
        const Entity* entity = e.renderable->getEntity();
        return entity ? entity->getTransform().toFloat3x4()(2, 3) : 0.f;
    };
    // Descending and stable: z values 0, 5, 5 become 5, 5, 0, and the two equal ones keep the
    // order they were collected in.
    std::stable_sort(list.begin(), list.end(),
                     [&z](const RenderableArray::PositionedRenderable& a,
                          const RenderableArray::PositionedRenderable& b) { return z(a) > z(b); });
}

void CameraComponent::layersSet(lang::Property<std::vector<lang::Identifier>>&)
{
    hierarchyChanged();
}

void CameraComponent::depthSet(lang::Property<float>&)
{
    host::getCameraManager()->cameraHierarchyChanged();
}

void CameraManager::add(CameraComponent* camera)
{
    m_cameras.push_back(camera);
    cameraHierarchyChanged();
}

void CameraManager::remove(CameraComponent* camera)
{
    // A camera that is not listed changes nothing, which the destructor relies on. The rest stay
    // in depth order, so no sort follows.
    m_cameras.erase(std::remove(m_cameras.begin(), m_cameras.end(), camera), m_cameras.end());
}

void CameraManager::cameraHierarchyChanged()
{
    // A depth that is not a number sorts as 0: the order needs comparable keys.
    auto depth = [](CameraComponent* c) {
        const float d = c->depth().get();
        return std::isnan(d) ? 0.f : d;
    };
    // Depths 2, NaN, -1 end as -1, NaN, 2; cameras of equal depth keep the order they had before.
    std::stable_sort(m_cameras.begin(), m_cameras.end(),
                     [&depth](CameraComponent* a, CameraComponent* b) { return depth(a) < depth(b); });
}

void CameraManager::renderableHierarchyChanged()
{
    // Marks the lists without rebuilding them, so many changes between two frames cost one rebuild
    // per camera.
    for (size_t i = 0; i < m_cameras.size(); ++i)
        m_cameras[i]->hierarchyChanged();
}

} // namespace game
