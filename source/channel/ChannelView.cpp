/*
 * Runs the channel screen as a state machine over a web page, a video player and an optional ad
 * manager. Loading starts with a worker that adds the access token to the page's URL; the page's
 * ready command then leads to CHANNEL_VIEW, and a video goes to VIDEO_VIEW, directly or by way of
 * ADS_VIEW, and back. Worker results and web view callbacks return as events that carry the view's
 * serial number, so one that arrives late misses a destroyed view. setStatus does the work of
 * entering a state and may call itself, so the status after a call can differ from the one asked
 * for.
 */
#include "channel/ChannelView.h"

#include "channel/ChannelAnalyticsLogger.h"
#include "channel/ChannelAudioEngine.h"
#include "channel/ChannelConfig.h"
#include "channel/ChannelUtils.h"
#include "channel/ChannelWebView.h"
#include "cloud/Identity.h"
#include "cloud/Utils.h"
#include "cloud/ads/Renderer.h"
#include "lang/Functor.h"
#include "lang/Thread.h"
#include "pf/Locale.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace channel {

namespace {

// Each name is both the clip's id and its file name under the asset folder. The constructor and
// the destructor walk this one list, so a name added here is also released.
const char* const SOUNDS[] = {"channel_toggle_button", "channel_swipe", "vornets_transition"};
// handleCall joins this prefix with a command's name to recognise a call, and the handlers search
// for it again to find the argument.
const std::string COMMAND = "Zelvor.Platform.Channel.";

// A serial is not reused by a later view, as a memory address could be. Counting starts at 1,
// which keeps it apart from the 0 of a LoadingJob not yet filled in.
std::atomic<uint64_t> nextSerial{1};

// The live views by serial number; game thread only.
std::map<uint64_t, ChannelView*>& liveViews()
{
    static std::map<uint64_t, ChannelView*> views;
    return views;
}

// The SDK's ad manager behind the screen's interstitial.
class ManagerInterstitial : public ChannelInterstitial
{
public:
    ManagerInterstitial(cirrel::Identity* identity, int width, int height)
        : m_manager(new cirrel::ads::Manager(identity, width, height))
    {
    }
    void setListener(cirrel::ads::Manager::Listener* listener) override { m_manager->setListener(listener); }
    void addPlacement(const std::string& placement) override
    {
        m_manager->addPlacement(placement, static_cast<cirrel::ads::Renderer*>(nullptr));
    }
    void precache(const std::string& placement) override { m_manager->precache(placement); }
    bool show(const std::string& placement) override { return m_manager->show(placement); }

private:
    lang::Ptr<cirrel::ads::Manager> m_manager;
};

InterstitialFactory& factorySlot()
{
    // Set up on the first call, so the default is there even for code that runs during static
    // initialisation. A replacement reaches views that have not made their manager yet.
    static InterstitialFactory factory = defaultInterstitialFactory();
    return factory;
}

// Serves both workers; the token job leaves url empty. The counted identity stays alive if the
// view and its config go while a worker runs.
struct LoadingJob : lang::Object
{
    uint64_t serial = 0;
    std::string url;
    lang::Ptr<cirrel::Identity> identity;
};

void runLoadingJob(lang::Ptr<LoadingJob> job)
{
    ChannelView::addAccessTokenToLoadingUrl(job->serial, job->url, job->identity);
}

void runTokenJob(lang::Ptr<LoadingJob> job)
{
    std::string token;
    try {
        // The identity is not null here: onGetAccessToken answers the page itself when there is
        // none.
        token = job->identity->getAccessToken(cirrel::Identity::OWN_TOKEN);
    } catch (const std::exception&) {
        token.clear();
    }
    // A failed fetch is posted too, with an empty token, because onAccessTokenReady is what clears
    // m_fetchingToken; without the event the page's later requests would be ignored.
    lang::event::post(ChannelView::EVENT_ACCESS_TOKEN_READY, job->serial, token);
}

} // namespace

InterstitialFactory defaultInterstitialFactory()
{
    return [](cirrel::Identity* identity, int width, int height) -> std::unique_ptr<ChannelInterstitial> {
        return std::make_unique<ManagerInterstitial>(identity, width, height);
    };
}

void setInterstitialFactory(InterstitialFactory factory)
{
    factorySlot() = std::move(factory);
}

const InterstitialFactory& interstitialFactory()
{
    return factorySlot();
}

