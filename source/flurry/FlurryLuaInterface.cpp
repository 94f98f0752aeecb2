/*
 * Publishes the analytics object to scripts as a global table. The session methods take typed
 * arguments and just forward; logEvent reads the Lua stack itself, because its arguments vary in
 * number and type, and turns each accepted form into one parameter map.
 */
#include "flurry/FlurryLuaInterface.h"

#include "flurry/Flurry.h"
#include "lua/LuaState.h"

#include <map>
#include <string>

namespace flurry {

FlurryLuaInterface::FlurryLuaInterface(lua::LuaState* state, Flurry* flurry) : lua::LuaObject(state), m_flurry(flurry)
{
    registerLuaMethod("logEvent", this, &FlurryLuaInterface::logEvent);
    registerMethod("startSession", this, &FlurryLuaInterface::startSession);
    registerMethod("endSession", this, &FlurryLuaInterface::endSession);
    state->globals().setTable("Flurry", *this);
}

// logEvent(name), (name, key), (name, {key = value, ...}) or (name, key, value).
int FlurryLuaInterface::logEvent(lua::LuaState* state)
{
    const int count = state->top();
    const std::string name = state->toString(1);
    std::map<std::string, std::string> parameters;
    if (count == 2 && state->type(2) == lua::LuaState::TYPE_STRING) {
        // A lone key is logged with an empty value.
        parameters[state->toString(2)] = "";
    } else if (count == 2 && state->isTable(2)) {
        // A nil key starts the traversal; next() replaces the key on top with the following key
        // and its value.
        state->pushNil();
        while (state->next(2)) {
            // type() instead of isString(): numbers are not keys or values here.
            if (state->type(-2) == lua::LuaState::TYPE_STRING && state->type(-1) == lua::LuaState::TYPE_STRING)
                parameters[state->toString(-2)] = state->toString(-1);
            // Drops the value but leaves the key, which next() needs to find the following entry.
            state->pop(1);
        }
    } else if (count == 3) {
        // logEvent("buy", "item", "sword") gives the single parameter item=sword.
        const std::string key = state->toString(2);
        parameters[key] = state->toString(3);
    }
    // Argument forms not matched above, such as a number as the second of two, still log the name,
    // without parameters.
    m_flurry->logEvent(name, parameters);
    return 0;
}

void FlurryLuaInterface::startSession(const std::string& apiKey)
{
    m_flurry->startSession(apiKey);
}

void FlurryLuaInterface::endSession()
{
    m_flurry->endSession();
}

} // namespace flurry
