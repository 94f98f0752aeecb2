/*
 * Checks how a Channel asks its service for the number of new items, when it may ask, and what it
 * stores and reports afterwards. A test puts JSON text into the client, builds the controller from
 * it, seeds the fake service and pins the clock; a request then runs in the background and its
 * result arrives through the event queue, which answered() pumps. The last test feeds ended videos
 * to the controller and compares the analytics events. The failure count and the base URL are
 * process-wide, so each test relies on the fixture's reset.
 */
#include "ChannelFixture.h"

#include "channel/Channel.h"
#include "channel/ChannelUtils.h"
#include "cloud/Clock.h"
#include "lang/analytics.h"
#include "lang/event.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace channel;
using testsupport::fakeCloud;
using Counts = std::vector<int>;

class Client : public ChannelListener
{
public:
    void onChannelLoadingFailed() override {}
    void onChannelShown() override {}
    void onChannelClosed() override {}
    void onNewChannelContentUpdated(int count) override { counts.push_back(count); }
    // The controller loads from and saves to this string, which lets a test set the stored data
    // beforehand and inspect it afterwards.
    std::string channelData() const override { return data; }
    void setChannelData(const std::string& text) override { data = text; }
    Counts counts;
    std::string data;
};

const time_t LAST = 1700000000;

// The channel service's whole state: new items and the statuses of the next requests.
void seedChannel(double newItems, const util::JSON::ArrayType& statuses)
{
    // statuses are used up one per request, and once they run out requests succeed with newItems.
    // newContent starts empty and collects the parameters of the requests, which a test can read
    // back. newItems is a double so that counts too large for an int can be served.
    fakeCloud().seed("channel", util::JSON::ObjectType{{"newItems", util::JSON(newItems)},
                                                       {"statuses", util::JSON(statuses)},
                                                       {"newContent", util::JSON(util::JSON::ArrayType())},
                                                       {"playbackStarted", util::JSON(util::JSON::ArrayType())}});
}

class ChannelNewContent : public channeltest::ChannelTest
{
protected:
    void SetUp() override
    {
        channeltest::ChannelTest::SetUp();
        // Comes after the base SetUp, which resets the fake cloud and the channel's process-wide
        // values.
        BASE_URL = fakeCloud().url("/channel/1.0/");
        identity = new channeltest::TestIdentity;
        // The stored state is two new items, last updated at LAST and last opened 10000 seconds
        // before that.
        client.data = "{\"newVideos\":{\"num\":2,\"lastUpdatedTimestamp\":\"" + std::to_string(LAST) +
                      "\",\"lastOpenedTimestamp\":\"1699990000\"}}";
    }
    void TearDown() override
    {
        // The controller was given plain pointers to client and audio, so it is released first,
        // while they and the fake cloud are still there.
        controller = nullptr;
        channeltest::ChannelTest::TearDown();
    }

    // The stored data is read during construction, so a test must set client.data before calling
    // this.
    void make() { controller = new Channel(&client, &audio, identity.ptr(), nullptr, "assets"); }

    // Frames until the running request has reported (bounded, about ten seconds).
    bool answered()
    {
        // Returns true at once when no request is running, so it may also follow a refused update.
        // Without process() the result would stay in the queue and the loop would run to its
        // limit.
        for (int i = 0; i < 400 && controller->isUpdatingNewContent(); ++i) {
            lang::event::process(0);
            usleep(25000);
        }
        return !controller->isUpdatingNewContent();
    }

    Client client;
    channeltest::RecordingAudio audio;
    lang::Ptr<channeltest::TestIdentity> identity;
    lang::Ptr<Channel> controller;
};

TEST_F(ChannelNewContent, NothingIsAskedBeforeTheFirstOpening)
{
    client.data.clear();
    make();
    // With no stored data even a forced update is refused, and no request reaches the service.
    EXPECT_FALSE(controller->updateNewContent(Channel::FORCE_UPDATE));
    EXPECT_EQ(0u, fakeCloud().requests("/channel/1.0/content/videos/new"));
}

