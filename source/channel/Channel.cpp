/*
 * Runs the life of a video channel page: it opens and closes the view, tells the listener what
 * happened, logs viewing to analytics and keeps a small JSON record between sessions. The status
 * normally goes from LOADING to SHOWN, or to LOADED while inactive, then through CLOSING to
 * CLOSED. View callbacks change that status and the JSON, which reaches the listener as text on
 * deactivation and destruction. The check for new content runs on its own thread and comes back
 * through an event, so the worker never touches a Channel.
 */
#include "channel/Channel.h"

#include "channel/ChannelAnalyticsLogger.h"
#include "channel/ChannelAudioEngine.h"
#include "channel/ChannelUtils.h"
#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/Identity.h"
#include "cloud/ServiceConfiguration.h"
#include "cloud/Utils.h"
#include "lang/Functor.h"
#include "lang/Math.h"
#include "lang/Thread.h"
#include "net/HttpRequest.h"

#include <algorithm>
#include <cmath>

namespace channel {

namespace {

// Carries everything the worker thread needs, so the request does not depend on the Channel that
// started it. The Ptr holds a reference to the identity for as long as the job lives.
struct ContentJob : lang::Object
{
    std::string request;
    lang::Ptr<cirrel::Identity> identity;
};

void runContentJob(lang::Ptr<ContentJob> job)
{
    Channel::newContentUpdated(job->request, job->identity);
}

long now()
{
    return static_cast<long>(cirrel::Clock::seconds());
}

} // namespace

// Keys of the saved JSON; renaming one would make data that is already stored unreadable. The
// newVideos object holds num and the two last... timestamps, watchedVideos maps a video id to an
// object with ts, and lastWatchedVideo holds a single ts.
const std::string Channel::NEW_VIDEOS = "newVideos";
const std::string Channel::NEW_VIDEOS_NUM = "num";
const std::string Channel::LAST_UPDATED_TIMESTAMP = "lastUpdatedTimestamp";
const std::string Channel::LAST_OPENED_TIMESTAMP = "lastOpenedTimestamp";
const std::string Channel::WATCHED_VIDEOS = "watchedVideos";
const std::string Channel::LAST_WATCHED_VIDEO = "lastWatchedVideo";
const std::string Channel::TIMESTAMP = "ts";
const std::string Channel::CONTENT_VIDEOS = "contentVideos";

// These events are shared by all Channel instances, so a handler has to check its own state before
// acting, as onClosing does.
const lang::event::Event<void(int, bool)> Channel::EVENT_CONTENT_UPDATE;
const lang::event::Event<void()> Channel::EVENT_CLOSING;
const lang::event::Event<void(bool, int)> Channel::EVENT_CONTENT_RESULT;

Channel::Channel(ChannelListener* listener, game::Resources* resources, cirrel::Identity* identity,
                 flurry::Flurry* flurry, const std::string& assetFolder)
    : m_ownAudioEngine(new ChannelMorvaneAudioEngine(resources))
{
    initialize(listener, m_ownAudioEngine.ptr(), identity, flurry, assetFolder);
}

// The engine passed in stays the caller's: m_ownAudioEngine is left empty and only the raw pointer
// is kept, so the engine must outlive its use here.
Channel::Channel(ChannelListener* listener, NimbaraChannelAudioEngine* audioEngine, cirrel::Identity* identity,
                 flurry::Flurry* flurry, const std::string& assetFolder)
{
    initialize(listener, audioEngine, identity, flurry, assetFolder);
}

Channel::~Channel()
{
    // Saving comes first, while the data and listener are still usable. The links go next because
    // their handlers capture this, and the view goes before the engine and logger because it was
    // built with a raw engine pointer.
    saveChannelData();
    m_eventLinks.clear();
    m_view = nullptr;
    m_ownAudioEngine = nullptr;
    m_analyticsLogger = nullptr;
}

void Channel::initialize(ChannelListener* listener, NimbaraChannelAudioEngine* audioEngine, cirrel::Identity* identity,
                         flurry::Flurry* flurry, const std::string& assetFolder)
{
    m_status = NOT_OPENED;
    m_active = true;
    m_updatingNewContent = false;
    m_view = nullptr;
    m_listener = listener;
    m_audioEngine = audioEngine;
    if (ChannelLaunchOption::isCustomWebViewCachingSupported())
        ChannelLaunchOption::setCustomWebViewCaching(true);
    m_identity = identity;
    m_config.loadingTimeout = 60;
    m_config.identity = identity;
    m_config.assetFolder = assetFolder;
    // Reads m_config.identity, so it has to follow the assignments above.
    updateServiceConfiguration();
    // The logger, like the view later, receives the address of m_config, so the config must stay
    // in place while either of them exists.
    m_analyticsLogger = new ChannelAnalyticsLogger(&m_config, flurry);
    const std::string text = m_listener ? m_listener->channelData() : std::string();
    // Text that fails to parse is not fatal: the exception is swallowed and the channel starts
    // with an empty record.
    if (!text.empty()) {
        try {
            m_channelData.parse(text);
            if (m_channelData.hasObject(WATCHED_VIDEOS))
                for (const auto& member : m_channelData.getObject(WATCHED_VIDEOS))
                    m_config.watchedVideos.push_back(member.first);
        } catch (const std::exception&) {
        }
    }
    // The other methods index m_channelData by key, so its root must be an object even if the
    // stored text was empty, broken or, say, an array.
    if (!m_channelData.isObject())
        m_channelData = util::JSON(util::JSON::ObjectType());
    m_eventLinks.clear();
    m_eventLinks.push_back(
        lang::event::listen(EVENT_CONTENT_UPDATE, [this](int count, bool stamp) { updateNewVideos(count, stamp); }));
    m_eventLinks.push_back(lang::event::listen(EVENT_CLOSING, [this] { onClosing(); }));
    m_eventLinks.push_back(
        lang::event::listen(EVENT_CONTENT_RESULT, [this](bool ok, int count) { onNewContentResult(ok, count); }));
}

// Overrides the defaults only with usable values: an empty URL or front leaves the current one,
// and a ratio below 1 is ignored, so "0" changes nothing while "3" is taken.
void Channel::updateServiceConfiguration()
{
    cirrel::Identity* identity = m_config.identity;
    if (!identity || !identity->isServiceAvailable(serviceName()))
        return;
    const cirrel::ServiceConfiguration service = identity->getServiceConfiguration(serviceName());
    if (!service.getUrl().empty())
        BASE_URL = service.getUrl();
    const std::string front = service.getParameter("front");
    if (!front.empty())
        FRONT_URL = front;
    const std::string ratio = service.getParameter("videoAdsRatio");
    if (!ratio.empty() && stringToInt(ratio) >= 1)
        videoAdsRatio = stringToInt(ratio);
}

void Channel::openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width,
                              int height, const std::map<std::string, util::JSON>& options)
{
    const auto content = options.find("content");
    const auto entry = options.find(ENTRY_POINT);
    const std::string opening = content != options.end() ? content->second.getString() : std::string();
    const std::string entryPoint = entry != options.end() ? entry->second.getString() : std::string();
    openChannelView(p, a, locale, width, height, opening, entryPoint);
}

