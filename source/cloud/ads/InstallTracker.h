#pragma once

#include "cloud/Identity.h"
#include "lang/Mutex.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/Thread.h"
#include "lang/event.h"
#include "util/JSON.h"

#include <string>

namespace cirrel::ads {

// Which of the games the ad service tracks are installed here, as "name,name".
// The service's list is cached in the registry object "ads" for its "ttl" hours.
class InstallTracker : public lang::Object
{
public:
    // Posted (no arguments) when a freshly fetched list is ready.
    static inline const lang::event::Event<void()> UPDATED;

    // Game thread. Reads the cache; fetches on a worker when it is missing or old.
    explicit InstallTracker(Identity* identity);
    ~InstallTracker() override;

    // Any thread.
    std::string appsList() const;

    // The worker's body.
    void fetchTrackedApps(lang::Ptr<Identity> identity);
    // Throws for a reply without its games; the list is then unchanged.
    void updateAppsList(const util::JSON& reply);

    // The one tracker of the process; created by the first ad config.
    static lang::Ptr<InstallTracker> shared(Identity* identity);
    // Tests: the next shared() creates a new one, as at start-up.
    static void releaseShared();

private:
    void onUpdated();

    std::string m_appsList;
    mutable lang::Mutex m_mutex;
    lang::Ptr<lang::Thread> m_worker;
    lang::Ptr<lang::event::Link> m_updatedLink;
};

} // namespace cirrel::ads
