#include "ServiceTest.h"

#include "pf/VideoPlayer.h"

#include "java/JavaException.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pf::VideoPlayerPlayListItem;
using pftest::callJava;
using Events = std::vector<std::string>;

std::string number(float v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Notes each event as text, with the thread it came on.
class Recorder : public pf::VideoPlayerListener
{
public:
    void onVideoPreparing(pf::VideoPlayer& p, VideoPlayerPlayListItem item) override
    {
        note(p, "preparing " + item.path);
    }
    void onVideoStarted(pf::VideoPlayer& p, VideoPlayerPlayListItem item) override
    {
        note(p, "started " + item.path);
        if (whenStarted)
            whenStarted();
    }
    void onVideoCancelled(pf::VideoPlayer& p) override { note(p, "cancelled"); }
    void onVideoEnded(pf::VideoPlayer& p, VideoPlayerPlayListItem item, PlaybackEndReason reason, float a,
                      float b) override
    {
        note(p, "ended " + item.path + " " + std::to_string(static_cast<int>(reason)) + " " + number(a) + " " +
                    number(b));
        if (whenEnded)
            whenEnded();
    }
    void onVideoPlaylistEnded(pf::VideoPlayer& p, std::vector<VideoPlayerPlayListItem> items) override
    {
        std::string text = "playlist ended";
        for (const VideoPlayerPlayListItem& item : items)
            text += " " + item.path;
        note(p, text);
    }

    pf::VideoPlayer* player = nullptr;
    Events events;
    std::vector<std::thread::id> threads;
    std::function<void()> whenStarted;
    std::function<void()> whenEnded;

private:
    void note(pf::VideoPlayer& p, const std::string& text)
    {
        EXPECT_EQ(player, &p) << text;
        events.push_back(text);
        threads.push_back(std::this_thread::get_id());
    }
};

class VideoPlayer : public pftest::ServiceTest
{
protected:
    void SetUp() override
    {
        pftest::ServiceTest::SetUp();
        player = lang::Ptr<pf::VideoPlayer>(new pf::VideoPlayer);
        listener.player = player.ptr();
        player->addListener(&listener);
    }

    // The handle of the first playWithPath among the calls.
    static jlong handleIn(const std::string& calls)
    {
        std::smatch m;
        if (!std::regex_search(calls, m, std::regex("playWithPath\\((-?[0-9]+), ")))
            return 0;
        return std::stoll(m[1]);
    }

    // Each waits until the stand-in's own thread has made the report.
    static void fireStarted(jlong handle)
    {
        callJava<void>("com/zelvor/morvane/MediaPlayerWrapper", "fireStarted", "(J)V", handle);
    }
    static void fireEnded(jlong handle, int reason, float a, float b)
    {
        callJava<void>("com/zelvor/morvane/MediaPlayerWrapper", "fireEnded", "(JIFF)V", handle, jint(reason), a, b);
    }

    static std::string call(const char* method, jlong handle, const std::string& rest = "")
    {
        return std::string("MediaPlayerWrapper.") + method + "(" + std::to_string(handle) + rest + ")";
    }

    void expectAllOnTheFrameThread(const Recorder& r)
    {
        for (std::thread::id t : r.threads)
            EXPECT_EQ(frameThread, t);
    }

    lang::Ptr<pf::VideoPlayer> player;
    Recorder listener;
};

TEST_F(VideoPlayer, APlaylistPlaysInOrderAndClosesAtItsEnd)
{
    player->setSource(std::vector<VideoPlayerPlayListItem>{{"a.mp4", 2}, {"b.mp4", 0}});
    player->play();
    std::string calls = takeCalls();
    const jlong h = handleIn(calls);
    ASSERT_NE(0, h) << calls;
    EXPECT_EQ(call("playWithPath", h, ", a.mp4, true"), calls);
    EXPECT_EQ(Events{"preparing a.mp4"}, listener.events);

    // Reports from Java's thread wait for the frame.
    fireStarted(h);
    EXPECT_EQ(Events{"preparing a.mp4"}, listener.events);
    lang::event::process(0);
    EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4"}), listener.events);

    fireEnded(h, 3, 1.5f, -2.25f);
    lang::event::process(0);
    EXPECT_EQ(call("playWithPath", h, ", b.mp4, false"), takeCalls());
    fireStarted(h);
    fireEnded(h, 0, 0.0f, 7.0f);
    lang::event::process(0);
    EXPECT_EQ(call("closeAll", h), takeCalls());
    EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4", "ended a.mp4 3 1.5 -2.25", "preparing b.mp4",
                      "started b.mp4", "ended b.mp4 0 0 7", "playlist ended a.mp4 b.mp4"}),
              listener.events);
    expectAllOnTheFrameThread(listener);
}

