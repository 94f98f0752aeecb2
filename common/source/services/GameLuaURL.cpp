// The script's URL fetches and the online level check.
#include "core/GameLua.h"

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
#include <optional>
#include <vector>

namespace {

// Nobody waits for these requests, but a thread that hangs on keeps its connection.
constexpr int REQUEST_TIMEOUT_MS = 10000;

// Returns the whole body or throws; both callers run it on a worker thread and catch what it
// throws.
std::string fetchBody(const std::string& url)
{
    net::HttpRequest request;
    // The shorter of the two timeouts applies, so a lower default is not raised here.
    request.setTimeout(std::min(REQUEST_TIMEOUT_MS, net::HttpRequest::defaultTimeout()));
    net::HttpFileInputStream in(url, request);
    // The size comes from what the stream reports as available. At zero the read is left out and
    // the result is an empty string.
    std::string body(static_cast<size_t>(in.available()), '\0');
    if (!body.empty())
        in.read(body.data(), static_cast<int>(body.size()));
    return body;
}

// As atoi, without its undefined overflow: out-of-range values saturate.
int32_t toInt(const std::string& text)
{
    // Text without leading digits gives 0, and "12abc" gives 12. The clamp matters where long has
    // 64 bits: 3000000000 becomes 2147483647.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// So that a user id cannot add query fields or end the query.
std::string percentEncode(const std::string& text)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte above 127 in a signed char would be negative and c >> 4 would index
    // before the table. "a b&" becomes "a%20b%26", and a UTF-8 character is encoded byte by byte.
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

// Everything a check's thread needs, copied or shared, so that the thread never reaches back into
// the GameLua object. The number tells whether the check is still the latest when its reply
// arrives.
struct GameLua::OnlineRequest : lang::Object
{
    OnlineRequest(const lang::Ptr<OnlineRequests>& requests, uint64_t number, const std::string& url)
        : requests(requests), number(number), url(url)
    {
    }

    const lang::Ptr<OnlineRequests> requests;
    const uint64_t number;
    const std::string url;
};

// Queues the fetch and starts another worker only while fewer than URL_WORKERS exist; otherwise a
// worker already running picks it up. A newer fetch of the same URL takes the place of the older
// one, whose result is then dropped.
void GameLua::startURLThread(std::string url)
{
    bool newWorker = false;
    uint64_t number;
    std::optional<uint64_t> replaced;
    {
        lang::MutexLock lock(online->urlMutex);
        number = ++online->latestFetch;
        online->waitingFetches.push_back({number, url});
        // A URL without an unfinished fetch gets a fresh entry of 0 here, so 0 means there is
        // nothing to replace.
        uint64_t& latest = online->latestFetchOf[url];
        if (latest != 0)
            replaced = latest;
        latest = number;
        // Counts waiting fetches as well as those being downloaded; each path that ends a fetch
        // must take it off once.
        ++online->runningFetches;
        // The slot is taken under the lock, before the thread exists, so the limit holds. When no
        // slot is free the fetch is still not stranded: a worker gives up its slot only under this
        // same lock and only after finding the queue empty.
        if (online->urlWorkers < URL_WORKERS) {
            ++online->urlWorkers;
            newWorker = true;
        }
    }
    if (!newWorker)
        return;
    try {
        // The procedure gets the shared record instead of this object, so a worker can outlast the
        // GameLua that started it.
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&GameLua::checkForURLProc, online), false));
    } catch (...) {
        lang::MutexLock lock(online->urlMutex);
        // Another worker takes it, else the fetch is refused and the one it replaced
        // counts again.
        if (--online->urlWorkers > 0)
            return;
        const auto it = std::find_if(online->waitingFetches.begin(), online->waitingFetches.end(),
                                     [&](const OnlineRequests::Fetch& f) { return f.number == number; });
        // The fetch may be gone from the queue, taken by a worker that has since ended. Then there
        // is nothing to undo here.
        if (it != online->waitingFetches.end()) {
            online->waitingFetches.erase(it);
            --online->runningFetches;
            if (replaced)
                online->latestFetchOf[url] = *replaced;
            else
                online->latestFetchOf.erase(url);
        }
        throw;
    }
}

// A failed fetch is silent: the script never hears of it.
void GameLua::checkForURLProc(lang::Ptr<OnlineRequests> requests)
{
    for (;;) {
        OnlineRequests::Fetch fetch;
        {
            lang::MutexLock lock(requests->urlMutex);
            if (requests->waitingFetches.empty()) {
                // Done in the same locked step as the test for an empty queue, so a fetch queued
                // right afterwards sees the free slot and starts a new worker.
                --requests->urlWorkers;
                return;
            }
            fetch = std::move(requests->waitingFetches.front());
            requests->waitingFetches.pop_front();
            // Replaced while it waited: no need to ask.
            const auto latest = requests->latestFetchOf.find(fetch.url);
            if (latest == requests->latestFetchOf.end() || latest->second != fetch.number) {
                --requests->runningFetches;
                continue;
            }
        }
        // The lock is not held during the download, so the game thread can queue fetches and
        // collect results meanwhile.
        std::string body;
        bool fetched = false;
        try {
            body = fetchBody(fetch.url);
            fetched = true;
        } catch (...) {
        }
        lang::MutexLock lock(requests->urlMutex);
        --requests->runningFetches;
        // One that a later fetch of its URL replaced while it ran no longer counts.
        const auto latest = requests->latestFetchOf.find(fetch.url);
        if (latest == requests->latestFetchOf.end() || latest->second != fetch.number)
            continue;
        // Removed after a failure too, so the next fetch of this URL starts with nothing to
        // replace. A success overwrites an older result the script has not collected yet.
        requests->latestFetchOf.erase(latest);
        if (fetched)
            requests->urlResults[fetch.url] = std::move(body);
    }
}

