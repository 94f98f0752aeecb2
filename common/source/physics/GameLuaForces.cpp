/*
 * Applies the forces that object entries in Lua describe: buoyancy and drag in water, air
 * resistance, one-way friction, and steady or pulsed pushes. updateWater walks the ordered objects
 * and uses each body's linear damping to remember between calls whether it was in the water; the
 * other methods act on the one object they are given. Numbers come from the entry, and the
 * resulting vector passes checkForce before Box2D receives it. The water pass calls back into the
 * script, which may add or remove objects, so afterwards it finds its place again by name.
 */
#include "core/GameLua.h"
#include "core/GameLuaKeys.h"
#include "physics/GameObject.h"
#include "drawing/Particles.h"
#include "physics/PhysicsRange.h"

#include "game/Resources.h"
#include "lang/Exception.h"
#include "lang/Math.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaTableView.h"
#include "math/RandomUtil.h"

#include <box2d/box2d.h>

#include <cmath>

namespace {

constexpr float PI = lang::Math::PI;
constexpr float TWO_PI = 2.f * PI;

float numberOr(const lua::LuaTable& t, const char* key, float fallback)
{
    return t.isNumber(key) ? t.getNumber(key) : fallback;
}

// A force made from the numbers of the object's entry, held to the range of the forces
// that a script applies itself: at most MAGNITUDE, and no faster than SPEED after the step.
b2Vec2 checkForce(const char* function, const char* what, const GameObject& object, const b2Vec2& force,
                  const b2Vec2& point, bool impulse = false)
{
    // A force acts for a whole step, so it is multiplied by STEP to get the impulse it amounts to;
    // an impulse goes in unchanged. The point is passed on because a push off the centre of mass
    // also turns the body.
    if (!PhysicsRange::within(force, PhysicsRange::MAGNITUDE) ||
        !PhysicsRange::keepsSpeed(*object.body, impulse ? force : PhysicsRange::STEP * force, point))
        throw lang::Exception(lang::Format("{0}: the {1} on {2} is out of range", function, what, object.name));
    return force;
}

} // namespace

