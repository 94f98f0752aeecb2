/*
 * Carries one object from an entry portal to a target portal, one update at a time. Construction
 * computes an exit velocity; update then waits until the object heads into the portal and has
 * passed the entry point far enough, plays the entry effects and executes the move. Without a
 * delay the object is restored and the script told in the same call; otherwise started is set, and
 * later updates only count delayLeft down before doing so. A true result ends the teleport, also
 * when the object is removed for repeating the same trip too often.
 */
#include "core/PortalObjectTeleporter.h"

#include "core/GameLua.h"
#include "physics/GameObject.h"
#include "drawing/Particles.h"

#include "game/Resources.h"
#include "lang/Math.h"
#include "math/RandomUtil.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Compared as the angles are: in double precision.
constexpr double HALF_PI = std::numbers::pi / 2.0;

// The angle between v (of length length > 0) and the unit vector n.
float angleTo(const b2Vec2& v, float length, const b2Vec2& n)
{
    // The length must not be zero, as it divides here. The result runs from 0 to pi and carries no
    // side.
    return clampedAcos(b2Dot(v, n) / length);
}

} // namespace

float clampedAcos(float cosine)
{
    // Outside [-1, 1] acos gives NaN, and the angle comparisons in update would then be false.
    return std::acos(std::clamp(cosine, -1.f, 1.f));
}

// The base is initialised before the members, so its name is joined from the portal names before
// std::move empties them.
PortalObjectTeleporter::PortalObjectTeleporter(GameObject* object_, b2Vec2 exitPosition_, float exitAngle_,
                                               float minSpeedOut_, std::string entryPortalName_, b2Vec2 entryPoint_,
                                               b2Vec2 entryPortalPosition_, float portalAngle_,
                                               std::string targetName_, b2Vec2 targetPosition_, float targetAngle_,
                                               float delay, game::Resources* resources_, Particles* particles_,
                                               float physicsToWorld_, lua::LuaTable effects_, GameLua* owner_)
    : ObjectTeleporter(object_->name + "_" + entryPortalName_ + "_" + targetName_, object_, exitPosition_,
                       b2Vec2(0.f, 0.f), exitAngle_),
      entryPortalName(std::move(entryPortalName_)),
      targetName(std::move(targetName_)),
      effects(std::move(effects_)),
      resources(resources_),
      particles(particles_),
      entryPoint(entryPoint_),
      entryPortalPosition(entryPortalPosition_),
      portalAngle(portalAngle_),
      portalCos(std::cos(portalAngle_)),
      portalSin(std::sin(portalAngle_)),
      targetPosition(targetPosition_),
      targetAngle(targetAngle_),
      targetCos(std::cos(targetAngle_)),
      targetSin(std::sin(targetAngle_)),
      delayLeft(delay),
      physicsToWorld(physicsToWorld_),
      minSpeedOut(minSpeedOut_),
      started(false),
      velocityPending(false),
      removed(false),
      owner(owner_)
{
    // The base was given a zero velocity; the real one needs the sines and cosines set above and
    // the body's present velocity.
    recalculateLinearVelocity();
}

ObjectTeleporter* PortalObjectTeleporter::inheritCopy(GameObject* other) const
{
    // The copy takes over the delay still left, not the full one, and its constructor computes the
    // exit velocity from the other object's own body.
    auto* copy = new PortalObjectTeleporter(other, exitPosition, exitAngle, minSpeedOut, entryPortalName, entryPoint,
                                            entryPortalPosition, portalAngle, targetName, targetPosition, targetAngle,
                                            delayLeft, resources, particles, physicsToWorld, effects, owner);
    copy->started = started;
    copy->portalLost = portalLost;
    // Not removed: only this one is removing its object, and the copy must go with its own.
    return copy;
}

void PortalObjectTeleporter::recalculateLinearVelocity()
{
    const b2Vec2 v = object->body->GetLinearVelocity();
    const float speed = v.Length();
    const float rel = clampedAcos(targetCos * portalCos + targetSin * portalSin);
    if (static_cast<double>(rel) <= HALF_PI) {
        // Portals within 90 degrees: mirrored in the entry portal, then turned.
        const b2Vec2 n(portalCos, portalSin);
        // Mirroring flips the part of v along n and keeps the speed. With the portal at 90 degrees
        // and the target at 30, v = (0, -5) becomes (0, 5); phi is then 60 degrees, and the turn
        // gives (4.33, 2.5), which points along 30.
        const b2Vec2 r = v - 2.f * b2Dot(v, n) * n;
        const float phi = portalAngle > targetAngle && portalAngle - targetAngle < lang::Math::PI ? rel : -rel;
        const float c = std::cos(phi);
        const float s = std::sin(phi);
        exitVelocity.Set(r.x * c + r.y * s, -r.x * s + r.y * c);
    } else {
        // Reverses the direction and turns it by the difference of the portals. With the portal at
        // 0 and the target at 180 degrees, an object moving at 180 leaves at 180 + 180 + 180 =
        // 540, which is 180 again: straight on.
        const float a = std::atan2(v.y, v.x) + lang::Math::PI - (portalAngle - targetAngle);
        exitVelocity.Set(speed * std::cos(a), speed * std::sin(a));
    }
    // Both branches keep the speed, so one factor lifts it to the minimum: speed 2 with a minimum
    // of 5 scales by 2.5.
    if (minSpeedOut > speed) {
        // A resting object has no direction of its own: it leaves along the target's.
        if (speed > 0.f)
            exitVelocity *= minSpeedOut / speed;
        else
            exitVelocity.Set(minSpeedOut * targetCos, minSpeedOut * targetSin);
    }
}

