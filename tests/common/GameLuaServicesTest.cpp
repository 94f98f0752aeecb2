// The host's URL fetches and online level check against the local HTTP test server,
// its text fields, debug console and video, and its notifications through the Java
// stand-ins, on a real GameLua.
#include "core/GameLua.h"
#include "HostFixture.h"

#include "framework/android/JNIMain.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "lua/LuaException.h"
#include "lua/LuaState.h"
#include "net/HttpFileInputStream.h"
#include "net/HttpRequest.h"
#include "pf/AppSettings.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/Poll.h"
#include "support/TestServer.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using hosttest::callStatic;
using testwebview::takeServiceCalls;

// A callback of a stand-in, fired from a Java thread of its own.
void fire(const char* cls, const char* method, const std::string& text)
{
    // The Java string needs a name of its own: a temporary reference could be released before the
    // call that uses it has returned.
    java::StringRef<java::LocalRef> arg(text);
    callStatic<void>(cls, method, "(Ljava/lang/String;)V", arg.get());
}

// One server is shared by the tests that ask for it, so its /count counters live on from test to
// test. Each test that expects an exact count therefore needs a counter name of its own, such as
// once-twice, kept or after-host.
const testsupport::TestServer& server()
{
    static const auto s = std::make_unique<testsupport::TestServer>();
    return *s;
}

// Sends one key event per UTF-16 unit to whatever is active at that moment. No target is named, so
// the tests choose the receiver by activating a field or the console first. A character beyond 16
// bits would arrive as two events.
void type(const std::u16string& keys)
{
    for (char16_t k : keys)
        framework::nativeKeyInput(java::jni::getJNIEnv(), nullptr, 0, 1, static_cast<jint>(k));
}

class ServicesTest : public hosttest::HostFixture
{
protected:
    // The host is held back here because SetUp has to put the certificate file into the bundle
    // before makeHost runs.
    ServicesTest() { options.host = false; }

    void SetUp() override
    {
        HostFixture::SetUp();
        // The first request copies the bundle's certificates.
        std::filesystem::create_directories(bundle.file("data/certificates"));
        testsupport::writeText(bundle.file("data/certificates/cacert.pem"), server().caCertificate());
        makeHost();
    }

    void TearDown() override
    {
        HostFixture::TearDown();
        // The request limit and the settings store are process-wide. Resetting them here rather
        // than at the end of a test also covers a test that stops early at a failed ASSERT.
        net::HttpRequest::setDefaultTimeout(0);
        pf::detail::setAppSettingsImpl(nullptr);
    }

    std::string url(const std::string& path) const { return server().url("http", path); }

    // Each fetch ends before the next starts, so that none is replaced while it runs and
    // every result waits for the next frame.
    void startFetches(const std::vector<std::string>& urls)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on and then
        // fails on what was delivered. Each URL is pasted between single quotes in Lua, so it must
        // not contain one.
        for (const std::string& u : urls) {
            ASSERT_EQ("", run("native_startURLThread('" + u + "')"));
            ASSERT_TRUE(fetchesEnded());
        }
    }

    // Polls until the count is zero. Results stay with the host until update. The tests rely on
    // zero also meaning that no fetch is still waiting for a thread.
    bool fetchesEnded() const
    {
        return testsupport::soon([&] { return host->runningURLFetches() == 0; });
    }

    // The script's callbacks since the last call, as "url=body" lines.
    std::string delivered()
    {
        const std::string got = host->getString("got");
        // EXPECT is used because ASSERT would need a function that returns void. The text is read
        // before it is cleared, so the next call sees only newer callbacks.
        EXPECT_EQ("", run("got = ''"));
        return got;
    }
};

// Records each callback; the one for failOn first starts the fetches in refetch and
// then fails.
const char* const RECORDER = "got = '' failOn = nil refetch = {} "
                             "function update() end "
                             "function nativecallback_urlResponse(url, body) "
                             "  if url == failOn then "
                             "    for _, u in _G.ipairs(refetch) do native_startURLThread(u) end "
                             "    _G.error('refused ' .. url) "
                             "  end "
                             "  got = got .. url .. '=' .. body .. ';' "
                             "end";