TEST_F(ChannelNewContent, TwelveHoursMustPassUnlessForced)
{
    make();
    // Twelve hours are 43200 seconds, so this is one second short. The next clock value lies 10
    // seconds before the stored time, and a negative age does not count as due either.
    cirrel::Clock::setSeconds(LAST + 43199);
    EXPECT_FALSE(controller->updateNewContent(Channel::UPDATE_WHEN_DUE));
    cirrel::Clock::setSeconds(LAST - 10);
    EXPECT_FALSE(controller->updateNewContent(Channel::UPDATE_WHEN_DUE));

    seedChannel(4, {});
    cirrel::Clock::setSeconds(LAST + 43200);
    ASSERT_TRUE(controller->updateNewContent(Channel::UPDATE_WHEN_DUE));
    // One at a time.
    EXPECT_FALSE(controller->updateNewContent(Channel::FORCE_UPDATE));
    ASSERT_TRUE(answered());
    EXPECT_EQ(Counts{4}, client.counts);
    EXPECT_EQ(4, controller->numOfNewContent());
    // The update time comes from the pinned clock, not from the server.
    EXPECT_EQ(std::to_string(LAST + 43200), controller->getLastUpdatedTimestamp());

    // One request was recorded, asking for items since the last opening, not since the last
    // update. The token holds a plus sign and a slash, characters that must be escaped in a URL,
    // and arrives unchanged; the backslash before the slash is only how toString writes JSON.
    const util::JSON asked = fakeCloud().state("channel")["newContent"];
    EXPECT_EQ("[[[\"fromEpoch\",\"1699990000\"],[\"a\",\"\"],[\"p\",\"\"],[\"on\",\"Android\"],[\"ov\",\"4.4.2\"],"
              "[\"dm\",\"Desktop stand-in\"],[\"sw\",\"0\"],[\"sh\",\"0\"],[\"accessToken\",\"tok+en\\/1\"]]]",
              asked.toString(false));

    // Just updated: only a forced request goes out.
    EXPECT_FALSE(controller->updateNewContent(Channel::UPDATE_WHEN_DUE));
    EXPECT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
    ASSERT_TRUE(answered());
}

// The stored time is text of the data file: any number at all, compared without wrapping.
TEST_F(ChannelNewContent, StoredTimesAtTheEdgesOfTheRange)
{
    // The smallest 64-bit value is the hard case: LAST minus it exceeds the 64-bit range, and a
    // wrapped result would be negative and look not due. The largest value lies far in the future,
    // so nothing is due.
    const struct
    {
        const char* last;
        bool due;
    } cases[] = {{"-9223372036854775808", true}, {"9223372036854775807", false}};
    cirrel::Clock::setSeconds(LAST);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        seedChannel(1, {});
        client.data = std::string("{\"newVideos\":{\"num\":2,\"lastUpdatedTimestamp\":\"") + c.last + "\"}}";
        make();
        EXPECT_EQ(c.due, controller->updateNewContent(Channel::UPDATE_WHEN_DUE));
        EXPECT_TRUE(answered());
        controller = nullptr;
    }
}

