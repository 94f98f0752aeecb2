/*
 * Checks the channel's helper functions with tables of inputs and exact outputs, without opening a
 * view. They cover the query sent with requests, time texts, the cutting of page messages and
 * video addresses, the escaping of texts for JavaScript, and the JSON the page is initialised
 * with. The cases concentrate on the edges: missing, repeated or malformed parts.
 */
#include "ChannelFixture.h"

#include "channel/ChannelConfig.h"
#include "channel/ChannelUtils.h"
#include "channel/ChannelWebView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace channel;

class ChannelUtils : public channeltest::ChannelTest
{
};

TEST_F(ChannelUtils, CommonRequestParamsKeepTheirOrderAndEncodeTexts)
{
    // A null configuration gives an empty text rather than a query of empty values, which is what
    // the first row below yields.
    EXPECT_EQ("", commonRequestParams(nullptr));

    // The stand-in's OS release is 4.4.2 and its model "Desktop stand-in".
    struct Case
    {
        std::string a, p;
        int w, h;
        std::string expected;
    } cases[] = {
        {"", "", 0, 0, "a=&p=&on=Android&ov=4.4.2&dm=Desktop%20stand-in&sw=0&sh=0"},
        {"my app", "x&y=z", 720, 1280, "a=my%20app&p=x%26y%3Dz&on=Android&ov=4.4.2&dm=Desktop%20stand-in&sw=720&sh=1280"},
        {"\xC3\xA9~-_.", "", 1, 2, "a=%C3%A9~-_.&p=&on=Android&ov=4.4.2&dm=Desktop%20stand-in&sw=1&sh=2"},
    };
    // A space becomes %20 and not "+", UTF-8 is encoded byte by byte, and the characters ~-_. stay
    // as they are.
    for (const Case& c : cases) {
        ChannelConfig config;
        config.paramA = c.a;
        config.paramP = c.p;
        config.width = c.w;
        config.height = c.h;
        EXPECT_EQ(c.expected, commonRequestParams(&config)) << c.a;
    }
}