const lang::event::Event<void(uint64_t)> ChannelView::EVENT_CLOSE;
const lang::event::Event<void(uint64_t, const std::string&, const std::string&)> ChannelView::EVENT_LOADING_URL_READY;
const lang::event::Event<void(uint64_t)> ChannelView::EVENT_CHANNEL_LOADING_TIMEOUT;
const lang::event::Event<void(uint64_t, const std::string&)> ChannelView::EVENT_ACCESS_TOKEN_READY;
const char* const ChannelView::INTERSTITIAL_PLACEMENT = "ChannelInterstitial";

// The config must not be null and has to outlive the view; the listener and the audio engine may
// be null. FRONT_URL needs its final value by now, since its origin is taken once here while
// getLoadingUrl reads it again.
ChannelView::ChannelView(ChannelViewListener* listener, NimbaraChannelAudioEngine* audioEngine,
                         const ChannelConfig* config)
    : m_config(config), m_audioEngine(audioEngine), m_listener(listener), m_serial(nextSerial++),
      m_frontOrigin(originOf(FRONT_URL))
{
    if (m_audioEngine) {
        for (const char* name : SOUNDS) {
            try {
                m_audioEngine->createAudio(name, m_config->assetFolder + "/sfx/channel/" + name + ".mp3");
            } catch (const std::exception&) {
                // A missing sound leaves the screen silent, not closed.
            }
        }
    }
    m_eventLinks.push_back(lang::event::listen(framework::App::EVENT_KEY_UP,
                                               [this](framework::App::KeyType key) { onEventKeyUp(key); }));
    // The events are static and shared by all views, so the handlers compare the serial they get
    // with their own.
    m_eventLinks.push_back(lang::event::listen(EVENT_CLOSE, [this](uint64_t serial) { onClose(serial); }));
    m_eventLinks.push_back(lang::event::listen(
        EVENT_LOADING_URL_READY, [this](uint64_t serial, const std::string& url, const std::string& token) {
            onLoadingUrlReady(serial, url, token);
        }));
    m_eventLinks.push_back(lang::event::listen(EVENT_CHANNEL_LOADING_TIMEOUT,
                                               [this](uint64_t serial) { onChannelLoadingTimeout(serial); }));
    m_eventLinks.push_back(lang::event::listen(
        EVENT_ACCESS_TOKEN_READY,
        [this](uint64_t serial, const std::string& token) { onAccessTokenReady(serial, token); }));
    // Done last, when the members are in place: from here on queued page callbacks can find this
    // view.
    liveViews()[m_serial] = this;
}

ChannelView::~ChannelView()
{
    // Done first, so that a queued page callback no longer finds a view that is being taken apart.
    liveViews().erase(m_serial);
    if (m_audioEngine) {
        for (const char* name : SOUNDS) {
            try {
                m_audioEngine->releaseAudio(name);
            } catch (const std::exception&) {
            }
        }
    }
    // The player is counted and may have other holders, so it must not keep a pointer to this
    // view.
    if (m_videoPlayer)
        m_videoPlayer->removeListener(this);
    // The listener is taken off before the manager is released, so that no ad report enters
    // setStatus during teardown.
    if (m_adsManager) {
        m_adsManager->setListener(nullptr);
        m_adsManager.reset();
    }
    m_eventLinks.clear();
    // The page goes before this listener: the platform view cannot be told to forget it.
    m_webView = nullptr;
    m_videoPlayer = nullptr;
}

std::string ChannelView::statusName(Status status)
{
    static const std::map<int, std::string> names = {
        {INIT, "INIT"},           {LOADING_VIEW, "LOADING_VIEW"}, {VIEW_READY, "VIEW_READY"},
        {CHANNEL_VIEW, "CHANNEL_VIEW"}, {ADS_VIEW, "ADS_VIEW"},   {VIDEO_VIEW, "VIDEO_VIEW"},
        {FAILED, "FAILED"}};
    const auto it = names.find(status);
    return it == names.end() ? std::string() : it->second;
}