// A count that no int holds saturates, from the server and from the data file alike.
TEST_F(ChannelNewContent, CountsOutsideTheRangeSaturate)
{
    // The values are picked to expose a wrapping cast: 4294967297 is 2^32 + 1 and would become 1,
    // and 2147483648 would become the smallest int. 2147483647 is the largest count that fits, and
    // 7.9 is cut to 7, not rounded.
    const struct
    {
        double given;
        int count;
    } cases[] = {
        {4294967297.0, INT32_MAX}, {2147483648.0, INT32_MAX}, {1e300, INT32_MAX},
        {-4294967297.0, INT32_MIN}, {2147483647.0, INT32_MAX}, {7.9, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        client.counts.clear();
        make();
        seedChannel(c.given, {});
        ASSERT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
        ASSERT_TRUE(answered());
        EXPECT_EQ(Counts{c.count}, client.counts);
        EXPECT_EQ(c.count, controller->numOfNewContent());
        // Released before client.data is replaced; the second controller then shows the count read
        // from the text alone, with no request made.
        controller = nullptr;

        util::JSON data;
        data["newVideos"]["num"] = c.given;
        client.data = data.toString(false);
        make();
        EXPECT_EQ(c.count, controller->numOfNewContent());
        controller = nullptr;
    }
}

TEST_F(ChannelNewContent, EveryThirdFailureAnnouncesTheStoredCount)
{
    make();
    // The first two requests fail with 500 and 404, and the third succeeds with 5 items.
    seedChannel(5, {util::JSON(500.0), util::JSON(404.0)});
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
        ASSERT_TRUE(answered());
    }
    EXPECT_EQ(Counts{}, client.counts);
    EXPECT_EQ(2, numOfFailedRequests);
    // A success in between does not reset the count of failures.
    ASSERT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
    ASSERT_TRUE(answered());
    EXPECT_EQ(Counts{5}, client.counts);

    // Seeding again replaces the used-up statuses, so the next request fails. It is the third
    // failure overall, after two before the success.
    seedChannel(5, {util::JSON(503.0)});
    cirrel::Clock::setSeconds(LAST + 100);
    ASSERT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
    ASSERT_TRUE(answered());
    // The second 5 is the count stored by the earlier success, announced because of the failure.
    // The failure count then starts again from 0, and the update time moves to the current clock,
    // as it does after a success.
    EXPECT_EQ((Counts{5, 5}), client.counts);
    EXPECT_EQ(0, numOfFailedRequests);
    EXPECT_EQ(std::to_string(LAST + 100), controller->getLastUpdatedTimestamp());
}

TEST_F(ChannelNewContent, ATokenIsNeverSentInTheClear)
{
    // The URL uses plain http. The update still starts and then counts as one failed request, but
    // the identity is never asked for a token, so the refusal comes before the token is fetched.
    BASE_URL = "http://127.0.0.1:9/channel/1.0/";
    make();
    ASSERT_TRUE(controller->updateNewContent(Channel::FORCE_UPDATE));
    ASSERT_TRUE(answered());
    EXPECT_EQ(1, numOfFailedRequests);
    EXPECT_EQ(0, identity->tokenCalls);
}

TEST_F(ChannelNewContent, StoredDataSurvivesBadTextAndTheControllerSavesOnDeactivation)
{
    // Text that is no JSON, JSON that is no object, and an object without newVideos all fall back
    // to the default time and a count of 0.
    const std::string cases[] = {"not json", "[1,2]", "{\"watchedVideos\":{\"b\":{},\"a\":{}}}"};
    for (const std::string& text : cases) {
        client.data = text;
        make();
        EXPECT_EQ(DEFAULT_TIMESTAMP, controller->getLastOpenedTimestamp()) << text;
        EXPECT_EQ(0, controller->numOfNewContent()) << text;
        // Deactivating writes the data back as a JSON object, even where the text that was loaded
        // was not one.
        controller->activate(false);
        util::JSON saved;
        saved.parse(client.data);
        EXPECT_TRUE(saved.isObject()) << client.data;
    }
    // Looks at the controller of the last round. The text names b before a, but the ids come out
    // in sorted order.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), controller->getConfig().watchedVideos);
}

} // namespace

