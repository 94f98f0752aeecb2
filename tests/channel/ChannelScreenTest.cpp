/*
 * Drives a whole Channel controller from the outside: the tests fire what the web page, the video
 * player and the ad manager would report, run frames by hand, and compare the recorded outgoing
 * calls as text. Most tests begin with openAndShow(), which opens the view, waits for the page
 * load and answers as the page would. A fired event generally takes effect in the next
 * lang::event::process, so the usual order is fire, process, then read. Reading web or service
 * calls also empties the record, so each read shows what happened since the last one.
 */
#include "ChannelFixture.h"

#include "channel/Channel.h"
#include "channel/ChannelUtils.h"
#include "channel/ChannelView.h"
#include "cloud/Clock.h"
#include "lang/analytics.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace channel;
using testsupport::fakeCloud;
using Strings = std::vector<std::string>;

const std::string FRONT = "https://front.test/channelfront/1.0/cinemaPanel";
// The query that openAndShow's arguments produce: "A b" becomes A%20b, then "P", 720 and 1280.
// Changing those arguments means changing this text too.
const std::string COMMON = "a=A%20b&p=P&on=Android&ov=4.4.2&dm=Desktop%20stand-in&sw=720&sh=1280";
// Left open on purpose: a test appends the function name and its arguments, then two closing
// brackets, one for the page function and one for asyncExecuteJavaScript.
const std::string API = "asyncExecuteJavaScript(Zelvor.Front.Channel.API.";

// The client: notes its calls and keeps the data text.
class Client : public ChannelListener
{
public:
    void onChannelLoadingFailed() override { calls.push_back("failed"); }
    void onChannelShown() override { calls.push_back("shown"); }
    void onChannelClosed() override { calls.push_back("closed"); }
    void onNewChannelContentUpdated(int count) override { calls.push_back("count " + std::to_string(count)); }
    std::string channelData() const override { return data; }
    void setChannelData(const std::string& text) override { data = text; }
    Strings calls;
    // Works in both directions: a test may fill it before the controller is made to simulate saved
    // data, or read it afterwards to see what the controller stored.
    std::string data;
};

// Listens for as long as the object lives. It has to be created before the step whose events
// matter, so tests that check the visit event declare it ahead of openAndShow(). The destructor
// unregisters it, because the listener list would otherwise keep a pointer to a dead local.
class Analytics : public lang::analytics::Listener
{
public:
    Analytics() { lang::analytics::addListener(this); }
    ~Analytics() override { lang::analytics::removeListener(this); }
    void onAnalyticsEvent(const lang::analytics::Event& e) override
    {
        std::string text = e.name;
        // Flattens an event into one comparable line, such as "Vornet_video_first_time_started
        // video_name=Ep1".
        for (const auto& [k, v] : e.parameters)
            text += " " + k + "=" + v;
        events.push_back(text);
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    Strings events;
};

// Runs frames until done (bounded, about ten seconds).
bool frames(const std::function<bool()>& done)
{
    // 400 rounds of 25 ms make the ten seconds. The condition is called again in each round, so
    // one that empties a call record must either collect the pieces or look for text that arrives
    // in a single read.
    for (int i = 0; i < 400; ++i) {
        // Zero seconds pass on the frame clock, so waiting here for another thread does not use up
        // the time-outs and delays that tests advance by hand.
        lang::event::process(0);
        if (done())
            return true;
        usleep(25000);
    }
    return done();
}

// The argument is inserted as it stands, so a text argument brings its own quotes:
// call("playSound", "\"channel_swipe\"") gives Zelvor.Platform.Channel.playSound("channel_swipe").
std::string call(const std::string& command, const std::string& argument = "")
{
    return "Zelvor.Platform.Channel." + command + "(" + argument + ")";
}

// Owns everything the controller is given by address. The client, the audio and the identity are
// declared before the controller and therefore outlive it, even without the explicit release in
// TearDown.
class ChannelScreen : public channeltest::ChannelTest
{
protected:
    void SetUp() override
    {
        channeltest::ChannelTest::SetUp();
        // Both addresses are globals and are set before any controller exists. BASE_URL points at
        // the local fake cloud, so playback reports can be counted there.
        FRONT_URL = FRONT;
        BASE_URL = fakeCloud().url("/channel/1.0/");
        identity = new channeltest::TestIdentity;
    }

