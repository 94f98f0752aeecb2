#pragma once

#include "game/SystemComponent.h"

namespace game {

// Hands the logic update's frame time to every tween that joined it.
class AnimationSystemComponent : public SystemComponent
{
public:
    static const char* TYPE;
    // void (float dt)
    static int UPDATE;

    AnimationSystemComponent();

    void update(float dt);
    const char* type() const override;
};

} // namespace game