void ChannelView::loadChannelView(const std::map<std::string, util::JSON>& contentVideos,
                                  const std::string& lastOpenedTimestamp)
{
    if (m_loading)
        return;
    // Stored before the status check: a call made after the URL has arrived but before the page is
    // ready still replaces the data that VIEW_READY hands over. It starts no second load.
    m_viewData = contentVideos;
    m_lastOpenedTimestamp = lastOpenedTimestamp;
    if (m_status != INIT)
        return;
    if (!m_webView)
        m_webView = new ChannelWebView(m_config->x, m_config->y, m_config->width, m_config->height);
    setStatus(LOADING_VIEW);
    // Lets the page's commands through before its load report has come, provided the front URL has
    // an origin. handlePageLoaded then decides by the address the page really has.
    m_trusted = !m_frontOrigin.empty();
    m_webView->setListener(this);
    lang::Ptr<LoadingJob> job(new LoadingJob);
    job->serial = m_serial;
    job->url = getLoadingUrl();
    job->identity = m_config->identity;
    m_loading = true;
    lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&runLoadingJob, job), false));
    // The timer is not cancelled by a finished load; it still fires, and onChannelLoadingTimeout
    // ignores it once the status has left LOADING_VIEW.
    lang::event::postDelay(static_cast<float>(m_config->loadingTimeout), EVENT_CHANNEL_LOADING_TIMEOUT, m_serial);
}

void ChannelView::reloadChannelView()
{
    if (m_webView)
        m_webView->reloadData();
}

void ChannelView::activate(bool active)
{
    if (m_webView)
        m_webView->onActivated(active);
}

std::string ChannelView::getLoadingUrl() const
{
    std::string locale = m_config->locale;
    // The configured locale wins, then the device's first preferred language, then "en_EN".
    if (locale.empty()) {
        pf::Locale device;
        const std::vector<std::string> languages = device.getPreferedLanguages();
        locale = languages.empty() ? std::string("en_EN") : languages.front();
    }
    // The URL has a query in every case, which is why the token can be added with a plain "&".
    return FRONT_URL + "?" + commonRequestParams(m_config) + "&locale=" + cirrel::Utils::URLEncode(locale);
}

// Runs on the worker and is static, so it cannot touch the view. Only an identity that yields a
// token together with an https URL gives a URL to load; otherwise both strings are posted empty,
// and onLoadingUrlReady turns that into FAILED.
void ChannelView::addAccessTokenToLoadingUrl(uint64_t serial, const std::string& url,
                                             const lang::Ptr<cirrel::Identity>& identity)
{
    std::string result;
    std::string token;
    try {
        if (identity) {
            token = identity->getAccessToken(cirrel::Identity::OWN_TOKEN);
            if (isHttpsUrl(url))
                result = url + "&accessToken=" + cirrel::Utils::URLEncode(token);
        }
    } catch (const std::exception&) {
        result.clear();
    }
    // The token travels on only beside a URL that carries it, so one fetched for a non-https URL
    // is dropped here.
    if (result.empty())
        token.clear();
    lang::event::post(EVENT_LOADING_URL_READY, serial, result, token);
}

void ChannelView::onLoadingUrlReady(uint64_t serial, const std::string& url, const std::string& token)
{
    if (serial != m_serial)
        return;
    m_loading = false;
    // The timeout may have come first; a late URL must not start a page on a view already reported
    // as failed.
    if (m_status != LOADING_VIEW)
        return;
    if (url.empty()) {
        setStatus(FAILED);
        return;
    }
    m_loadedToken = token;
    m_webView->loadUrl(url);
}

void ChannelView::onChannelLoadingTimeout(uint64_t serial)
{
    if (serial == m_serial && m_status == LOADING_VIEW)
        setStatus(FAILED);
}

