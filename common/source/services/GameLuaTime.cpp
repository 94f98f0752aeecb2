// The script's local time, time differences, interface language, device facts,
// program launches and exact sums.
#include "core/GameLua.h"

#include "game/Resources.h"
#include "game/TextGroupSet.h"
#include "lang/Math.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"
#include "pf/DeviceInfo.h"
#include "pf/Launcher.h"
#include "pf/Locale.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

namespace {

// Lua numbers are doubles here: fields are read without narrowing to float.
double numberField(const lua::LuaTable& table, const char* key)
{
    // The guard takes the pushed member off the Lua stack again on return, so reading a field
    // leaves the stack as it was, whichever way the function ends.
    lua_State* lua = table.luaState()->getLuaState();
    lua::LuaStackRestore guard(lua);
    table.pushMember(key);
    return lua::detail::toNumber(lua, -1);
}

// Truncated toward zero, saturating at the int64 range; NaN gives 0.
int64_t toInt64(double v)
{
    return lang::Math::truncateSaturated<int64_t>(v);
}

// A calendar field: int range, offset applied without overflow.
int calendarField(double v, int offset)
{
    // The offset is subtracted: a year of 2024 with offset 1900 gives 124, and a month of 3 with
    // offset 1 gives 2. A huge value stops at the int limits instead of wrapping in the cast.
    const int64_t field =
        std::clamp<int64_t>(lang::Math::addSaturated<int64_t>(toInt64(v), -offset), std::numeric_limits<int>::min(),
                            std::numeric_limits<int>::max());
    return static_cast<int>(field);
}

// Year, month and day are read without a test, while the time of day is optional: a table with
// only a date means midnight, because the struct was zeroed first.
void getTimeAsStruct(const lua::LuaTable& t, std::tm& out)
{
    out = std::tm();
    // Zero tells mktime to take the fields as standard time. Both sides of a difference are read
    // this way, so a daylight saving switch between them adds or removes no hour.
    out.tm_isdst = 0;
    out.tm_year = calendarField(numberField(t, "year"), 1900);
    out.tm_mon = calendarField(numberField(t, "month"), 1);
    out.tm_mday = calendarField(numberField(t, "day"), 0);
    if (t.isNumber("hour"))
        out.tm_hour = calendarField(numberField(t, "hour"), 0);
    if (t.isNumber("minutes"))
        out.tm_min = calendarField(numberField(t, "minutes"), 0);
    if (t.isNumber("seconds"))
        out.tm_sec = calendarField(numberField(t, "seconds"), 0);
}

// a - b in seconds, both read as local time without daylight saving.
double timeDiff(const lua::LuaTable& a, const lua::LuaTable& b)
{
    // Both must be writable, since mktime normalises the struct it is given: day 32 of January
    // becomes 1 February.
    std::tm ta, tb;
    getTimeAsStruct(a, ta);
    getTimeAsStruct(b, tb);
    return std::difftime(std::mktime(&ta), std::mktime(&tb));
}

// Expects the target table on top of the stack. With key and value pushed the table sits at -3,
// and lua_rawset pops both, so the table is on top again for the next call. Metamethods are not
// run.
void setField(lua_State* lua, const char* key, double value)
{
    lua_pushstring(lua, key);
    lua_pushnumber(lua, value);
    lua_rawset(lua, -3);
}

} // namespace

void GameLua::registerTimeFunctions()
{
    // Methods bound with registerMethod take and return plain C++ values. Those bound with
    // registerLuaMethod read their arguments from the Lua stack and return the number of results
    // they pushed.
    registerMethod("getCurrentTime", this, &GameLua::getCurrentTime);
    registerLuaMethod("getTimeDifference", this, &GameLua::getTimeDifference);
    registerLuaMethod("getTimeDifferenceInSeconds", this, &GameLua::getTimeDifferenceInSeconds);
    registerMethod("getCurrentLocale", this, &GameLua::getCurrentLocale);
    registerMethod("getManufacturer", this, &GameLua::getManufacturer);
    registerMethod("getModel", this, &GameLua::getModel);
    registerMethod("getOSVersion", this, &GameLua::getOSVersion);
    registerMethod("getOSName", this, &GameLua::getOSName);
    registerMethod("canOpenProgram", this, &GameLua::canOpenProgram);
    registerMethod("openProgram", this, &GameLua::openProgram);
    registerMethod("native_sumLuaIntegerTableToString", this, &GameLua::sumLuaIntegerTableToString);
}

