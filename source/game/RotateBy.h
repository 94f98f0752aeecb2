#pragma once

#include "game/Component.h"

namespace game {

// Turns its entity by an angle spread over a duration, then leaves it. The 2x2 part
// becomes a pure rotation.
class RotateBy : public Component
{
public:
    static const char* TYPE;

    RotateBy();
    RotateBy(float angle, float duration);

    // The last step is clamped to what remains; nothing without an entity.
    void update(float dt);
    const char* type() const override;

    float speed() const noexcept { return m_speed; }
    float remaining() const noexcept { return m_remaining; }

private:
    float m_speed;
    float m_remaining;
};

} // namespace game
