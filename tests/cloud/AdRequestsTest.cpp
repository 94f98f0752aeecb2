/*
 * Checks what the ad code sends to the cloud and what it makes of the replies: the conversion
 * report, the install list, ad requests and their tracking. A test scripts replies into the fake
 * cloud's "ads" state, runs the code, and reads the requests back from the journal in that same
 * state. Conversion and install list run in the background, so their tests pump the frame until
 * the outcome shows, while ad fetches and tracking are checked right after the call. Conversion
 * state, shared install tracker, registry entries and clock outlive a test, which is why the
 * fixture resets them.
 */
#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/UniqueDeviceIdentifier.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ads/Ad.h"
#include "cloud/ads/Config.h"
#include "cloud/ads/ConversionTracker.h"
#include "cloud/ads/InstallTracker.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "lang/event.h"
#include "util/RegistryAccessor.h"

#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using testsupport::fakeCloud;
using Form = std::vector<std::pair<std::string, std::string>>;

// One journal entry. The form stays a list of pairs, so that comparing two of them also compares
// the order of the fields.
struct AdRequest
{
    std::string path;
    Form form;
    std::string cookie; // "" when none was sent
};

// Pumps the frame until done, bounded (about ten seconds).
bool pumpUntil(const std::function<bool()>& done)
{
    // Waiting takes real time, 400 rounds of 25 ms, whatever the test has set on the Clock. The
    // frames pass 0 seconds, so pumping does not move frame timers on. The check after the loop
    // still counts what became true during the last sleep.
    for (int i = 0; i < 400; ++i) {
        lang::event::process(0.f);
        if (done())
            return true;
        usleep(25000);
    }
    return done();
}

class AdRequestsTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        lang::event::clearEvents();
        cirrel::ads::ConversionTracker::reset();
        cirrel::ads::InstallTracker::releaseShared();
        {
            // Both "conversionTracked" and a fresh "installTracker" entry would suppress the
            // requests that the tests count, so the whole "ads" branch goes.
            util::RegistryAccessor accessor;
            accessor.registry().remove("ads");
        }
        // The service list has to be in place before the login, after which the device is expected
        // to know "ads".
        util::JSON state = fakeCloud().state("identity");
        state["services"].parse(R"([{"name":"ads","url":"{base}/ads/"},{"name":"collector","url":"{base}/collector/"}])");
        fakeCloud().seed("identity", state);
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        device->login();
        // A fatal failure in SetUp makes gtest skip the test body, which could only fail in
        // confusing ways without the service.
        ASSERT_TRUE(device->isServiceAvailable("ads"));
        // With nothing installed no game of the list matches, so "ia" stays empty unless a test
        // installs something.
        setInstalled({});
    }

    void TearDown() override
    {
        cirrel::ads::InstallTracker::releaseShared();
        lang::event::clearEvents();
        cirrel::ads::ConversionTracker::reset();
        // Tests fix either the seconds or the milliseconds, so both are cleared; a time left
        // behind would reach the next test.
        cirrel::Clock::setSeconds(std::nullopt);
        cirrel::Clock::setMillis(std::nullopt);
        testsupport::FakeCloudTest::TearDown();
    }

    // Hands the names to the Java Launcher as a String[], which stands for the programs installed
    // on the device. Call it before the install list is evaluated, since the games are matched
    // against it.
    static void setInstalled(const std::vector<std::string>& programs)
    {
        JNIEnv* env = java::jni::getJNIEnv();
        java::LocalRef stringClass(java::jni::FindClass("java/lang/String"));
        java::LocalRef list(env->NewObjectArray(static_cast<jsize>(programs.size()),
                                                static_cast<jclass>(stringClass.get()), nullptr));
        for (size_t i = 0; i < programs.size(); ++i) {
            // The reference is released in each round, so a long list does not pile up local
            // references.
            java::LocalRef text(java::jni::NewStringUTF(programs[i]));
            env->SetObjectArrayElement(static_cast<jobjectArray>(list.get()), static_cast<jsize>(i), text.get());
        }
        java::LocalRef launcher(java::jni::FindClass("com/zelvor/morvane/Launcher"));
        const jmethodID set = env->GetStaticMethodID(static_cast<jclass>(launcher.get()), "setInstalled",
                                                     "([Ljava/lang/String;)V");
        env->CallStaticVoidMethod(static_cast<jclass>(launcher.get()), set, list.get());
        // A pending Java exception would make the JNI calls after this one invalid, so it is
        // checked here.
        ASSERT_FALSE(env->ExceptionCheck());
    }

    // Those to path; with none given all but "gameList", which the shared install
    // tracker sends at its own pace.
    static std::vector<AdRequest> requests(const std::string& path = "")
    {
        std::vector<AdRequest> out;
        // This is a snapshot in journal order: requests that arrive later are not in it, and the
        // order checks of the tests rely on its sequence.
        const util::JSON state = fakeCloud().state("ads");
        for (const util::JSON& r : state.getArray("requests")) {
            if (path.empty() ? r.getString("path") == "gameList" : r.getString("path") != path)
                continue;
            // An entry whose cookie is missing or no string gives "", so tests can compare against
            // plain text.
            AdRequest request{r.getString("path"), {}, r.get("cookie").isString() ? r.getString("cookie") : ""};
            for (const util::JSON& pair : r.getArray("form"))
                request.form.emplace_back(pair.get(0u).getString(), pair.get(1u).getString());
            out.push_back(request);
        }
        return out;
    }

    // Each reply is status, body and one header line, "" for no header. They are used up in order
    // and the last one stays: a single reply under "*" serves all four fetches of "menu" below.
    // Calling it again for a placement replaces its script and leaves those of the others.
    static void script(const std::string& placement, const std::vector<std::tuple<int, std::string, std::string>>& replies)
    {
        util::JSON state = fakeCloud().state("ads");
        util::JSON::ArrayType list;
        for (const auto& [status, body, header] : replies) {
            util::JSON reply;
            reply["status"] = static_cast<double>(status);
            reply["body"] = body;
            // The array is set even without a header, since getArray() below appends to it in
            // place.
            reply["headers"] = util::JSON::ArrayType();
            if (!header.empty())
                reply["headers"].getArray().push_back(header);
            list.push_back(reply);
        }
        state["ad"][placement] = list;
        fakeCloud().seed("ads", state);
    }

    // Reads the whole state, changes one key and writes everything back. A request journalled
    // between the two would be lost, so call it while none is running.
    static void setAdsState(const std::string& key, const std::string& json)
    {
        util::JSON state = fakeCloud().state("ads");
        state[key].parse(json);
        fakeCloud().seed("ads", state);
    }

    // Returned by value, so the caller can look at it after the accessor is gone.
    static util::JSON registryAds()
    {
        util::RegistryAccessor accessor;
        return accessor.registry()["ads"];
    }

    // An InstallTracker decides on its cache when it is constructed, so the entry has to be seeded
    // before that.
    static void seedRegistry(const std::string& key, const std::string& json)
    {
        util::RegistryAccessor accessor;
        accessor.registry()["ads"][key].parse(json);
    }

    static std::string field(const Form& form, const std::string& name)
    {
        for (const auto& [n, v] : form)
            if (n == name)
                return v;
        return "<none>";
    }

    static std::vector<std::string> names(const Form& form)
    {
        std::vector<std::string> out;
        for (const auto& p : form)
            out.push_back(p.first);
        return out;
    }

    // Tests pass the raw pointer on to the code under test; one of them drops this reference while
    // a request is still running.
    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
};

// --- conversion ---------------------------------------------------------------

