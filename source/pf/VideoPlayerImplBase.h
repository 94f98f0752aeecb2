#pragma once

#include "pf/VideoPlayerListener.h"
#include "pf/VideoPlayerPlayListItem.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <set>
#include <string>
#include <vector>

namespace pf {

class VideoPlayer;

// The platform-independent part of a player: playlist, looping and listeners.
class VideoPlayerImplBase : public lang::Object
{
public:
    using PlaybackEndReason = VideoPlayerListener::PlaybackEndReason;

    explicit VideoPlayerImplBase(VideoPlayer* owner);
    ~VideoPlayerImplBase() override;

    virtual bool play(const std::string& path, bool flag) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void close() = 0;

    // Plays the playlist from its first entry.
    virtual void playStart();
    virtual void announceVideoPreparing(const std::string& path);
    virtual void announceVideoStarted();
    // Goes on with the next entry; at the end closes the player and reports it.
    virtual void announceVideoEnded(PlaybackEndReason reason, float a, float b);
    virtual void announceVideoPlaylistEnded();
    virtual void announceVideoCancelled();
    virtual void setLooping(bool looping);
    // Null is ignored; a listener is kept once.
    virtual void addListener(VideoPlayerListener* listener);
    virtual void removeListener(VideoPlayerListener* listener);
    virtual void setFullscreen();
    virtual void setSize(int x, int y, int width, int height);
    virtual void setSource(const std::string& path);
    virtual void setSource(const VideoPlayerPlayListItem& item);
    virtual void setSource(const std::vector<VideoPlayerPlayListItem>& items);
    virtual bool isPlayListEnded();
    // Plays the entry at the current index (with looping, the first after the
    // last); false when there is none to play.
    virtual bool playTheNextPlayListItemIfAvailable();

    void setCloseButtonImagePaths(const std::string& normal, const std::string& pressed);

protected:
    // Keeps the player and this part alive while listeners run: one may drop the
    // last reference to the player from inside its report. Only what lang::Ptr
    // already holds is held; a player that its owner keeps otherwise lives by it.
    struct Hold
    {
        lang::Ptr<lang::Object> owner;
        lang::Ptr<VideoPlayerImplBase> self;
    };
    Hold hold();
    // The entry being played; an empty one when the playlist was cut below the index.
    VideoPlayerPlayListItem currentItem() const;
    // Calls f for each listener, on a copy of the set, so a listener may add or
    // remove listeners; one removed meanwhile is skipped.
    template <class F>
    void forEachListener(F f);

    VideoPlayer* m_owner;
    std::set<VideoPlayerListener*> m_listeners;
    std::vector<VideoPlayerPlayListItem> m_playlist;
    int m_currentIndex = 0;
    bool m_looping = false;
    std::string m_closeButtonImagePath;
    std::string m_closeButtonPressedImagePath;
};

} // namespace pf
