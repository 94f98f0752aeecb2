/*
 * Gives scripts their basic controls by name: a game timer, log output, exit, physics settings and
 * file checks. Three register functions bind the names; calls from a script then land in small
 * methods that mostly set a member or forward to the application, the Box2D world or the log. The
 * frame update reads the physics flag and the level limits when it next runs. The timer methods
 * share one process-wide clock and three members for start, open pause and paused total.
 */
#include "core/GameLua.h"
#include "physics/PhysicsRange.h"

#include "framework/App.h"
#include "framework/OSInterface.h"
#include "io/BundleInputStream.h"
#include "lang/Exception.h"
#include "lang/System.h"
#include "lang/log.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaState.h"

#include <box2d/box2d.h>
#include <lua.hpp>

namespace {

GameLua::Clock s_clock = &lang::System::currentTimeMillis;

} // namespace

// Null brings back the system clock. The clock serves every instance, and a timer already running
// would subtract a start taken from the old one, so resetTimer belongs after a change.
void GameLua::setClock(Clock clock)
{
    s_clock = clock ? clock : &lang::System::currentTimeMillis;
}

void GameLua::registerCoreFunctions()
{
    registerMethod("resetTimer", this, &GameLua::resetTimer);
    // Bound differently because it takes the Lua state, pushes its own result and returns the
    // number of results.
    registerLuaMethod("getGameTimer", this, &GameLua::getGameTimer);
    registerMethod("requestExit", this, &GameLua::requestExit);
    registerMethod("print", this, &GameLua::print);
    registerMethod("printWarning", this, &GameLua::printWarning);
    registerMethod("printError", this, &GameLua::printError);
    registerMethod("printGlobals", this, &GameLua::printGlobals);
    registerMethod("setUpdating", this, &GameLua::setUpdating);
    registerMethod("setEditing", this, &GameLua::setEditing);
    registerMethod("setGameOn", this, &GameLua::setGameOn);
    registerMethod("goToTaskSwitcherLua", this, &GameLua::goToTaskSwitcherLua);
}

void GameLua::registerWorldFunctions()
{
    registerMethod("setPhysicsEnabled", this, &GameLua::setPhysicsEnabled);
    registerMethod("isPhysicsEnabled", this, &GameLua::isPhysicsEnabled);
    registerMethod("setPhysicsSimulationScale", this, &GameLua::setPhysicsSimulationScale);
    registerMethod("setWorldGravity", this, &GameLua::setWorldGravity);
    registerMethod("setMaxTranslation", this, &GameLua::setMaxTranslation);
    registerMethod("setLevelLimits", this, &GameLua::setLevelLimits);
}

void GameLua::registerFileFunctions()
{
    registerMethod("checkForLuaFile", this, &GameLua::checkForLuaFile);
    registerMethod("removeParticleFile", this, &GameLua::removeParticleFile);
    registerMethod("createDirectory", this, &GameLua::createDirectory);
    registerMethod("checkDirectory", this, &GameLua::checkDirectory);
}

void GameLua::resetTimer()
{
    timerStart = s_clock();
    // Also drops an open pause, so a stopTimerPause that follows adds nothing.
    pauseStart = 0;
    pausedTotal = 0;
}

// Whole seconds, rounded to the nearest.
int GameLua::getGameTimer(lua::LuaState* state)
{
    // With 12400 ms since the start and 900 paused, (11500 + 500) / 1000 gives 12; 11499 would
    // give 11. An open pause still counts as played time until stopTimerPause adds it to the
    // total.
    const int64_t seconds = (s_clock() - timerStart - pausedTotal + 500) / 1000;
    lua_pushnumber(state->getLuaState(), static_cast<lua_Number>(seconds));
    return 1;
}

void GameLua::startTimerPause()
{
    // Zero means no pause is open. A second start keeps the first moment, and one stop ends both.
    if (pauseStart == 0)
        pauseStart = s_clock();
}

void GameLua::stopTimerPause()
{
    if (pauseStart <= 0)
        return;
    pausedTotal += s_clock() - pauseStart;
    pauseStart = 0;
}

void GameLua::requestExit()
{
    app->quit(0);
}

void GameLua::print(std::string)
{
}

void GameLua::printWarning(std::string text)
{
    // The text goes in as an argument, so a percent sign from a script is not read as a format.
    lang::log::log("", __FILE__, "printWarning", __LINE__, 2, "%s", text.c_str());
}

void GameLua::printError(std::string text)
{
    lang::log::log("", __FILE__, "printError", __LINE__, 1, "%s", text.c_str());
}

// Walks the table and says nothing: the listing went with the debug output.
void GameLua::printGlobals()
{
    lua_State* lua = m_state->getLuaState();
    lua::LuaStackRestore guard(lua);
    getRef();
    lua_pushnil(lua);
    while (lua_next(lua, -2) != 0)
        lua_pop(lua, 1);
}

void GameLua::setUpdating(bool on)
{
    updating = on;
}

void GameLua::setEditing(bool on)
{
    editing = on;
}

// The device may not sleep while a game is on.
void GameLua::setGameOn(bool on)
{
    app->getOSInterface()->allowSleep(!on);
}

void GameLua::goToTaskSwitcherLua()
{
}

void GameLua::setPhysicsEnabled(bool on)
{
    physicsEnabled = on;
}

bool GameLua::isPhysicsEnabled()
{
    return physicsEnabled;
}

void GameLua::setPhysicsSimulationScale(float scale)
{
    physicsSimulationScale = scale;
}

void GameLua::setWorldGravity(float x, float y)
{
    // A step adds at most a thirtieth of it to a speed.
    PhysicsRange::check("setWorldGravity", "x", x, PhysicsRange::SPEED);
    PhysicsRange::check("setWorldGravity", "y", y, PhysicsRange::SPEED);
    world->SetGravity(b2Vec2(x, y));
}

// The solver reads both; they belong to the process, not to one world.
void GameLua::setMaxTranslation(float t)
{
    PhysicsRange::checkNotNegative("setMaxTranslation", "translation", t, PhysicsRange::TRANSLATION);
    b2_maxTranslation = t;
    // Must change together with the limit: Box2D compares squared lengths, then scales by the
    // plain one. With t = 2, a move of 3 is caught as 9 > 4 and cut to 2.
    b2_maxTranslationSquared = t * t;
}

void GameLua::setLevelLimits(float left, float, float right, float)
{
    // Only the horizontal limits are kept, as integers; reportObjects compares drawX with them.
    levelLimitLeft = lua::detail::toInt(left);
    levelLimitRight = lua::detail::toInt(right);
}

bool GameLua::checkForLuaFile(std::string name)
{
    try {
        // Opening the file is the test, so one that exists but fails to open with a
        // lang::Exception also counts as absent.
        io::BundleInputStream in(app->path(name), io::BundleInputStream::READ_MODE_WHOLE);
    } catch (const lang::Exception&) {
        return false;
    }
    return true;
}

void GameLua::removeParticleFile(std::string)
{
}

void GameLua::createDirectory(std::string)
{
}

bool GameLua::checkDirectory(std::string)
{
    return false;
}