TEST_F(AdRequestsTest, ConversionIsReportedOncePerInstallation)
{
    using cirrel::ads::ConversionTracker;
    // The states seen in this test are 1 while the report runs, 0 after a failure and 2 once it
    // has been delivered.
    const auto done = [] { return ConversionTracker::trackState() != 1; };

    // A failure is logged and a later call tries again.
    setAdsState("statuses", R"({"track/download":[500]})");
    testsupport::LogCapture log;
    ConversionTracker::track(device.ptr());
    EXPECT_EQ(1, ConversionTracker::trackState());
    ConversionTracker::track(device.ptr()); // still running: nothing
    ASSERT_TRUE(pumpUntil(done));
    EXPECT_EQ(0, ConversionTracker::trackState());
    EXPECT_TRUE(log.contains(2, "Failed: ")) << log.dump();
    // An entry written after a failure would stop the retry below, and every later run of the
    // program as well.
    EXPECT_FALSE(registryAds().has("conversionTracked"));

    ConversionTracker::track(device.ptr());
    ASSERT_TRUE(pumpUntil(done));
    EXPECT_EQ(2, ConversionTracker::trackState());
    EXPECT_TRUE(registryAds().hasBool("conversionTracked"));
    ConversionTracker::track(device.ptr());
    EXPECT_EQ(2, ConversionTracker::trackState());

    // Another run of the program finds the registry entry.
    ConversionTracker::reset();
    ConversionTracker::track(device.ptr());
    // The state is 2 without any pumping, so the entry alone settled it and no request was
    // started.
    EXPECT_EQ(2, ConversionTracker::trackState());

    const auto sent = requests("track/download");
    // Five calls of track() with an identity lead to two requests: the refused one and its retry.
    // The call during the first report, the one after success and the one after the reset send
    // nothing.
    ASSERT_EQ(2u, sent.size());
    for (const auto& r : sent) {
        EXPECT_EQ((Form{{"did", cirrel::UniqueDeviceIdentifier::getIdentifier()}}), r.form);
        EXPECT_EQ("", r.cookie);
    }
}

