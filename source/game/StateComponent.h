#pragma once

#include "game/Component.h"

namespace game {

// Gives its entity named states and drives the per-frame update of its subtree.
class StateComponent : public Component
{
public:
    // void (const std::string& name)
    static int SET_STATE;
    // void (float dt), delivered below the entity
    static int UPDATE;
    // void (float dt), fired on the active game state's components every frame
    static int PROPAGATE_UPDATE;
};

} // namespace game
