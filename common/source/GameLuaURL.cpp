// The script's URL fetches and the online level check.
#include "GameLua.h"

#include "lang/Functor.h"
#include "lang/log.h"
#include "lang/string.h"
#include "lua/LuaState.h"
#include "lua/LuaTable.h"
#include "net/HttpFileInputStream.h"
#include "net/HttpRequest.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <vector>

namespace {

// The game thread waits for these requests, so none may hang on.
constexpr int REQUEST_TIMEOUT_MS = 10000;

std::string fetchBody(const std::string& url)
{
    net::HttpRequest request;
    request.setTimeout(std::min(REQUEST_TIMEOUT_MS, net::HttpRequest::defaultTimeout()));
    net::HttpFileInputStream in(url, request);
    std::string body(static_cast<size_t>(in.available()), '\0');
    if (!body.empty())
        in.read(body.data(), static_cast<int>(body.size()));
    return body;
}

// As atoi, without its undefined overflow: out-of-range values saturate.
int32_t toInt(const std::string& text)
{
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// So that a user id cannot add query fields or end the query.
std::string percentEncode(const std::string& text)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

} // namespace

void GameLua::registerURLFunctions()
{
    registerMethod("native_startURLThread", this, &GameLua::startURLThread);
    registerMethod("checkLevelAvailabilityOnline", this, &GameLua::checkLevelAvailabilityOnline);
    registerLuaMethod("getOnlineCheckStatus", this, &GameLua::getOnlineCheckStatus);
}

// Replacing the thread object joins the previous fetch first.
void GameLua::startURLThread(std::string url)
{
    urlThread = new lang::Thread(lang::Functor(&GameLua::checkForURLProc, this, url), true);
}

// A failed fetch is silent: the script never hears of it.
void GameLua::checkForURLProc(std::string url)
{
    try {
        std::string body = fetchBody(url);
        lang::MutexLock lock(urlMutex);
        urlResults[url] = std::move(body);
    } catch (...) {
    }
}

void GameLua::checkURLCallbacks()
{
    std::map<std::string, std::string> taken;
    {
        lang::MutexLock lock(urlMutex);
        taken.swap(urlResults);
    }
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        try {
            call("nativecallback_urlResponse", it->first, it->second);
        } catch (...) {
            // The rest waits for the next frame; a result that arrived meanwhile is newer.
            lang::MutexLock lock(urlMutex);
            for (auto rest = std::next(it); rest != taken.end(); ++rest)
                urlResults.emplace(rest->first, std::move(rest->second));
            throw;
        }
    }
}

void GameLua::checkLevelAvailabilityOnline()
{
    try {
        std::string url = isString("LEVEL_URL_BASE") ? getString("LEVEL_URL_BASE") : std::string();
        const lua::LuaTable settings = getTable("settings");
        if (settings.isString("uid")) {
            const std::string uid = settings.getString("uid");
            if (!uid.empty())
                url += "&uid=" + percentEncode(uid);
        }
        // Joined at once: the check is over when the thread object goes.
        lang::Thread check(lang::Functor(&GameLua::checkLevelAvailabilityOnlineProc, this, url), true);
    } catch (const std::exception&) {
        lang::log::log("", __FILE__, "checkLevelAvailabilityOnline", __LINE__, 1,
                       "Failed to create thread for main menu image loading.");
        // A check that never ran must not read as an earlier success.
        lang::MutexLock lock(onlineCheckMutex);
        onlineCheckStatus = -1;
        onlineCheckTimeToNext = -1;
    }
}

void GameLua::checkLevelAvailabilityOnlineProc(std::string url)
{
    lang::MutexLock lock(onlineCheckMutex);
    onlineCheckTimeToNext = -1;
    onlineCheckStatus = 0;
    try {
        const std::string body = fetchBody(url);
        std::vector<std::string> tokens = lang::string::split(body, ",");
        // Neither an empty reply nor a trailing comma makes a token.
        if (!tokens.empty() && tokens.back().empty())
            tokens.pop_back();
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == "today")
                onlineCheckToday = tokens[i + 1];
            else if (tokens[i] == "seconds-to-next")
                onlineCheckTimeToNext = toInt(tokens[i + 1]);
        }
        onlineCheckStatus = 1;
    } catch (...) {
        onlineCheckStatus = -1;
    }
}

int GameLua::getOnlineCheckStatus(lua::LuaState* state)
{
    lua::LuaTable result(state);
    {
        lang::MutexLock lock(onlineCheckMutex);
        result.setNumber("status", static_cast<float>(onlineCheckStatus));
        result.setString("today", onlineCheckToday);
        result.setNumber("timeToNext", static_cast<float>(onlineCheckTimeToNext));
    }
    lua::LuaState::pushTable(state->getLuaState(), &result);
    return 1;
}
