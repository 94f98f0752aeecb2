#pragma once

#include "framework/App.h"

namespace gr {
class Context;
}

namespace framework {

class OSInterface;

// The game's two hooks, called by start-up. They are linked into the library with
// the game; until then they are weak, so that the library also links without one
// and start-up can tell that no game is there.

// Fills the start-up configuration; called before any context exists.
void configure(App::Configuration& configuration, OSInterface& os) __attribute__((weak));
// Makes the application object; called once the context exists.
App* init(OSInterface* os, gr::Context* context) __attribute__((weak));

} // namespace framework
