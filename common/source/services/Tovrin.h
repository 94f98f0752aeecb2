#pragma once

#include "framework/TouchEvent.h"
#include "lang/Object.h"

#include <cstdint>
#include <vector>

class GameLua;

namespace gr {
class Context;
}

// Recognises the toy's three contact points by their triangle and tells the script
// once the toy has rested on the screen for a while. The owner calls update once a
// frame; the hold time is counted in those calls.
class Tovrin : public lang::Object
{
public:
    Tovrin(GameLua* host, gr::Context* context);

    void update(const std::vector<framework::TouchEvent>& touches);

private:
    GameLua* host;
    gr::Context* context;
    bool detected;
    uint32_t updateCount;
    uint32_t detectionStart;
    bool fired;
};