lua::LuaTable GameLua::getCurrentTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local;
    // The reentrant form fills the caller's struct rather than a static one shared with other
    // threads.
    localtime_r(&now, &local);
    lua::LuaTable t(m_state);
    // The year and month offsets are the ones getTimeAsStruct takes off again, so this table can
    // be passed straight to the two difference functions. The values are small enough for float to
    // hold exactly.
    t.setNumber("year", static_cast<float>(local.tm_year + 1900));
    t.setNumber("month", static_cast<float>(local.tm_mon + 1));
    t.setNumber("day", static_cast<float>(local.tm_mday));
    t.setNumber("hour", static_cast<float>(local.tm_hour));
    t.setNumber("minutes", static_cast<float>(local.tm_min));
    t.setNumber("seconds", static_cast<float>(local.tm_sec));
    return t;
}

// The sign is kept: the result is positive when the first table is the later time.
int GameLua::getTimeDifferenceInSeconds(lua::LuaState* state)
{
    const lua::LuaTable a = state->toTable(1);
    const lua::LuaTable b = state->toTable(2);
    lua_pushnumber(state->getLuaState(), timeDiff(a, b));
    return 1;
}

// The order of the arguments does not matter, as the absolute difference is split. For 93784
// seconds, m is 1563 and h is 26, which gives 1 day, 2 hours, 3 minutes and 4 seconds.
int GameLua::getTimeDifference(lua::LuaState* state)
{
    const lua::LuaTable a = state->toTable(1);
    const lua::LuaTable b = state->toTable(2);
    // 64 bits: spans of 2^32 seconds and more stay defined.
    const int64_t s = toInt64(std::fabs(timeDiff(a, b)));
    const int64_t m = s / 60, h = m / 60;
    lua_State* lua = state->getLuaState();
    lua_newtable(lua);
    setField(lua, "days", static_cast<double>(h / 24));
    setField(lua, "hours", static_cast<double>(h % 24));
    setField(lua, "minutes", static_cast<double>(m % 60));
    setField(lua, "seconds", static_cast<double>(s % 60));
    return 1;
}

// Walks the user's languages in order of preference and takes the first that the text group
// offers. Without the group, codes stays empty and the default is used.
void GameLua::getCurrentLocale()
{
    lang::Ptr<pf::Locale> locale = new pf::Locale();
    const std::vector<std::string> preferred = locale->getPreferedLanguages();
    std::vector<std::string> codes;
    if (const game::TextGroupSet* set = resources->getTextGroupSet("TEXTS_BASIC"))
        codes = set->getLocales();
    std::string chosen = "en_EN";
    for (const std::string& language : preferred) {
        // The codes must be equal as whole strings; a language in another regional form does not
        // match.
        if (std::find(codes.begin(), codes.end(), language) != codes.end()) {
            chosen = language;
            break;
        }
    }
    // The texts are loaded before the locale is put to use.
    resources->loadLocale("TEXTS_BASIC", chosen);
    resources->useLocale(chosen);
}

// This and the next three methods create a DeviceInfo for each call and keep nothing between
// calls.
std::string GameLua::getManufacturer()
{
    lang::Ptr<pf::DeviceInfo> info = new pf::DeviceInfo();
    return info->getManufacturer();
}

std::string GameLua::getModel()
{
    lang::Ptr<pf::DeviceInfo> info = new pf::DeviceInfo();
    return info->getModel();
}

std::string GameLua::getOSVersion()
{
    lang::Ptr<pf::DeviceInfo> info = new pf::DeviceInfo();
    return info->getOSVersion();
}

std::string GameLua::getOSName()
{
    lang::Ptr<pf::DeviceInfo> info = new pf::DeviceInfo();
    return info->getOSName();
}

bool GameLua::canOpenProgram(std::string name)
{
    lang::Ptr<pf::Launcher> launcher = new pf::Launcher();
    return launcher->canOpenProgram(name);
}

// Does not ask canOpenProgram first; the result is the launcher's own answer.
bool GameLua::openProgram(std::string name)
{
    lang::Ptr<pf::Launcher> launcher = new pf::Launcher();
    return launcher->openProgram(name);
}

// Adds the entries from index 1 up to the first that is not a number, each rounded down: {1.5,
// -1.5} gives 1 + -2 = -1. The sum is returned as text because a Lua double holds integers exactly
// only up to 2^53.
std::string GameLua::sumLuaIntegerTableToString(lua::LuaTable table)
{
    lua_State* lua = m_state->getLuaState();
    int64_t sum = 0;
    for (int i = 1; table.isNumber(i); ++i) {
        // Scoped to one pass, so a long table does not pile its entries up on the Lua stack.
        lua::LuaStackRestore guard(lua);
        table.pushMember(i);
        const int64_t value = toInt64(std::floor(lua::detail::toNumber(lua, -1)));
        // Addition overflows only when both operands have the same sign, so the sign of value
        // tells which limit was passed. The wrapped sum is replaced by that limit, and later
        // entries count on from there.
        if (__builtin_add_overflow(sum, value, &sum))
            sum = value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    // An int64 needs at most 20 characters, sign included. to_chars writes no terminator, so the
    // string is built from the range it filled.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, sum);
    return std::string(digits, result.ptr);
}
