/*
 * Joins three sides: the client behind ChannelListener, the screen held in m_view, and a worker
 * that asks the service for new videos. The screen reports through the ChannelViewListener
 * overrides, from its load result through playback to its closing. The worker's body is static, so
 * it has no instance to touch and hands its outcome over as an event. What outlasts a screen is
 * one JSON object, which the client reads and stores as plain text. The listener and the audio
 * engine are raw pointers and must stay valid while the channel can still call them.
 */
#pragma once

#include "channel/ChannelConfig.h"
#include "channel/ChannelView.h"
#include "lang/Object.h"
#include "lang/Ptr.h"
#include "lang/event.h"
#include "util/JSON.h"

#include <map>
#include <string>
#include <vector>

namespace cirrel {
class Identity;
}
namespace flurry {
class Flurry;
}
namespace game {
class Resources;
}

namespace channel {

class ChannelAnalyticsLogger;
class ChannelMorvaneAudioEngine;
class NimbaraChannelAudioEngine;

// The channel's client: hears the screen's outcome and keeps the channel data.
class ChannelListener
{
public:
    virtual ~ChannelListener() = default;
    virtual void onChannelLoadingFailed() = 0;
    virtual void onChannelShown() = 0;
    virtual void onChannelClosed() = 0;
    virtual void onNewChannelContentUpdated(int count) = 0;
    virtual std::string channelData() const = 0;
    virtual void setChannelData(const std::string& data) = 0;
};

// The video channel's controller: opens and closes its screen, records watched
// videos in the channel data and asks the channel service for new videos. Game
// thread; request workers post their outcome to the frame.
class Channel : public lang::Object, public ChannelViewListener
{
public:
    // Follows the screen as a whole; ChannelView keeps a finer status of its own for the page, the
    // ad and the player.
    enum Status : int32_t
    {
        NOT_OPENED = 0,
        LOADING = 1,
        LOADED = 2,
        SHOWN = 3,
        CLOSING = 4,
        CLOSED = 5,
    };

    enum UpdateOption : int32_t
    {
        UPDATE_WHEN_DUE = 0,
        FORCE_UPDATE = 1,
    };

    // These strings are built during static initialisation, so a static initialiser in another
    // source file must not read them: the order between files is not fixed.
    static const std::string NEW_VIDEOS;
    static const std::string NEW_VIDEOS_NUM;
    static const std::string LAST_UPDATED_TIMESTAMP;
    static const std::string LAST_OPENED_TIMESTAMP;
    static const std::string WATCHED_VIDEOS;
    static const std::string LAST_WATCHED_VIDEO;
    static const std::string TIMESTAMP;
    static const std::string CONTENT_VIDEOS;

    // (count, update the time stamp)
    static const lang::event::Event<void(int, bool)> EVENT_CONTENT_UPDATE;
    static const lang::event::Event<void()> EVENT_CLOSING;
    // A new-content worker's outcome: (succeeded, count).
    static const lang::event::Event<void(bool, int)> EVENT_CONTENT_RESULT;

    Channel(ChannelListener* listener, game::Resources* resources, cirrel::Identity* identity, flurry::Flurry* flurry,
            const std::string& assetFolder);
    // Differs from the constructor above only in the second parameter's type, so a bare nullptr
    // there is ambiguous and needs a cast.
    Channel(ChannelListener* listener, NimbaraChannelAudioEngine* audioEngine, cirrel::Identity* identity,
            flurry::Flurry* flurry, const std::string& assetFolder);
    ~Channel() override;

    void initialize(ChannelListener* listener, NimbaraChannelAudioEngine* audioEngine, cirrel::Identity* identity,
                    flurry::Flurry* flurry, const std::string& assetFolder);
    void updateServiceConfiguration();

    void openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width, int height,
                         const std::map<std::string, util::JSON>& options);
    void openChannelView(const std::string& p, const std::string& a, const std::string& locale, int width, int height,
                         const std::string& opening, const std::string& entryPoint);
    void cancelChannelViewLoading();
    // True from the moment a view exists, so also while its page is still loading; getStatus tells
    // the stages apart.
    bool isChannelViewOpened() const { return m_view != nullptr; }
    void activate(bool active);

