#pragma once

#include "channel/ChannelInterstitial.h"
#include "cloud/ads/Manager.h"
#include "framework/App.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"
#include "pf/VideoPlayer.h"
#include "pf/VideoPlayerListener.h"
#include "pf/WebViewListener.h"
#include "util/JSON.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lang {
class Thread;
}

namespace channel {

struct ChannelConfig;
class ChannelWebView;
class NimbaraChannelAudioEngine;

// What the channel screen reports to its controller, on the game thread.
class ChannelViewListener
{
public:
    virtual ~ChannelViewListener() = default;
    virtual void onChannelViewLoaded(bool loaded) = 0;
    virtual void onChannelViewClosed() = 0;
    virtual void onChannelViewDataUpdated(const util::JSON& data) = 0;
    virtual void onVideoStarted(const std::string& videoId, const std::string& videoName, const std::string& query) = 0;
    virtual void onVideoEnded(const std::string& videoId, const std::string& videoName, bool failed, float position,
                              float duration) = 0;
    virtual void onAllVideosWatched() = 0;
    virtual void onAllEpisodesWatched() = 0;
    virtual void onAdRequested(const std::string& adType, bool failed) = 0;
    virtual void onAdServed(const std::string& adType, bool failed) = 0;
    virtual void onLogEvent(const std::string& name, const std::map<std::string, std::string>& params) = 0;
};

// The channel screen: the channel page, the native video player and an
// interstitial between videos. Game thread only; the page's Java-thread callbacks
// are carried over to the frame, keyed by this view's serial number, and count
// only while the page shows the front's origin.
class ChannelView : public lang::Object,
                    public cirrel::ads::Manager::Listener,
                    public pf::VideoPlayerListener,
                    public pf::WebViewListener
{
public:
    enum Status : int32_t
    {
        INIT = 0,
        LOADING_VIEW = 1,
        VIEW_READY = 2,
        CHANNEL_VIEW = 3,
        ADS_VIEW = 4,
        VIDEO_VIEW = 5,
        FAILED = 6,
    };

    struct VideoInfo
    {
        std::string id;
        std::string url;
        std::string query;
        std::string name;
    };

    // Each carries the serial number of the view it is meant for.
    static const lang::event::Event<void(uint64_t)> EVENT_CLOSE;
    static const lang::event::Event<void(uint64_t, const std::string&, const std::string&)> EVENT_LOADING_URL_READY;
    static const lang::event::Event<void(uint64_t)> EVENT_CHANNEL_LOADING_TIMEOUT;
    static const lang::event::Event<void(uint64_t, const std::string&)> EVENT_ACCESS_TOKEN_READY;

    static const char* const INTERSTITIAL_PLACEMENT;

    ChannelView(ChannelViewListener* listener, NimbaraChannelAudioEngine* audioEngine, const ChannelConfig* config);
    ~ChannelView() override;

    void loadChannelView(const std::map<std::string, util::JSON>& contentVideos, const std::string& lastOpenedTimestamp);
    void reloadChannelView();
    void activate(bool active);

    static std::string statusName(Status status);
    void setStatus(Status status);
    Status getStatus() const { return m_status.load(); }
    uint64_t serial() const { return m_serial; }
    const VideoInfo& currentVideo() const { return m_currentVideo; }
    ChannelWebView* webView() const { return m_webView.ptr(); }

    std::string getLoadingUrl() const;
    // The loading thread's body: the URL with the token, and the token, both empty on failure.
    static void addAccessTokenToLoadingUrl(uint64_t serial, const std::string& url,
                                           const lang::Ptr<cirrel::Identity>& identity);

    void openVideoFromURL(const std::string& url);
    void playVideo();

    // The page's commands, on the game thread.
    void handleCall(const std::string& message);
    void onPlaySound(const std::string& message);
    void onSetViewData(const std::string& message);
    void onOpenVideo(const std::string& message);
    void onLogEvent(const std::string& message);
    void onGetAccessToken();
    void onClose(uint64_t serial);
    void onEventKeyUp(framework::App::KeyType key);
    void onLoadingUrlReady(uint64_t serial, const std::string& url, const std::string& token);
    void onChannelLoadingTimeout(uint64_t serial);
    void onAccessTokenReady(uint64_t serial, const std::string& token);
    void handlePageLoaded(bool ok, const std::string& url);

    void onStateChanged(const std::string& placement, cirrel::ads::Manager::AdState state) override;
    void onSizeChanged(const std::string&, int, int) override {}
    bool onActionInvoked(const std::string&, const std::string&) override { return false; }

    void onVideoStarted(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item) override;
    void onVideoCancelled(pf::VideoPlayer& player) override;
    void onVideoEnded(pf::VideoPlayer& player, pf::VideoPlayerPlayListItem item,
                      pf::VideoPlayerListener::PlaybackEndReason reason, float position, float duration) override;
    void onVideoPlaylistEnded(pf::VideoPlayer& player, std::vector<pf::VideoPlayerPlayListItem> items) override;

    // Java thread: carried over to the frame.
    void onWebViewPageLoaded(bool ok, const std::string& url, pf::WebView& view) override;
    // Java thread: on the channel page 0, and the link plays on the frame; elsewhere 1 for the
    // front's origin, 2 (the external browser) for any other http or https page, 0 for the rest.
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override;
    void onWebViewCallFromJavaScript(const std::string& message, pf::WebView& view) override;

private:
    static void runOnView(uint64_t serial, void (*action)(ChannelView&, const std::string&, bool),
                          const std::string& text, bool flag);

    std::atomic<Status> m_status{INIT};
    std::map<std::string, util::JSON> m_viewData;
    std::string m_lastOpenedTimestamp;
    const ChannelConfig* m_config;
    NimbaraChannelAudioEngine* m_audioEngine;
    ChannelViewListener* m_listener;
    lang::Ptr<pf::VideoPlayer> m_videoPlayer;
    lang::Ptr<ChannelWebView> m_webView;
    std::vector<lang::Ptr<lang::event::Link>> m_eventLinks;
    bool m_loading = false;
    bool m_fetchingToken = false;
    VideoInfo m_currentVideo;
    bool m_videoStarted = false;
    bool m_noAds = false;
    std::unique_ptr<ChannelInterstitial> m_adsManager;
    const uint64_t m_serial;
    // The front's origin, fixed when loading starts (read on the Java thread after that).
    std::string m_frontOrigin;
    // The page on screen comes from the front's origin.
    bool m_trusted = false;
    // The token the loading thread fetched, for the page's initial data.
    std::string m_loadedToken;
};

} // namespace channel
