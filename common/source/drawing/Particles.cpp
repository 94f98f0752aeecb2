/*
 * Emits, ages and draws particles held in three separate lists, for the game, the menu and the
 * level. An emission reads its definition from the script's tables, caches it by name and fills a
 * list with particles that point back to that cached entry. Updates then move, scale and animate
 * them and remove the expired ones. Drawing overwrites the target's 2D transform for each particle
 * and does not restore it, so later drawing must set its own.
 */
#include "drawing/Particles.h"

#include "game/Anchor.h"
#include "game/Resources.h"
#include "game/Sprite.h"
#include "gr/Context.h"
#include "gr/RenderState2D.h"
#include "lang/Math.h"
#include "lua/LuaNumbers.h"
#include "math/RandomUtil.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float TWO_PI = 2.f * lang::Math::PI;
// Lists are reserved up to the hard limit; a larger limit lets them grow as needed.
constexpr int32_t MAX_RESERVE = 1024;

// One draw of the shared generator in [min, max), in single precision.
float drawIn(float min, float max)
{
    // A draw of 0.25 between 10 and 30 gives 15. Equal bounds still consume a draw, so fixing a
    // value in a definition does not shift the random sequence for what follows.
    const float r = static_cast<float>(math::RandomUtil::random());
    return min + (max - min) * r;
}

} // namespace

Particles::Particles(lua::LuaState* state, const lua::LuaTable& script_, gr::Context* context_,
                     game::Resources* resources_)
    : lua::LuaObject(state),
      script(script_),
      context(context_),
      resources(resources_),
      spritesVersion(resources_->spriteNamesVersion()),
      softLimitFactor(0.5f),
      softLimit(40),
      hardLimit(125)
{
    ingameParticles.reserve(static_cast<size_t>(hardLimit));
    menuParticles.reserve(static_cast<size_t>(hardLimit));
    levelParticles.reserve(static_cast<size_t>(hardLimit));
    registerMethod("addParticles", this, &Particles::addParticles);
    registerMethod("addLevelParticles", this, &Particles::addLevelParticles);
    registerMethod("setSoftLimit", this, &Particles::setSoftLimit);
    registerMethod("setHardLimit", this, &Particles::setHardLimit);
    registerMethod("clear", this, &Particles::clear);
    // The methods are registered before the object is published to scripts as the global
    // "particles".
    state->globals().setTable("particles", *this);
}

Particles::~Particles() = default;

void Particles::addParticles(std::string name, float count, float x, float y, float width, float height, float angle,
                             bool ignoreLimits, bool menu)
{
    createParticles(menu ? menuParticles : ingameParticles, name, 0, count, x, y, width, height, angle, ignoreLimits,
                    0.f);
}

// Differs from addParticles only in the rotation, in radians, which is added to each particle's
// start angle. It is not among the methods registered for scripts.
void Particles::addParticlesWithInitialRotation(std::string name, float count, float x, float y, float width,
                                                float height, float angle, bool ignoreLimits, bool menu,
                                                float rotation)
{
    createParticles(menu ? menuParticles : ingameParticles, name, 0, count, x, y, width, height, angle, ignoreLimits,
                    rotation);
}

void Particles::addLevelParticles(std::string name, float count, float x, float y, float width, float height,
                                  float angle, bool ignoreLimits)
{
    // The layer is drawn before the limits, so a call cut to nothing still takes it.
    const int layer = static_cast<float>(math::RandomUtil::random()) <= 0.5f ? 2 : 1;
    createParticles(levelParticles, name, layer, count, x, y, width, height, angle, ignoreLimits, 0.f);
}

// The factor scales down an emission that would take a list past the count. Particles already
// alive are not touched.
void Particles::setSoftLimit(float count, float factor)
{
    softLimit = lua::detail::toInt(count);
    softLimitFactor = factor;
}

void Particles::setHardLimit(float count)
{
    hardLimit = lua::detail::toInt(count);
    // A negative limit would turn into an enormous size_t, so it is raised to 0 here. The limit
    // itself keeps its value, and reserve never shrinks a list.
    const size_t want = static_cast<size_t>(std::clamp(hardLimit, 0, MAX_RESERVE));
    ingameParticles.reserve(want);
    menuParticles.reserve(want);
    levelParticles.reserve(want);
}

