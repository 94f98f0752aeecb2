#pragma once

#include "cloud/Identity.h"
#include "lang/Ptr.h"

namespace cirrel::ads {

// Reports the installation to the ad service once ("track/download"); the
// registry object "ads" remembers that it was done.
class ConversionTracker
{
public:
    // Game thread. Throws CloudServiceException -1 when the identity has no ads
    // service; otherwise failures are logged and a later call tries again.
    static void track(Identity* identity);

    // The worker's body: 2 when the conversion was reported, else 0.
    static int sendConversionEvent(Identity& identity);

    // 0 not tracking, 1 request running, 2 done. Game thread.
    static int trackState();

    // Tests: forgets this run's state, as at start-up. No worker may be running.
    static void reset();
};

} // namespace cirrel::ads