// Stores the status first, so calls made while entering a state already see it. Entering the same
// state again repeats its work, which is how each return to CHANNEL_VIEW prepares the next ad.
void ChannelView::setStatus(Status status)
{
    m_status = status;
    switch (status) {
    case INIT:
    case LOADING_VIEW:
        break;
    case VIEW_READY: {
        m_webView->show();
        // The loading thread fetched the token: no login on the game thread.
        m_webView->onInitialized(m_config, m_viewData, m_lastOpenedTimestamp, m_loadedToken);
        m_loadedToken.clear();
        m_viewData.clear();
        m_lastOpenedTimestamp.clear();
        // The listener hears of success before CHANNEL_VIEW is entered, so video links are not
        // accepted yet during this call.
        if (m_listener)
            m_listener->onChannelViewLoaded(true);
        if (m_audioEngine) {
            try {
                m_audioEngine->playAudio("vornets_transition");
            } catch (const std::exception&) {
            }
        }
        setStatus(CHANNEL_VIEW);
        break;
    }
    case CHANNEL_VIEW:
        m_webView->showChannel();
        // openVideoFromURL shows no ad while the watched list is empty, so until then no manager
        // is made.
        if (!m_config->watchedVideos.empty()) {
            if (!m_adsManager && m_config->identity && m_config->identity->isServiceAvailable("ads") &&
                interstitialFactory()) {
                try {
                    m_adsManager = interstitialFactory()(m_config->identity, m_config->width, m_config->height);
                } catch (const std::exception&) {
                    // Without a manager the videos play without interstitials.
                    m_adsManager.reset();
                }
                if (m_adsManager) {
                    m_adsManager->setListener(this);
                    m_adsManager->addPlacement(INTERSTITIAL_PLACEMENT);
                }
            }
            // The manager is made once and kept; each later return to the page just asks it for
            // another ad.
            if (m_adsManager)
                m_adsManager->precache(INTERSTITIAL_PLACEMENT);
        }
        break;
    case ADS_VIEW:
        m_webView->dimChannel();
        // If show returns false, the video starts at once. If it returns true, the status stays
        // ADS_VIEW until onStateChanged hears HIDDEN.
        if (!m_adsManager || !m_adsManager->show(INTERSTITIAL_PLACEMENT))
            setStatus(VIDEO_VIEW);
        break;
    case VIDEO_VIEW:
        playVideo();
        break;
    case FAILED:
        // Loading starts only from INIT and nothing here goes back to it, so another try needs a
        // new view.
        if (m_listener)
            m_listener->onChannelViewLoaded(false);
        break;
    }
}

void ChannelView::handleCall(const std::string& message)
{
    struct Command
    {
        const char* name;
        void (*run)(ChannelView&, const std::string&);
    };
    // Lambdas without captures convert to plain function pointers, so one static table can serve
    // all views and each call passes its view in.
    static const Command commands[] = {
        {"ready", [](ChannelView& v, const std::string&) {
             // A repeated ready, or one that comes after the timeout, finds another status and is
             // ignored.
             if (v.m_status == LOADING_VIEW)
                 v.setStatus(VIEW_READY);
         }},
        {"playSound", [](ChannelView& v, const std::string& m) { v.onPlaySound(m); }},
        {"setViewData", [](ChannelView& v, const std::string& m) { v.onSetViewData(m); }},
        {"openVideo", [](ChannelView& v, const std::string& m) { v.onOpenVideo(m); }},
        {"logEvent", [](ChannelView& v, const std::string& m) { v.onLogEvent(m); }},
        {"close", [](ChannelView& v, const std::string&) {
             // Closing waits for an event so that the listener can drop the view outside the
             // page's own command.
             lang::event::postDelay(0.1f, EVENT_CLOSE, v.m_serial);
         }},
        {"getAccessToken", [](ChannelView& v, const std::string&) { v.onGetAccessToken(); }},
        {"allVideosWatched", [](ChannelView& v, const std::string&) {
             if (v.m_listener)
                 v.m_listener->onAllVideosWatched();
         }},
        {"allEpisodesWatched", [](ChannelView& v, const std::string&) {
             if (v.m_listener)
                 v.m_listener->onAllEpisodesWatched();
         }},
    };
    // Stands before the whole table, so it also guards getAccessToken.
    if (!m_trusted)
        return;
    // The first match in table order wins, and a name matches as a prefix. A new command whose
    // name begins with an earlier one, say closeAll after close, would run the earlier handler.
    for (const Command& command : commands) {
        if (message.find(COMMAND + command.name) != std::string::npos) {
            command.run(*this, message);
            return;
        }
    }
}

void ChannelView::onPlaySound(const std::string& message)
{
    const std::string name = parseMessage(message, COMMAND + "playSound(\"", '"');
    if (!m_audioEngine || name.empty())
        return;
    try {
        m_audioEngine->playAudio(name);
    } catch (const std::exception&) {
    }
}

void ChannelView::onSetViewData(const std::string& message)
{
    // Text that does not parse is dropped before the listener hears of it; a standard exception
    // thrown by the listener also ends here.
    try {
        util::JSON data;
        data.parse(parseMessage(message, COMMAND + "setViewData(", ')'));
        if (m_listener)
            m_listener->onChannelViewDataUpdated(data);
    } catch (const std::exception&) {
    }
}

void ChannelView::onOpenVideo(const std::string& message)
{
    // While an ad or a video is up, the page cannot replace the current video.
    if (m_status == CHANNEL_VIEW)
        openVideoFromURL(parseMessage(message, COMMAND + "openVideo(\"", '"'));
}