TEST_F(VideoPlayer, LoopingStartsTheFirstEntryAgain)
{
    player->setSource("loop.mp4");
    player->setLooping(true);
    player->play();
    const jlong h = handleIn(takeCalls());
    for (int round = 0; round < 2; ++round) {
        fireStarted(h);
        fireEnded(h, 1, 0.0f, 0.0f);
        lang::event::process(0);
        EXPECT_EQ(call("playWithPath", h, ", loop.mp4, true"), takeCalls());
    }
    EXPECT_EQ((Events{"preparing loop.mp4", "started loop.mp4", "ended loop.mp4 1 0 0", "preparing loop.mp4",
                      "started loop.mp4", "ended loop.mp4 1 0 0", "preparing loop.mp4"}),
              listener.events);
}

TEST_F(VideoPlayer, AnEmptyPlaylistPlaysNothing)
{
    for (bool looping : {false, true}) {
        player->setSource(std::vector<VideoPlayerPlayListItem>{});
        player->setLooping(looping);
        player->play();
        EXPECT_EQ("", takeCalls()) << looping;
        EXPECT_TRUE(listener.events.empty()) << looping;
    }
}

TEST_F(VideoPlayer, TheJavaFlagFollowsTheEntryKind)
{
    struct Case
    {
        std::function<void()> setSource;
        const char* flag;
    } cases[] = {
        {[&] { player->setSource("bare.mp4"); }, "true"},
        {[&] { player->setSource(VideoPlayerPlayListItem{"bare.mp4", 2}); }, "true"},
        {[&] { player->setSource(VideoPlayerPlayListItem{"bare.mp4", 0}); }, "false"},
        {[&] { player->setSource(std::vector<VideoPlayerPlayListItem>{{"bare.mp4", 1}}); }, "false"},
    };
    for (const Case& c : cases) {
        c.setSource();
        player->play();
        const std::string calls = takeCalls();
        EXPECT_EQ(call("playWithPath", handleIn(calls), std::string(", bare.mp4, ") + c.flag), calls);
    }
}

TEST_F(VideoPlayer, ShowHideAndCloseNameThePlayer)
{
    player->setSource("a.mp4");
    player->play();
    const jlong h = handleIn(takeCalls());
    player->setCloseButtonImagePaths("/channel/close.png", "/channel/close_press.png");
    player->show();
    player->hide();
    player->close();
    EXPECT_EQ(call("show", h) + "\n" + call("hide", h) + "\n" + call("closeAll", h), takeCalls());
}

// Reports for handle 0, for a player destroyed after its report was posted, and for
// one destroyed before, all reach nobody.
TEST_F(VideoPlayer, ReportsForAGonePlayerAreDropped)
{
    fireStarted(0);
    fireEnded(0, 2, 0.0f, 0.0f);

    player->setSource(std::vector<VideoPlayerPlayListItem>{{"a.mp4", 2}, {"b.mp4", 2}});
    player->play();
    const jlong h = handleIn(takeCalls());
    fireEnded(h, 2, 0.0f, 0.0f);
    player = nullptr;
    fireStarted(h);
    lang::event::process(0);

    EXPECT_EQ(Events{"preparing a.mp4"}, listener.events);
    EXPECT_EQ("", takeCalls());
}

