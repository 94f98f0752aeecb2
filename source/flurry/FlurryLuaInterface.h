#pragma once

#include "lua/LuaObject.h"

namespace lua {
class LuaState;
}

namespace flurry {

class Flurry;

// The script's global "Flurry": logEvent, startSession and endSession, called with a dot.
// The host keeps the Flurry alive as long as this object.
class FlurryLuaInterface : public lua::LuaObject
{
public:
    FlurryLuaInterface(lua::LuaState* state, Flurry* flurry);

private:
    int logEvent(lua::LuaState* state);
    void startSession(const std::string& apiKey);
    void endSession();

    Flurry* m_flurry;
};

} // namespace flurry