// y grows downwards here: the surface lies at y = -L, and y + L is the depth below it. With a
// level of 10, an object at y = -8 is 2 deep and one at y = -12 is out of the water. Without a
// waterLevel nothing is done.
void GameLua::updateWater(float dt)
{
    const lua::LuaTableView objects(m_state, objectsTable);
    float L = 0.f;
    if (!objects.number(keys->waterLevel, L))
        return;
    const lua::LuaTableView self(m_state, *this);
    const float D = self.getNumber(keys->waterMaxBuoyancyDepth);
    const float g = world->GetGravity().y;
    const float T = self.getNumber(keys->timeSinceLevelStart);
    lua_State* lua = m_state->getLuaState();
    const lua::LuaKeySlot homing(lua, keys->homing);
    const lua::LuaKeySlot floatability(lua, keys->floatability);
    const lua::LuaKeySlot isEggGrenade(lua, keys->isEggGrenade);
    const lua::LuaKeySlot timeWithoutMoving(lua, keys->timeWithoutMoving);
    lua::LuaTableView e(m_state);
    // The splash callback may remove objects: the walk goes on after the name it was at.
    // Objects it makes wait for the next pass, so that splashes cannot chain.
    orderedObjects();
    const uint64_t creations = objectCreations;
    for (size_t i = 0; i < objectOrder.size();) {
        GameObject* object = objectOrder[i];
        if (madeSince(object, creations)) {
            ++i;
            continue;
        }
        b2Body* body = object->body;
        const float x = object->drawX;
        const float y = object->drawY;
        const b2Vec2 v = body->GetLinearVelocity();
        const float mass = body->GetMass();
        // A sleeping body does not count as in the water, so buoyancy does not wake it.
        const bool inWater = y > -L && body->IsAwake() && mass > 0.f;
        // Out of the water, not leaving it and not sinking, an object is left as it is
        // whatever its entry holds: the entry is not read.
        if (!inWater && !(body->GetLinearDamping() != 0.f && y < -L - 5.f) &&
            !(object->colliderType == 4 && y + L >= D && v.y == 0.f)) {
            ++i;
            continue;
        }
        // The conditions above mirror the entering, leaving and sunk-block cases below: a new case
        // here needs its condition there too, or its objects are skipped.
        e.rebind(object->luaEntry);
        if (e.isTrue(homing)) {
            ++i;
            continue;
        }
        const bool character = object->colliderType == 3;
        // False when the script removed the object meanwhile.
        const auto splash = [&](const char* effect) {
            const float toWorld = objectsTable.getNumber("physicsToWorld");
            particles->addParticles(effect, 3.f, object->drawX * toWorld, object->drawY * toWorld, 10.f, 10.f, 0.f,
                                    false, false);
            return scriptAbout(object, [&] { call("playWaterSplash", character); });
        };
        const float speed = v.Length();
        if (inWater) {
            // Without a positive depth of full buoyancy the depth term is left out.
            const float depthTerm = D > 0.f ? (character && v.y <= 0.f ? 1.2f : 0.8f) * std::min(D, y + L) / D : 0.f;
            // At the surface this is 1.05 times the weight, and at depth D or more 1.85 times, or
            // 2.25 times for a character that is not moving down. The minus sign turns it against
            // gravity.
            float fy = (depthTerm + 1.05f) * mass * -g;
            float factor = 0.f;
            if (e.number(floatability, factor))
                fy *= factor;
            float fx = 0.f;
            // Drag is quadratic and sets in above a speed of 5. With a radius of 2 and v.x = 10,
            // fx is -0.24 * 2 * 10 * 10 = -48; the fabs keeps the sign, so that fx opposes the
            // motion. A non-character rising faster than 20 gets no vertical force at all.
            if (speed > 5.f) {
                const float F = object->radius > 0.f ? object->radius : 1.f;
                fx = -0.5f * 0.48f * F * v.x * std::fabs(v.x);
                if (character || v.y >= -20.f)
                    fy -= 0.5f * 0.48f * F * v.y * v.y;
                else
                    fy = 0.f;
            }
            // The offset moves the point of the force sideways, which turns a tilted shape. Up to
            // 10 degrees, and from 170 degrees on, there is none; 30 degrees gives 0.07 and 120
            // degrees gives -0.07.
            float o = 0.f;
            if (!character && object->shapeType != GameObject::SHAPE_CIRCLE) {
                // fmod leaves an angle within one turn as it is, exactly.
                const float a = std::fabs(object->drawAngle) < TWO_PI ? object->drawAngle
                                                                      : std::fmod(object->drawAngle, TWO_PI);
                if (std::fabs(a) > PI / 18.f && std::fabs(a) < 17.f * PI / 18.f)
                    o = a < PI / 2.f ? 0.07f : -0.07f;
            }
            // The sideways push replaces the drag worked out above instead of adding to it.
            if (e.isTrue(isEggGrenade)) {
                fx = 35.f;
                if (v.y > 1.f)
                    fy *= 3.5f;
            }
            // Zero damping marks an object that was not in the water before, so the splash and the
            // timer flag come once per entry. The splash runs first: if the script removed the
            // object, neither its body nor its entry may be touched any more.
            if (body->GetLinearDamping() == 0.f) {
                if (T > 2.f && !splash(speed < 15.f ? "waterSplashUp" : "waterSplash")) {
                    i = orderAfter(walkedName);
                    continue;
                }
                body->SetLinearDamping(0.5f);
                e.setBoolean(keys->waterTimerIsActive, true);
            }
            bool still = false;
            // The script may have put the body to sleep during the splash, so this is asked again.
            if (body->IsAwake()) {
                // One read of the counter, and a write only when its value changes.
                double stored = 0.0;
                bool text = false;
                const bool numeric = e.storedNumber(timeWithoutMoving, stored, &text);
                // With dt = 0.5 a slow object's counter goes 0.5, 1, 1.5, 2; the next pass finds 2
                // and applies no force. A speed of 0.5 or more starts the count again from 0.
                if (speed < 0.5f) {
                    float t = 0.f;
                    bool counted = numeric;
                    if (numeric)
                        t = lua::detail::toFloat(stored);
                    else if (text)
                        counted = e.number(timeWithoutMoving, t); // a number string counts too
                    if (counted && t >= 2.f)
                        still = true;
                    else
                        e.setNumber(timeWithoutMoving, t + dt);
                } else if (!numeric || !lua::LuaTableView::stores(stored, 0.f)) {
                    e.setNumber(timeWithoutMoving, 0.f);
                }
            }
            if (!still && body->GetType() == b2_dynamicBody)
                body->ApplyForce(checkForce("updateWater", "buoyancy", *object, b2Vec2(fx, fy), b2Vec2(x + o, y)),
                                 b2Vec2(x + o, y), true);
        } else if (body->GetLinearDamping() != 0.f && y < -L - 5.f) {
            // Leaving counts only from 5 units above the surface, so an object bobbing around it
            // does not splash again and again. A level of 10 puts the surface at -10 and this
            // point at -15.
            body->SetLinearDamping(0.f);
            e.setBoolean(keys->waterTimerIsActive, false);
            if (T > 2.f && body->GetLinearVelocity().Length() > 5.f && !splash("waterSplashUp")) {
                i = orderAfter(walkedName);
                continue;
            }
        }
        // This does not ask for inWater, so a sleeping block gets here too. The velocity is read
        // again because the splash callback may have changed it.
        if (object->colliderType == 4 && y + L >= D && body->GetLinearVelocity().y == 0.f) {
            const lua::LuaTableView worldEntries(objects, keys->world);
            lua::LuaTableView worldEntry(worldEntries, object->nameKey);
            worldEntry.setNumber(keys->strength, 0.f);
            addDeadBlock(object->name, object->luaEntry);
        }
        // Objects the splash made or removed: the walk goes on after this one.
        i = orderIsStale() ? orderAfter(object->name) : i + 1;
    }
}