TEST_F(ServicesTest, FetchesReachTheNextFrameInUrlOrder)
{
    ASSERT_EQ("", run(RECORDER));
    // The URLs differ only after the server's address, so they sort as body?data=first,
    // body?data=second, count/once-twice. That is neither the order of starting nor that of
    // ending, which lets the test tell sorting from arrival order.
    const std::string first = url("/body?data=first"), second = url("/body?data=second");
    const std::string counted = url("/count/once-twice");
    // Capturing starts before the fetches, so anything logged by their threads, the 404 included,
    // would be seen at the end.
    testsupport::LogCapture log;

    // Completion order second, first; the same URL twice, one fetch apart so that the
    // first has ended before the second starts.
    startFetches({second, counted, first, counted, url("/status/404")});
    EXPECT_EQ("", delivered()) << "nothing before the frame";
    host->update(0.f);
    EXPECT_EQ(first + "=first;" + second + "=second;" + counted + "=2;", delivered())
        << "ascending URLs, one callback per URL with the later body, none for a 404";
    host->update(0.f);
    EXPECT_EQ("", delivered()) << "each result once";
    EXPECT_TRUE(log.messages().empty()) << "failed fetches are silent";

    // A zero byte and bytes above 127 reach the script whole.
    ASSERT_EQ("", run("function nativecallback_urlResponse(url, body) "
                      "  got = #body .. ':' .. _G.table.concat({body:byte(1, -1)}, ',') end"));
    // The server decodes the query to the four bytes a, 0, b and 255. Had the body been passed on
    // as a zero-terminated string, the script would report length 1 and only 97.
    startFetches({url("/body?data=a%00b%FF")});
    host->update(0.f);
    EXPECT_EQ("4:97,0,98,255", delivered());
}

// Fetches started in one frame all run, and each one's answer reaches the script.
TEST_F(ServicesTest, FetchesStartedTogetherAreEachHeard)
{
    ASSERT_EQ("", run(RECORDER));
    const std::string news = url("/body?data=news"), scores = url("/body?data=scores"),
                      shop = url("/body?data=shop");
    // The three calls share one script chunk, with no wait or frame between them, unlike
    // startFetches. A later start must therefore not push out an earlier one with a different URL.
    ASSERT_EQ("", run("native_startURLThread('" + news + "') native_startURLThread('" + scores +
                      "') native_startURLThread('" + shop + "')"));
    ASSERT_TRUE(fetchesEnded());
    host->update(0.f);
    EXPECT_EQ(news + "=news;" + scores + "=scores;" + shop + "=shop;", delivered());
}

// Many fetches at once run on a few threads; the rest wait their turn, and each is heard.
TEST_F(ServicesTest, ManyFetchesRunOnAFewThreads)
{
    // Linux lists one entry per thread under /proc/self/task, so this counts the threads of the
    // whole process, not just those that fetch.
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    ASSERT_EQ("", run(RECORDER));
    // Each stalled fetch gives up after this.
    net::HttpRequest::setDefaultTimeout(300);
    constexpr int count = 24;
    std::string calls, expected;
    for (int i = 0; i < count; ++i) {
        // The number in the query keeps the URLs distinct. Fetches of one and the same URL would
        // share a single result and could replace each other.
        calls += "native_startURLThread('" + url("/stall?n=" + std::to_string(i)) + "') ";
    }
    // Started last, behind 24 stalled fetches, this one gets its turn only when an earlier one
    // gives up and frees its thread.
    const std::string last = url("/body?data=last");
    calls += "native_startURLThread('" + last + "')";
    const auto before = threads();
    ASSERT_EQ("", run(calls));
    const auto added = threads() - before;
    // 24 / 4 allows at most 6 new threads for the 25 fetches, where a thread for each would add
    // 25. The count is taken right after the script returns, before the wait for the fetches to
    // end.
    EXPECT_LE(added, count / 4) << "threads made for " << count + 1 << " fetches";
    ASSERT_TRUE(fetchesEnded());
    host->update(0.f);
    EXPECT_EQ(last + "=last;", delivered()) << "the stalled ones fail silently, the last still runs";
}