    bool updateNewContent(UpdateOption option);
    int numOfNewContent() const;
    bool hasChannelOpenedBefore() const;
    bool hasWatchedVideoBefore(const std::string& videoId) const;
    std::string getLastUpdatedTimestamp() const;
    std::string getLastOpenedTimestamp() const;
    void setLastOpenedTimestamp(const std::string& timestamp);
    std::map<std::string, util::JSON> getContentVideos() const;
    void setContentVideos(const std::map<std::string, util::JSON>& videos);
    void saveChannelData();
    // There is nothing to poll per frame: worker results and the view's reports arrive as events
    // or calls.
    void update() {}
    // Both arguments are ignored; the view builds its ad manager from the identity and the page
    // size.
    void configureAds(const std::string&, const std::string&) {}

    static std::string serviceName() { return "channel"; }
    static std::string thirdPartyServiceName() { return "channelThirdParty"; }

    void updateNewVideos(int count, bool updateTimestamp);
    // The worker's body: GETs the request and posts EVENT_CONTENT_RESULT.
    static void newContentUpdated(const std::string& request, const lang::Ptr<cirrel::Identity>& identity);
    // The count of a new-content reply's body; throws util::JSON::ParseError for text that is not JSON.
    static int newContentCount(const std::string& reply);
    void onNewContentResult(bool ok, int count);
    void setStatus(Status status);
    void onClosing();

    Status getStatus() const { return m_status; }
    const ChannelConfig& getConfig() const { return m_config; }
    // A reference into the channel, not a copy: it shows later changes and ends with the channel.
    const util::JSON& getChannelData() const { return m_channelData; }
    bool isUpdatingNewContent() const { return m_updatingNewContent; }
    // The pointer is null without a view and adds no reference, so a caller that keeps it needs a
    // Ptr of its own.
    ChannelView* getView() const { return m_view.ptr(); }

    // True comes from inside the view's own setStatus, which goes on using its members afterwards,
    // so the view has to survive this call. False stands for a failed page, a missing loading URL
    // or a timeout.
    void onChannelViewLoaded(bool loaded) override;
    // Comes a short delay after the page's close command, outside the page's own call.
    void onChannelViewClosed() override;
    void onChannelViewDataUpdated(const util::JSON& data) override;
    // Called once per opened video, and only for one whose URL carries an id; query is the
    // undecoded text after the "?".
    void onVideoStarted(const std::string& videoId, const std::string& videoName, const std::string& query) override;
    void onVideoEnded(const std::string& videoId, const std::string& videoName, bool failed, float position,
                      float duration) override;
    void onAllVideosWatched() override;
    void onAllEpisodesWatched() override;
    void onAdRequested(const std::string& adType, bool failed) override;
    void onAdServed(const std::string& adType, bool failed) override;
    void onLogEvent(const std::string& name, const std::map<std::string, std::string>& params) override;

private:
    Status m_status = NOT_OPENED;
    // The view and the logger keep a pointer to this member, so it must outlive both; being
    // declared before them, it is destroyed after them.
    ChannelConfig m_config;
    util::JSON m_channelData;
    bool m_active = true;
    bool m_updatingNewContent = false;
    lang::Ptr<ChannelView> m_view;
    lang::Ptr<ChannelAnalyticsLogger> m_analyticsLogger;
    // The view's destructor still calls releaseAudio on its engine, so the view has to be gone
    // before this reference is dropped.
    lang::Ptr<ChannelMorvaneAudioEngine> m_ownAudioEngine;
    std::vector<lang::Ptr<lang::event::Link>> m_eventLinks;
    ChannelListener* m_listener = nullptr;
    NimbaraChannelAudioEngine* m_audioEngine = nullptr;
    // Keeps the identity that the config points to alive.
    lang::Ptr<cirrel::Identity> m_identity;
};

} // namespace channel
