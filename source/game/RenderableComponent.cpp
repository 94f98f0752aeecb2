/*
 * Gives drawable components their layer and shader properties and resolves the shader's name to an
 * object. Setting the shader property runs shaderSet, which refreshes the pointer that getShader
 * returns. The destructor takes the component out of the systems it is still joined to, since they
 * hold plain pointers.
 */
#include "game/RenderableComponent.h"

#include "game/Entity.h"
#include "game/SystemComponent.h"
#include "game/host.h"
#include "gr/Context.h"
#include "gr/Shader.h"
#include "math/float2x3.h"

namespace game {

RenderableComponent::RenderableComponent()
{
    registerProperty("layer", m_layer, lang::Identifier("default"),
                     lang::Property<lang::Identifier>::Hook(this, &RenderableComponent::layerSet));
    registerProperty("shader", m_shader, std::string(),
                     lang::Property<std::string>::Hook(this, &RenderableComponent::shaderSet));
}

RenderableComponent::~RenderableComponent()
{
    // Destroyed while still joined (an attach that threw, a list cleared without a
    // detach): the arrays would keep a freed pointer.
    for (const auto& entry : registeredSystems())
        if (SystemComponent* system = joinedSystem(entry.first))
            system->remove(this);
}

Component::PropertyMap& RenderableComponent::getProperties() const
{
    // Copied from the base map on the first call and shared by all callers afterwards; later
    // changes to the base's map do not reach it.
    static PropertyMap properties = Component::getProperties();
    return properties;
}

util::JSON RenderableComponent::getDescription() const
{
    util::JSON description;
    util::JSON& layer = description["layer"];
    layer["prettyname"] = "Layer";
    layer["type"] = "Layer";
    layer["datatype"] = "String";
    util::JSON& shader = description["shader"];
    shader["prettyname"] = "Shader";
    shader["type"] = "Shader";
    shader["datatype"] = "String";
    return description;
}

namespace detail {

math::float2x3 world2D(const Entity* entity)
{
    // Row 2 and column 2 are left out; column 3 becomes the third column of the result.
    const math::float3x4& m = entity->getWorldTransform().toFloat3x4();
    return math::float2x3(m(0, 0), m(0, 1), m(0, 3), m(1, 0), m(1, 1), m(1, 3));
}

} // namespace detail

void RenderableComponent::layerSet(lang::Property<lang::Identifier>&) {}

void RenderableComponent::shaderSet(lang::Property<std::string>& property)
{
    if (property.get().empty()) {
        m_resolvedShader = nullptr;
        return;
    }
    // Without a context the property keeps its name but the resolved shader becomes null, and
    // stays so until this hook runs again.
    gr::Shader* shader = nullptr;
    if (gr::Context* context = host::getContext())
        shader = context->createShader(context->shaderPath() + "/" + property.get(), 0);
    m_resolvedShader = shader;
}

} // namespace game