// Makes the view for a caller that has none. The time step is not needed, since Box2D integrates
// the force itself.
void GameLua::updateFriction(GameObject& object, float)
{
    const lua::LuaTableView entry(m_state, object.luaEntry);
    updateFriction(object, entry);
}

void GameLua::updateForceAdder(GameObject& object, float dt)
{
    lua::LuaTableView entry(m_state, object.luaEntry);
    updateForceAdder(object, entry, dt);
}

// Air resistance, if set, is the only force: r = 2 at v = (3, 0) gives (-6, 0). The relative
// friction is looked at only without it.
void GameLua::updateFriction(GameObject& object, const lua::LuaTableView& e)
{
    b2Body* body = object.body;
    const b2Vec2 v = body->GetLinearVelocity();
    const float r = e.numberOr(keys->airResistance, 0.f);
    if (r != 0.f) {
        if (body->GetType() == b2_dynamicBody)
            body->ApplyForceToCenter(
                checkForce("updateFriction", "air resistance", object, -r * v, body->GetWorldCenter()), true);
        return;
    }
    const float fX = e.numberOr(keys->frictionXRelative, 0.f);
    const float fY = e.numberOr(keys->frictionYRelative, 0.f);
    if (fX == 0.f && fY == 0.f)
        return;
    const float angle = body->GetAngle();
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    float det = c * c + s * s;
    if (det != 0.f)
        det = 1.f / det;
    // The friction vector turned back by the body's angle; det only corrects rounding. At angle 0
    // with frictionXRelative = -0.5 and v = (4, 0), k is -2 and the force is (-8, 0). At v = (-4,
    // 0) k is 2 and no force acts, since a positive k would speed the body up.
    const b2Vec2 q(det * (c * fX + s * fY), det * (c * fY - s * fX));
    const float k = b2Dot(q, v);
    if (k < 0.f && body->GetType() == b2_dynamicBody)
        body->ApplyForceToCenter(checkForce("updateFriction", "friction", object, k * v, body->GetWorldCenter()),
                                 true);
}