// A name other than these three does nothing.
void Particles::clear(std::string which)
{
    if (which == "ingame")
        ingameParticles.clear();
    else if (which == "menu")
        menuParticles.clear();
    else if (which == "level")
        levelParticles.clear();
}

// Cached definitions survive this, so the next emission need not read them again.
void Particles::clearAll()
{
    ingameParticles.clear();
    menuParticles.clear();
    levelParticles.clear();
}

// Fills a definition from its script table. The emitter is the first one found of box and circle;
// with neither, the bat table is read.
void Particles::readDefinition(const lua::LuaTable& t, const std::string& name, ParticleSystemData& d) const
{
    d.name = name;
    d.gravityX = t.getNumber("gravityX");
    d.gravityY = t.getNumber("gravityY");
    d.minAngleVel = t.getNumber("minAngleVel");
    d.maxAngleVel = t.getNumber("maxAngleVel");
    d.minScaleBegin = t.getNumber("minScaleBegin");
    d.maxScaleBegin = t.getNumber("maxScaleBegin");
    d.minScaleEnd = t.getNumber("minScaleEnd");
    d.maxScaleEnd = t.getNumber("maxScaleEnd");
    d.lifeTime = t.getNumber("lifeTime");
    d.sheet = t.getString("sheet");
    d.animated = false;
    d.animationLoop = 1;
    d.randomizeBirthPosition = t.isBoolean("randomizeBirthPosition") ? t.getBoolean("randomizeBirthPosition") : true;
    if (t.isTable("particle_target")) {
        const lua::LuaTable target = t.getTable("particle_target");
        d.hasTarget = true;
        d.targetX = target.getNumber("targetX");
        d.targetY = target.getNumber("targetY");
        // Without this value a particle is aimed to reach the target just as its life ends.
        d.killEarlyPercent = target.isNumber("killEarlyPercent") ? target.getNumber("killEarlyPercent") : 1.f;
    } else {
        d.hasTarget = false;
    }
    if (t.isTable("emitter_box")) {
        const lua::LuaTable box = t.getTable("emitter_box");
        d.emitterType = ParticleSystemData::EMITTER_BOX;
        d.minVelX = box.getNumber("minVelX");
        d.maxVelX = box.getNumber("maxVelX");
        d.minVelY = box.getNumber("minVelY");
        d.maxVelY = box.getNumber("maxVelY");
    } else if (t.isTable("emitter_circle")) {
        const lua::LuaTable circle = t.getTable("emitter_circle");
        d.emitterType = ParticleSystemData::EMITTER_CIRCLE;
        d.minVel = circle.getNumber("minVel");
        d.maxVel = circle.getNumber("maxVel");
        d.minAngleEmitter = circle.isNumber("minAngleEmitter") ? circle.getNumber("minAngleEmitter") : 0.f;
        d.maxAngleEmitter = circle.isNumber("maxAngleEmitter") ? circle.getNumber("maxAngleEmitter") : 360.f;
    } else {
        const lua::LuaTable bat = t.getTable("emitter_bat");
        d.emitterType = ParticleSystemData::EMITTER_BAT;
        // The bat target is a fraction of the screen: 0.5 on a width of 1000 gives 500. It shares
        // its fields with particle_target and, being read later, replaces those values.
        d.targetX = bat.getNumber("targetX") * static_cast<float>(context->width());
        d.targetY = bat.getNumber("targetY") * static_cast<float>(context->height());
    }
    d.animated = t.isString("animation") && t.getString("animation") == "lifeTime";
    // The number of times the frame list plays during one life.
    if (t.isNumber("animationLoop"))
        d.animationLoop = lua::detail::toInt(t.getNumber("animationLoop"));
    const lua::LuaTable sprites = t.getTable("sprites");
    const int n = sprites.size();
    d.sprites.clear();
    d.sprites.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
        d.sprites.push_back(sprites.getString(i));
}

