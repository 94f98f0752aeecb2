#pragma once

#include "framework/App.h"

namespace lua {
class LuaTable;
}

namespace framework {

// Takes each known key whose value has the field's Lua type; every other field
// keeps its value.
void parseConfigFromLuaTable(App::Configuration& config, lua::LuaTable& table);

} // namespace framework