TEST_F(AdRequestsTest, ConversionWithoutTheAdServiceThrowsAndTheWorkerKeepsItsIdentity)
{
    using cirrel::ads::ConversionTracker;
    testsupport::LogCapture log;
    try {
        ConversionTracker::track(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const cirrel::CloudServiceException& e) {
        EXPECT_EQ(-1, e.code);
        EXPECT_STREQ("Ads service not available (for this id)", e.what());
    }
    EXPECT_TRUE(log.contains(1, "Ads service not available (for this id)"));
    // The exception must not leave the state at 1, or the next call would take the report for one
    // still running.
    EXPECT_EQ(0, ConversionTracker::trackState());

    // The game lets go of its identity while the request runs.
    fakeCloud().queue({"POST", "/ads/track/download", 200, {}, "{}", true});
    ConversionTracker::track(device.ptr());
    // Only a request known to be held is sure to be still running when the identity is dropped on
    // the next line.
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/ads/track/download"));
    // This gives up the fixture's reference, so the worker has to hold its own to finish the
    // report.
    device = nullptr;
    EXPECT_EQ(1, fakeCloud().release());
    ASSERT_TRUE(pumpUntil([] { return ConversionTracker::trackState() != 1; }));
    EXPECT_EQ(2, ConversionTracker::trackState());
}

// --- install list --------------------------------------------------------------

TEST_F(AdRequestsTest, TheInstallListIsFetchedOnlyWithoutAFreshCache)
{
    // "ts" counts in seconds and "ttl" in hours, so this entry ends at 1000 + 24 * 3600 = 87400.
    // The rows below put the clock at 87399, where it still serves, and at 87400, where it is
    // fetched anew.
    const char* cached = R"({"ts":1000,"ttl":24,"gameCount":1,"game_0":{"name":"Cached","package":"p.cached"}})";
    // An entry without "ttl" counts as broken: it is logged and fetched again. Huge lifetimes keep
    // the cache valid, even 10000000000000000000, which no longer fits a signed 64-bit integer.
    // Negative ones mean it has run out, which is no error and is not logged.
    const struct
    {
        const char* entry; // nullptr: none
        time_t now;
        bool fetches;
        bool logged;
    } cases[] = {
        {nullptr, 5000, true, false},
        {cached, 1000 + 24 * 3600 - 1, false, false},
        {cached, 1000 + 24 * 3600, true, false},
        {R"({"ts":1000,"gameCount":0})", 1001, true, true},
        // Lifetimes of any size: the end of the cache's life saturates, never wraps around.
        {R"({"ts":1000,"ttl":9000000000000000000,"gameCount":1,"game_0":{"name":"Cached","package":"p.cached"}})",
         5000, false, false},
        {R"({"ts":1000,"ttl":7777777777777777777777777777777777777777777777777777777777777777777777777777777777)"
         R"(777777777777777777777777777777777777777777777724,"gameCount":1,"game_0":{"name":"Cached","package":)"
         R"("p.cached"}})",
         5000, false, false},
        {R"({"ts":1000,"ttl":10000000000000000000,"gameCount":1,"game_0":{"name":"Cached","package":"p.cached"}})",
         5000, false, false},
        {R"({"ts":1000,"ttl":-9000000000000000000,"gameCount":0})", 5000, true, false},
        {R"({"ts":1000,"ttl":-99999999999999999999999,"gameCount":0})", 5000, true, false},
    };
    // Both packages are installed, so the name in the list tells where it came from: "Cached" from
    // the registry, "Fresh" from the fake's reply.
    setInstalled({"p.cached", "p.fresh"});
    setAdsState("games", R"([{"name":"Fresh","package":"p.fresh"}])");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry ? c.entry : "no entry");
        // Empties the journal, so that the count at the end of the round covers this case alone.
        fakeCloud().seed("ads", [] {
            util::JSON s = fakeCloud().state("ads");
            s["requests"] = util::JSON::ArrayType();
            return s;
        }());
        {
            // A fetch stores its result in the registry, so the entry of the case before has to
            // go.
            util::RegistryAccessor accessor;
            accessor.registry().remove("ads");
        }
        if (c.entry)
            seedRegistry("installTracker", c.entry);
        // The clock must stand before the tracker is constructed, because that is when the age of
        // the cache is judged.
        cirrel::Clock::setSeconds(c.now);
        testsupport::LogCapture log;
        lang::Ptr<cirrel::ads::InstallTracker> tracker(new cirrel::ads::InstallTracker(device.ptr()));
        // No frame has been pumped yet: a valid cache has to serve the list straight from the
        // constructor.
        if (c.entry && !c.fetches) {
            EXPECT_EQ("Cached", tracker->appsList());
        }
        if (c.fetches) {
            int updates = 0;
            // The fetch is already running here. Listening this late is enough as long as UPDATED
            // is delivered by process(), which first runs in the pump below.
            auto link = lang::event::listen(cirrel::ads::InstallTracker::UPDATED, [&] { ++updates; });
            ASSERT_TRUE(pumpUntil([&] { return updates == 1; }));
            EXPECT_EQ("Fresh", tracker->appsList());
            const util::JSON entry = registryAds().get("installTracker");
            // The stored time is that of this fetch, so the new list starts its life afresh and
            // does not inherit the old "ts".
            EXPECT_EQ(c.now, entry.getInt64("ts"));
            EXPECT_EQ(24, entry.getInt("ttl"));
        }
        // The release comes before the count, so that a fetch started by mistake would have
        // reached the journal too.
        tracker = nullptr; // joins a worker
        EXPECT_EQ(c.fetches ? 1u : 0u, requests("gameList").size());
        EXPECT_EQ(c.logged, log.contains(2, "Failed to read tracked apps: ")) << log.dump();
    }
}

TEST_F(AdRequestsTest, TheListNamesTheInstalledGamesInOrder)
{
    setInstalled({"p.one", "p.three"});
    // From a fresh cache, so that nothing is fetched.
    seedRegistry("installTracker", R"({"ts":1000,"ttl":1,"gameCount":0})");
    cirrel::Clock::setSeconds(1000);
    // With the clock at 1000 and a lifetime of one hour the seeded cache is valid, so only the
    // replies handed over below change the list.
    lang::Ptr<cirrel::ads::InstallTracker> owner(new cirrel::ads::InstallTracker(device.ptr()));
    cirrel::ads::InstallTracker& tracker = *owner;
    // A reply numbers its games from game_0 to gameCount - 1. The list keeps that order, joins the
    // names with commas and leaves out "Two", whose package is not installed.
    const struct
    {
        const char* reply;
        const char* list;
    } cases[] = {
        {R"({"gameCount":0})", ""},
        {R"({"gameCount":3,"game_0":{"name":"One","package":"p.one"},"game_1":{"name":"Two","package":"p.two"},
             "game_2":{"name":"Three","package":"p.three"}})", "One,Three"},
    };
    for (const auto& c : cases) {
        tracker.updateAppsList(util::JSON().parse(c.reply));
        EXPECT_EQ(c.list, tracker.appsList());
    }
    // A broken reply keeps the previous list.
    EXPECT_THROW(tracker.updateAppsList(util::JSON().parse(R"({"gameCount":2,"game_0":{"name":"One","package":"p.one"}})")),
                 std::exception);
    EXPECT_EQ("One,Three", tracker.appsList());
}

