/*
 * Steps through a playlist and tells listeners about each stage, while the derived class does the
 * playback. playStart rewinds to the first entry and calls play, which in VideoPlayer.cpp
 * announces the preparing stage before it calls Java. Java's end report arrives as
 * announceVideoEnded, which advances the index and plays the next entry, or closes the player and
 * announces the end of the playlist. Listeners may change the playlist and the index from inside a
 * callback.
 */
#include "pf/VideoPlayerImplBase.h"

#include "pf/VideoPlayer.h"

namespace pf {

VideoPlayerImplBase::VideoPlayerImplBase(VideoPlayer* owner) : m_owner(owner) {}

VideoPlayerImplBase::~VideoPlayerImplBase() = default;

template <class F>
void VideoPlayerImplBase::forEachListener(F f)
{
    // A callback may add or remove listeners, so the loop runs on a copy; the count test skips one
    // that an earlier callback removed.
    const std::vector<VideoPlayerListener*> listeners(m_listeners.begin(), m_listeners.end());
    for (VideoPlayerListener* listener : listeners)
        if (m_listeners.count(listener))
            f(*listener);
}

VideoPlayerImplBase::Hold VideoPlayerImplBase::hold()
{
    // A listener may drop the last reference to the player; holding both objects keeps m_owner and
    // this valid until the announcement is over.
    return Hold{lang::holdIfCounted<lang::Object>(m_owner), lang::holdIfCounted(this)};
}

VideoPlayerPlayListItem VideoPlayerImplBase::currentItem() const
{
    if (m_currentIndex < 0 || static_cast<size_t>(m_currentIndex) >= m_playlist.size())
        return VideoPlayerPlayListItem{std::string(), 0};
    return m_playlist[static_cast<size_t>(m_currentIndex)];
}

void VideoPlayerImplBase::playStart()
{
    m_currentIndex = 0;
    playTheNextPlayListItemIfAvailable();
}

void VideoPlayerImplBase::announceVideoPreparing(const std::string&)
{
    const Hold held = hold();
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener& l) { l.onVideoPreparing(*m_owner, item); });
}

void VideoPlayerImplBase::announceVideoStarted()
{
    const Hold held = hold();
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener& l) { l.onVideoStarted(*m_owner, item); });
}

void VideoPlayerImplBase::announceVideoEnded(PlaybackEndReason reason, float a, float b)
{
    const Hold held = hold();
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener& l) { l.onVideoEnded(*m_owner, item, reason, a, b); });
    ++m_currentIndex;
    if (!playTheNextPlayListItemIfAvailable())
        announceVideoPlaylistEnded();
}

void VideoPlayerImplBase::announceVideoPlaylistEnded()
{
    const Hold held = hold();
    close();
    const std::vector<VideoPlayerPlayListItem> playlist = m_playlist;
    forEachListener([&](VideoPlayerListener& l) { l.onVideoPlaylistEnded(*m_owner, playlist); });
}

void VideoPlayerImplBase::announceVideoCancelled()
{
    const Hold held = hold();
    forEachListener([&](VideoPlayerListener& l) { l.onVideoCancelled(*m_owner); });
}

void VideoPlayerImplBase::setLooping(bool looping)
{
    m_looping = looping;
}

void VideoPlayerImplBase::addListener(VideoPlayerListener* listener)
{
    if (listener)
        m_listeners.insert(listener);
}

void VideoPlayerImplBase::removeListener(VideoPlayerListener* listener)
{
    m_listeners.erase(listener);
}

void VideoPlayerImplBase::setFullscreen() {}

void VideoPlayerImplBase::setSize(int, int, int, int) {}

void VideoPlayerImplBase::setSource(const std::string& path)
{
    m_playlist.clear();
    // Kind 2 becomes a true flag in the call to play.
    m_playlist.push_back(VideoPlayerPlayListItem{path, 2});
    m_currentIndex = 0;
}

void VideoPlayerImplBase::setSource(const VideoPlayerPlayListItem& item)
{
    m_currentIndex = 0;
    m_playlist.assign(1, item);
}

void VideoPlayerImplBase::setSource(const std::vector<VideoPlayerPlayListItem>& items)
{
    m_currentIndex = 0;
    m_playlist = items;
}

bool VideoPlayerImplBase::isPlayListEnded()
{
    return m_currentIndex < 0 || static_cast<size_t>(m_currentIndex) >= m_playlist.size();
}

bool VideoPlayerImplBase::playTheNextPlayListItemIfAvailable()
{
    if (isPlayListEnded()) {
        // With two entries the index is 2 after the second: looping sets it back to 0, otherwise
        // false ends the playlist. An empty list gives false even when looping, as it has no entry
        // 0 to read.
        if (!m_looping || m_playlist.empty())
            return false;
        m_currentIndex = 0;
    }
    // A copy, because play tells the preparing listeners first, and one that calls setSource would
    // destroy the entry while its path is still needed.
    const VideoPlayerPlayListItem item = m_playlist[static_cast<size_t>(m_currentIndex)];
    return play(item.path, item.kind == 2);
}

void VideoPlayerImplBase::setCloseButtonImagePaths(const std::string& normal, const std::string& pressed)
{
    m_closeButtonImagePath = normal;
    m_closeButtonPressedImagePath = pressed;
}

} // namespace pf