bool PortalObjectTeleporter::update(float dt)
{
    if (started) {
        delayLeft -= dt;
        if (delayLeft > 0.f)
            return false;
        restoreObject();
        owner->call("objectExitingThroughPortal", objectName);
        return true;
    }
    b2Body* body = object->body;
    const b2Vec2 n(portalCos, portalSin);
    const b2Vec2 v = body->GetLinearVelocity();
    const float speed = v.Length();
    // Not moving into the portal (yet).
    if (speed == 0.f || static_cast<double>(angleTo(v, speed, n)) <= HALF_PI) {
        // The exit velocity on hand may describe another direction by the time the object turns
        // towards the portal, so it is computed again then.
        velocityPending = true;
        return false;
    }
    if (velocityPending) {
        recalculateLinearVelocity();
        velocityPending = false;
    }
    const b2Vec2 d = body->GetPosition() - entryPoint;
    const float depth = d.Length();
    // Waits while the offset from the entry point lies closer to the normal than the velocity
    // does. With the velocity at 135 degrees to n, an offset at 120 waits and one at 150 goes
    // through.
    if (depth == 0.f || angleTo(d, depth, n) < angleTo(v, speed, n))
        return false;

    // A returned count of 10 still teleports; 11 removes the object.
    if (object->incrementPortalPingPongCount(entryPortalName, targetName) > 10) {
        // Set first: the removal below must leave this teleporter to the frame.
        removed = true;
        // The script may remove the object itself, and make another under its name.
        if (owner->callAbout(object, "onObjectRemoved"))
            owner->removeObject(objectName);
        return true;
    }
    // Must come before execute, so that effects placed at the body appear where the object enters;
    // restoreObject plays the exit ones after the move.
    playEffects(true);
    execute();
    if (delayLeft > 0.f) {
        // Set first: disabling the body ends the portal contact, which aborts only
        // teleports that have not started.
        started = true;
        object->setVisible(false);
        owner->setBodyEnabled(body, false);
        return false;
    }
    restoreObject();
    owner->call("objectExitingThroughPortal", objectName);
    return true;
}

void PortalObjectTeleporter::restoreObject()
{
    playEffects(false);
    owner->setBodyEnabled(object->body, true);
    object->setVisible(true);
}

void PortalObjectTeleporter::playEffects(bool entering)
{
    if (!effects.luaState())
        return;
    // Lua arrays start at 1, and the first entry that is not a table ends the list.
    for (int i = 1; effects.isTable(i); ++i) {
        const lua::LuaTable effect = effects.getTable(i);
        const std::string direction = effect.getString("direction");
        if (direction != "both" && direction != (entering ? "in" : "out"))
            continue;
        std::string id;
        if (effect.isTable("id")) {
            const lua::LuaTable ids = effect.getTable("id");
            const int count = ids.size();
            // One id is drawn per call: a random value of 0.5 with four ids gives floor(3.0), the
            // third.
            id = ids.getString(static_cast<int>(std::floor(math::RandomUtil::random() * count + 1)));
        } else {
            id = effect.getString("id");
        }
        const std::string type = effect.getString("type");
        if (type == "particle" && particles) {
            const b2Vec2 at = effect.getBoolean("positionFromPortal")
                                  ? (entering ? entryPortalPosition : targetPosition)
                                  : object->body->GetPosition();
            const float x = at.x * physicsToWorld;
            const float y = at.y * physicsToWorld;
            if (effect.getBoolean("rotationFromPortal"))
                particles->addParticlesWithInitialRotation(id, 1.f, x, y, 0.f, 0.f, 0.f, false, false,
                                                           entering ? portalAngle : targetAngle);
            else
                particles->addParticles(id, 1.f, x, y, 0.f, 0.f, 0.f, false, false);
        }
        // A game without sound makes no audio output.
        if (type == "sound" && resources && resources->getAudioOutput())
            resources->playAudio(id, effect.isNumber("volume") ? effect.getNumber("volume") : 1.f, false, 0);
    }
}