// --- config and ads ------------------------------------------------------------

TEST_F(AdRequestsTest, ConfigsGetTheInstallListWhenItArrivesOrAtOnce)
{
    setInstalled({"p.a"});
    setAdsState("games", R"([{"name":"A","package":"p.a"},{"name":"B","package":"p.b"}])");
    EXPECT_THROW(cirrel::ads::Config(nullptr, 1, 1), cirrel::CloudServiceException);

    // The registry is empty, so this first config sets off the fetch of the list and has to do
    // with an empty "ia" until it arrives.
    cirrel::ads::Config early(device.ptr(), 320, 480);
    EXPECT_EQ("", field(early.commonRequestData().pairs(), "ia"));
    int updates = 0;
    auto link = lang::event::listen(cirrel::ads::InstallTracker::UPDATED, [&] { ++updates; });
    ASSERT_TRUE(pumpUntil([&] { return updates == 1; }));
    // The same config object now has the list, without being made again. "B" is missing because
    // p.b is not installed.
    EXPECT_EQ("A", field(early.commonRequestData().pairs(), "ia"));
    // No further UPDATED comes for this config, so it must take the list that is already there
    // when it is constructed.
    cirrel::ads::Config late(device.ptr(), 320, 480);
    EXPECT_EQ("A", field(late.commonRequestData().pairs(), "ia"));
    // One fetch for two configs shows that they share a tracker.
    EXPECT_EQ(1u, requests("gameList").size());
}

TEST_F(AdRequestsTest, AnAdRequestSendsTheFormInOrder)
{
    script("*", {{200, R"({"type":"ad"})", ""}});
    cirrel::Clock::setMillis(1000);
    cirrel::ads::Config config(device.ptr(), 800, 480);
    cirrel::ads::Ad ad("menu", config);
    // Neither targeting nor a session is set yet, so this first form must come without "cs" and
    // "sd".
    ad.fetch(320, 50);
    // Given in the order z, a and with a quote inside: "cs" is expected as JSON with sorted keys
    // and the quote escaped.
    config.setTargetingParams({{"z", "1"}, {"a", "x\"y"}});
    config.startSession();
    // The session began at 1000 ms, so 90500 ms have gone by and "sd" is 90: whole seconds, with
    // the half cut off.
    cirrel::Clock::setMillis(1000 + 90500);
    ad.fetch(320, 50);
    // Either size below 1 leaves both out.
    ad.fetch(0, 50);
    ad.fetch(320, 0);
    EXPECT_EQ((std::map<std::string, std::string>{{"a", "x\"y"}, {"z", "1"}}), config.targetingParams());

    const auto sent = requests("ad");
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ((std::vector<std::string>{"did", "mn", "sw", "sh", "ia", "ctx", "vw", "vh"}), names(sent[0].form));
    const Form expected = {{"did", cirrel::UniqueDeviceIdentifier::getIdentifier()},
                           {"mn", "Catapax"},
                           {"sw", "800"},
                           {"sh", "480"},
                           {"ia", ""},
                           {"cs", R"({"a":"x\"y","z":"1"})"},
                           {"sd", "90"},
                           {"ctx", "menu"},
                           {"vw", "320"},
                           {"vh", "50"}};
    EXPECT_EQ(expected, sent[1].form);
    // These are the two fetches with one size of 0. The valid 320 or 50 beside it is left out too,
    // while "cs" and "sd" are still sent.
    for (size_t i : {2u, 3u})
        EXPECT_EQ((std::vector<std::string>{"did", "mn", "sw", "sh", "ia", "cs", "sd", "ctx"}), names(sent[i].form));
}