TEST_F(ChannelUtils, TimeTextsRoundTripAndReadLeadingDigits)
{
    EXPECT_EQ(DEFAULT_TIMESTAMP, timeToString(stringToTime(DEFAULT_TIMESTAMP)));
    // Leading blanks and a sign are accepted and reading stops at the first other character. A
    // text without digits gives 0, so it cannot be told apart from "0".
    const std::pair<const char*, long> cases[] = {
        {"", 0}, {"abc", 0}, {"123abc", 123}, {"  -42", -42}, {"+7", 7}, {"1350747588", 1350747588L}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(value, stringToTime(text)) << text;
    EXPECT_EQ("-5", timeToString(-5));
    EXPECT_EQ(30, stringToInt("30x"));
}

TEST_F(ChannelUtils, SameDayFollowsLocalMidnight)
{
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    setenv("TZ", "America/New_York", 1);
    // Makes the C library read the changed TZ.
    tzset();
    // 2024-03-05 00:00:00 in New York is 05:00:00 UTC.
    const long midnight = 1709614800L;
    // One second earlier is still 4 March, 86399 seconds later is the last second of the 5th, and
    // 86400 starts the 6th. The step of 31 days lands on 5 April.
    EXPECT_FALSE(isTheSameDay(midnight - 1, midnight));
    EXPECT_TRUE(isTheSameDay(midnight, midnight + 86399));
    EXPECT_FALSE(isTheSameDay(midnight, midnight + 86400));
    // Same day of month, another month.
    EXPECT_FALSE(isTheSameDay(midnight, midnight + 31L * 86400));
    // An unset TZ is not the same as an empty one, so it is removed again instead of set. The
    // checks above do not end the test on failure, so this is reached either way.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ChannelUtils, ParseMessageCutsBetweenLeadAndEnd)
{
    struct Case
    {
        const char* message;
        const char* lead;
        // The cut stops at the first such character after the first lead, so of two messages in
        // one text the first is returned. A missing lead or end gives an empty text.
        char end;
        const char* expected;
    } cases[] = {
        {"X.playSound(\"swipe\")", "X.playSound(\"", '"', "swipe"},
        {"X.playSound(\"swipe", "X.playSound(\"", '"', ""},
        {"nothing here", "X.playSound(\"", '"', ""},
        {"X.set({\"a\":1}) X.set({\"b\":2})", "X.set(", ')', "{\"a\":1}"},
        {"X.set()", "X.set(", ')', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, parseMessage(c.message, c.lead, c.end)) << c.message;
}

TEST_F(ChannelUtils, ParseVideoUrlNeedsExactlyOneQuestionMark)
{
    std::string query = "before";
    std::map<std::string, std::string> pairs;
    // "lone" has no "=" and makes no pair, the second id replaces the first, and values keep their
    // encoding, as in Ep%201.
    parseVideoUrl("https://v.test/a.mp4?id=7&name=Ep%201&lone&id=8", query, pairs);
    EXPECT_EQ("id=7&name=Ep%201&lone&id=8", query);
    EXPECT_EQ((std::map<std::string, std::string>{{"id", "8"}, {"name", "Ep%201"}}), pairs);

    // With no question mark or with two, both outputs must keep what the caller had in them.
    for (const char* url : {"https://v.test/a.mp4", "https://v.test/a?b?c=1"}) {
        std::string q = "kept";
        std::map<std::string, std::string> p{{"k", "v"}};
        parseVideoUrl(url, q, p);
        EXPECT_EQ("kept", q) << url;
        EXPECT_EQ((std::map<std::string, std::string>{{"k", "v"}}), p) << url;
    }
}

TEST_F(ChannelUtils, JavaScriptTextsCannotLeaveTheirLiteral)
{
    // Escaping the angle brackets keeps </script> from ending a script element, and U+2028 is a
    // line terminator in JavaScript, so it is written as an escape too.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a\"b'c\\d", "a\\\"b\\'c\\\\d"},
        {"</script>", "\\u003C/script\\u003E"},
        {"line\nend\r\x01", "line\\nend\\r\\u0001"},
        {"\xE2\x80\xA8", "\\u2028"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(out, escapeJavaScript(in)) << in;
}

TEST_F(ChannelUtils, InitialDataHoldsOptionalMembersOnlyWhenThere)
{
    BASE_URL = "https://cloud.test/channel/1.0/";
    channeltest::TestIdentity identity;
    ChannelConfig config;

    // The engine's JSON writes "/" as "\/".
    EXPECT_EQ("{\"accessToken\":\"\",\"lastOpenedTimestamp\":\"1350747588\",\"platformVersion\":\"1.0\","
              "\"url\":\"https:\\/\\/cloud.test\\/channel\\/1.0\\/\",\"watchedVideos\":{}}",
              ChannelWebView::initialData(&config, {}, "1350747588", ""));

    // An identity without the third-party service adds nothing either.
    config.identity = &identity;
    // The repeated v2 becomes a single member, and the members come out sorted: v1, then v2.
    config.watchedVideos = {"v2", "v1", "v2"};
    config.opening = "ep3";
    const std::string withContent =
        ChannelWebView::initialData(&config, {{"v1", util::JSON(std::string("x"))}}, "99", "tok");
    EXPECT_EQ("{\"accessToken\":\"tok\",\"contentVideos\":{\"v1\":\"x\"},\"lastOpenedTimestamp\":\"99\","
              "\"opening\":\"ep3\",\"platformVersion\":\"1.0\",\"url\":\"https:\\/\\/cloud.test\\/channel\\/1.0\\/\","
              "\"watchedVideos\":{\"v1\":1,\"v2\":1}}",
              withContent);

    // Once the identity offers this service, the flag appears in the data.
    identity.services["channelThirdParty"] = cirrel::ServiceConfiguration("channelThirdParty", "", {});
    EXPECT_NE(std::string::npos,
              ChannelWebView::initialData(&config, {}, "1", "").find("\"channelThirdParty\":true"));
}

} // namespace
