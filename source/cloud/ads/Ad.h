#pragma once

#include "cloud/Identity.h"
#include "lang/Mutex.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"

#include <map>
#include <string>

namespace cirrel::ads {

class Config;

// One ad request of one placement and the ad it brought, as string properties.
// Requests run on the manager's dispatcher thread; the state reaches the game
// thread through stateEvent.
class Ad : public lang::Object
{
public:
    enum State
    {
        IDLE = 0,
        LOADING = 1,
        LOADED = 2,
        FAILED = 3,
    };

    // The config outlives the ad's requests.
    Ad(const std::string& placement, const Config& config);
    ~Ad() override;

    // Posted with (placement, state) on every change of state; an id of its own.
    const lang::event::Event<void(const std::string&, State)>& stateEvent() const { return m_stateEvent; }

    State state() const;
    std::string placement() const { return m_placement; }
    // "" when missing.
    std::string property(const std::string& key) const;
    std::map<std::string, std::string> properties() const;

    // Dispatcher thread. One request at a time; a fetch while loading does nothing.
    // Sizes below 1 are left out of the request.
    void fetch(int width, int height);
    // An empty id falls back to the ad's "adId" / "linkId"; without one nothing is sent.
    void sendImpression(const std::string& adId);
    void sendClick(const std::string& linkId);
    void sendTrackingEvent(const std::string& path, const std::string& key, const std::string& value);

private:
    // With the mutex held.
    void changeState(State state);

    lang::event::Event<void(const std::string&, State)> m_stateEvent;
    std::string m_placement;
    State m_state;
    std::map<std::string, std::string> m_properties;
    mutable lang::Mutex m_mutex;
    const Config* m_config;
    lang::Ptr<Identity> m_identity;
};

// The process-wide session cookie header line ("Cookie: nimbara-session=..."), or "".
std::string sessionCookie();

} // namespace cirrel::ads