TEST_F(AdRequestsTest, EveryReplyKindGivesItsStateAndProperties)
{
    // Properties are kept as text: strings as they are, other values as their JSON, so 5 gives "5"
    // and null gives "null". An object without "type" is a failure that is not logged and keeps
    // its properties, so that "nextAvailableSeconds" can still set the delay. An array, text that
    // is no JSON and status 500 are logged and leave none; the 500 fails although its body would
    // pass.
    const struct
    {
        int status;
        const char* body;
        cirrel::ads::Ad::State state;
        std::map<std::string, std::string> properties;
        bool logged;
    } cases[] = {
        {200, R"({"type":"image","priority":5})", cirrel::ads::Ad::LOADED, {{"type", "image"}, {"priority", "5"}}, false},
        {200, R"({"type":"ad","o":{"k":[1,true,null]},"b":false,"n":null,"f":1.5})", cirrel::ads::Ad::LOADED,
         {{"type", "ad"}, {"o", R"({"k":[1,true,null]})"}, {"b", "false"}, {"n", "null"}, {"f", "1.5"}}, false},
        {200, R"({"nextAvailableSeconds":600})", cirrel::ads::Ad::FAILED, {{"nextAvailableSeconds", "600"}}, false},
        {200, R"([{"type":"ad"}])", cirrel::ads::Ad::FAILED, {}, true},
        {200, "not JSON", cirrel::ads::Ad::FAILED, {}, true},
        {500, R"({"type":"ad"})", cirrel::ads::Ad::FAILED, {}, true},
    };
    cirrel::ads::Config config(device.ptr(), 800, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        script("banner", {{c.status, c.body, ""}});
        cirrel::ads::Ad ad("banner", config);
        std::vector<cirrel::ads::Ad::State> states;
        // The listener is in place before the fetch, so it sees LOADING as well as the outcome.
        auto link = lang::event::listen(ad.stateEvent(), [&](const std::string& placement, cirrel::ads::Ad::State s) {
            EXPECT_EQ("banner", placement);
            states.push_back(s);
        });
        testsupport::LogCapture log;
        EXPECT_EQ(cirrel::ads::Ad::IDLE, ad.state());
        ad.fetch(0, 0);
        EXPECT_TRUE(states.empty()); // delivered on the frame only
        // The fetch is over by now and one frame delivers both changes, in the order in which they
        // happened.
        lang::event::process(0.f);
        EXPECT_EQ((std::vector<cirrel::ads::Ad::State>{cirrel::ads::Ad::LOADING, c.state}), states);
        EXPECT_EQ(c.state, ad.state());
        EXPECT_EQ(c.properties, ad.properties());
        EXPECT_EQ(c.logged ? 1u : 0u, log.count(1, "banner failed: ")) << log.dump();
    }

    // A new fetch starts over; the same outcome posts no second event.
    script("again", {{200, R"({"type":"a","x":"1"})", ""}, {200, R"({"type":"a"})", ""}});
    cirrel::ads::Ad ad("again", config);
    ad.fetch(0, 0);
    EXPECT_EQ("1", ad.property("x"));
    // The second reply has no "x". It must not survive from the first one, so the properties are
    // replaced, not merged, and a missing one reads as "".
    ad.fetch(0, 0);
    EXPECT_EQ("", ad.property("x"));
    EXPECT_EQ("a", ad.property("type"));
}

