// The script's particle drawing and clearing; the emission is the particles object's own.
#include "core/GameLua.h"
#include "drawing/Particles.h"

#include "lua/LuaNumbers.h"

void GameLua::registerParticleFunctions()
{
    registerMethod("drawParticlesNative", this, &GameLua::drawParticles);
    registerMethod("drawMenuParticlesInAdvance", this, &GameLua::drawMenuParticlesInAdvance);
    registerMethod("drawLevelParticlesNative", this, &GameLua::drawLevelParticles);
    registerMethod("clearParticles", this, &GameLua::clearParticles);
}

void GameLua::drawParticles()
{
    particles->draw(context, worldScale, topLeft, false);
}

// The frame then leaves the menu list alone, so it is drawn once.
void GameLua::drawMenuParticlesInAdvance()
{
    particlesDrawnInAdvance = true;
    particles->draw(context, worldScale, topLeft, true);
}

void GameLua::drawLevelParticles(float layer)
{
    particles->drawLevelParticles(context, worldScale, topLeft, lua::detail::toInt(layer));
}

void GameLua::clearParticles()
{
    particles->clearAll();
}