// Shared by the three public ways to emit. It trims the count, finds or reads the definition, then
// builds each particle. The order of the random draws decides what every later draw yields, so
// moving one changes all that follow.
void Particles::createParticles(List& list, const std::string& name, int layer, float count, float x, float y,
                                float width, float height, float angle, bool ignoreLimits, float rotation)
{
    if (!ignoreLimits) {
        // With the starting limits of 40 and 125 and factor 0.5, asking for 20 when 30 are alive
        // gives 10. With 120 alive, 20 is first halved to 10 and then cut to the 5 that still fit.
        // A list already over the hard limit gives a negative count, which the test below rejects.
        const float n = static_cast<float>(list.size());
        if (count + n > static_cast<float>(softLimit))
            count *= softLimitFactor;
        if (count + n > static_cast<float>(hardLimit))
            count = static_cast<float>(hardLimit) - n;
    }
    // This ceiling holds even when the limits are ignored.
    const float room = static_cast<float>(MAX_PARTICLES - static_cast<int32_t>(list.size()));
    if (count > room)
        count = room;
    // Written as a negation so that a NaN count returns too.
    if (!(count > 0.f))
        return;

    // The table is looked up even for a cached definition, because alwaysLoad is read from it on
    // each call and forces a fresh read.
    const lua::LuaTable table = script.getTable("particleTable").getTable("particles").getTable(name);
    auto it = definitions.find(name);
    if (it == definitions.end() || (table.isBoolean("alwaysLoad") && table.getBoolean("alwaysLoad"))) {
        // Read whole before it is stored: a definition that fails to read is not kept half read.
        ParticleSystemData fresh;
        readDefinition(table, name, fresh);
        if (it == definitions.end())
            it = definitions.emplace(name, std::move(fresh)).first;
        else
            it->second = std::move(fresh);
    }
    // Particles keep the address of this entry, so the container must not move entries when others
    // are added. A reread assigns into the same entry, so living particles follow the new values.
    const ParticleSystemData& d = it->second;
    const size_t spriteCount = d.sprites.size();
    // The angle turns only the birth area, not the velocities.
    const float c = std::cos(angle);
    const float s = std::sin(angle);

    // A fractional count rounds up: 2.5 gives three particles.
    for (int i = 0; static_cast<float>(i) < count; ++i) {
        ParticleData p;
        float bx = x, by = y;
        if (d.randomizeBirthPosition) {
            // The draws are centred on the emitter: 0.75 with width 100 gives an offset of 25
            // before the turn. Separate statements keep their order fixed.
            const float r1 = static_cast<float>(math::RandomUtil::random());
            const float r2 = static_cast<float>(math::RandomUtil::random());
            const float a = (r1 - 0.5f) * width;
            const float b = (r2 - 0.5f) * height;
            bx = x + a * c - b * s;
            by = y + a * s + b * c;
        }
        float startAngle = 0.f;
        switch (d.emitterType) {
        case ParticleSystemData::EMITTER_BOX:
            p.velocityX = drawIn(d.minVelX, d.maxVelX);
            p.velocityY = drawIn(d.minVelY, d.maxVelY);
            break;
        case ParticleSystemData::EMITTER_CIRCLE: {
            const float speed = drawIn(d.minVel, d.maxVel);
            const float direction = drawIn(d.minAngleEmitter, d.maxAngleEmitter) * 0.017453292f;
            p.velocityX = std::cos(direction) * speed;
            p.velocityY = std::sin(direction) * speed;
            // This is a second draw over the same range, so the sprite's start angle is
            // independent of its flight direction.
            startAngle = drawIn(d.minAngleEmitter, d.maxAngleEmitter) * (lang::Math::PI / 180.f);
            break;
        }
        default:
            // The speed covers the distance in one lifetime: from 100 to 300 in 2 is 100 per unit
            // of time. Gravity in the definition still bends the path during updates.
            p.velocityX = (d.targetX - bx) / d.lifeTime;
            p.velocityY = (d.targetY - by) / d.lifeTime;
            break;
        }
        if (d.hasTarget) {
            // Replaces the emitter's velocity, though its random draws have been taken. With life
            // 2 and a value of 0.5, t is 4, so a distance of 200 gives speed 50 and the particle
            // expires halfway. A value of 2 reaches the target at half its life and flies on.
            const float t = d.lifeTime / d.killEarlyPercent;
            p.velocityX = (d.targetX - bx) / t;
            p.velocityY = (d.targetY - by) / t;
        }
        const float v = startAngle + rotation;
        // Wraps into one turn from 0: -1 becomes about 5.28. Updates add to the angle without
        // wrapping it again.
        p.angle = v - std::floor(v / TWO_PI) * TWO_PI;
        p.angularVelocity = drawIn(d.minAngleVel, d.maxAngleVel);
        p.scaleBegin = drawIn(d.minScaleBegin, d.maxScaleBegin);
        p.scaleEnd = drawIn(d.minScaleEnd, d.maxScaleEnd);
        p.scale = p.scaleBegin;
        p.x = bx;
        p.y = by;
        p.age = 0.f;
        p.lifeTime = d.lifeTime;
        // Frames count from 1, which matches the first sprite given to an animated particle below.
        // An update changes the sprite only when the frame number differs.
        p.frame = 1;
        p.animated = d.animated;
        p.layer = layer;
        p.name = d.name;
        p.definition = &d;
        if (d.animated) {
            if (spriteCount > 0)
                p.spriteName = d.sprites.front();
        } else {
            // The draw is taken with no sprites too, so later emissions stay the same; a
            // draw narrowed up to 1 keeps to the last entry.
            const float r = static_cast<float>(math::RandomUtil::random());
            if (spriteCount > 0) {
                // With four sprites a draw of 0.6 gives 2.4, so index 2, the third sprite.
                const size_t k = static_cast<size_t>(std::floor(r * static_cast<float>(spriteCount)));
                p.spriteName = d.sprites[std::min(k, spriteCount - 1)];
            }
        }
        p.sprite = resources->getSprite(p.spriteName);
        list.push_back(std::move(p));
    }
}

