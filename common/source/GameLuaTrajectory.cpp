/*
 * Gives the script a preview of an object's flight: the body's velocity and the world's gravity go
 * into a closed formula that fills a Lua table of points, so the world itself is never stepped.
 */
#include "GameLua.h"
#include "GameObject.h"

#include "lua/LuaRawMethodDispatcher.h"
#include "lua/LuaState.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>

namespace {

constexpr int TRAJECTORY_POINTS = 300;

} // namespace

void GameLua::registerTrajectoryFunctions()
{
    registerLuaMethod("getTrajectory", this, &GameLua::getTrajectory);
}

// Free flight under gravity, step by step as Box2D integrates it (velocity before
// position); no object gives nil.
int GameLua::getTrajectory(lua::LuaState* state)
{
    lua_State* lua = state->getLuaState();
    const GameObject* object = getGameObject(lua::detail::readString(lua, 1));
    if (!object) {
        lua_pushnil(lua);
        return 1;
    }
    const float h = 1.0f / 30.0f;
    const float h2 = h * h;
    b2Vec2 v = object->body->GetLinearVelocity();
    const float g = world->GetGravity().y;
    // Box2D moves a body at most b2_maxTranslation per step. A faster start is scaled as a whole
    // vector, so its direction stays.
    const float vmax = b2_maxTranslation / h;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y);
    if (speed > vmax) {
        v.x = v.x / speed * vmax;
        v.y = v.y / speed * vmax;
    }
    const float a = v.x * h;
    const float b = v.y * h;
    const float c = g * h2;
    const float px = object->drawX;
    const float py = object->drawY;

    // Keys start at 0, so 299 entries fit the array part and key 0 takes the one hash slot.
    lua_createtable(lua, TRAJECTORY_POINTS - 1, 1);
    for (int n = 0; n < TRAJECTORY_POINTS; ++n) {
        const float i = static_cast<float>(n);
        lua_createtable(lua, 0, 3);
        lua_pushnumber(lua, px + a * i);
        lua_setfield(lua, -2, "x");
        // Step k adds b + k * c, which sums to n * b + c * n * (n + 1) / 2; n = 2 gives 2b + 3c.
        lua_pushnumber(lua, py + b * i + 0.5f * i * i * c + 0.5f * i * c);
        lua_setfield(lua, -2, "y");
        lua_pushnumber(lua, h * i);
        lua_setfield(lua, -2, "t");
        lua_rawseti(lua, -2, n);
    }
    return 1;
}
