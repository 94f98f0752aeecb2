/*
 * Turns an entity in the plane a little on each UPDATE of the animation system, to which the
 * constructor subscribes it. The current angle is read back from the entity's matrix rather than
 * stored, so turns made elsewhere between updates are kept. Once the remaining time is used up,
 * the component takes itself off the entity.
 */
#include "game/RotateBy.h"

#include "game/AnimationSystemComponent.h"
#include "game/Entity.h"
#include "game/EntityEventComponent.h"
#include "game/host.h"
#include "lang/FastDelegate.h"

#include <cmath>
#include <limits>

namespace game {

const char* RotateBy::TYPE;

namespace {

lang::Ptr<Component> create()
{
    return lang::Ptr<Component>(new RotateBy());
}

const bool s_registered = [] {
    detail::printLoadingComponent(RotateBy::TYPE);
    detail::printLoadingComponent(EntityEventComponent::TYPE);
    detail::printLoadingComponent(AnimationSystemComponent::TYPE);
    host::getComponentFactory().registerCreator("game::RotateBy", host::ComponentCreator(&create));
    RotateBy::TYPE = "game::RotateBy";
    return true;
}();

} // namespace

RotateBy::RotateBy() : RotateBy(0.f, 0.f) {}

RotateBy::RotateBy(float angle, float duration) : m_speed(angle), m_remaining(duration)
{
    registerToSystem("game::AnimationSystemComponent");
    addDelegate(AnimationSystemComponent::UPDATE, lang::FastDelegate1<float>(this, &RotateBy::update));
    // Speed is angle per unit of dt: 3 over a duration of 2 gives 1.5, so a dt of 0.5 turns by
    // 0.75. The test keeps zero and negative durations out of the division.
    if (duration > std::numeric_limits<float>::min())
        m_speed = angle / duration;
}

void RotateBy::update(float dt)
{
    Entity* entity = getEntity();
    if (!entity)
        return;
    const float step = dt < m_remaining ? dt : m_remaining;
    math::float3x4 m = entity->getTransform().toFloat3x4();
    const float current = std::atan2(m(1, 0), m(0, 0));
    const float angle = step * m_speed + current;
    const float c = std::cos(angle), s = std::sin(angle);
    m(0, 0) = c;
    m(0, 1) = -s;
    m(1, 0) = s;
    m(1, 1) = c;
    math::Transform t(m);
    t.setMode(entity->getTransform().getMode());
    entity->setTransform(t);
    m_remaining -= step;
    // Kept last, because the removal may drop the last reference to this component.
    if (!(m_remaining > 0.f))
        entity->removeComponent(this);
}

const char* RotateBy::type() const
{
    return TYPE;
}

} // namespace game
