#pragma once

#include "pf/VideoPlayerImplBase.h"
#include "pf/VideoPlayerListener.h"
#include "pf/VideoPlayerPlayListItem.h"

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>
#include <vector>

namespace pf {

// Plays a list of videos in the Java side's player over the game. Start and end
// reports from Java reach the listeners on the frame thread, at the next
// lang::event::process, and only while the player exists.
class VideoPlayer : public lang::Object
{
public:
    class VideoPlayerImpl;

    // Throws java::ClassNotFound or java::MemberNotFound.
    VideoPlayer();
    ~VideoPlayer() override;

    static bool isSupported() { return true; }

    void addListener(VideoPlayerListener* listener);
    void removeListener(VideoPlayerListener* listener);
    // Each replaces the playlist and starts it over at its first entry.
    void setSource(const std::string& path);
    void setSource(const VideoPlayerPlayListItem& item);
    void setSource(const std::vector<VideoPlayerPlayListItem>& items);
    void setLooping(bool looping);
    void play();
    void show();
    void hide();
    void close();
    // Kept; this platform's player shows its own button.
    void setCloseButtonImagePaths(const std::string& normal, const std::string& pressed);

private:
    lang::Ptr<VideoPlayerImplBase> m_impl;
};

} // namespace pf