    void TearDown() override
    {
        // Released before the base class tears down, while the client, audio and identity it was
        // given still exist.
        controller = nullptr;
        channeltest::ChannelTest::TearDown();
    }

    void makeController()
    {
        // The last argument is the root of the sound paths, as seen in
        // "assets/sfx/channel/channel_swipe.mp3".
        controller = new Channel(&client, &audio, identity.ptr(), nullptr, "assets");
    }

    // Opens the channel and answers the page's loading and "ready"; returns the web calls since the load.
    std::string openAndShow(const std::string& entryPoint = "menu")
    {
        // A test may make the controller itself beforehand; it is then reused rather than
        // replaced.
        if (!controller)
            makeController();
        controller->openChannelView("P", "A b", "de_DE", 720, 1280, "", entryPoint);
        std::string calls;
        // The token is fetched on another thread before the load, so this can take several frames.
        // Each read empties the record, hence the pieces are joined until loadUrl turns up.
        EXPECT_TRUE(frames([&] {
            calls += channeltest::takeWebCalls();
            return calls.find("loadUrl(") != std::string::npos;
        })) << calls;
        loadCalls = calls;
        // The loaded page is reported before "ready" because commands are judged by the origin of
        // the page last loaded. The added query does not matter for that.
        channeltest::firePageLoaded(true, FRONT + "?x=1");
        channeltest::fireCallNative(call("ready"));
        lang::event::process(0);
        return channeltest::takeWebCalls();
    }

    // The page opens a video; returns the player's handle.
    jlong openVideo(const std::string& url)
    {
        // The address goes between quotes without escaping, so it must not contain a quote itself.
        channeltest::fireCallNative(call("openVideo", "\"" + url + "\""));
        lang::event::process(0);
        // Kept in a field because reading empties the record, and tests need both the handle and
        // the playWithPath text from the same calls.
        lastServiceCalls = channeltest::takeServiceCalls();
        return channeltest::playerHandle(lastServiceCalls);
    }