// With applyForceInterval the force comes as one impulse whenever the timer runs out; without it,
// as a steady force on each call.
void GameLua::updateForceAdder(GameObject& object, lua::LuaTableView& view, float dt)
{
    lua::LuaTable& e = object.luaEntry;
    b2Body* body = object.body;
    if (view.isTrue(keys->disableForce))
        return;
    bool pulse = false;
    float interval = 0.f;
    if (view.number(keys->applyForceInterval, interval)) {
        float left = view.numberOr(keys->applyForceTimer, interval) - dt;
        if (left <= 0.f) {
            pulse = true;
            // Adding the interval keeps the overshoot, so that pulses do not drift: with an
            // interval of 2, a timer at 0.01 and dt = 0.02, left goes from -0.01 to 1.99.
            left += interval;
            e.setString("originalSprite", e.getString("sprite"));
            if (e.isString("spriteWhenForceApplied"))
                setSprite(object.name, e.getString("spriteWhenForceApplied"));
            const float volume = numberOr(e, "soundWhenForceAppliedVolume", 1.f);
            if (e.isString("soundWhenForceApplied")) {
                resources->playAudio(e.getString("soundWhenForceApplied"), volume, false, 0);
            } else if (e.isTable("soundWhenForceApplied")) {
                const lua::LuaTable sounds = e.getTable("soundWhenForceApplied");
                // An empty list has nothing to play.
                if (const int count = sounds.size(); count > 0) {
                    // The remainder picks an entry and the + 1 makes it a Lua index: with 3
                    // sounds, a pick of 7 gives 7 % 3 + 1 = 2.
                    const auto pick = static_cast<uint32_t>(math::RandomUtil::random() * 4294967296.0);
                    resources->playAudio(sounds.getString(static_cast<int>(pick % static_cast<uint32_t>(count)) + 1),
                                         volume, false, 0);
                }
            }
        }
        view.setNumber(keys->applyForceTimer, left);
        if (!pulse) {
            // The sprite goes back once a fifth of the interval has passed: with an interval of 2,
            // when left falls below 1.6.
            if (0.8f * interval > left && e.isString("originalSprite"))
                setSprite(object.name, e.getString("originalSprite"));
            return;
        }
    }
    b2Vec2 force(0.f, 0.f);
    // forceRelative wins over forceX and forceY and follows the body's angle. The other two are
    // multiplied by the entry's mass, not the body's, so an entry without a mass gets no force
    // from them.
    const float relative = view.numberOr(keys->forceRelative, 0.f);
    if (relative != 0.f) {
        const double angle = body->GetAngle();
        force.Set(static_cast<float>(std::cos(angle) * relative), static_cast<float>(std::sin(angle) * relative));
    } else {
        const float m = view.numberOr(keys->mass, 0.f);
        force.Set(m * view.numberOr(keys->forceX, 0.f), m * view.numberOr(keys->forceY, 0.f));
    }
    if (force.x == 0.f && force.y == 0.f)
        return;
    float limit = 0.f;
    if (view.number(keys->targetVelocity, limit)) {
        // The limit holds for each axis alone, and a force against the motion is kept. With a
        // limit of 10 and v.x = 12, a force.x of 5 becomes 0 while -5 still brakes.
        const b2Vec2 v = body->GetLinearVelocity();
        if (std::fabs(v.x) >= limit && !(v.x * force.x < 0.f))
            force.x = 0.f;
        if (std::fabs(v.y) >= limit && !(v.y * force.y < 0.f))
            force.y = 0.f;
    }
    // Box2D ignores forces on static and kinematic bodies, so they leave before the range check
    // could throw. Timer, sprite and sound have had their turn by now.
    if (body->GetType() != b2_dynamicBody)
        return;
    checkForce("updateForceAdder", "force", object, force, body->GetWorldCenter(), pulse);
    if (pulse)
        body->ApplyLinearImpulseToCenter(force, true);
    else
        body->ApplyForceToCenter(force, true);
}
