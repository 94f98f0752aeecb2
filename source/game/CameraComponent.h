#pragma once

#include "game/Component.h"
#include "game/RenderableArray.h"
#include "gr/Texture.h"
#include "lang/Identifier.h"
#include "lang/Property.h"
#include "lang/PropertyTypeName.h"
#include "lang/Ptr.h"
#include "math/float4x4.h"

#include <cstdint>
#include <vector>

namespace gr {
class Context;
} // namespace gr

namespace game {

// Looks at the scene from its entity: sets target, view and projection and draws the
// renderables of its layers, further back (larger local z) first.
class CameraComponent : public Component
{
public:
    enum ProjectionType : int32_t
    {
        PROJECTION_PERSPECTIVE = 0,
        PROJECTION_ORTHOGRAPHIC = 1,
        PROJECTION_USER = 2
    };

    static const char* TYPE;

    CameraComponent();
    // Leaves the camera manager when still listed.
    ~CameraComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;
    // Throws "Camera layers not set" for an empty layer list.
    void onAttach() override;
    const char* type() const override;

    void apply(gr::Context* context);
    void render(gr::Context* context);
    void refreshRenderables();
    void sortRenderables();
    void hierarchyChanged() noexcept { m_renderablesDirty = true; }
    // Null is the back buffer. Held while it is the target: a script may drop its handle.
    void setRenderTarget(gr::Texture* target) noexcept { m_renderTarget = target; }
    gr::Texture* getRenderTarget() const noexcept { return m_renderTarget.ptr(); }

    bool renderablesDirty() const noexcept { return m_renderablesDirty; }
    const RenderableArray& getRenderables() const noexcept { return m_renderables; }

    lang::Property<std::vector<lang::Identifier>>& layers() noexcept { return m_layers; }
    lang::Property<float>& depth() noexcept { return m_depth; }
    lang::Property<ProjectionType>& projectionType() noexcept { return m_projectionType; }
    lang::Property<bool>& enabled() noexcept { return m_enabled; }
    lang::Property<float>& aspect() noexcept { return m_aspect; }
    lang::Property<float>& fov() noexcept { return m_fov; }
    lang::Property<float>& front() noexcept { return m_front; }
    lang::Property<float>& back() noexcept { return m_back; }
    lang::Property<math::float4x4>& projtm() noexcept { return m_projtm; }

    void layersSet(lang::Property<std::vector<lang::Identifier>>& property);
    void depthSet(lang::Property<float>& property);

private:
    lang::Property<std::vector<lang::Identifier>> m_layers;
    lang::Property<float> m_depth;
    lang::Property<ProjectionType> m_projectionType;
    lang::Property<bool> m_enabled;
    lang::Property<float> m_aspect;
    lang::Property<float> m_fov;
    lang::Property<float> m_front;
    lang::Property<float> m_back;
    lang::Property<math::float4x4> m_projtm;
    bool m_renderablesDirty;
    RenderableArray m_renderables;
    lang::Ptr<gr::Texture> m_renderTarget;
};

// The attached cameras in ascending depth, the order they draw in. Not owning.
class CameraManager
{
public:
    // No duplicate check; re-sorts.
    void add(CameraComponent* camera);
    // Every occurrence; the others keep their order.
    void remove(CameraComponent* camera);
    // Stable by depth.
    void cameraHierarchyChanged();
    void renderableHierarchyChanged();
    std::vector<CameraComponent*>& getCameras() noexcept { return m_cameras; }

private:
    std::vector<CameraComponent*> m_cameras;
};

} // namespace game

namespace lang {

template <>
struct PropertyTypeName<game::CameraComponent::ProjectionType>
{
    static constexpr const char* value = "game::CameraComponent::ProjectionType";
};

} // namespace lang
