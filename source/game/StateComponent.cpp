#include "game/StateComponent.h"

#include "lang/event.h"

namespace game {

int StateComponent::SET_STATE = lang::event::detail::getNextID();
int StateComponent::UPDATE = lang::event::detail::getNextID();
int StateComponent::PROPAGATE_UPDATE = lang::event::detail::getNextID();

} // namespace game
