/*
 * Reports the conversion from a worker thread and records the success so that later runs skip it.
 * track() goes on only in state 0, looks for the registry mark and starts the worker. The worker
 * sends the report, sets the mark and passes its result back to the game thread, where 2 ends the
 * matter and 0 lets a later track() try again.
 */
#include "cloud/ads/ConversionTracker.h"

#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ads/AdService.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "lang/event.h"
#include "lang/log.h"
#include "util/RegistryAccessor.h"

#include <exception>

namespace cirrel::ads {

namespace {

const char* const TAG = "Ads/ConversionTracker";

// Touched on the game thread only; the worker hands its result back through RUN.
struct TrackerState
{
    int trackState = 0; // 0 not running, 1 request running, 2 done
    lang::Ptr<lang::Thread> worker;
};

TrackerState& state()
{
    static TrackerState s;
    return s;
}

void conversionWorker(lang::Ptr<Identity> identity)
{
    const int result = ConversionTracker::sendConversionEvent(*identity);
    // The result is captured by value and applied on the game thread, which is why the state needs
    // no mutex.
    lang::event::post(lang::event::RUN, std::function<void()>([result] {
        TrackerState& s = state();
        s.worker = nullptr;
        s.trackState = result;
    }));
}

} // namespace

void ConversionTracker::track(Identity* identity)
{
    TrackerState& s = state();
    if (s.trackState != 0)
        return;
    requireAdService(identity, TAG);
    try {
        util::RegistryAccessor accessor;
        if (accessor.registry()["ads"].has("conversionTracked")) {
            s.trackState = 2;
            return;
        }
    } catch (const std::exception& e) {
        // A registry that can't be read does not stop the report: the code goes on as if there
        // were no mark.
        lang::log::log(TAG, __FILE__, "track", __LINE__, 2, "Failed to read registry: %s", e.what());
    }
    try {
        s.worker = new lang::Thread(lang::Functor(&conversionWorker, lang::Ptr<Identity>(identity)), true);
        // Set only once the thread exists, so a failed start leaves 0 and the next call may retry.
        s.trackState = 1;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "track", __LINE__, 2, "Failed to spawn a thread: %s", e.what());
    }
}

int ConversionTracker::sendConversionEvent(Identity& identity)
{
    try {
        FormData form;
        form.append("did", UniqueDeviceIdentifier::getIdentifier());
        postToAdService(identity, "track/download", form);
        util::RegistryAccessor accessor;
        // Reached only after the post has succeeded, since a failed one throws; a failed report
        // therefore leaves no mark.
        accessor.registry()["ads"]["conversionTracked"] = true;
        return 2;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, "sendConversionEvent", __LINE__, 2, "Failed: %s", e.what());
        return 0;
    }
}

int ConversionTracker::trackState()
{
    return state().trackState;
}

void ConversionTracker::reset()
{
    state() = TrackerState();
}

} // namespace cirrel::ads
