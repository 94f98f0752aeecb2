/*
 * Gives native code a typed way to drive the channel page, so that callers never write script
 * themselves. The start-up data is passed once through onInitialized, and later changes go out as
 * small separate calls.
 */
#pragma once

#include "pf/VideoPlayerListener.h"
#include "pf/WebView.h"
#include "util/JSON.h"

#include <map>
#include <string>

namespace channel {

struct ChannelConfig;

// The channel page: one operation per call into the page's API.
class ChannelWebView : public pf::WebView
{
public:
    ChannelWebView(int x, int y, int width, int height);
    ~ChannelWebView() override = default;

    // The page's initial data as compact JSON.
    static std::string initialData(const ChannelConfig* config, const std::map<std::string, util::JSON>& contentVideos,
                                   const std::string& lastOpenedTimestamp, const std::string& accessToken);

    // The config is read without a null check, so it must not be null; its identity may be null,
    // which just leaves out the third-party flag.
    void onInitialized(const ChannelConfig* config, const std::map<std::string, util::JSON>& contentVideos,
                       const std::string& lastOpenedTimestamp, const std::string& accessToken);
    void showChannel();
    void dimChannel();
    void onVideoWatched(const std::string& videoId);
    void onVideoPlayerError(pf::VideoPlayerListener::PlaybackEndReason reason);
    void onAccessTokenUpdated(const std::string& token);
    void onActivated(bool active);
    void onBackKeyUp();
    void reloadData();
};

} // namespace channel