void Channel::openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width,
                              int height, const std::string& opening, const std::string& entryPoint)
{
    // One view at a time. While a view exists, including one waiting in CLOSING, the call is
    // ignored and its parameters are dropped.
    if (m_view)
        return;
    m_config.paramP = p;
    m_config.paramA = a;
    m_config.locale = locale;
    m_config.x = 0;
    m_config.y = 0;
    m_config.width = width;
    m_config.height = height;
    m_config.opening = opening;
    m_config.entryPoint = entryPoint;
    // The view gets a pointer to m_config, so the fields above are filled in before it is built.
    m_view = new ChannelView(this, m_audioEngine, &m_config);
    m_view->loadChannelView(getContentVideos(), getLastOpenedTimestamp());
    setStatus(LOADING);
}

void Channel::cancelChannelViewLoading()
{
    // Only a load in progress can be cancelled. The view is released at once, without the delayed
    // CLOSING step, and the listener is not called.
    if (m_status != LOADING)
        return;
    m_view = nullptr;
    setStatus(CLOSED);
    if (m_analyticsLogger)
        m_analyticsLogger->logVornetPageCancel();
}

void Channel::activate(bool active)
{
    m_active = active;
    // A page that finished loading while inactive waits in LOADED; the listener hears that it is
    // shown only here, when the channel becomes active again.
    if (!active) {
        saveChannelData();
    } else if (m_status == LOADED) {
        setStatus(SHOWN);
        if (m_listener)
            m_listener->onChannelShown();
    }
    if (m_view)
        m_view->activate(active);
}

