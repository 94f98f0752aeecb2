#pragma once

#include "lua/LuaKey.h"

namespace lua {
class LuaState;
}

// The keys of the entries and the script members that the frame, the water, the
// force adders and the block contacts use on every step, interned once.
struct GameLuaKeys
{
    explicit GameLuaKeys(lua::LuaState* state);

    // Script members.
    lua::LuaKey updateObjectProperties;
    lua::LuaKey blockCollision;
    lua::LuaKey waterMaxBuoyancyDepth;
    lua::LuaKey timeSinceLevelStart;
    // Members of "objects".
    lua::LuaKey world;
    lua::LuaKey waterLevel;
    lua::LuaKey doNotConsiderAsMovingObjects;
    lua::LuaKey joints;
    // Joint anchors.
    lua::LuaKey x1;
    lua::LuaKey y1;
    lua::LuaKey x2;
    lua::LuaKey y2;
    // Entry fields.
    lua::LuaKey definition;
    lua::LuaKey inBubble;
    lua::LuaKey pinkTimer;
    lua::LuaKey bombTimer;
    lua::LuaKey shootDelayTimer;
    lua::LuaKey homing;
    lua::LuaKey floatability;
    lua::LuaKey isEggGrenade;
    lua::LuaKey timeWithoutMoving;
    lua::LuaKey waterTimerIsActive;
    lua::LuaKey strength;
    lua::LuaKey defence;
    lua::LuaKey ignoreGroundDamage;
    lua::LuaKey noCollisionDamage;
    lua::LuaKey airResistance;
    lua::LuaKey frictionXRelative;
    lua::LuaKey frictionYRelative;
    lua::LuaKey disableForce;
    lua::LuaKey applyForceInterval;
    lua::LuaKey applyForceTimer;
    lua::LuaKey forceRelative;
    lua::LuaKey mass;
    lua::LuaKey forceX;
    lua::LuaKey forceY;
    lua::LuaKey targetVelocity;
};