TEST_F(AdRequestsTest, TheSessionCookieOfAReplyGoesWithLaterAdRequestsOnly)
{
    // The four fetches send the earlier cookie, s1, s1 and s3. The first reply stores s1, the
    // second changes nothing, the third gives s3 although another cookie stands before it, and the
    // last sets none.
    script("*", {{200, R"({"type":"ad","adId":"A1","linkId":"L1"})", "Set-Cookie: nimbara-session=s1; Path=/; HttpOnly"},
                 {200, R"({"type":"ad"})", "Set-Cookie: nimbara-session=s2"},
                 {200, R"({"type":"ad"})", "Set-Cookie: other=1; nimbara-session=s3; Path=/"},
                 {200, R"({"type":"ad"})", ""}});
    // The cookie belongs to the process and the fixture does not reset it, so a test run earlier
    // may have left one, which the first request then carries.
    const std::string before = cirrel::ads::sessionCookie();
    cirrel::ads::Config config(device.ptr(), 800, 480);
    cirrel::ads::Ad ad("p", config);
    ad.fetch(0, 0);
    // It is stored as a complete request header line, with the attributes from the first ";" on
    // cut off.
    EXPECT_EQ("Cookie: nimbara-session=s1", cirrel::ads::sessionCookie());
    ad.sendImpression("");
    ad.sendClick("");
    ad.fetch(0, 0); // its cookie line has no ";": ignored
    ad.fetch(0, 0);
    ad.fetch(0, 0);

    const auto sent = requests();
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& r : sent)
        seen.emplace_back(r.path, r.cookie);
    // The journal holds the cookie without its "Cookie: " prefix, so the prefix is taken off the
    // stored line before comparing.
    const std::string first = before.empty() ? "" : before.substr(std::string("Cookie: ").size());
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ad", first},
                                                                {"track/image", ""},
                                                                {"track/link", ""},
                                                                {"ad", "nimbara-session=s1"},
                                                                {"ad", "nimbara-session=s1"},
                                                                {"ad", "nimbara-session=s3"}}),
              seen);
}

TEST_F(AdRequestsTest, ImpressionsAndClicksSendTheGivenTheAdsOwnOrNoId)
{
    script("with", {{200, R"({"type":"ad","adId":"A1","linkId":"L1"})", ""}});
    script("without", {{200, R"({"type":"ad"})", ""}});
    cirrel::ads::Config config(device.ptr(), 800, 480);
    cirrel::ads::Ad with("with", config);
    cirrel::ads::Ad without("without", config);
    with.fetch(0, 0);
    without.fetch(0, 0);
    // Drops the two fetches above from the journal, so that it holds nothing but tracking requests
    // at the end.
    fakeCloud().seed("ads", [] {
        util::JSON s = fakeCloud().state("ads");
        s["requests"] = util::JSON::ArrayType();
        return s;
    }());

    // A given id wins over the ad's own, and the ad's own is used when none is given. Without
    // either nothing is sent, since there is nothing to report on.
    const struct
    {
        cirrel::ads::Ad* ad;
        bool click;
        const char* id;
        const char* sent; // nullptr: nothing
    } cases[] = {
        {&with, false, "", "A1"},  {&with, false, "X9", "X9"}, {&without, false, "", nullptr},
        {&without, false, "X8", "X8"}, {&with, true, "", "L1"},   {&with, true, "Y9", "Y9"},
        {&without, true, "", nullptr}, {&without, true, "Y8", "Y8"},
    };
    // Filled in the order of the calls, so the comparison also proves that the requests go out in
    // sequence: six for the eight cases.
    std::vector<AdRequest> expected;
    const std::string did = cirrel::UniqueDeviceIdentifier::getIdentifier();
    for (const auto& c : cases) {
        if (c.click)
            c.ad->sendClick(c.id);
        else
            c.ad->sendImpression(c.id);
        if (c.sent)
            expected.push_back({c.click ? "track/link" : "track/image",
                                {{c.click ? "linkId" : "adId", c.sent}, {"ctx", c.ad->placement()}, {"did", did}}, ""});
    }
    const auto sent = requests();
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ(expected.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(expected[i].path, sent[i].path) << i;
        EXPECT_EQ(expected[i].form, sent[i].form) << i;
    }

    // A refused tracking request is logged and dropped.
    setAdsState("statuses", R"({"track/link":[503]})");
    testsupport::LogCapture log;
    // "with" has an own linkId, so an empty id still leads to a request that can be refused.
    with.sendClick("");
    EXPECT_TRUE(log.contains(1, "track/link for with failed: ")) << log.dump();
    // A lost click report must not touch the ad itself, which stays loaded.
    EXPECT_EQ(cirrel::ads::Ad::LOADED, with.state());
}

} // namespace