// Returns true only when a background request was started. With an open view the page is reloaded
// instead and the result is false. FORCE_UPDATE skips the age check below but none of the earlier
// ones.
bool Channel::updateNewContent(UpdateOption option)
{
    if (m_updatingNewContent || m_status == LOADING)
        return false;
    if (!hasChannelOpenedBefore())
        return false;
    if (m_view) {
        m_view->reloadChannelView();
        return false;
    }
    // Proceeds only if the last update is at least 43200 seconds, or 12 hours, old. With last =
    // 100000, a call at 143199 is refused (100000 >= 100000) and one at 143200 goes on (100000 <
    // 100001).
    if (option != FORCE_UPDATE) {
        // The stored text may hold any number: compared so that nothing wraps around.
        const long last = stringToTime(getLastUpdatedTimestamp());
        if (last >= now() - 43199)
            return false;
    }
    // Asks for items since the page was last opened, not since the last check, so the count does
    // not restart with each check.
    const std::string request = BASE_URL + NEW_CONTENT_PATH + "?fromEpoch=" +
                                cirrel::Utils::URLEncode(getLastOpenedTimestamp()) + "&" +
                                commonRequestParams(&m_config);
    lang::Ptr<ContentJob> job(new ContentJob);
    job->request = request;
    job->identity = m_identity;
    // Set before the thread starts so that a second call is refused. If starting fails no result
    // event will come to clear it, hence the reset in the catch block.
    m_updatingNewContent = true;
    try {
        lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&runContentJob, job), false));
    } catch (...) {
        m_updatingNewContent = false;
        throw;
    }
    return true;
}

// Runs on the worker thread. Any standard exception or a status other than 200 becomes the result
// (false, 0), so an event is still posted and onNewContentResult can clear the updating flag.
void Channel::newContentUpdated(const std::string& request, const lang::Ptr<cirrel::Identity>& identity)
{
    bool ok = false;
    int count = 0;
    try {
        const std::string url = withAccessToken(request, identity.ptr());
        net::HttpRequest http;
        const net::HttpResponse response = http.get(url);
        if (response.statusCode != 200)
            throw cirrel::CloudServiceException("Failed to update new channel content", -1);
        count = newContentCount(response.body);
        ok = true;
    } catch (const std::exception&) {
        ok = false;
        count = 0;
    }
    lang::event::post(EVENT_CONTENT_RESULT, ok, count);
}

// A reply without a numeric newItems counts as 0, and {"newItems": 4} gives 4. An exception from
// parsing passes to newContentUpdated, which reports a failure.
int Channel::newContentCount(const std::string& reply)
{
    util::JSON value;
    value.parse(reply);
    // A count that no int holds saturates instead of wrapping.
    return value.hasNumber("newItems") ? lang::Math::truncateSaturated<int>(value.getDouble("newItems")) : 0;
}

void Channel::onNewContentResult(bool ok, int count)
{
    if (ok)
        updateNewVideos(count, true);
    else
        ++numOfFailedRequests;
    // At the third counted failure the stored count is announced again with a fresh timestamp, so
    // unforced checks pause for another 12 hours instead of retrying at once.
    if (numOfFailedRequests >= 3) {
        updateNewVideos(numOfNewContent(), true);
        numOfFailedRequests = 0;
    }
    // Cleared last, so a listener that calls updateNewContent from its count callback is still
    // refused.
    m_updatingNewContent = false;
}

int Channel::numOfNewContent() const
{
    if (m_channelData.hasObject(NEW_VIDEOS) && m_channelData[NEW_VIDEOS].hasNumber(NEW_VIDEOS_NUM))
        return lang::Math::truncateSaturated<int>(m_channelData[NEW_VIDEOS].getDouble(NEW_VIDEOS_NUM));
    return 0;
}

// The newVideos object serves as the marker; updateNewVideos and setLastOpenedTimestamp create it
// when it is absent.
bool Channel::hasChannelOpenedBefore() const
{
    return m_channelData.hasObject(NEW_VIDEOS);
}

bool Channel::hasWatchedVideoBefore(const std::string& videoId) const
{
    return m_channelData.hasObject(WATCHED_VIDEOS) && m_channelData[WATCHED_VIDEOS].has(videoId);
}

std::string Channel::getLastUpdatedTimestamp() const
{
    if (m_channelData.hasObject(NEW_VIDEOS) && m_channelData[NEW_VIDEOS].hasString(LAST_UPDATED_TIMESTAMP))
        return m_channelData[NEW_VIDEOS].getString(LAST_UPDATED_TIMESTAMP);
    return DEFAULT_TIMESTAMP;
}