void ChannelView::onLogEvent(const std::string& message)
{
    std::string name;
    std::map<std::string, std::string> params;
    try {
        util::JSON data;
        data.parse(parseMessage(message, COMMAND + "logEvent(", ')'));
        if (data.hasString("name"))
            name = data.getString("name");
        // Only string values are kept: {"name":"tap","params":{"a":"x","n":3}} gives the name tap
        // and the single parameter a=x. A missing name stays empty, which the logger's logEvent
        // ignores.
        if (data.hasObject("params"))
            for (const auto& [key, value] : data.getObject("params"))
                if (value.isString())
                    params[key] = value.getString();
    } catch (const std::exception&) {
        return;
    }
    if (m_listener)
        m_listener->onLogEvent(name, params);
}

void ChannelView::onGetAccessToken()
{
    if (!m_config->identity) {
        m_webView->onAccessTokenUpdated(std::string());
        return;
    }
    // One fetch at a time: its answer goes to the page, so it also serves requests repeated in the
    // meantime.
    if (m_fetchingToken)
        return;
    // The identity may log in: that happens on a worker, the answer comes on the frame.
    m_fetchingToken = true;
    lang::Ptr<LoadingJob> job(new LoadingJob);
    job->serial = m_serial;
    job->identity = m_config->identity;
    lang::Ptr<lang::Thread> thread(new lang::Thread(lang::Functor(&runTokenJob, job), false));
}

void ChannelView::onAccessTokenReady(uint64_t serial, const std::string& token)
{
    if (serial != m_serial)
        return;
    // Cleared before the page's origin matters, so an answer that is withheld does not block the
    // next request.
    m_fetchingToken = false;
    // Only the front's own page hears the token.
    if (m_trusted && m_webView)
        m_webView->onAccessTokenUpdated(token);
}

void ChannelView::onClose(uint64_t serial)
{
    if (serial == m_serial && m_listener)
        m_listener->onChannelViewClosed();
}

void ChannelView::onEventKeyUp(framework::App::KeyType key)
{
    // On the channel page the page itself handles the back key; while loading, or during an ad or
    // a video, the key is not passed to it.
    if (m_webView && key == framework::App::KEY_BACK && m_status == CHANNEL_VIEW)
        m_webView->onBackKeyUp();
}

void ChannelView::openVideoFromURL(const std::string& url)
{
    // Only web addresses go to the player.
    if (url.empty() || !isHttpUrl(url))
        return;
    std::map<std::string, std::string> pairs;
    VideoInfo video;
    parseVideoUrl(url, video.query, pairs);
    video.id = pairs.count("id") ? pairs["id"] : std::string();
    video.url = url + (url.find('?') != std::string::npos ? "&" : "?") + commonRequestParams(m_config);
    video.name = pairs.count("name") ? pairs["name"] : std::string();
    // Replaced as a whole, so a link without an id or a name does not inherit those of the
    // previous video.
    m_currentVideo = video;
    m_videoStarted = false;
    // Presence alone counts, whatever the value: noAds=0 also turns the ad off.
    m_noAds = pairs.count("noAds") > 0;
    // The ratio is a global that can be changed; the lower bound of 1 keeps the remainder below
    // from dividing by zero.
    const int ratio = std::max(1, videoAdsRatio);
    // With a ratio of 3 and some video already watched, an ad comes first at counts 0, 3 and 6,
    // while counts 1 and 2 go straight to the video.
    if (m_noAds || numOfVideoWached % ratio != 0 || m_config->watchedVideos.empty())
        setStatus(VIDEO_VIEW);
    else
        setStatus(ADS_VIEW);
}

void ChannelView::playVideo()
{
    if (m_currentVideo.url.empty())
        return;
    // The player is made once and reused, so the listener is added once; adding it per video could
    // report each event several times.
    if (!m_videoPlayer) {
        m_videoPlayer = new pf::VideoPlayer();
        m_videoPlayer->addListener(this);
    }
    const std::string& folder = m_config->videoPlayerImageFolder;
    m_videoPlayer->setCloseButtonImagePaths(folder + "/close.png", folder + "/close_press.png");
    m_videoPlayer->setSource(m_currentVideo.url);
    m_videoPlayer->play();
    m_videoPlayer->show();
    // Videos marked noAds do not move the count, so they do not bring the next ad closer.
    if (!m_noAds)
        ++numOfVideoWached;
}

void ChannelView::onStateChanged(const std::string&, cirrel::ads::Manager::AdState state)
{
    // Second half of ADS_VIEW: when the ad closes, the video chosen before it starts. Other ad
    // states change nothing.
    if (state == cirrel::ads::Manager::HIDDEN)
        setStatus(VIDEO_VIEW);
}