void Particles::update(float dt, bool menu)
{
    updateParticles(menu ? menuParticles : ingameParticles, dt, menu);
}

// Level particles follow the in-game rule and also end below y 0, where y is positive.
void Particles::updateLevelParticles(float dt)
{
    updateParticles(levelParticles, dt, false);
}

// The particles that live on move down over the expired ones, in their order, and the
// rest of the list goes at the end: one pass, however many expire.
void Particles::updateParticles(List& list, float dt, bool menu)
{
    // With A, B and C in the list and B expired, C moves to index 1 and kept ends at 2.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        ParticleData& p = list[i];
        p.age += dt;
        // A life that is not a finite number above 0 ends at once; NaN fails every test.
        const bool lives = p.lifeTime > 0.f && p.lifeTime < INFINITY && p.age <= p.lifeTime;
        // Outside the menu a positive y ends a particle as well. The test sees the position before
        // this step's move, so one that crosses 0 now is kept until the next update.
        if (!lives || (!menu && p.y > 0.f))
            continue;
        const ParticleSystemData& d = *p.definition;
        // Velocity changes before position, so this step already moves with the new speed.
        p.velocityX += dt * d.gravityX;
        p.velocityY += dt * d.gravityY;
        p.x += p.velocityX * dt;
        p.y += p.velocityY * dt;
        const float t = p.age / p.lifeTime;
        p.angle += dt * p.angularVelocity;
        p.scale = p.scaleBegin + (p.scaleEnd - p.scaleBegin) * t;
        if (p.animated) {
            // In 64 bits the product of loops and frames cannot overflow.
            const int64_t n = static_cast<int64_t>(d.sprites.size());
            const int64_t total = static_cast<int64_t>(d.animationLoop) * n;
            // Without frames the particle keeps the one it has.
            if (total > 0) {
                // Four sprites played twice make 8 steps; at t 0.3 the value 2.4 rounds up to step
                // 3. Step 6 wraps to (6 - 1) % 4 = 1, the second sprite.
                const float ft = std::ceil(static_cast<float>(total) * t);
                const int64_t f = !(ft > 0.f) ? 1 : ft > static_cast<float>(total) ? total : static_cast<int64_t>(ft);
                if (f != p.frame) {
                    p.spriteName = d.sprites[static_cast<size_t>((f - 1) % n)];
                    p.sprite = resources->getSprite(p.spriteName);
                    p.frame = static_cast<int32_t>(f);
                }
            }
        }
        // Skips moving an element onto itself, which could lose its strings.
        if (kept != i)
            list[kept] = std::move(p);
        ++kept;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
}

