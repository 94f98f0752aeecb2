#pragma once

#include "lua/LuaObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>


namespace game {
class Resources;
class Sprite;
} // namespace game

namespace gr {
class Context;
}

// One effect as the script's particleTable.particles[name] defines it.
struct ParticleSystemData
{
    enum EmitterType : int32_t
    {
        EMITTER_BOX = 0,
        EMITTER_CIRCLE = 1,
        EMITTER_BAT = 2
    };

    std::string name;
    std::vector<std::string> sprites;
    std::string sheet;
    bool animated = false;
    bool randomizeBirthPosition = false;
    int32_t emitterType = EMITTER_BOX;
    float minVel = 0.f, maxVel = 0.f;
    float minVelX = 0.f, maxVelX = 0.f, minVelY = 0.f, maxVelY = 0.f;
    float minAngleVel = 0.f, maxAngleVel = 0.f;
    float minScaleBegin = 0.f, maxScaleBegin = 0.f;
    float minScaleEnd = 0.f, maxScaleEnd = 0.f;
    float lifeTime = 0.f;
    float gravityX = 0.f, gravityY = 0.f;
    float minAngleEmitter = 0.f, maxAngleEmitter = 0.f;
    float targetX = 0.f, targetY = 0.f;
    float killEarlyPercent = 0.f;
    bool hasTarget = false;
    int32_t animationLoop = 0;
};

// One live particle.
struct ParticleData
{
    std::string name;
    std::string spriteName;
    float x = 0.f, y = 0.f;
    float velocityX = 0.f, velocityY = 0.f;
    int32_t layer = 0;
    float angle = 0.f;
    float angularVelocity = 0.f;
    float scaleBegin = 0.f, scaleEnd = 0.f;
    float scale = 0.f;
    // The registry's sprite of spriteName, looked up again by the draw whenever the
    // registry's names have changed since: its sheet may be gone.
    game::Sprite* sprite = nullptr;
    float age = 0.f;
    float lifeTime = 0.f;
    int32_t frame = 1;
    bool animated = false;
    // The cache entry of name; entries are never erased, so the pointer stays valid.
    const ParticleSystemData* definition = nullptr;
};

// The game's particles: the script's global "particles". Three lists (in-game in world
// units, menu in screen pixels, level on layers 1 and 2), each cut by the same soft and
// hard limits, and the definitions read from the script, cached for the object's life.
class Particles : public lua::LuaObject
{
public:
    using List = std::vector<ParticleData>;
    // No list grows past this, whatever the limits say or ignoreLimits asks: a script's
    // count would otherwise take the game's memory.
    static constexpr int32_t MAX_PARTICLES = 10000;

    // script: the table that holds "particleTable" and "g_menu_particle_scale".
    Particles(lua::LuaState* state, const lua::LuaTable& script, gr::Context* context, game::Resources* resources);
    ~Particles() override;

    // Script methods.
    void addParticles(std::string name, float count, float x, float y, float width, float height, float angle,
                      bool ignoreLimits, bool menu);
    void addLevelParticles(std::string name, float count, float x, float y, float width, float height, float angle,
                           bool ignoreLimits);
    void setSoftLimit(float count, float factor);
    void setHardLimit(float count);
    // "ingame", "menu" or "level"; any other name does nothing.
    void clear(std::string which);

    // The host's portal effects: as addParticles, each start angle turned by rotation.
    void addParticlesWithInitialRotation(std::string name, float count, float x, float y, float width, float height,
                                         float angle, bool ignoreLimits, bool menu, float rotation);
    void createParticles(List& list, const std::string& name, int layer, float count, float x, float y, float width,
                         float height, float angle, bool ignoreLimits, float rotation);

    void update(float dt, bool menu);
    void updateLevelParticles(float dt);
    void updateParticles(List& list, float dt, bool menu);
    // Menu particles in screen space, else the in-game ones in world space.
    // World space is the host's: its world scale and the screen's top left corner (x, y).
    void draw(gr::Context* context, float worldScale, const float* topLeft, bool menu);
    // 0 draws both layers at their own size; 1 or 2 draws that layer, scaled by it.
    void drawLevelParticles(gr::Context* context, float worldScale, const float* topLeft, int layer);
    // A null topLeft draws the list in screen pixels.
    void drawParticles(const List& list, gr::Context* context, float worldScale, const float* topLeft, int layer);
    void clearAll();

    const List& getIngameParticles() const { return ingameParticles; }
    const List& getMenuParticles() const { return menuParticles; }
    const List& getLevelParticles() const { return levelParticles; }
    const std::map<std::string, ParticleSystemData>& getDefinitions() const { return definitions; }
    float getSoftLimitFactor() const { return softLimitFactor; }
    int32_t getSoftLimit() const { return softLimit; }
    int32_t getHardLimit() const { return hardLimit; }

private:
    void readDefinition(const lua::LuaTable& table, const std::string& name, ParticleSystemData& d) const;
    // Every live particle's sprite looked up again by its name, once the registry's
    // names have changed since the last look-up.
    void refreshSprites();

    lua::LuaTable script;
    gr::Context* context;
    game::Resources* resources;
    List ingameParticles;
    List menuParticles;
    List levelParticles;
    std::map<std::string, ParticleSystemData> definitions;
    unsigned spritesVersion;
    float softLimitFactor;
    int32_t softLimit;
    int32_t hardLimit;
};