// Reports posted for players that are gone never reach players made after them,
// wherever the allocator puts those (ctest also runs this with ASan's quarantine off,
// so that freed memory is reused at once).
TEST_F(VideoPlayer, AReportForAGonePlayerNeverReachesOneMadeLater)
{
    constexpr int count = 200;
    std::vector<Recorder> later(count);
    std::vector<lang::Ptr<pf::VideoPlayer>> players;
    // Each new player is made as soon as the old one has gone, where it is likeliest
    // to take its memory.
    for (Recorder& r : later) {
        lang::Ptr<pf::VideoPlayer> old(new pf::VideoPlayer);
        old->setSource("old.mp4");
        old->play();
        fireEnded(handleIn(takeCalls()), 0, 0.0f, 0.0f);
        old = nullptr;
        lang::Ptr<pf::VideoPlayer> p(new pf::VideoPlayer);
        r.player = p.ptr();
        p->addListener(&r);
        p->setSource("new.mp4");
        p->play();
        takeCalls();
        players.push_back(p);
    }
    lang::event::process(0);
    int reached = 0;
    for (const Recorder& r : later)
        reached += r.events != Events{"preparing new.mp4"};
    EXPECT_EQ(0, reached);
    const std::string calls = takeCalls();
    EXPECT_EQ(std::string::npos, calls.find("closeAll")) << calls.substr(0, 200);
}

