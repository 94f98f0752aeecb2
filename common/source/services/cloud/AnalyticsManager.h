#pragma once

#include "cloud/Identity.h"
#include "lang/Ptr.h"
#include "lua/LuaObject.h"

#include <memory>

class CloudConfiguration;

namespace cirrel::analytics {
class SessionManager;
}

namespace lua {
class LuaState;
}

// The script's global "ZelvorAnalytics": logEvent hands events to the engine's
// analytics hub, whose SDK session the object runs for the game.
class AnalyticsManager : public lua::LuaObject
{
public:
    AnalyticsManager(cirrel::Identity* identity, lua::LuaState* state);
    // With the configuration's device identity.
    AnalyticsManager(CloudConfiguration* configuration, lua::LuaState* state);
    ~AnalyticsManager() override;

    void startSession();
    void stopSession();
    // Queued events are stored under the old identity before the new one takes over.
    void resetIdentity(cirrel::Identity* identity);

    void registerLuaBindings(lua::LuaState* state);
    // logEvent(name), (name, key), (name, {key = value, ...}) or (name, key, value).
    int logEvent(lua::LuaState* state);
    // Of Lua type string: numbers are not strings here.
    static bool isLuaString(lua::LuaState* state, int index);

private:
    [[maybe_unused]] CloudConfiguration* const m_configuration;
    // The session's identity stays alive while the session uses it.
    lang::Ptr<cirrel::Identity> m_identity;
    std::unique_ptr<cirrel::analytics::SessionManager> m_sessionManager;
};