// Affects only fetches that no worker has taken. Those being downloaded go on and stay in the
// count until they end.
void GameLua::dropWaitingFetches() noexcept
{
    lang::MutexLock lock(online->urlMutex);
    online->runningFetches -= static_cast<int>(online->waitingFetches.size());
    online->waitingFetches.clear();
}

int GameLua::runningURLFetches() const
{
    lang::MutexLock lock(online->urlMutex);
    return online->runningFetches;
}

// Hands finished results to the script, at most one for each URL and in the order of the URLs. The
// swap empties the shared map under the lock, and the calls run without it, so a callback may
// start a new fetch, which needs the same mutex.
void GameLua::checkURLCallbacks()
{
    std::map<std::string, std::string> taken;
    {
        lang::MutexLock lock(online->urlMutex);
        taken.swap(online->urlResults);
    }
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        try {
            call("nativecallback_urlResponse", it->first, it->second);
        } catch (...) {
            // The rest waits for the next frame; a result that arrived meanwhile is newer.
            lang::MutexLock lock(online->urlMutex);
            // Begins after the entry whose callback threw, so that one is not delivered again.
            // emplace leaves an existing entry alone, which keeps the newer result.
            for (auto rest = std::next(it); rest != taken.end(); ++rest)
                online->urlResults.emplace(rest->first, std::move(rest->second));
            throw;
        }
    }
}

// Starts a check on its own thread and returns at once; the script polls getOnlineCheckStatus for
// the outcome. The status is 0 while the check runs, 1 after a reply and -1 after a failure.
void GameLua::checkLevelAvailabilityOnline()
{
    try {
        std::string url = isString("LEVEL_URL_BASE") ? getString("LEVEL_URL_BASE") : std::string();
        const lua::LuaTable settings = getTable("settings");
        if (settings.isString("uid")) {
            const std::string uid = settings.getString("uid");
            // Joined with '&', so the base URL has to have begun its query already.
            if (!uid.empty())
                url += "&uid=" + percentEncode(uid);
        }
        uint64_t number;
        {
            lang::MutexLock lock(online->onlineCheckMutex);
            // The new number and the reset status are set in one locked step. From here on an
            // older check that finishes finds its number outdated and leaves the status alone.
            number = ++online->latestCheck;
            online->onlineCheckTimeToNext = -1;
            online->onlineCheckStatus = 0;
        }
        lang::Ptr<OnlineRequest> request(new OnlineRequest(online, number, url));
        lang::Ptr<lang::Thread> thread(
            new lang::Thread(lang::Functor(&GameLua::checkLevelAvailabilityOnlineProc, request), false));
    } catch (const std::exception&) {
        lang::log::log("", __FILE__, "checkLevelAvailabilityOnline", __LINE__, 1,
                       "Failed to create thread for main menu image loading.");
        // A check that never ran must not read as an earlier success, nor a check still
        // running replace this outcome.
        lang::MutexLock lock(online->onlineCheckMutex);
        ++online->latestCheck;
        online->onlineCheckStatus = -1;
        online->onlineCheckTimeToNext = -1;
    }
}

// Reads the reply as a comma-separated list of names and values: "today,abc,seconds-to-next,3600"
// sets today to "abc" and timeToNext to 3600. Unknown names are passed over.
void GameLua::checkLevelAvailabilityOnlineProc(lang::Ptr<OnlineRequest> request)
{
    int32_t status = -1;
    int32_t timeToNext = -1;
    std::optional<std::string> today;
    try {
        const std::string body = fetchBody(request->url);
        std::vector<std::string> tokens = lang::string::split(body, ",");
        // Neither an empty reply nor a trailing comma makes a token.
        if (!tokens.empty() && tokens.back().empty())
            tokens.pop_back();
        // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty
        // list. It also keeps a name at the very end from being read without a value.
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == "today")
                today = tokens[i + 1];
            else if (tokens[i] == "seconds-to-next")
                timeToNext = toInt(tokens[i + 1]);
        }
        // Any reply that was fetched and parsed counts as success, even one that contains neither
        // name.
        status = 1;
    } catch (...) {
        timeToNext = -1;
    }
    OnlineRequests& requests = *request->requests;
    lang::MutexLock lock(requests.onlineCheckMutex);
    // A later check owns the status now.
    if (request->number != requests.latestCheck)
        return;
    // A reply without "today", or a failed check, leaves the value of an earlier check in place.
    if (today)
        requests.onlineCheckToday = *today;
    requests.onlineCheckTimeToNext = timeToNext;
    requests.onlineCheckStatus = status;
}

// All three values are copied under one lock, so the script never sees the status of one check
// beside the time of another.
int GameLua::getOnlineCheckStatus(lua::LuaState* state)
{
    lua::LuaTable result(state);
    {
        lang::MutexLock lock(online->onlineCheckMutex);
        result.setNumber("status", static_cast<float>(online->onlineCheckStatus));
        result.setString("today", online->onlineCheckToday);
        result.setNumber("timeToNext", static_cast<float>(online->onlineCheckTimeToNext));
    }
    lua::LuaState::pushTable(state->getLuaState(), &result);
    return 1;
}