void Particles::draw(gr::Context* target, float worldScale, const float* topLeft, bool menu)
{
    // The null corner is what selects the menu branch in drawParticles, so in-game callers must
    // pass a real one.
    if (menu)
        drawParticles(menuParticles, target, 0.f, nullptr, 0);
    else
        drawParticles(ingameParticles, target, worldScale, topLeft, 0);
}

void Particles::drawLevelParticles(gr::Context* target, float worldScale, const float* topLeft, int layer)
{
    drawParticles(levelParticles, target, worldScale, topLeft, layer);
}

// Particles cache sprite pointers, and a changed version of the sprite names makes them stale.
// Every list is refreshed at once because one version number covers all three, and this must run
// before any cached pointer is used.
void Particles::refreshSprites()
{
    const unsigned version = resources->spriteNamesVersion();
    if (version == spritesVersion)
        return;
    for (List* list : {&ingameParticles, &menuParticles, &levelParticles})
        for (ParticleData& p : *list)
            p.sprite = resources->getSprite(p.spriteName);
    spritesVersion = version;
}

void Particles::drawParticles(const List& list, gr::Context* target, float worldScale, const float* topLeft,
                              int layer)
{
    refreshSprites();
    gr::RenderState2D& R = target->getRenderState2D();
    const game::Anchor anchor(game::Anchor::VPIVOT, game::Anchor::HPIVOT);
    if (topLeft) {
        // Layer 2 is drawn at twice the scale, positions included. Layer 0 draws the whole list at
        // normal scale.
        const float L = layer > 0 ? static_cast<float>(layer) : 1.f;
        const float W = worldScale;
        for (const ParticleData& p : list) {
            if ((layer != 0 && layer != p.layer) || !p.sprite)
                continue;
            const float s = p.scale;
            // A zero size shows nothing; dividing by it would send infinities to GL.
            if (s == 0.f)
                continue;
            const float a = p.angle;
            const float ca = std::cos(a), sa = std::sin(a);
            // The scale set below includes the particle's own size, so the corner and the position
            // are divided by it to cancel it out. With x 300, corner 100, world scale 0.5 and size
            // 2, (150 - 50) * 1 gives 100, the same as (300 - 100) * 0.5.
            R.translation = math::float2(-topLeft[0] / s, -topLeft[1] / s);
            R.rotationAngle = a;
            R.scale = math::float2(W * s * L, W * s * L);
            R.rotationMatrix = {ca, sa, -sa, ca};
            R.pivot = math::float2(static_cast<float>(p.sprite->getPivotX()), static_cast<float>(p.sprite->getPivotY()));
            p.sprite->draw(target, p.x / s, p.y / s, anchor);
        }
        return;
    }
    // Without this number in the script the scale is 0 and no menu particle is drawn.
    const float m = script.isNumber("g_menu_particle_scale") ? script.getNumber("g_menu_particle_scale") : 0.f;
    for (const ParticleData& p : list) {
        if (!p.sprite)
            continue;
        const float ms = m * p.scale;
        if (ms == 0.f)
            continue;
        const float a = p.angle;
        const float ca = std::cos(a), sa = std::sin(a);
        // Menu positions are screen positions: there is no camera offset, and dividing by ms below
        // leaves the scale to affect only the sprite's size.
        R.translation = math::float2(0.f, 0.f);
        R.rotationAngle = a;
        R.scale = math::float2(ms, ms);
        R.rotationMatrix = {ca, sa, -sa, ca};
        R.pivot = math::float2(static_cast<float>(p.sprite->getPivotX()), static_cast<float>(p.sprite->getPivotY()));
        p.sprite->draw(target, p.x / ms, p.y / ms, anchor);
    }
}
