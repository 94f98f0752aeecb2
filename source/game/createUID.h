#pragma once

namespace game {

// The next id of the one counter that entities and components share; the first is 1.
int createUID();

} // namespace game