// Fetches still waiting when the host goes are not made: nobody is left to hear them.
TEST_F(ServicesTest, FetchesWaitingWhenTheHostGoesAreNotMade)
{
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    // Taken before the first fetch, so that falling back to this number later shows that the fetch
    // threads have ended.
    const auto before = threads();
    ASSERT_EQ("", run(RECORDER));
    // Each stalled fetch gives up after this.
    net::HttpRequest::setDefaultTimeout(300);
    std::string calls;
    // One stalled fetch for each worker keeps them all busy, so the eight counted fetches after
    // them can only wait in line.
    for (int i = 0; i < GameLua::URL_WORKERS; ++i)
        calls += "native_startURLThread('" + url("/stall?n=" + std::to_string(i)) + "') ";
    for (int i = 0; i < 8; ++i)
        calls += "native_startURLThread('" + url("/count/after-host?n=" + std::to_string(i)) + "') ";
    ASSERT_EQ("", run(calls));
    // The host goes while its workers are still stalled and the eight counted fetches have not
    // begun.
    host.reset();
    // The counter is read only after the threads are gone; a worker still running could otherwise
    // make a request after the check.
    ASSERT_TRUE(testsupport::soon([&] { return threads() <= before; }));
    net::HttpRequest::setDefaultTimeout(0);
    // With no host left, the counter is read by a direct request. That request counts too, so the
    // answer is 1 only if none of the eight arrived; a single one would make it 2. The test relies
    // on the counter ignoring the query.
    net::HttpRequest request;
    net::HttpFileInputStream in(url("/count/after-host"), request);
    std::string body(static_cast<size_t>(in.available()), '\0');
    in.read(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ("1", body) << "fetches made for a host that had gone";
}

TEST_F(ServicesTest, AThrowingCallbackKeepsTheOtherResults)
{
    ASSERT_EQ("", run(RECORDER));
    // The URL with /body sorts before the one with /count, so the callback that throws runs first,
    // while the other result is still undelivered.
    const std::string refused = url("/body?data=a"), counted = url("/count/kept");
    ASSERT_EQ("", run("failOn = '" + refused + "'"));
    startFetches({refused, counted});
    EXPECT_THROW(host->update(0.f), lua::LuaException);
    EXPECT_EQ("", delivered());
    host->update(0.f);
    EXPECT_EQ(counted + "=1;", delivered()) << "the one that threw is dropped, the other kept";

    // A result that arrives while the callback runs is newer than the one put back.
    ASSERT_EQ("", run("refetch = {'" + counted + "'}"));
    // The counter now gives 2, and that result is put back when the callback throws. The fetch
    // started inside the callback gives 3. Whichever of the two is stored first, the script must
    // hear 3, and only once.
    startFetches({refused, counted});
    EXPECT_THROW(host->update(0.f), lua::LuaException);
    // The fetch started from inside update needs its own wait, or the next frame might come before
    // its answer.
    ASSERT_TRUE(fetchesEnded());
    host->update(0.f);
    EXPECT_EQ(counted + "=3;", delivered());

    // Without the callback the frame fails with the script's error.
    ASSERT_EQ("", run("nativecallback_urlResponse = nil"));
    startFetches({counted});
    EXPECT_THROW(host->update(0.f), lua::LuaException);
}

TEST_F(ServicesTest, LevelCheck)
{
    // Packs the three fields into one string, so a single comparison covers status, today and
    // timeToNext.
    ASSERT_EQ("", run("function status() local s = getOnlineCheckStatus() "
                      "  return s.status .. '|' .. s.today .. '|' .. s.timeToNext end"));
    // The call starts the check; its status reads 0 until it has ended.
    auto check = [&]() {
        EXPECT_EQ("", run("checkLevelAvailabilityOnline()"));
        EXPECT_TRUE(testsupport::soon([&] {
            EXPECT_EQ("", run("result = status()"));
            // Only a string that begins with 0| means that the check is still running. A failure
            // begins with -1| and so ends the wait as well as a success does.
            return host->getString("result").rfind("0|", 0) != 0;
        }));
        return host->getString("result");
    };
    EXPECT_EQ("", run("result = status()"));
    EXPECT_EQ("0||-1", host->getString("result")) << "before any check";

    struct Case
    {
        std::string base;
        const char* uid; // Lua text of settings.uid
        const char* expected;
    };
    // The answer hands the uid back as today. That a&b c# returns whole shows that its reserved
    // characters were escaped on the way out.
    const std::string level = url("/level?v=1");
    // The order of the rows matters: today keeps its last value when an answer brings none, while
    // timeToNext goes back to -1. So X from the fifth row is still there in the sixth, and Y stays
    // from the seventh to the end. In the seventh, abc reads as 0, the first today takes the word
    // today as its value, and the second replaces it with Y. The oversized 99999999999 gives
    // 2147483648, which is 2 to the power 31, instead of wrapping round.
    const Case cases[] = {
        {level, "'a&b c#'", "1|a&b c#|3600"},
        {level, "nil", "1||3600"},
        {level, "''", "1||3600"},
        {level, "42", "1|42|3600"},
        {url("/body?data=today%2CX%2Cseconds-to-next%2C3600"), "nil", "1|X|3600"},
        // A last key has no value; keys are matched everywhere, values too.
        {url("/body?data=seconds-to-next%2C-12%2Ctoday"), "nil", "1|X|-12"},
        {url("/body?data=seconds-to-next%2Cabc%2C%2Ctoday%2Ctoday%2CY%2C"), "nil", "1|Y|0"},
        {url("/body?data=seconds-to-next%2C%2099999999999"), "nil", "1|Y|2147483648"},
        {url("/body?data="), "nil", "1|Y|-1"},
        {"", "nil", "-1|Y|-1"},
        {url("/missing"), "nil", "-1|Y|-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " uid " + c.uid);
        ASSERT_EQ("", run("LEVEL_URL_BASE = '" + c.base + "' settings.uid = " + c.uid));
        EXPECT_EQ(c.expected, check());
    }

    // A server that stalls ends at the request limit.
    ASSERT_EQ("", run("LEVEL_URL_BASE = '" + level + "' settings.uid = nil"));
    // This success clears the Y left by the table and sets timeToNext to 3600, so the -1 expected
    // after the stall must come from the failed check itself.
    EXPECT_EQ("1||3600", check());
    net::HttpRequest::setDefaultTimeout(300);
    ASSERT_EQ("", run("LEVEL_URL_BASE = '" + url("/stall") + "'"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("-1||-1", check());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the server stalls 20 s";

    // A check that cannot start reads as failed, not as the success before it.
    net::HttpRequest::setDefaultTimeout(0);
    ASSERT_EQ("", run("LEVEL_URL_BASE = '" + level + "'"));
    EXPECT_EQ("1||3600", check());
    testsupport::LogCapture log;
    // With a number in place of the settings table there is no uid to read, so the check fails
    // before any request is made.
    ASSERT_EQ("", run("settings = 5"));
    EXPECT_EQ("-1||-1", check());
    const auto lines = log.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(1, lines[0].priority);
    EXPECT_EQ("checkLevelAvailabilityOnline", lines[0].function);
    EXPECT_EQ("Failed to create thread for main menu image loading.", lines[0].message);
}

TEST_F(ServicesTest, TextFields)
{
    ASSERT_EQ("", run("textInputFields = {} createTextInputField('A') createTextInputField('B')"));
    // This refers to the script's own table, so later reads through it see what the fields write
    // without fetching it again.
    const lua::LuaTable fields = host->getTable("textInputFields");
    ASSERT_EQ("", run("activateTextInputField('A', 'a')"));
    EXPECT_TRUE(fields.isNil("A")) << "activation writes nothing";
    type(u"1");
    // Activating B takes the keys away from A without an explicit deactivation.
    ASSERT_EQ("", run("activateTextInputField('B', '')"));
    type(u"2");
    EXPECT_EQ("a1", fields.getString("A")) << "A keeps its text";
    EXPECT_EQ("2", fields.getString("B"));

    // Closing a field that is not the active one closes the keyboard; B still takes keys.
    takeServiceCalls();
    ASSERT_EQ("", run("deactivateTextInputField('A')"));
    EXPECT_EQ("TextInput.enableTextInput(false)", takeServiceCalls());
    type(u"2");
    EXPECT_EQ("a1", fields.getString("A"));
    EXPECT_EQ("22", fields.getString("B"));

    // Drops the calls made so far, so that the next read holds only what the removal causes.
    takeServiceCalls();
    ASSERT_EQ("", run("removeTextInputField('B')"));
    EXPECT_EQ("TextInput.enableTextInput(false)", takeServiceCalls()) << "removing the active field closes the keyboard";
    // No field is active now, so the key is lost. Removing B leaves its last text, 22, in the
    // script's table.
    type(u"3");
    EXPECT_EQ("a1", fields.getString("A"));
    EXPECT_EQ("22", fields.getString("B"));

    testsupport::LogCapture log;
    ASSERT_EQ("", run("activateTextInputField('C', 'x') deactivateTextInputField('C') removeTextInputField('C')"));
    const auto lines = log.lines();
    ASSERT_EQ(2u, lines.size()) << "removing an unknown field logs nothing";
    EXPECT_EQ("activateTextInputField", lines[0].function);
    EXPECT_EQ("deactivateTextInputField", lines[1].function);
    for (const auto& line : lines) {
        EXPECT_EQ(2, line.priority);
        EXPECT_EQ("Tried to access non-existant text input field!", line.message);
    }
    EXPECT_EQ("", takeServiceCalls()) << "no keyboard call for an unknown field";

    // A field made again under a name in use replaces the old one, which stops taking input.
    ASSERT_EQ("", run("activateTextInputField('A', 'old') createTextInputField('A')"));
    // If the replaced field were still listening, A would now read oldx. The new field is not
    // active until the script activates it.
    type(u"x");
    EXPECT_EQ("a1", fields.getString("A"));
    ASSERT_EQ("", run("activateTextInputField('A', 'new')"));
    type(u"y");
    EXPECT_EQ("newy", fields.getString("A"));

    // run returns the script's error as text, empty on success, so the missing argument is looked
    // for in that text and not caught as an exception.
    EXPECT_NE(std::string::npos, run("createTextInputField()").find("Excepted type STRING at stack position 1"));
}

// A text field or the console that goes while the keyboard cannot be hidden logs the
// failure and goes; nothing is thrown out of its destructor.
TEST_F(ServicesTest, AFieldOrTheConsoleGoesWhenTheKeyboardCannotBeHidden)
{
    // The switch is kept on the Java side and outlives the host, so each case has to turn it off
    // again after use.
    const auto failHiding = [](bool fail) {
        java::StringRef<java::LocalRef> method(std::string("TextInput.enableTextInput"));
        callStatic<void>("com/zelvor/morvane/ServiceCalls", "setFailing", "(Ljava/lang/String;Z)V", method.get(),
                         fail);
    };
    const struct
    {
        const char* name;
        const char* before;
        // Runs while hiding fails, and must itself bring about the end of the active field or
        // console.
        std::function<void()> end;
        const char* tag;
    } cases[] = {
        {"a field removed", "textInputFields = {} createTextInputField('A') activateTextInputField('A', 'a')",
         [this] { EXPECT_EQ("", run("removeTextInputField('A')")); }, "TextInput"},
        {"a field made again under its name",
         "textInputFields = {} createTextInputField('A') activateTextInputField('A', 'a')",
         [this] { EXPECT_EQ("", run("createTextInputField('A')")); }, "TextInput"},
        {"the console when the host goes", "DebugConsole = {} activateDebugConsole('help')",
         [this] { host.reset(); }, "DebugConsole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The console case destroys the host. Making it here lets the cases stand in any order.
        if (!host)
            makeHost();
        ASSERT_EQ("", run(c.before));
        // Set only after the field or console is active, so that the failure hits its end and not
        // its preparation.
        failHiding(true);
        testsupport::LogCapture log;
        c.end();
        failHiding(false);
        const auto lines = log.lines();
        // Other lines may be logged as well, so one line with the right tag and this beginning is
        // enough.
        const auto hid = std::find_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.tag == c.tag && l.message.find("Hiding the keyboard failed") == 0;
        });
        EXPECT_NE(lines.end(), hid);
    }
}

TEST_F(ServicesTest, DebugConsoleAndVideo)
{
    ASSERT_EQ("", run("DebugConsole = {}"));
    const lua::LuaTable console = host->getTable("DebugConsole");
    ASSERT_EQ("", run("activateDebugConsole('help')"));
    EXPECT_EQ("help", console.getString("g_debugconsole_text")) << "written on activation";
    type(u"!");
    EXPECT_EQ("help!", console.getString("g_debugconsole_text"));
    takeServiceCalls();
    ASSERT_EQ("", run("deactivateDebugConsole()"));
    EXPECT_EQ("TextInput.enableTextInput(false)", takeServiceCalls());
    // The console has been deactivated, so this key must not be added to its text.
    type(u"?");
    EXPECT_EQ("help!", console.getString("g_debugconsole_text"));

    ASSERT_EQ("", run("playVideo('videos/intro.mp4')"));
    const std::string calls = takeServiceCalls();
    // Positions are compared instead of the whole text, so other calls may stand around these two.
    // The path has to be loaded before the player is shown.
    const size_t play = calls.find("MediaPlayerWrapper.playWithPath(");
    const size_t show = calls.find("MediaPlayerWrapper.show(");
    ASSERT_NE(std::string::npos, play) << calls;
    ASSERT_NE(std::string::npos, show) << calls;
    EXPECT_LT(play, show) << calls;
    EXPECT_NE(std::string::npos, calls.find("videos/intro.mp4", play)) << calls;
}

TEST_F(ServicesTest, LocalNotifications)
{
    // The empty table leaves notificationsEnabled unset, and the first case shows that this counts
    // as enabled.
    ASSERT_EQ("", run("settings = {}"));
    takeServiceCalls();
    struct Case
    {
        // Lua text that leaves r true when the return values are as expected, so cases that expect
        // a refusal negate the result.
        const char* code;
        const char* calls;
    };
    // The cases build on each other. 60.9 seconds is cut to 60, not rounded to 61. n1 from the
    // first case is removed in the fourth: the first removal returns true and the second false,
    // yet both reach Java. Switching off also removes the local notifications, before push is
    // turned off; switching on only touches push.
    const Case cases[] = {
        {"r = addNotificationAfter('n1', 60.9, 'come back')",
         "LocalNotificationsWrapper.notifyAfter(60, n1, come back)"},
        {"settings.notificationsEnabled = false r = not addNotificationAfter('n2', 5, 'x')", ""},
        {"settings.notificationsEnabled = true r = addNotificationAfter('n2', 5, 'x')",
         "LocalNotificationsWrapper.notifyAfter(5, n2, x)"},
        {"r = removeNotification('n1') and not removeNotification('n1')",
         "LocalNotificationsWrapper.removeNotification(n1)\nLocalNotificationsWrapper.removeNotification(n1)"},
        {"setNotificationsEnabled(true) r = true", "RemoteNotificationsClientWrapper.setEnabled(true)"},
        {"setNotificationsEnabled(false) r = true",
         "LocalNotificationsWrapper.removeAllNotifications()\nRemoteNotificationsClientWrapper.setEnabled(false)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ("", run(c.code));
        EXPECT_TRUE(host->getBoolean("r"));
        EXPECT_EQ(c.calls, takeServiceCalls());
    }
    EXPECT_NE(std::string::npos,
              run("settings = nil addNotificationAfter('n3', 1, 'x')").find("Tried to get value settings"));
    // The script error comes before any call to Java, so nothing has been scheduled.
    EXPECT_EQ("", takeServiceCalls());

    // A notification fired on a Java thread reaches the named function on the next frame.
    ASSERT_EQ("", run("got = '' function onNote(text) got = got .. text .. ';' end setNotificationCallback('onNote')"));
    fire("com/zelvor/morvane/LocalNotificationsWrapper", "fireReceived", "gift");
    // The callback came in on a Java thread, and the script must not run there; the text waits
    // until events are processed on this thread.
    EXPECT_EQ("", host->getString("got"));
    lang::event::process(0.f);
    EXPECT_EQ("gift;", host->getString("got"));
    ASSERT_EQ("", run("setNotificationCallback('')"));
    fire("com/zelvor/morvane/LocalNotificationsWrapper", "fireReceived", "dropped");
    lang::event::process(0.f);
    EXPECT_EQ("gift;", host->getString("got"));
}

// A platform settings store that holds the booleans it is given.
class BooleanSettings : public pf::AppSettings::AppSettingsImpl
{
public:
    // A key counts as a boolean only while it is in the map, so an empty map stands for a platform
    // without either switch.
    bool isBoolean(const std::string& key) const override { return values.count(key) != 0; }
    // at throws for a missing key, so callers have to ask isBoolean first.
    bool getBoolean(const std::string& key) const override { return values.at(key); }
    std::map<std::string, bool> values;
};

TEST_F(ServicesTest, PlatformSwitchesRemoveTheNotificationsOnActivation)
{
    // The test keeps its own reference, so it can change the values under a host that is already
    // running.
    lang::Ptr<BooleanSettings> settings = new BooleanSettings;
    pf::detail::setAppSettingsImpl(settings);
    // The host from SetUp was made before this store was set; a new one starts with it in place.
    host.reset();
    makeHost();
    ASSERT_EQ("", run("function gameResumed() end function gamePaused() end"));
    const std::string removed = "LocalNotificationsWrapper.removeAllNotifications()";

    // The same values do remove the notifications in the second case below, so here only the
    // script not being compiled can hold the removal back.
    settings->values = {{"notifications", false}};
    takeServiceCalls();
    host->activate(true);
    EXPECT_EQ(std::string::npos, takeServiceCalls().find(removed)) << "nothing before the script is compiled";

    host->setScriptCompiled(true);
    struct Case
    {
        std::map<std::string, bool> values;
        bool removes;
    };
    // Either switch removes the notifications when it is present and false, whatever the other
    // says. A missing switch counts as on, so the empty map removes nothing.
    const Case cases[] = {
        {{}, false},
        {{{"notifications", false}}, true},
        {{{"notifications", true}}, false},
        {{{"gamenotifications", false}}, true},
        {{{"gamenotifications", true}}, false},
        {{{"notifications", true}, {"gamenotifications", false}}, true},
        {{{"notifications", false}, {"gamenotifications", true}}, true},
        {{{"notifications", true}, {"gamenotifications", true}}, false},
    };
    // Resuming and pausing must give the same answer, so each case runs with both.
    for (const Case& c : cases)
        for (bool active : {true, false}) {
            testing::Message trace;
            for (const auto& [key, value] : c.values)
                trace << key << "=" << value << " ";
            SCOPED_TRACE(trace << "active=" << active);
            settings->values = c.values;
            takeServiceCalls();
            host->activate(active);
            // Activation may make other calls too, so the removal is searched for and the text is
            // not compared whole.
            const std::string calls = takeServiceCalls();
            EXPECT_EQ(c.removes, calls.find(removed) != std::string::npos) << calls;
        }
}

TEST_F(ServicesTest, OnlyTheFirstPushTokenSwitchesPush)
{
    const char* const REMOTE = "com/zelvor/morvane/RemoteNotificationsClientWrapper";
    // Saved as off by the script: the token switches push off.
    ASSERT_EQ("", run("settings.remoteNotificationsEnabled = false"));
    takeServiceCalls();
    fire(REMOTE, "fireToken", "token-1");
    EXPECT_EQ("", takeServiceCalls()) << "handed to the frame";
    lang::event::process(0.f);
    EXPECT_EQ("RemoteNotificationsClientWrapper.setEnabled(false)", takeServiceCalls());
    // The setting is turned round first, so if the second token acted, setEnabled(true) would show
    // up below.
    ASSERT_EQ("", run("settings.remoteNotificationsEnabled = true"));
    fire(REMOTE, "fireToken", "token-2");
    lang::event::process(0.f);
    EXPECT_EQ("", takeServiceCalls()) << "a second token changes nothing";

    // Only a boolean false counts; a push without a channel goes nowhere.
    host.reset();
    // The token is remembered beyond the host, so a new host alone would not treat token-3 as the
    // first.
    forgetStoredToken();
    makeHost();
    // A string is not the boolean false, so the token is expected to switch push on.
    ASSERT_EQ("", run("settings.remoteNotificationsEnabled = 'no'"));
    takeServiceCalls();
    fire(REMOTE, "fireToken", "token-3");
    fire(REMOTE, "fireMessage", "{\"service\":{\"id\":\"channel\"}}");
    lang::event::process(0.f);
    // Both events are handled in the one process call, yet just the token's call appears; the
    // message adds none.
    EXPECT_EQ("RemoteNotificationsClientWrapper.setEnabled(true)", takeServiceCalls());
}

} // namespace
