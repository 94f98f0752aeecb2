/*
 * Offers event logging to the script through a global table and controls the analytics session
 * behind it. Both constructors tie a session manager to an identity and then register the
 * bindings. Logged events go to the engine's analytics hub, not directly to the session manager.
 */
#include "services/cloud/AnalyticsManager.h"

#include "services/cloud/CloudConfiguration.h"
#include "cloud/analytics/SessionManager.h"
#include "lang/analytics.h"
#include "lua/LuaState.h"

#include <map>
#include <string>

AnalyticsManager::AnalyticsManager(cirrel::Identity* identity, lua::LuaState* state)
    : lua::LuaObject(state),
      m_configuration(nullptr),
      m_identity(identity),
      m_sessionManager(std::make_unique<cirrel::analytics::SessionManager>(identity))
{
    registerLuaBindings(state);
}

// Members are initialised in the order of their declaration, so m_identity is already set when the
// session manager is built from it.
AnalyticsManager::AnalyticsManager(CloudConfiguration* configuration, lua::LuaState* state)
    : lua::LuaObject(state),
      m_configuration(configuration),
      m_identity(configuration->getIdentity()),
      m_sessionManager(std::make_unique<cirrel::analytics::SessionManager>(m_identity.ptr()))
{
    registerLuaBindings(state);
}

AnalyticsManager::~AnalyticsManager()
{
    // The session ends (and flushes) while its identity is still held.
    m_sessionManager.reset();
}

void AnalyticsManager::startSession()
{
    m_sessionManager->startListening();
}

void AnalyticsManager::stopSession()
{
    m_sessionManager->stopListening();
}

void AnalyticsManager::resetIdentity(cirrel::Identity* identity)
{
    // Holds the new identity during the switch, while m_identity still keeps the old one alive
    // until the session manager has let go of it.
    const lang::Ptr<cirrel::Identity> keep(identity);
    m_sessionManager->resetIdentity(identity);
    m_identity = keep;
}

void AnalyticsManager::registerLuaBindings(lua::LuaState* state)
{
    registerLuaMethod("logEvent", this, &AnalyticsManager::logEvent);
    state->globals().setTable("ZelvorAnalytics", *this);
}

int AnalyticsManager::logEvent(lua::LuaState* state)
{
    const int count = state->top();
    const std::string name = state->toString(1);
    std::map<std::string, std::string> parameters;
    if (count == 2 && isLuaString(state, 2)) {
        parameters[state->toString(2)] = "";
    } else if (count == 2 && state->isTable(2)) {
        // next takes the previous key from the stack, so each pass pops only the value. Testing
        // the key's type before toString matters: converting a number key in place would confuse
        // the traversal. Pairs that are not both strings are skipped.
        state->pushNil();
        while (state->next(2)) {
            if (isLuaString(state, -2) && isLuaString(state, -1))
                parameters[state->toString(-2)] = state->toString(-1);
            state->pop(1);
        }
    } else if (count == 3) {
        // Here key and value are converted without a type test, unlike in the two forms above.
        const std::string key = state->toString(2);
        parameters[key] = state->toString(3);
    }
    lang::analytics::log(name, parameters);
    return 0;
}

bool AnalyticsManager::isLuaString(lua::LuaState* state, int index)
{
    return state->type(index) == lua::LuaState::TYPE_STRING;
}