// A listener may wait for Java's reporting thread: a report from Java never waits for
// a listener to return.
TEST_F(VideoPlayer, AListenerMayWaitForJavaToReport)
{
    player->setSource(std::vector<VideoPlayerPlayListItem>{{"a.mp4", 2}, {"b.mp4", 2}});
    player->play();
    const jlong h = handleIn(takeCalls());
    std::thread java;
    bool reported = false;
    bool first = true;
    listener.whenEnded = [&] {
        if (!std::exchange(first, false))
            return;
        // From a thread of its own, so that a report stuck behind this listener fails
        // here and is let go when it returns.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> f = done->get_future();
        java = std::thread([h, done] {
            fireStarted(h);
            done->set_value();
        });
        reported = f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    fireEnded(h, 0, 0.0f, 0.0f);
    lang::event::process(0);
    java.join();
    EXPECT_TRUE(reported);
    lang::event::process(0);
    EXPECT_EQ((Events{"preparing a.mp4", "ended a.mp4 0 0 0", "preparing b.mp4", "started b.mp4"}), listener.events);
}

// Listeners are kept once; one that removes itself or adds another meanwhile
// leaves the others' deliveries intact, and the one added waits for the next event.
TEST_F(VideoPlayer, ListenersMayComeAndGoDuringAnEvent)
{
    Recorder others[3];
    for (Recorder& r : others) {
        r.player = player.ptr();
        player->addListener(&r);
        player->addListener(&r);
    }
    player->addListener(nullptr);
    Recorder late;
    late.player = player.ptr();
    others[0].whenStarted = [&] { player->removeListener(&others[0]); };
    others[1].whenStarted = [&] { player->addListener(&late); };

    player->setSource("a.mp4");
    player->play();
    const jlong h = handleIn(takeCalls());
    fireStarted(h);
    fireEnded(h, 0, 0.0f, 0.0f);
    lang::event::process(0);

    const Events all{"preparing a.mp4", "started a.mp4", "ended a.mp4 0 0 0", "playlist ended a.mp4"};
    EXPECT_EQ(all, listener.events);
    EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4"}), others[0].events);
    EXPECT_EQ(all, others[1].events);
    EXPECT_EQ(all, others[2].events);
    EXPECT_EQ((Events{"ended a.mp4 0 0 0", "playlist ended a.mp4"}), late.events);
}

// A playlist emptied while its video plays: the end reports an empty entry and
// finishes the list, rather than reading past it.
TEST_F(VideoPlayer, APlaylistEmptiedWhilePlayingEndsCleanly)
{
    player->setSource(std::vector<VideoPlayerPlayListItem>{{"a.mp4", 2}, {"b.mp4", 2}});
    player->play();
    const jlong h = handleIn(takeCalls());
    player->setSource(std::vector<VideoPlayerPlayListItem>{});
    fireEnded(h, 0, 0.0f, 0.0f);
    lang::event::process(0);
    EXPECT_EQ((Events{"preparing a.mp4", "ended  0 0 0", "playlist ended"}), listener.events);
    EXPECT_EQ(call("closeAll", h), takeCalls());
}

TEST_F(VideoPlayer, JavaFailuresReachTheCaller)
{
    player->setSource(std::vector<VideoPlayerPlayListItem>{{"a.mp4", 2}, {"b.mp4", 2}});
    player->play();
    const jlong h = handleIn(takeCalls());
    setFailing("MediaPlayerWrapper.playWithPath");
    fireEnded(h, 0, 0.0f, 0.0f);
    // The next entry fails on the frame, never in Java's thread.
    EXPECT_THROW(lang::event::process(0), java::JavaException);
    setFailing("MediaPlayerWrapper.show");
    EXPECT_THROW(player->show(), java::JavaException);
    EXPECT_EQ((Events{"preparing a.mp4", "ended a.mp4 0 0 0", "preparing b.mp4"}), listener.events);
}

// A listener that drops the last reference to its player inside a report: the
// player finishes that report, the other listeners included, and then goes.
TEST_F(VideoPlayer, AListenerMayDropThePlayerInsideAReport)
{
    Recorder other;
    other.player = player.ptr();
    player->addListener(&other);
    player->setSource("a.mp4");
    player->play();
    jlong h = handleIn(takeCalls());
    listener.whenStarted = [&] { player = nullptr; };
    other.whenStarted = [&] { player = nullptr; };
    fireStarted(h);
    lang::event::process(0);
    EXPECT_EQ(nullptr, player);
    EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4"}), listener.events);
    EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4"}), other.events);
    fireEnded(h, 0, 0.0f, 0.0f);
    lang::event::process(0);
    EXPECT_EQ(2u, listener.events.size()) << "a gone player reports nothing";

    // The end of the last entry closes the player before it goes.
    listener = Recorder();
    player = lang::Ptr<pf::VideoPlayer>(new pf::VideoPlayer);
    listener.player = player.ptr();
    player->addListener(&listener);
    player->setSource("b.mp4");
    player->play();
    h = handleIn(takeCalls());
    listener.whenEnded = [&] { player = nullptr; };
    fireEnded(h, 1, 0.0f, 0.0f);
    lang::event::process(0);
    EXPECT_EQ(nullptr, player);
    EXPECT_EQ(call("closeAll", h), takeCalls());
    EXPECT_EQ((Events{"preparing b.mp4", "ended b.mp4 1 0 0", "playlist ended b.mp4"}), listener.events);
}

// A player that no lang::Ptr holds (on the stack, or with a sole owner) lives
// until its owner lets it go: its own play and reports never delete it.
TEST_F(VideoPlayer, APlayerThatNoPtrHoldsLivesAsLongAsItsOwner)
{
    using Use = std::function<void(pf::VideoPlayer&)>;
    const struct
    {
        const char* owner;
        std::function<void(const Use&)> hold;
    } owners[] = {
        {"a sole owner", [](const Use& use) {
             const auto player = std::make_unique<pf::VideoPlayer>();
             use(*player);
         }},
        {"the stack", [](const Use& use) {
             pf::VideoPlayer player;
             use(player);
         }},
    };
    for (const auto& o : owners) {
        SCOPED_TRACE(o.owner);
        Recorder recorder;
        jlong h = 0;
        o.hold([&](pf::VideoPlayer& player) {
            recorder.player = &player;
            player.addListener(&recorder);
            player.setSource("a.mp4");
            player.play();
            h = handleIn(takeCalls());
            fireStarted(h);
            fireEnded(h, 0, 0.0f, 0.0f);
            lang::event::process(0);
            player.show();
            EXPECT_EQ(call("closeAll", h) + "\n" + call("show", h), takeCalls());
            EXPECT_EQ(0, player.references());
        });
        EXPECT_EQ((Events{"preparing a.mp4", "started a.mp4", "ended a.mp4 0 0 0", "playlist ended a.mp4"}),
                  recorder.events);
        // Gone with its owner: a late report reaches nobody.
        fireStarted(h);
        lang::event::process(0);
        EXPECT_EQ(4u, recorder.events.size());
    }
}

} // namespace
