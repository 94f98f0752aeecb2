#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <map>
#include <string>

namespace cirrel {
class Identity;
}
namespace flurry {
class Flurry;
}

namespace channel {

struct ChannelConfig;

// Turns what happens in the channel into analytics events (to the outside back end
// and the engine's hub) and reports playback starts to the channel service.
class ChannelAnalyticsLogger : public lang::Object
{
public:
    ChannelAnalyticsLogger(const ChannelConfig* config, flurry::Flurry* flurry) : m_config(config), m_flurry(flurry) {}
    ~ChannelAnalyticsLogger() override = default;

    // The page's own events: nothing without the outside back end or without a name.
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);
    void logVornetPageVisited(const std::string& entryPoint);
    void logVornetPageCancel();
    void logAllVideosWatched();
    void logAllEpisodesViewed();
    void logVideoViewed(const std::string& videoName, int seconds, float fraction);
    void logVideoViewedDaily(const std::string& videoName);
    void logVideoFirstTimeStarted(const std::string& videoName);
    void logVideoFirstTimeCompleted(const std::string& videoName);
    void logAdRequested(const std::string& adType, bool failed);
    void logAdServed(const std::string& adType, bool failed);

    // Starts the playback-started request on a detached thread.
    void logVideoPlaybackStarted(const std::string& videoQuery);
    // The thread's body: GETs the URL, with the identity's token when there is one.
    // The reply is not looked at; failures are dropped.
    static void logPlaybackStarted(const std::string& url, const lang::Ptr<cirrel::Identity>& identity);

private:
    void deliver(const std::string& name, const std::map<std::string, std::string>& parameters);

    const ChannelConfig* m_config;
    flurry::Flurry* m_flurry;
};

// Adds "&accessToken=" and the identity's token (percent-encoded) to url; only over
// https, so the token never travels in the clear. Throws what the identity throws.
std::string withAccessToken(const std::string& url, cirrel::Identity* identity);

} // namespace channel