std::string Channel::getLastOpenedTimestamp() const
{
    if (m_channelData.hasObject(NEW_VIDEOS) && m_channelData[NEW_VIDEOS].hasString(LAST_OPENED_TIMESTAMP))
        return m_channelData[NEW_VIDEOS].getString(LAST_OPENED_TIMESTAMP);
    return DEFAULT_TIMESTAMP;
}

void Channel::setLastOpenedTimestamp(const std::string& timestamp)
{
    if (!m_channelData.hasObject(NEW_VIDEOS))
        m_channelData[NEW_VIDEOS] = util::JSON::ObjectType();
    m_channelData[NEW_VIDEOS][LAST_OPENED_TIMESTAMP] = timestamp;
}

std::map<std::string, util::JSON> Channel::getContentVideos() const
{
    if (m_channelData.hasObject(CONTENT_VIDEOS)) {
        const util::JSON::ObjectType& videos = m_channelData.getObject(CONTENT_VIDEOS);
        return {videos.begin(), videos.end()};
    }
    return {};
}

void Channel::setContentVideos(const std::map<std::string, util::JSON>& videos)
{
    m_channelData[CONTENT_VIDEOS] = util::JSON::ObjectType(videos.begin(), videos.end());
}

// Exceptions are swallowed because the destructor calls this, and one escaping from there would
// end the program.
void Channel::saveChannelData()
{
    if (!m_listener)
        return;
    try {
        m_listener->setChannelData(m_channelData.toString(false));
    } catch (const std::exception&) {
    }
}

// Changes the record in memory and notifies the listener; writing it out is left to
// saveChannelData. Without updateTimestamp the age used by updateNewContent stays as it was.
void Channel::updateNewVideos(int count, bool updateTimestamp)
{
    if (!m_channelData.hasObject(NEW_VIDEOS))
        m_channelData[NEW_VIDEOS] = util::JSON::ObjectType();
    m_channelData[NEW_VIDEOS][NEW_VIDEOS_NUM] = static_cast<double>(count);
    if (updateTimestamp)
        m_channelData[NEW_VIDEOS][LAST_UPDATED_TIMESTAMP] = timeToString(now());
    if (m_listener)
        m_listener->onNewChannelContentUpdated(count);
}

void Channel::setStatus(Status status)
{
    m_status = status;
    // The view is released later by onClosing, so it is not destroyed in the middle of
    // onChannelViewLoaded or onChannelViewClosed, which set this status.
    if (status == CLOSING)
        lang::event::postDelay(0.016666668f, EVENT_CLOSING);
}

void Channel::onClosing()
{
    // The event reaches every listening Channel, so one that is not closing must keep its view.
    if (m_status != CLOSING)
        return;
    m_view = nullptr;
    setStatus(CLOSED);
}

void Channel::onChannelViewLoaded(bool loaded)
{
    if (loaded) {
        if (m_active) {
            setStatus(SHOWN);
            if (m_listener)
                m_listener->onChannelShown();
        } else {
            setStatus(LOADED);
        }
        // Opening the page resets the count to 0. The second argument is evaluated before the call
        // creates newVideos, so the update time is stamped only if that object did not exist yet.
        updateNewVideos(0, !hasChannelOpenedBefore());
        if (m_analyticsLogger)
            m_analyticsLogger->logVornetPageVisited(m_config.entryPoint);
    } else {
        setStatus(CLOSING);
        if (m_listener)
            m_listener->onChannelLoadingFailed();
    }
    // The opening content applies to one load, successful or not; a later reload finds it empty in
    // m_config.
    m_config.opening.clear();
}

void Channel::onChannelViewClosed()
{
    // A repeated close finds CLOSING or CLOSED and is ignored, so the listener is told once per
    // showing.
    if (m_status != SHOWN)
        return;
    setStatus(CLOSING);
    if (m_listener)
        m_listener->onChannelClosed();
}

void Channel::onChannelViewDataUpdated(const util::JSON& data)
{
    // Empty values are skipped, so a partial update from the view cannot wipe the stored time or
    // videos.
    if (data.hasString(LAST_OPENED_TIMESTAMP) && !data.getString(LAST_OPENED_TIMESTAMP).empty())
        setLastOpenedTimestamp(data.getString(LAST_OPENED_TIMESTAMP));
    if (data.hasObject(CONTENT_VIDEOS) && !data.getObject(CONTENT_VIDEOS).empty()) {
        const util::JSON::ObjectType& videos = data.getObject(CONTENT_VIDEOS);
        setContentVideos({videos.begin(), videos.end()});
    }
}

