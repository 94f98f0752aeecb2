#include "core/GameLua.h"
#include "physics/GameObject.h"

#include "lua/LuaRawMethodDispatcher.h"
#include "lua/LuaState.h"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int TRAJECTORY_POINTS = 300;

} // namespace

b2Vec2 capSpeed(const b2Vec2& v, float vmax)
{
    const float speed = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(speed > vmax))
        return v;
    if (std::isfinite(speed))
        return b2Vec2(v.x / speed * vmax, v.y / speed * vmax);
    // The square overflowed: the direction of the components scaled down to at most 1,
    // where an infinite one leads alone. Not a number has no direction and is left.
    b2Vec2 u = v;
    if (std::isinf(v.x) || std::isinf(v.y)) {
        u.x = std::isinf(v.x) ? std::copysign(1.f, v.x) : 0.f;
        u.y = std::isinf(v.y) ? std::copysign(1.f, v.y) : 0.f;
    } else {
        const float largest = std::max(std::fabs(v.x), std::fabs(v.y));
        u.x = v.x / largest;
        u.y = v.y / largest;
    }
    const float length = std::sqrt(u.x * u.x + u.y * u.y);
    return b2Vec2(u.x / length * vmax, u.y / length * vmax);
}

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
    const b2Vec2 v = capSpeed(object->body->GetLinearVelocity(), b2_maxTranslation / h);
    const float g = world->GetGravity().y;
    const float a = v.x * h;
    const float b = v.y * h;
    const float c = g * h2;
    const float px = object->drawX;
    const float py = object->drawY;

    lua_createtable(lua, TRAJECTORY_POINTS - 1, 1);
    for (int n = 0; n < TRAJECTORY_POINTS; ++n) {
        const float i = static_cast<float>(n);
        lua_createtable(lua, 0, 3);
        lua_pushnumber(lua, px + a * i);
        lua_setfield(lua, -2, "x");
        lua_pushnumber(lua, py + b * i + 0.5f * i * i * c + 0.5f * i * c);
        lua_setfield(lua, -2, "y");
        lua_pushnumber(lua, h * i);
        lua_setfield(lua, -2, "t");
        lua_rawseti(lua, -2, n);
    }
    return 1;
}
