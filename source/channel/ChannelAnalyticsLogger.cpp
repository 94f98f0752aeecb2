/*
 * Gives the channel's events their names and parameters and sends them to Flurry, if there is one,
 * and to the engine's analytics hub. The named methods go through deliver, which picks the Flurry
 * call by the shape of the parameters, while logEvent passes the page's own events on directly.
 * Playback starts take a separate path: a URL is built on the calling thread, and a worker adds
 * the identity's token and sends the request.
 */
#include "channel/ChannelAnalyticsLogger.h"

#include "channel/ChannelConfig.h"
#include "channel/ChannelUtils.h"
#include "cloud/Identity.h"
#include "cloud/Utils.h"
#include "flurry/Flurry.h"
#include "lang/Exception.h"
#include "lang/Format.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "lang/analytics.h"
#include "lang/log.h"
#include "net/HttpRequest.h"

namespace channel {

namespace {

using Params = std::map<std::string, std::string>;

// Holds a copy of the URL and a counted reference to the identity, so the worker can finish after
// the logger and its config are gone.
struct PlaybackJob : lang::Object
{
    std::string url;
    lang::Ptr<cirrel::Identity> identity;
};

void runPlaybackJob(lang::Ptr<PlaybackJob> job)
{
    ChannelAnalyticsLogger::logPlaybackStarted(job->url, job->identity);
}

std::string number(double value)
{
    return lang::Format("{0}", value).format();
}

} // namespace

// The url must already have a query, because the token is joined with "&". A null identity leaves
// it unchanged, whatever its scheme.
std::string withAccessToken(const std::string& url, cirrel::Identity* identity)
{
    if (!identity)
        return url;
    // Tested before the token is fetched, so a refused URL never asks the identity for one. The
    // message names just the origin, which keeps the query out of it.
    if (!isHttpsUrl(url))
        throw lang::Exception(lang::Format("Refusing to send an access token over {0}", originOf(url)));
    return url + "&accessToken=" +
           cirrel::Utils::URLEncode(identity->getAccessToken(cirrel::Identity::OWN_TOKEN));
}

void ChannelAnalyticsLogger::deliver(const std::string& name, const Params& parameters)
{
    if (m_flurry) {
        // logVideoViewedDaily has one "video_name" parameter and takes the key-and-value call;
        // logVideoViewed has three and takes the map. Another single key also goes as a map.
        if (parameters.empty())
            m_flurry->logEvent(name);
        else if (parameters.size() == 1 &&
                 (parameters.begin()->first == "video_name" || parameters.begin()->first == ENTRY_POINT))
            m_flurry->logEvent(name, parameters.begin()->first, parameters.begin()->second);
        else
            m_flurry->logEvent(name, parameters);
    }
    // Outside the Flurry test, so these events reach the hub even without Flurry.
    lang::analytics::log(name, parameters);
}

void ChannelAnalyticsLogger::logEvent(const std::string& name, const Params& parameters)
{
    if (!m_flurry || name.empty())
        return;
    m_flurry->logEvent(name, parameters);
    lang::analytics::log(name, parameters);
}

void ChannelAnalyticsLogger::logVornetPageVisited(const std::string& entryPoint)
{
    deliver("Vornet_page_visited", {{ENTRY_POINT, entryPoint}});
}

void ChannelAnalyticsLogger::logVornetPageCancel()
{
    deliver("Vornet_page_cancel", {});
}

void ChannelAnalyticsLogger::logAllVideosWatched()
{
    deliver("Vornet_all_videos_viewed", {});
}

void ChannelAnalyticsLogger::logAllEpisodesViewed()
{
    deliver("Vornet_all_episodes_viewed", {});
}

void ChannelAnalyticsLogger::logVideoViewed(const std::string& videoName, int seconds, float fraction)
{
    deliver("Vornet_video_viewed", {{"video_name", videoName},
                                    {"watched_length_sec", number(static_cast<double>(seconds))},
                                    {"watched_length_%", number(static_cast<double>(fraction))}});
}

void ChannelAnalyticsLogger::logVideoViewedDaily(const std::string& videoName)
{
    deliver("Vornet_video_viewed_daily", {{"video_name", videoName}});
}

void ChannelAnalyticsLogger::logVideoFirstTimeStarted(const std::string& videoName)
{
    deliver("Vornet_video_first_time_started", {{"video_name", videoName}});
}

void ChannelAnalyticsLogger::logVideoFirstTimeCompleted(const std::string& videoName)
{
    deliver("Vornet_video_first_time_completed", {{"video_name", videoName}});
}

void ChannelAnalyticsLogger::logAdRequested(const std::string& adType, bool failed)
{
    deliver("Ad requested", {{"Screen", "Channel"}, {"Ad_type", adType}, {"Failed", failed ? "yes" : "no"}});
}

void ChannelAnalyticsLogger::logAdServed(const std::string& adType, bool failed)
{
    deliver("Ad served", {{"Screen", "Channel"}, {"Ad_type", adType}, {"Failed", failed ? "yes" : "no"}});
}

void ChannelAnalyticsLogger::logVideoPlaybackStarted(const std::string& videoQuery)
{
    // The worker gets its own copies: the URL is built here, where the service URL lives.
    lang::Ptr<PlaybackJob> job(new PlaybackJob);
    // The common parameters come first, so a videoQuery of "id=7" ends the URL as "&sh=..&id=7".
    job->url = BASE_URL + PLAYBACK_STARTED_PATH + "?" + commonRequestParams(m_config) + "&" + videoQuery;
    // The config is read here and not on the worker, because the controller owns it and may change
    // or destroy it meanwhile.
    job->identity = m_config ? m_config->identity : nullptr;
    lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&runPlaybackJob, job), false));
}

void ChannelAnalyticsLogger::logPlaybackStarted(const std::string& url, const lang::Ptr<cirrel::Identity>& identity)
{
    // The token is fetched inside the try as well, since that can fail just like the request.
    try {
        const std::string target = withAccessToken(url, identity.ptr());
        net::HttpRequest request;
        request.get(target);
    } catch (const std::exception&) {
        // No retry: the report is best effort.
        lang::log::log("Channel/Analytics", __FILE__, "logPlaybackStarted", __LINE__, 2,
                       "Playback-started report failed");
    }
}

} // namespace channel