void Channel::onVideoStarted(const std::string& videoId, const std::string& videoName, const std::string& query)
{
    if (!m_analyticsLogger)
        return;
    // Videos are recorded in onVideoEnded, so each start counts as the first until one playback
    // has ended without failure.
    if (!hasWatchedVideoBefore(videoId))
        m_analyticsLogger->logVideoFirstTimeStarted(videoName);
    if (!query.empty())
        m_analyticsLogger->logVideoPlaybackStarted(query);
}

void Channel::onVideoEnded(const std::string& videoId, const std::string& videoName, bool failed, float position,
                           float duration)
{
    if (failed)
        return;
    // Read before the id is recorded below; afterwards it would be true for every video and no
    // first completion would be logged.
    const bool watchedBefore = hasWatchedVideoBefore(videoId);
    if (m_analyticsLogger) {
        // Without a positive, finite length and a finite position nothing is known to be
        // watched: the share is 0, never a completion.
        const bool known = std::isfinite(duration) && duration > 0.0f && std::isfinite(position);
        // Position 45 of 60 gives 0.75; 61.2 of 60 gives 1.02, which is cut to 1 and counts as
        // completed.
        float ratio = known ? position / duration : 0.0f;
        if (!(ratio <= 1.0f))
            ratio = 1.0f;
        // The player's position may be any float.
        const int seconds = lang::Math::truncateSaturated<int>(std::floor(position + 0.5f));
        m_analyticsLogger->logVideoViewed(videoName, seconds, ratio);
        if (!watchedBefore && ratio >= 1.0f)
            m_analyticsLogger->logVideoFirstTimeCompleted(videoName);
    }
    // Keeps the config's list in step with the watchedVideos keys, without duplicates. Any end
    // that did not fail is recorded, whatever share was played.
    std::vector<std::string>& watched = m_config.watchedVideos;
    if (std::find(watched.begin(), watched.end(), videoId) == watched.end())
        watched.push_back(videoId);
    const std::string stamp = timeToString(now());
    if (!m_channelData.hasObject(WATCHED_VIDEOS))
        m_channelData[WATCHED_VIDEOS] = util::JSON::ObjectType();
    m_channelData[WATCHED_VIDEOS][videoId] = util::JSON::ObjectType{{TIMESTAMP, util::JSON(stamp)}};
    // True for the first video ended on a given day, or when no earlier time is stored. It must be
    // worked out before the new stamp overwrites the old one, or both would always fall on the
    // same day.
    bool daily = false;
    if (!m_channelData.hasObject(LAST_WATCHED_VIDEO)) {
        m_channelData[LAST_WATCHED_VIDEO] = util::JSON::ObjectType();
        daily = true;
    } else if (!m_channelData[LAST_WATCHED_VIDEO].hasString(TIMESTAMP)) {
        daily = true;
    } else {
        daily = !isTheSameDay(stringToTime(m_channelData[LAST_WATCHED_VIDEO].getString(TIMESTAMP)), now());
    }
    m_channelData[LAST_WATCHED_VIDEO][TIMESTAMP] = stamp;
    if (daily && m_analyticsLogger)
        m_analyticsLogger->logVideoViewedDaily(videoName);
}

void Channel::onAllVideosWatched()
{
    if (m_analyticsLogger)
        m_analyticsLogger->logAllVideosWatched();
}

void Channel::onAllEpisodesWatched()
{
    if (m_analyticsLogger)
        m_analyticsLogger->logAllEpisodesViewed();
}

// Failures are logged too, with the flag passed along, unlike onVideoEnded, which drops them.
void Channel::onAdRequested(const std::string& adType, bool failed)
{
    if (m_analyticsLogger)
        m_analyticsLogger->logAdRequested(adType, failed);
}

void Channel::onAdServed(const std::string& adType, bool failed)
{
    if (m_analyticsLogger)
        m_analyticsLogger->logAdServed(adType, failed);
}

void Channel::onLogEvent(const std::string& name, const std::map<std::string, std::string>& params)
{
    if (m_analyticsLogger)
        m_analyticsLogger->logEvent(name, params);
}

} // namespace channel