    Client client;
    channeltest::RecordingAudio audio;
    lang::Ptr<channeltest::TestIdentity> identity;
    // Null until makeController() or openAndShow() runs. Tests also set it to null early when the
    // release itself has to happen inside the test.
    lang::Ptr<Channel> controller;
    std::string loadCalls;
    std::string lastServiceCalls;
};

// The same token, tok+en/1, shows up in two encodings: percent-encoded as tok%2Ben%2F1 in the
// address, and as tok+en\/1 in the JSON passed to onInitialized.
TEST_F(ChannelScreen, OpeningLoadsTheFrontWithTheTokenAndShowsTheInitialisedPage)
{
    Analytics analytics;
    const std::string shown = openAndShow();

    EXPECT_NE(std::string::npos, loadCalls.find("new(0, 0, 720, 1280, false)")) << loadCalls;
    EXPECT_NE(std::string::npos,
              loadCalls.find("loadUrl(" + FRONT + "?" + COMMON + "&locale=de_DE&accessToken=tok%2Ben%2F1)"))
        << loadCalls;
    // Position 0 pins the order: the native view is shown first and the page is initialised
    // directly after it. The page's own show() call is looked for separately.
    EXPECT_EQ(0u, shown.find("show()\n" + API + "onInitialized({\"accessToken\":\"tok+en\\/1\"")) << shown;
    EXPECT_NE(std::string::npos, shown.find(API + "show())")) << shown;
    // The token was fetched once, on the loading thread.
    EXPECT_EQ(1, identity->tokenCalls);

    EXPECT_EQ(Channel::SHOWN, controller->getStatus());
    EXPECT_EQ((Strings{"shown", "count 0"}), client.calls);
    EXPECT_EQ((Strings{"create channel_toggle_button assets/sfx/channel/channel_toggle_button.mp3",
                       "create channel_swipe assets/sfx/channel/channel_swipe.mp3",
                       "create vornets_transition assets/sfx/channel/vornets_transition.mp3",
                       "play vornets_transition"}),
              audio.calls);
    EXPECT_EQ((Strings{"Vornet_page_visited entry_point=menu"}), analytics.events);
    // The first opening sets the last-updated time.
    EXPECT_TRUE(controller->hasChannelOpenedBefore());

    // A second "ready" changes nothing.
    channeltest::fireCallNative(call("ready"));
    // The empty web record and the unchanged client calls together show that neither the page nor
    // the client hears of the opening twice.
    lang::event::process(0);
    EXPECT_EQ("", channeltest::takeWebCalls());
    EXPECT_EQ((Strings{"shown", "count 0"}), client.calls);
}

TEST_F(ChannelScreen, AnEpisodeIsRecordedReportedAndAnnouncedToThePage)
{
    Analytics analytics;
    openAndShow();
    // Drops the visit event from the opening, so that the comparisons below hold just the video's
    // events.
    analytics.events.clear();

    const jlong player = openVideo("https://v.test/ep1.mp4?id=e1&name=Ep1");
    ASSERT_NE(0, player) << lastServiceCalls;
    // The address already has a query, so the common parameters are joined with "&".
    EXPECT_NE(std::string::npos,
              lastServiceCalls.find("playWithPath(" + std::to_string(player) +
                                    ", https://v.test/ep1.mp4?id=e1&name=Ep1&" + COMMON + ", true)"))
        << lastServiceCalls;
    EXPECT_EQ(ChannelView::VIDEO_VIEW, controller->getView()->getStatus());

    channeltest::fireVideoStarted(player);
    lang::event::process(0);
    // The page hears onVideoWatched when playback starts, with the id taken from the address
    // query. The watched list is checked after the end.
    EXPECT_EQ(API + "show())\n" + API + "onVideoWatched(\"e1\"))", channeltest::takeWebCalls());
    EXPECT_EQ((Strings{"Vornet_video_first_time_started video_name=Ep1"}), analytics.events);
    // The report reaches the cloud outside this frame, so the test waits for the request before
    // reading the cloud's state.
    ASSERT_TRUE(frames([] { return fakeCloud().requests("/channel/1.0/analytics/videoPlaybackStarted") == 1; }));
    const util::JSON reports = fakeCloud().state("channel")["playbackStarted"];
    // Reading inwards: the list of reports, one report, then its name and value pairs in order.
    // Values are plain here, "A b" rather than A%20b, and the numbers are texts.
    EXPECT_EQ("[[[\"a\",\"A b\"],[\"p\",\"P\"],[\"on\",\"Android\"],[\"ov\",\"4.4.2\"],[\"dm\",\"Desktop stand-in\"],"
              "[\"sw\",\"720\"],[\"sh\",\"1280\"],[\"id\",\"e1\"],[\"name\",\"Ep1\"],[\"accessToken\",\"tok+en\\/1\"]]]",
              reports.toString(false));

    analytics.events.clear();
    // The arguments after the handle are the error code, the seconds watched and the length. 12.6
    // of 20.0 gives the share 0.63, and 12.6 seconds are reported rounded as 13.
    channeltest::fireVideoEnded(player, 0, 12.6f, 20.0f);
    lang::event::process(0);
    EXPECT_EQ((Strings{"Vornet_video_viewed video_name=Ep1 watched_length_%=0.63 watched_length_sec=13",
                       "Vornet_video_viewed_daily video_name=Ep1"}),
              analytics.events);
    EXPECT_EQ((Strings{"e1"}), controller->getConfig().watchedVideos);
    EXPECT_TRUE(controller->hasWatchedVideoBefore("e1"));
    // The playlist ended with the video: back to the channel page.
    EXPECT_EQ(ChannelView::CHANNEL_VIEW, controller->getView()->getStatus());

    // A player error records nothing.
    const jlong again = openVideo("https://v.test/ep2.mp4?id=e2&name=Ep2");
    channeltest::fireVideoStarted(again);
    lang::event::process(0);
    // Throws away what the start sent to the page, so the search below sees the calls caused by
    // the error.
    channeltest::takeWebCalls();
    analytics.events.clear();
    // A code other than 0 marks a failed playback. The page receives that code, and the video
    // stays out of the watched list although it had started.
    channeltest::fireVideoEnded(again, 4, 1.0f, 20.0f);
    lang::event::process(0);
    EXPECT_NE(std::string::npos, channeltest::takeWebCalls().find(API + "onVideoPlayerError(4))"));
    EXPECT_EQ(Strings{}, analytics.events);
    EXPECT_FALSE(controller->hasWatchedVideoBefore("e2"));
}

TEST_F(ChannelScreen, InterstitialsComeBeforeEveryThirdCountedVideo)
{
    // Saved data has to be in place before openAndShow(), which makes the controller and opens the
    // view.
    client.data = "{\"watchedVideos\":{\"old\":{\"ts\":\"1\"}}}";
    identity->services["ads"] = cirrel::ServiceConfiguration("ads", "https://ads.test/", {});
    Strings adCalls;
    channeltest::RecordingInterstitial* interstitial = nullptr;
    // The screen owns the interstitial through the returned unique_ptr. The raw pointer kept here
    // lets the test play the ad manager's part and is valid until the controller is released.
    setInterstitialFactory([&](cirrel::Identity* id, int w, int h) {
        EXPECT_EQ(identity.ptr(), id);
        EXPECT_EQ(720, w);
        EXPECT_EQ(1280, h);
        auto made = std::make_unique<channeltest::RecordingInterstitial>(&adCalls);
        interstitial = made.get();
        return std::unique_ptr<ChannelInterstitial>(std::move(made));
    });
    openAndShow();
    ASSERT_NE(nullptr, interstitial);
    EXPECT_EQ((Strings{"setListener", "add ChannelInterstitial", "precache ChannelInterstitial"}), adCalls);

    std::vector<int> withAd;
    // An ad is due when the number of videos counted so far is a multiple of three: 0 before video
    // 1, 3 before video 4 and 6 before video 8. Video 5 adds nothing, so video 7 comes after five
    // and gets no ad.
    for (int video = 1; video <= 8; ++video) {
        const bool noAds = video == 5;
        // Emptied for each video, so a first entry of "show" belongs to the video about to be
        // opened.
        adCalls.clear();
        jlong player = openVideo("https://v.test/v.mp4?id=v" + std::to_string(video) + (noAds ? "&noAds=1" : ""));
        if (!adCalls.empty() && adCalls[0] == "show ChannelInterstitial") {
            withAd.push_back(video);
            EXPECT_EQ(0, player) << "the video waits for the ad";
            EXPECT_EQ(ChannelView::ADS_VIEW, controller->getView()->getStatus());
            // Hiding the ad starts the waiting video within this call: the new player's handle is
            // read directly after it, with no frame in between.
            interstitial->listener->onStateChanged("ChannelInterstitial", cirrel::ads::Manager::HIDDEN);
            player = channeltest::playerHandle(channeltest::takeServiceCalls());
        }
        ASSERT_NE(0, player) << video;
        channeltest::fireVideoStarted(player);
        channeltest::fireVideoEnded(player, 0, 1.0f, 1.0f);
        // The start and the end are both handled in this one frame, in the order they were fired.
        lang::event::process(0);
        // Stops the test on failure, since the next video has to be opened from the channel page
        // for the count to mean anything.
        ASSERT_EQ(ChannelView::CHANNEL_VIEW, controller->getView()->getStatus()) << video;
    }
    // The "noAds" video (5) is not counted, so the 7th counted video is the 8th opened.
    EXPECT_EQ((std::vector<int>{1, 4, 8}), withAd);
    EXPECT_EQ(7, numOfVideoWached);
    // Released here and not in TearDown, because the interstitial writes its last call into
    // adCalls, a local that is gone by then.
    controller = nullptr;
    EXPECT_EQ("clearListener", adCalls.back());
}

TEST_F(ChannelScreen, TheInterstitialComesFromTheAdServiceOfTheIdentity)
{
    client.data = "{\"watchedVideos\":{\"old\":{\"ts\":\"1\"}}}";
    // The service address leads to the fake cloud, so the request of the default interstitial
    // arrives there as /ads/ad.
    identity->services["ads"] = cirrel::ServiceConfiguration("ads", fakeCloud().url("/ads/"), {});
    setInterstitialFactory(defaultInterstitialFactory());
    openAndShow();
    // The screen's manager asks for the interstitial with the identity's token.
    ASSERT_TRUE(frames([] { return fakeCloud().requests("/ads/ad") >= 1; }));
    bool withToken = false;
    // The last matching request decides the result, as each match overwrites the flag. The header
    // carries the token unencoded.
    for (const auto& entry : fakeCloud().journal())
        if (entry.path == "/ads/ad")
            withToken = entry.header("X-Access-Token") == "tok+en/1";
    EXPECT_TRUE(withToken);
    controller = nullptr;
}

// The delays add up by hand: nothing after 0.05 s, the client told at 0.1 s, and the view
// destroyed in the pass after that. In between, the status is CLOSING and the view still counts as
// opened.
TEST_F(ChannelScreen, CloseReleasesTheScreenOnlyAPassLater)
{
    openAndShow();
    client.calls.clear();
    channeltest::fireCallNative(call("close"));
    lang::event::process(0);
    lang::event::process(0.05f);
    EXPECT_EQ(Strings{}, client.calls);
    lang::event::process(0.05f);
    EXPECT_EQ((Strings{"closed"}), client.calls);
    EXPECT_EQ(Channel::CLOSING, controller->getStatus());
    EXPECT_TRUE(controller->isChannelViewOpened());
    // Opening meanwhile does nothing.
    controller->openChannelView("P", "A", "", 10, 10, "", "");
    // An empty record shows that the second opening neither created a web view nor loaded
    // anything.
    EXPECT_EQ("", channeltest::takeWebCalls());
    lang::event::process(0.02f);
    EXPECT_EQ(Channel::CLOSED, controller->getStatus());
    EXPECT_FALSE(controller->isChannelViewOpened());
    EXPECT_NE(std::string::npos, channeltest::takeWebCalls().find("destroy()"));
}

TEST_F(ChannelScreen, ThePageThatNeverSaysReadyFailsAfterTheTimeOut)
{
    // openAndShow() cannot be used here, because it answers "ready" for the page.
    makeController();
    controller->openChannelView("P", "A", "en_GB", 720, 1280, "", "");
    ASSERT_TRUE(frames([] { return channeltest::takeWebCalls().find("loadUrl(") != std::string::npos; }));
    // The waiting above passed zero frame time, so 59.5 s is still inside the limit and the next
    // half second completes the 60 s.
    lang::event::process(59.5f);
    EXPECT_EQ(Channel::LOADING, controller->getStatus());
    EXPECT_EQ(Strings{}, client.calls);
    lang::event::process(0.5f);
    EXPECT_EQ((Strings{"failed"}), client.calls);
    EXPECT_EQ(Channel::CLOSING, controller->getStatus());
}

TEST_F(ChannelScreen, NoTokenMeansNoLoad)
{
    // Set before the opening, which is when the token is fetched.
    identity->failing = true;
    makeController();
    controller->openChannelView("P", "A", "en_GB", 720, 1280, "", "");
    ASSERT_TRUE(frames([&] { return !client.calls.empty(); }));
    EXPECT_EQ((Strings{"failed"}), client.calls);
    // The wait above read no web calls, so this read covers everything since the opening.
    EXPECT_EQ(std::string::npos, channeltest::takeWebCalls().find("loadUrl("));
}

TEST_F(ChannelScreen, LinksOnTheChannelPagePlayWhereverTheVideoIsHosted)
{
    openAndShow();
    const struct
    {
        const char* url;
        // The expected start of the played address, up to the joint with the common parameters:
        // "&" after an existing query, "?" where there is none. Null marks a link that must be
        // refused.
        const char* played;
    } cases[] = {
        {"https://front.test/v.mp4?id=l1", "https://front.test/v.mp4?id=l1&"},
        {"https://cdn.videos.test/ep2.mp4?id=l2&name=Ep2", "https://cdn.videos.test/ep2.mp4?id=l2&name=Ep2&"},
        {"http://videos.test/ep3.mp4", "http://videos.test/ep3.mp4?"},
        {"javascript:alert(1)", nullptr},
        {"intent://scan/#Intent;scheme=zxing;end", nullptr},
        {"file:///sdcard/ep.mp4", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The page stays where it is; the view plays web links and refuses the rest.
        EXPECT_EQ(0, channeltest::fireLinkClicked(c.url));
        lang::event::process(0);
        const std::string calls = channeltest::takeServiceCalls();
        if (!c.played) {
            EXPECT_EQ(ChannelView::CHANNEL_VIEW, controller->getView()->getStatus());
            EXPECT_EQ(std::string::npos, calls.find("playWithPath(")) << calls;
            // A refused link leaves the channel page in place, so there is no player to end before
            // the next case.
            continue;
        }
        EXPECT_EQ(ChannelView::VIDEO_VIEW, controller->getView()->getStatus());
        const jlong player = channeltest::playerHandle(calls);
        EXPECT_NE(std::string::npos,
                  calls.find("playWithPath(" + std::to_string(player) + ", " + c.played + COMMON + ", true)"))
            << calls;
        // Outside the channel page the front's links load here and other sites open outside.
        EXPECT_EQ(1, channeltest::fireLinkClicked("https://front.test/help"));
        // The verdicts are 0 for not following the link, 1 for loading it in the view and 2 for
        // the external browser.
        EXPECT_EQ(2, channeltest::fireLinkClicked("https://elsewhere.test/x"));
        lang::event::process(0);
        EXPECT_EQ(std::string::npos, channeltest::takeServiceCalls().find("playWithPath(")) << c.url;
        // Ending the video brings the channel page back, which the next case starts from.
        channeltest::fireVideoEnded(player, 0, 1.0f, 1.0f);
        lang::event::process(0);
        ASSERT_EQ(ChannelView::CHANNEL_VIEW, controller->getView()->getStatus());
        channeltest::takeWebCalls();
    }
}

// Outside the channel page the front's links load in the view and other web pages
// open in the external browser; a link of any other scheme goes nowhere.
TEST_F(ChannelScreen, OutsideTheChannelPageOnlyWebLinksLeaveTheView)
{
    const struct
    {
        const char* url;
        // The same verdicts as in the test above. The row with the upper-case scheme pins that the
        // scheme is matched regardless of case.
        int verdict;
    } cases[] = {
        {"https://front.test/help", 1},
        {"https://elsewhere.test/x", 2},
        {"http://elsewhere.test/x", 2},
        {"HTTPS://Elsewhere.test/", 2},
        {"intent://scan/#Intent;scheme=zxing;end", 0},
        {"file:///sdcard/page.html", 0},
        {"content://contacts/people/1", 0},
        {"javascript:alert(1)", 0},
        {"market://details?id=x", 0},
        {"tel:123", 0},
        {"", 0},
    };
    // An ASSERT inside this lambda leaves the lambda alone, not the test that calls it.
    const auto expectVerdicts = [&](ChannelView::Status status) {
        SCOPED_TRACE(ChannelView::statusName(status));
        ASSERT_EQ(status, controller->getView()->getStatus());
        for (const auto& c : cases)
            EXPECT_EQ(c.verdict, channeltest::fireLinkClicked(c.url)) << c.url;
        // Runs a frame after all the clicks, so a link with a delayed effect would show up as a
        // changed status.
        lang::event::process(0);
        EXPECT_EQ(status, controller->getView()->getStatus());
    };

    // Opened step by step, because openAndShow() would go past the loading view that is checked
    // first.
    makeController();
    controller->openChannelView("P", "A b", "de_DE", 720, 1280, "", "menu");
    std::string calls;
    ASSERT_TRUE(frames([&] {
        calls += channeltest::takeWebCalls();
        return calls.find("loadUrl(") != std::string::npos;
    })) << calls;
    expectVerdicts(ChannelView::LOADING_VIEW);

    channeltest::firePageLoaded(true, FRONT + "?x=1");
    channeltest::fireCallNative(call("ready"));
    lang::event::process(0);
    ASSERT_NE(0, openVideo("https://cdn.videos.test/ep1.mp4?id=e1"));
    expectVerdicts(ChannelView::VIDEO_VIEW);
}

TEST_F(ChannelScreen, OnlyTheFrontsOwnPageCommandsAndHearsTheToken)
{
    openAndShow();

    // The front's page asks for the token: fetched off the frame, answered on it.
    identity->token = "t\"2";
    // The new token contains a quote, so the answer to the page is built from a text that needs
    // escaping.
    channeltest::fireCallNative(call("getAccessToken"));
    ASSERT_TRUE(frames([] { return channeltest::takeWebCalls().find("onAccessTokenUpdated") != std::string::npos; }));

    // A page from another origin is not obeyed and hears no token.
    channeltest::firePageLoaded(true, "https://evil.test/page");
    lang::event::process(0);
    // Remembered instead of written as a fixed number, since the opening and the command above
    // have fetched tokens already.
    const int tokenCalls = identity->tokenCalls;
    channeltest::fireCallNative(call("getAccessToken"));
    channeltest::fireCallNative(call("close"));
    channeltest::fireCallNative(call("openVideo", "\"https://v.test/a.mp4?id=z\""));
    lang::event::process(0);
    // A full second is well beyond the 0.1 s that closing takes, so a close command that had been
    // obeyed would be visible in the status.
    lang::event::process(1.0f);
    EXPECT_EQ(tokenCalls, identity->tokenCalls);
    EXPECT_EQ("", channeltest::takeWebCalls());
    EXPECT_EQ(Channel::SHOWN, controller->getStatus());
    EXPECT_EQ(ChannelView::CHANNEL_VIEW, controller->getView()->getStatus());

    // A failed page load fails the view.
    channeltest::firePageLoaded(false, "https://front.test/x");
    lang::event::process(0);
    EXPECT_EQ(ChannelView::FAILED, controller->getView()->getStatus());
}

TEST_F(ChannelScreen, PageCommandsReachTheControllerAndTheBackKeyThePage)
{
    Analytics analytics;
    openAndShow();
    analytics.events.clear();
    // The opening has already played a sound; without this the comparison below would include it.
    audio.calls.clear();
    channeltest::fireCallNative(call("logEvent", "{\"name\":\"tap\",\"params\":{\"s\":\"x\",\"n\":3}}"));
    channeltest::fireCallNative(call("playSound", "\"channel_swipe\""));
    channeltest::fireCallNative(call("setViewData", "{\"lastOpenedTimestamp\":\"77\",\"contentVideos\":{\"v\":1}}"));
    // Malformed data must leave the earlier data in place; the "77" and the single content video
    // below show that it did.
    channeltest::fireCallNative(call("setViewData", "{bad json"));
    // The first command name in the table wins, wherever it stands.
    channeltest::fireCallNative(call("logEvent", "{\"name\":\"Zelvor.Platform.Channel.allVideosWatched\"}"));
    lang::event::process(0);
    // Without the outside back end the page's own events are not sent.
    EXPECT_EQ(Strings{}, analytics.events);
    EXPECT_EQ((Strings{"play channel_swipe"}), audio.calls);
    EXPECT_EQ("77", controller->getLastOpenedTimestamp());
    EXPECT_EQ(1u, controller->getContentVideos().size());

    channeltest::fireCallNative(call("allEpisodesWatched"));
    lang::event::process(0);
    EXPECT_EQ((Strings{"Vornet_all_episodes_viewed"}), analytics.events);

    // Both keys are released before the record is read, and the exact text proves that the menu
    // key sends the page nothing.
    lang::event::call(framework::App::EVENT_KEY_UP, framework::App::KEY_BACK);
    lang::event::call(framework::App::EVENT_KEY_UP, framework::App::KEY_MENU);
    EXPECT_EQ(API + "onBackKeyUp())", channeltest::takeWebCalls());

    // Deactivating tells the page and also stores the data through the client, including the
    // timestamp the page had set.
    controller->activate(false);
    EXPECT_EQ(API + "onActivated(false))", channeltest::takeWebCalls());
    EXPECT_NE(std::string::npos, client.data.find("\"lastOpenedTimestamp\":\"77\""));
}

} // namespace
