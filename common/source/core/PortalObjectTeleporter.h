#pragma once

#include "physics/ObjectTeleporter.h"

#include "lua/LuaTable.h"

#include <string>

class GameLua;
class Particles;

namespace game {
class Resources;
}

// The teleport of an object that touches a portal: it waits until the object is deep
// enough in the entry portal, then moves it to the mirrored place at the target with
// a recalculated velocity, optionally hidden in transit for a delay.
class PortalObjectTeleporter : public ObjectTeleporter
{
public:
    PortalObjectTeleporter(GameObject* object, b2Vec2 exitPosition, float exitAngle, float minSpeedOut,
                           std::string entryPortalName, b2Vec2 entryPoint, b2Vec2 entryPortalPosition,
                           float portalAngle, std::string targetName, b2Vec2 targetPosition, float targetAngle,
                           float delay, game::Resources* resources, Particles* particles, float physicsToWorld,
                           lua::LuaTable effects,
                           GameLua* owner);

    bool update(float dt) override;
    // Never once removed: its own removal of the object ends the portal contact.
    bool canBeAborted() const override { return !started && !removed; }
    bool removeOnObjectRemove() const override { return !removed; }
    ObjectTeleporter* inheritCopy(GameObject* object) const override;

    void recalculateLinearVelocity();
    void playEffects(bool entering);
    void restoreObject();

    b2Vec2 getExitVelocity() const { return exitVelocity; }
    b2Vec2 getExitPosition() const { return exitPosition; }
    bool isStarted() const { return started; }
    const std::string& getEntryPortalName() const { return entryPortalName; }
    const std::string& getTargetName() const { return targetName; }
    // Told when the entry portal is removed; another object may take its name later.
    void losePortal() { portalLost = true; }
    bool isPortalLost() const { return portalLost; }

private:
    std::string entryPortalName;
    std::string targetName;
    lua::LuaTable effects;
    game::Resources* resources;
    Particles* particles;
    b2Vec2 entryPoint;
    b2Vec2 entryPortalPosition;
    float portalAngle;
    float portalCos;
    float portalSin;
    b2Vec2 targetPosition;
    float targetAngle;
    float targetCos;
    float targetSin;
    float delayLeft;
    float physicsToWorld;
    float minSpeedOut;
    bool started;
    bool velocityPending;
    bool removed;
    bool portalLost = false;
    GameLua* owner;
};

// acos of a cosine that rounding may have pushed just outside [-1, 1].
float clampedAcos(float cosine);
