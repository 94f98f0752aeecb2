#include "pf/VideoPlayer.h"

#include "pf/JavaNatives.h"

#include "java/ClassRef.h"
#include "java/GlobalRef.h"
#include "java/StringRef.h"

#include "lang/event.h"
#include "lang/log.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>

namespace pf {

namespace {

// The players that exist and have played, by handle; reports for others are dropped.
// A handle is a number never given twice, so that a report for a gone player never
// reaches one made later at its address. No listener runs under the mutex (the rule
// of JavaNatives.h): a listener may wait for Java's reporting thread.
struct VideoPlayerRegistry
{
    std::mutex mutex;
    std::map<int64_t, VideoPlayer::VideoPlayerImpl*> live;
    std::atomic<int64_t> lastHandle{0};

    ~VideoPlayerRegistry();
};

// Set once the registry is destroyed at exit, when late reports must not reach it.
std::atomic<bool> s_registryGone{false};

VideoPlayerRegistry::~VideoPlayerRegistry()
{
    s_registryGone = true;
}

VideoPlayerRegistry& registry()
{
    static VideoPlayerRegistry r;
    return r;
}

// Built when the library loads, before any Java thread can report.
[[maybe_unused]] const bool initVideoPlayerRegistry = (registry(), true);

} // namespace

class VideoPlayer::VideoPlayerImpl : public VideoPlayerImplBase
{
public:
    explicit VideoPlayerImpl(VideoPlayer* owner)
        : VideoPlayerImplBase(owner), m_handle(++registry().lastHandle),
          m_class(java::LocalRef(java::jni::FindClass(CLASS)))
    {
        const jclass c = static_cast<jclass>(m_class.get());
        m_playWithPath = {c, java::jni::GetStaticMethodID(c, "playWithPath", "(JLjava/lang/String;Z)V")};
        m_show = {c, java::jni::GetStaticMethodID(c, "show", "(J)V")};
        m_hide = {c, java::jni::GetStaticMethodID(c, "hide", "(J)V")};
        m_closeAll = {c, java::jni::GetStaticMethodID(c, "closeAll", "(J)V")};
    }

    ~VideoPlayerImpl() override
    {
        if (s_registryGone)
            return;
        VideoPlayerRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.live.erase(m_handle);
    }

    bool play(const std::string& path, bool flag) override
    {
        const Hold held = hold();
        {
            VideoPlayerRegistry& r = registry();
            std::lock_guard<std::mutex> lock(r.mutex);
            r.live[m_handle] = this;
        }
        announceVideoPreparing(path);
        java::StringRef<java::LocalRef> jpath(path);
        java::jni::CallStaticMethod<void>(m_playWithPath.cls, m_playWithPath.method, handle(),
                                          static_cast<jobject>(jpath.get()), flag);
        return true;
    }

    void show() override { java::jni::CallStaticMethod<void>(m_show.cls, m_show.method, handle()); }
    void hide() override { java::jni::CallStaticMethod<void>(m_hide.cls, m_hide.method, handle()); }
    void close() override { java::jni::CallStaticMethod<void>(m_closeAll.cls, m_closeAll.method, handle()); }

    jlong handle() const { return static_cast<jlong>(m_handle); }

private:
    static constexpr const char* CLASS = "com/zelvor/morvane/MediaPlayerWrapper";

    const int64_t m_handle;
    struct StaticMethod
    {
        jclass cls;
        jmethodID method;
    };

    java::GlobalRef m_class;
    StaticMethod m_playWithPath{};
    StaticMethod m_show{};
    StaticMethod m_hide{};
    StaticMethod m_closeAll{};
};

namespace {

// The player of a handle, or null.
VideoPlayer::VideoPlayerImpl* find(jlong handle)
{
    VideoPlayerRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second;
}

// Runs a report from Java on the frame thread, for a player that still exists then.
// Players are made and destroyed on the frame, so one found there lives until its
// report has run; the report holds it while its listeners run. Nothing is thrown
// back into Java.
void deliver(jlong handle, std::function<void(VideoPlayerImplBase&)> report) noexcept
{
    if (handle == 0 || s_registryGone)
        return;
    try {
        if (!find(handle))
            return;
        lang::event::post(lang::event::RUN, std::function<void()>([handle, report] {
            if (s_registryGone)
                return;
            if (VideoPlayer::VideoPlayerImpl* player = find(handle))
                report(*player);
        }));
    } catch (const std::exception& e) {
        lang::log::log("VideoPlayer", __FILE__, __func__, __LINE__, 1, "Video report dropped: %s", e.what());
    } catch (...) {
        lang::log::log("VideoPlayer", __FILE__, __func__, __LINE__, 1, "Video report dropped");
    }
}

} // namespace

VideoPlayer::VideoPlayer() : m_impl(new VideoPlayerImpl(this)) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::addListener(VideoPlayerListener* listener)
{
    m_impl->addListener(listener);
}

void VideoPlayer::removeListener(VideoPlayerListener* listener)
{
    m_impl->removeListener(listener);
}

void VideoPlayer::setSource(const std::string& path)
{
    m_impl->setSource(path);
}

void VideoPlayer::setSource(const VideoPlayerPlayListItem& item)
{
    m_impl->setSource(item);
}

void VideoPlayer::setSource(const std::vector<VideoPlayerPlayListItem>& items)
{
    m_impl->setSource(items);
}

void VideoPlayer::setLooping(bool looping)
{
    m_impl->setLooping(looping);
}

void VideoPlayer::play()
{
    m_impl->playStart();
}

void VideoPlayer::show()
{
    m_impl->show();
}

void VideoPlayer::hide()
{
    m_impl->hide();
}

void VideoPlayer::close()
{
    m_impl->close();
}

void VideoPlayer::setCloseButtonImagePaths(const std::string& normal, const std::string& pressed)
{
    m_impl->setCloseButtonImagePaths(normal, pressed);
}

} // namespace pf

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoStarted(JNIEnv*, jobject,
                                                                                             jlong handle)
{
    pf::deliver(handle, [](pf::VideoPlayerImplBase& player) { player.announceVideoStarted(); });
}

extern "C" JNIEXPORT void JNICALL Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoEnded(JNIEnv*, jobject,
                                                                                           jlong handle, jint reason,
                                                                                           jfloat a, jfloat b)
{
    const auto why = static_cast<pf::VideoPlayerListener::PlaybackEndReason>(reason);
    pf::deliver(handle, [why, a, b](pf::VideoPlayerImplBase& player) { player.announceVideoEnded(why, a, b); });
}
