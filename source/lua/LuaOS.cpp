/*
 * Implements the time functions that scripts see and registers them in the os table. os_date turns
 * a time number into text or a table of fields, and os_time turns such a table back into a number.
 * The field helpers work on the table at the top of the stack, so their callers keep it there.
 * Times outside the range of time_t come out as nil from os_date and as NaN from os_difftime,
 * instead of raising an error.
 */
#include "lua/LuaOS.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

namespace lua::detail {

namespace {

// False for NaN and values outside time_t, which localtime and mktime cannot take.
bool toTime(double value, time_t& out)
{
    constexpr double limit = 9.2233720368547758e18;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(value > -limit && value < limit))
        return false;
    out = static_cast<time_t>(value);
    return true;
}

// Kept well inside int so that the month and year offsets cannot overflow;
// such dates make mktime fail anyway.
int toField(double value)
{
    constexpr double limit = 1e9;
    if (std::isnan(value))
        return 0;
    if (value > limit)
        return static_cast<int>(limit);
    if (value < -limit)
        return static_cast<int>(-limit);
    return static_cast<int>(value);
}

void setField(lua_State* lua, const char* key, int value)
{
    lua_pushinteger(lua, value);
    lua_setfield(lua, -2, key);
}

void setBoolField(lua_State* lua, const char* key, int value)
{
    // A negative flag means that daylight saving is unknown, so the field stays absent.
    if (value < 0)
        return;
    lua_pushboolean(lua, value);
    lua_setfield(lua, -2, key);
}

int getBoolField(lua_State* lua, const char* key)
{
    lua_getfield(lua, -1, key);
    // An absent field gives -1, which leaves the daylight saving decision to mktime.
    const int result = lua_isnil(lua, -1) ? -1 : lua_toboolean(lua, -1);
    lua_pop(lua, 1);
    return result;
}

// A negative default marks a required field.
int getField(lua_State* lua, const char* key, int defaultValue)
{
    lua_getfield(lua, -1, key);
    int result;
    // Numeric strings count as numbers here, so "7" is taken as 7.
    if (lua_isnumber(lua, -1)) {
        result = toField(lua_tonumber(lua, -1));
    } else {
        if (defaultValue < 0)
            return luaL_error(lua, "field '%s' missing in date table", key);
        result = defaultValue;
    }
    lua_pop(lua, 1);
    return result;
}

const luaL_Reg osFunctions[] = {
    {"clock", os_clock},
    {"date", os_date},
    {"difftime", os_difftime},
    {"time", os_time},
    {nullptr, nullptr},
};

} // namespace

int os_clock(lua_State* lua)
{
    lua_pushnumber(lua, static_cast<lua_Number>(clock()) / static_cast<lua_Number>(CLOCKS_PER_SEC));
    return 1;
}

int os_date(lua_State* lua)
{
    const char* s = luaL_optstring(lua, 1, "%c");
    time_t t = 0;
    bool valid = true;
    if (lua_isnoneornil(lua, 2))
        t = time(nullptr);
    else
        valid = toTime(luaL_checknumber(lua, 2), t);
    struct tm parts;
    struct tm* stm = nullptr;
    // A leading ! selects UTC; the rest is the format.
    if (*s == '!') {
        ++s;
        if (valid)
            stm = gmtime_r(&t, &parts);
    } else if (valid) {
        stm = localtime_r(&t, &parts);
    }
    if (!stm) {
        lua_pushnil(lua);
    } else if (std::strcmp(s, "*t") == 0) {
        lua_createtable(lua, 0, 9);
        setField(lua, "sec", stm->tm_sec);
        setField(lua, "min", stm->tm_min);
        setField(lua, "hour", stm->tm_hour);
        setField(lua, "day", stm->tm_mday);
        // C counts months from 0 and years from 1900: a tm_mon of 2 and a tm_year of 124 become 3
        // and 2024.
        setField(lua, "month", stm->tm_mon + 1);
        setField(lua, "year", stm->tm_year + 1900);
        setField(lua, "wday", stm->tm_wday + 1);
        setField(lua, "yday", stm->tm_yday + 1);
        setBoolField(lua, "isdst", stm->tm_isdst);
    } else {
        char conversion[3] = {'%', 0, 0};
        luaL_Buffer b;
        luaL_buffinit(lua, &b);
        for (; *s; ++s) {
            // Each conversion is expanded alone, so the buffer bounds one piece and not the whole
            // result; a lone % at the end is copied as it is.
            if (*s != '%' || s[1] == '\0') {
                luaL_addchar(&b, *s);
            } else {
                char buff[200];
                conversion[1] = *(++s);
                const size_t len = strftime(buff, sizeof(buff), conversion, stm);
                luaL_addlstring(&b, buff, len);
            }
        }
        luaL_pushresult(&b);
    }
    return 1;
}

int os_difftime(lua_State* lua)
{
    time_t t1 = 0;
    time_t t2 = 0;
    const bool valid = toTime(luaL_checknumber(lua, 1), t1) && toTime(luaL_optnumber(lua, 2, 0), t2);
    lua_pushnumber(lua, valid ? difftime(t1, t2) : std::numeric_limits<double>::quiet_NaN());
    return 1;
}

int os_time(lua_State* lua)
{
    time_t t;
    if (lua_isnoneornil(lua, 1)) {
        t = time(nullptr);
    } else {
        struct tm ts;
        std::memset(&ts, 0, sizeof(ts));
        luaL_checktype(lua, 1, LUA_TTABLE);
        // Drops further arguments so that the table is on top, where the field getters look.
        lua_settop(lua, 1);
        ts.tm_sec = getField(lua, "sec", 0);
        ts.tm_min = getField(lua, "min", 0);
        ts.tm_hour = getField(lua, "hour", 12);
        ts.tm_mday = getField(lua, "day", -1);
        ts.tm_mon = getField(lua, "month", -1) - 1;
        ts.tm_year = getField(lua, "year", -1) - 1900;
        ts.tm_isdst = getBoolField(lua, "isdst");
        // mktime normalizes fields that are out of range, so day 32 of January becomes 1 February.
        t = mktime(&ts);
    }
    if (t == static_cast<time_t>(-1))
        lua_pushnil(lua);
    else
        lua_pushnumber(lua, static_cast<lua_Number>(t));
    return 1;
}

int luaopen_os(lua_State* lua)
{
    luaL_register(lua, "os", osFunctions);
    return 1;
}

} // namespace lua::detail
