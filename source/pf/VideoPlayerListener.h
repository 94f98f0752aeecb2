#pragma once

#include "pf/VideoPlayerPlayListItem.h"

#include <vector>

namespace pf {

class VideoPlayer;

// Told about each video of a player's playlist. Every operation does nothing
// unless overridden.
class VideoPlayerListener
{
public:
    // Comes from Java and is passed on unchanged.
    enum PlaybackEndReason : int
    {
    };

    virtual void onVideoPreparing(VideoPlayer&, VideoPlayerPlayListItem) {}
    virtual void onVideoStarted(VideoPlayer&, VideoPlayerPlayListItem) {}
    virtual void onVideoCancelled(VideoPlayer&) {}
    virtual void onVideoEnded(VideoPlayer&, VideoPlayerPlayListItem, PlaybackEndReason, float, float) {}
    virtual void onVideoPlaylistEnded(VideoPlayer&, std::vector<VideoPlayerPlayListItem>) {}

protected:
    // Never deleted through this interface.
    ~VideoPlayerListener() = default;
};

} // namespace pf
