#pragma once

#include "game/Component.h"
#include "math/float2.h"

namespace game {

// Moves its entity by a displacement spread over a duration, then leaves it.
class MoveBy : public Component
{
public:
    static const char* TYPE;

    MoveBy();
    MoveBy(const math::float2& delta, float duration);

    // The last step is clamped to what remains; nothing without an entity.
    void update(float dt);
    const char* type() const override;

    const math::float2& velocity() const noexcept { return m_velocity; }
    float remaining() const noexcept { return m_remaining; }

private:
    math::float2 m_velocity;
    float m_remaining;
};

} // namespace game
