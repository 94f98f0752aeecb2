/*
 * Builds the comma-separated list of tracked games installed here from a reply of the ad service.
 * The constructor uses the reply kept in the registry and, when that is missing, unreadable or
 * past its ttl, starts a worker that fetches, stores and applies a new one, then posts UPDATED.
 * Until then appsList returns the old cached list or an empty one. The worker may replace the list
 * while others read it, so both sides take m_mutex.
 */
#include "cloud/ads/InstallTracker.h"

#include "cloud/Clock.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ads/AdService.h"
#include "lang/Functor.h"
#include "lang/Math.h"
#include "lang/log.h"
#include "pf/Launcher.h"
#include "util/RegistryAccessor.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/InstallTracker";

lang::Ptr<InstallTracker>& sharedTracker()
{
    static lang::Ptr<InstallTracker> tracker;
    return tracker;
}

// ts plus ttl hours; the reply's ttl may be any number, so the end saturates.
int64_t cacheEnd(int64_t ts, int64_t ttl)
{
    constexpr int64_t HOUR = 3600;
    constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
    constexpr int64_t MIN = std::numeric_limits<int64_t>::min();
    // Clamping ttl first keeps the multiplication by HOUR from overflowing; addSaturated then
    // covers the sum. With ts 1000 and ttl 2 the result is 1000 + 7200 = 8200.
    return lang::Math::addSaturated(ts, std::clamp(ttl, MIN / HOUR, MAX / HOUR) * HOUR);
}

// A number of the entry as a 64-bit integer, exact within the range, else saturated
// by its sign and size.
int64_t integerOf(const util::JSON& entry, const char* key)
{
    const double d = entry.getDouble(key);
    // The bounds are -2^63, which still fits, and 2^63, which is one past the largest int64_t and
    // so excluded. NaN fails both comparisons and goes to truncateSaturated.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return entry.getInt64(key);
    return lang::Math::truncateSaturated<int64_t>(d);
}

} // namespace

InstallTracker::InstallTracker(Identity* identity)
{
    try {
        util::RegistryAccessor accessor;
        const util::JSON entry = accessor.registry()["ads"]["installTracker"];
        if (entry.has("ts")) {
            updateAppsList(entry);
            // A missing "ttl" throws: such an entry counts as unreadable.
            if (Clock::seconds() < cacheEnd(integerOf(entry, "ts"), integerOf(entry, "ttl")))
                return;
        }
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "InstallTracker", __LINE__, 2, "Failed to read tracked apps: %s", e.what());
    }
    // Listening comes before the thread starts: a quick worker could otherwise post UPDATED before
    // onUpdated is there to release it.
    m_updatedLink = lang::event::listen(UPDATED, [this] { onUpdated(); });
    m_worker = new lang::Thread(lang::Functor(&InstallTracker::fetchTrackedApps, this, lang::Ptr<Identity>(identity)),
                                true);
}

InstallTracker::~InstallTracker()
{
    // Joins a fetch still running before the list and the mutex go.
    m_worker = nullptr;
}

std::string InstallTracker::appsList() const
{
    lang::MutexLock lock(m_mutex);
    return m_appsList;
}

void InstallTracker::fetchTrackedApps(lang::Ptr<Identity> identity)
{
    try {
        FormData form;
        form.append("did", UniqueDeviceIdentifier::getIdentifier());
        const net::HttpResponse response = postToAdService(*identity, "gameList", form);
        util::JSON reply;
        reply.parse(response.body);
        if (!reply.isObject())
            throw util::JSON::BadType(lang::Format("The game list is not an object"));
        reply["ts"] = static_cast<double>(Clock::seconds());
        {
            util::RegistryAccessor accessor;
            accessor.registry()["ads"]["installTracker"] = reply;
        }
        // The reply is stored before it is read here. One that throws posts no UPDATED, and at the
        // next start it throws again in the constructor, which then fetches anew.
        updateAppsList(reply);
        lang::event::post(UPDATED);
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "fetchTrackedApps", __LINE__, 2, "Failed to fetch tracked apps: %s", e.what());
    }
}

void InstallTracker::updateAppsList(const util::JSON& reply)
{
    // The programs are looked up without the lock, which covers only the final assignment, so
    // readers don't wait for the launcher. If the second of three games A, B and C can't be
    // opened, the list is "A,C".
    std::string list;
    const int count = reply.getInt("gameCount");
    pf::Launcher launcher;
    for (int i = 0; i < count; ++i) {
        const util::JSON& game = reply.get("game_" + std::to_string(i));
        if (launcher.canOpenProgram(game.getString("package"))) {
            if (!list.empty())
                list += ",";
            list += game.getString("name");
        }
    }
    lang::MutexLock lock(m_mutex);
    m_appsList = list;
}

void InstallTracker::onUpdated()
{
    // The worker posted last; releasing it joins its last steps.
    m_worker = nullptr;
    m_updatedLink = nullptr;
}

lang::Ptr<InstallTracker> InstallTracker::shared(Identity* identity)
{
    lang::Ptr<InstallTracker>& tracker = sharedTracker();
    // The identity counts only for the call that creates the tracker; later calls ignore theirs.
    if (!tracker)
        tracker = new InstallTracker(identity);
    return tracker;
}

void InstallTracker::releaseShared()
{
    sharedTracker() = nullptr;
}

} // namespace cirrel::ads
