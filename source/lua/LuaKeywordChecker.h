#pragma once

namespace lua {

// Decides which table keys can be written as bare Lua names.
class LuaKeywordChecker
{
public:
    // A non-empty ASCII identifier that is not one of Lua's reserved words; false for null.
    static bool isValidKeyName(const char* name);
};

} // namespace lua