void ChannelView::onVideoStarted(pf::VideoPlayer&, pf::VideoPlayerPlayListItem)
{
    // Further start reports for the same video are dropped until onVideoEnded or a newly opened
    // video resets m_videoStarted.
    if (!m_videoPlayer || m_status != VIDEO_VIEW || m_videoStarted)
        return;
    m_videoStarted = true;
    m_webView->showChannel();
    // Without an id there is nothing to mark as watched, so neither the page nor the listener is
    // told.
    if (!m_currentVideo.id.empty()) {
        m_webView->onVideoWatched(m_currentVideo.id);
        if (m_listener)
            m_listener->onVideoStarted(m_currentVideo.id, m_currentVideo.name, m_currentVideo.query);
    }
}

void ChannelView::onVideoEnded(pf::VideoPlayer&, pf::VideoPlayerPlayListItem,
                               pf::VideoPlayerListener::PlaybackEndReason reason, float position, float duration)
{
    m_videoStarted = false;
    const int code = static_cast<int>(reason);
    // Depends on the numbering of the player's enum: reasons 3 to 6 count as failures, so a
    // reordering there changes what is reported here.
    const bool failed = code >= 3 && code <= 6;
    if (failed)
        m_webView->onVideoPlayerError(reason);
    if (!m_currentVideo.id.empty() && m_listener)
        m_listener->onVideoEnded(m_currentVideo.id, m_currentVideo.name, failed, position, duration);
}

void ChannelView::onVideoPlaylistEnded(pf::VideoPlayer&, std::vector<pf::VideoPlayerPlayListItem>)
{
    // A finished playlist and a cancelled player both return to the page this way.
    setStatus(CHANNEL_VIEW);
}

void ChannelView::onVideoCancelled(pf::VideoPlayer&)
{
    setStatus(CHANNEL_VIEW);
}

void ChannelView::handlePageLoaded(bool ok, const std::string& url)
{
    if (!ok) {
        setStatus(FAILED);
        return;
    }
    // A page of another origin may not command the channel.
    m_trusted = !m_frontOrigin.empty() && originOf(url) == m_frontOrigin;
}

// Web view callbacks are queued instead of touching the view at once. The event holds the serial
// and a copy of the text, and action, being a plain function pointer, cannot carry a hidden
// pointer to the view. If the view is gone when the event runs, the lookup finds nothing and the
// event is dropped.
void ChannelView::runOnView(uint64_t serial, void (*action)(ChannelView&, const std::string&, bool),
                            const std::string& text, bool flag)
{
    lang::event::post(lang::event::RUN, std::function<void()>([serial, action, text, flag] {
                          const auto it = liveViews().find(serial);
                          if (it != liveViews().end())
                              action(*it->second, text, flag);
                      }));
}

void ChannelView::onWebViewPageLoaded(bool ok, const std::string& url, pf::WebView&)
{
    runOnView(m_serial, [](ChannelView& v, const std::string& u, bool loaded) { v.handlePageLoaded(loaded, u); }, url,
              ok);
}

// The result tells the web view what to do with the link: 0 ignores it, 1 loads it in the page, 2
// sends it to the external browser. While loading, a link on the front's origin gives 1, another
// web address 2 and any other scheme 0.
int ChannelView::onWebViewLinkClicked(const std::string& url, pf::WebView&)
{
    // On the channel page every link is a video, wherever it is hosted; the page stays.
    if (m_status == CHANNEL_VIEW) {
        // The status is tested again because the event runs later: after two quick clicks the
        // first has already left CHANNEL_VIEW, and the second is dropped.
        runOnView(m_serial, [](ChannelView& v, const std::string& u, bool) {
            if (v.m_status == CHANNEL_VIEW)
                v.openVideoFromURL(u);
        }, url, false);
        return 0;
    }
    if (!m_frontOrigin.empty() && originOf(url) == m_frontOrigin)
        return 1;
    // The external browser takes web pages only: other schemes would go to whichever app claims them.
    return isHttpUrl(url) ? 2 : 0;
}

void ChannelView::onWebViewCallFromJavaScript(const std::string& message, pf::WebView&)
{
    // Queued, so a command that changes the page or its status does not run inside the page's own
    // JavaScript call.
    runOnView(m_serial, [](ChannelView& v, const std::string& m, bool) { v.handleCall(m); }, message, false);
}

} // namespace channel
