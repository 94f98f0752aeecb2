#pragma once

#include "game/Component.h"
#include "lang/Identifier.h"
#include "lang/Property.h"
#include "lang/Ptr.h"

#include <string>

namespace gr {
class Context;
class Shader;
} // namespace gr

namespace math {
class OBB2D;
class float2x3;
} // namespace math

namespace game {

// Base of everything that draws in a scene: a layer, an optional shader and the two
// operations the cameras and the input components call.
class RenderableComponent : public Component
{
public:
    RenderableComponent();
    // Leaves the graphics system's array and the cameras' lists when still listed.
    ~RenderableComponent() override;

    PropertyMap& getProperties() const override;
    util::JSON getDescription() const override;

    virtual void render(gr::Context* context) = 0;
    // World-space box into box and found set; both untouched when there is nothing.
    virtual void getOBB2D(math::OBB2D* box, bool* found) = 0;

    gr::Shader* getShader() const noexcept { return m_resolvedShader.ptr(); }
    const lang::Identifier& getLayer() const noexcept { return m_layer.get(); }
    lang::Property<lang::Identifier>& layer() noexcept { return m_layer; }
    lang::Property<std::string>& shader() noexcept { return m_shader; }

    void layerSet(lang::Property<lang::Identifier>& property);
    void shaderSet(lang::Property<std::string>& property);

private:
    lang::Property<lang::Identifier> m_layer;
    lang::Property<std::string> m_shader;
    lang::Ptr<gr::Shader> m_resolvedShader;
};

namespace detail {

// The 2D part of the entity's world transform: rows (m00, m01, m03), (m10, m11, m13).
math::float2x3 world2D(const Entity* entity);

} // namespace detail

} // namespace game
