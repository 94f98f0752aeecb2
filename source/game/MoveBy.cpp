/*
 * Turns a displacement and a duration into a steady velocity and adds it to the entity's
 * translation on each animation update, until the time is used up and the component removes
 * itself.
 */
#include "game/MoveBy.h"

#include "game/AnimationSystemComponent.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"

#include <limits>

namespace game {

const char* MoveBy::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new MoveBy());
}

const bool s_registered = [] {
    detail::printLoadingComponent(MoveBy::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(AnimationSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::MoveBy", host::ComponentCreator(&create));
    MoveBy::TYPE = "game::MoveBy";
    return true;
}();

} // namespace

MoveBy::MoveBy() : MoveBy(math::float2(0.f, 0.f), 0.f) {}

MoveBy::MoveBy(const math::float2& delta, float duration) : m_velocity(delta), m_remaining(duration)
{
    registerToSystem("game::AnimationSystemComponent");
    addDelegate(AnimationSystemComponent::UPDATE, lang::FastDelegate1<float>(this, &MoveBy::update));
    // A delta of (10, 0) over a duration of 2 gives a velocity of (5, 0), so a step of 0.5 moves
    // the entity by 2.5.
    if (duration > std::numeric_limits<float>::min()) {
        const float r = 1.f / duration;
        m_velocity = math::float2(delta.x * r, delta.y * r);
    }
}

void MoveBy::update(float dt)
{
    Entity* entity = getEntity();
    if (!entity)
        return;
    const float step = dt < m_remaining ? dt : m_remaining;
    math::float3x4 m = entity->getTransform().toFloat3x4();
    m(0, 3) += m_velocity.x * step;
    m(1, 3) += m_velocity.y * step;
    math::Transform t(m);
    // The transform is rebuilt from a matrix, so the entity's mode has to be carried over.
    t.setMode(entity->getTransform().getMode());
    entity->setTransform(t);
    m_remaining -= step;
    // Written as a negation so that a NaN remainder also ends the movement. Removal comes last, as
    // it may destroy this component.
    if (!(m_remaining > 0.f))
        entity->removeComponent(this);
}

const char* MoveBy::type() const
{
    return TYPE;
}

} // namespace game