namespace {

class Analytics : public lang::analytics::Listener
{
public:
    // Registers itself for as long as it lives, so events are recorded only while the object is in
    // scope.
    Analytics() { lang::analytics::addListener(this); }
    ~Analytics() override { lang::analytics::removeListener(this); }
    void onAnalyticsEvent(const lang::analytics::Event& e) override
    {
        // Flattens an event into its name followed by key=value pairs, so a whole event compares
        // as one string.
        std::string text = e.name;
        for (const auto& [k, v] : e.parameters)
            text += " " + k + "=" + v;
        events.push_back(text);
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}
    std::vector<std::string> events;
};

TEST_F(ChannelNewContent, VideoEndsAreViewsCompletionsAndDailyViews)
{
    client.data.clear();
    make();
    Analytics analytics;
    // Days are local: pinned, so that the minutes below stay on one day.
    const char* old = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned. After this, old only tells
    // whether TZ was set at all.
    const std::string saved = old ? old : "";
    // LAST is 22:13:20 in UTC, 6400 seconds before midnight, so the offsets of 60 and 120 seconds
    // stay on the same day. In some other time zones midnight would fall between them.
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case
    {
        const char* id;
        float position, duration;
        // The day decides the daily view, not the video: b is new at offset 120 but gets no daily
        // event, while c gets one two days later.
        long day; // seconds after LAST
        // The share is position over duration, 19 / 20 = 0.95, which is not yet a completion. A
        // position of 1e30 caps the share at 1 and the seconds at the largest int, printed as
        // 2.14748e+09. An infinite position caps the seconds too, but its share is 0.
        std::vector<std::string> events;
    } cases[] = {
        {"a", 19.0f, 20.0f, 0,
         {"Vornet_video_viewed video_name=A watched_length_%=0.95 watched_length_sec=19",
          "Vornet_video_viewed_daily video_name=A"}},
        // Watched before: no first completion; the same day: no daily view.
        {"a", 20.0f, 20.0f, 60, {"Vornet_video_viewed video_name=A watched_length_%=1 watched_length_sec=20"}},
        // Without a length that is positive and finite, or a position that is finite,
        // nothing is known to be watched: the share is 0, and no completion.
        {"b", 5.0f, 0.0f, 120, {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=5"}},
        {"c", 0.0f, 0.0f, 86400 * 2,
         {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=0",
          "Vornet_video_viewed_daily video_name=A"}},
        // Positions from the player that no int holds.
        {"e", std::nanf(""), 20.0f, 86400 * 2 + 60, {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=0"}},
        {"f", 1e30f, 20.0f, 86400 * 2 + 120,
         {"Vornet_video_viewed video_name=A watched_length_%=1 watched_length_sec=2.14748e+09",
          "Vornet_video_first_time_completed video_name=A"}},
        {"g", 5.0f, -10.0f, 86400 * 2 + 180, {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=5"}},
        {"h", 10.0f, std::nanf(""), 86400 * 2 + 240,
         {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=10"}},
        {"i", 10.0f, INFINITY, 86400 * 2 + 300, {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=10"}},
        {"j", INFINITY, 20.0f, 86400 * 2 + 360,
         {"Vornet_video_viewed video_name=A watched_length_%=0 watched_length_sec=2.14748e+09"}},
    };
    for (const Case& c : cases) {
        // Set before the call, because the controller takes both the day and the stored ts from
        // this clock.
        cirrel::Clock::setSeconds(LAST + c.day);
        analytics.events.clear();
        controller->onVideoEnded(c.id, "A", false, c.position, c.duration);
        EXPECT_EQ(c.events, analytics.events) << c.id << " " << c.position;
        EXPECT_EQ(std::to_string(LAST + c.day), controller->getChannelData()["lastWatchedVideo"].getString("ts"));
    }
    // a was watched twice but is listed once. Videos with unusable lengths or positions count as
    // watched too.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "e", "f", "g", "h", "i", "j"}), controller->getConfig().watchedVideos);
    analytics.events.clear();
    // With the third argument true, even a video played to its end sends no event and is not
    // marked as watched.
    controller->onVideoEnded("d", "D", true, 10.0f, 10.0f);
    EXPECT_TRUE(analytics.events.empty());
    EXPECT_FALSE(controller->hasWatchedVideoBefore("d"));
    // TZ affects the whole process, so it is put back, or removed if it was not set before. tzset
    // then makes the C library read it again.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
