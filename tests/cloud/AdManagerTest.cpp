#include "AdNativesBinding.h"

#include "cloud/Clock.h"
#include "cloud/CloudServiceException.h"
#include "cloud/ZelvorDeviceIdentity.h"
#include "cloud/ads/InstallTracker.h"
#include "cloud/ads/Manager.h"
#include "cloud/ads/Renderer.h"
#include "java/StringRef.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "lang/event.h"
#include "util/RegistryAccessor.h"

#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/webview/WebViewStandIn.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using testsupport::fakeCloud;
using Events = std::vector<std::string>;
using cirrel::ads::Manager;

class Recorder : public Manager::Listener, public cirrel::ads::Renderer
{
public:
    void onStateChanged(const std::string& placement, Manager::AdState state) override
    {
        events.push_back(placement + " " + std::to_string(state));
    }
    void onSizeChanged(const std::string&, int, int) override {}
    bool onActionInvoked(const std::string&, const std::string&) override { return false; }
    bool onRenderableReady(const std::string&, cirrel::ads::Renderable&) override { return true; }
    void onShow(const std::string&) override {}
    void onHide(const std::string&) override {}

    Events take() { return std::exchange(events, {}); }
    Events events;
};

bool pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        lang::event::process(0.f);
        if (done())
            return true;
        usleep(25000);
    }
    return done();
}

std::string javaCalls()
{
    java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/ServiceCalls")};
    java::StringRef<java::LocalRef> s(java::jni::CallStaticMethod<jstring>(
        c.get(), java::jni::GetStaticMethodID(c.get(), "take", "()Ljava/lang/String;")));
    return std::string(s.c_str(), s.size());
}

class AdManagerTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        lang::event::clearEvents();
        cirrel::ads::InstallTracker::releaseShared();
        {
            util::RegistryAccessor accessor;
            // A fresh, empty install list: nothing is fetched beside the ads.
            accessor.registry()["ads"]["installTracker"].parse(R"({"ts":1,"ttl":1000000,"gameCount":0})");
        }
        util::JSON state = fakeCloud().state("identity");
        state["services"].parse(R"([{"name":"ads","url":"{base}/ads/"}])");
        fakeCloud().seed("identity", state);
        device = new cirrel::ZelvorDeviceIdentity(fakeCloud().url(""), "Catapax", "3.2.0",
                                                  testsupport::FakeCloud::CLIENT_SECRET, "", "", "", "");
        device->login();
        cirrel::Clock::setMillis(1000000);
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        javaCalls();
    }

    void TearDown() override
    {
        manager = nullptr;
        lang::event::clearEvents();
        cirrel::ads::InstallTracker::releaseShared();
        cirrel::Clock::setMillis(std::nullopt);
        testsupport::FakeCloudTest::TearDown();
    }

    // Scripted "ad" replies of one placement, in order (the last one stays).
    static void script(const std::string& placement, const std::vector<std::string>& bodies)
    {
        util::JSON state = fakeCloud().state("ads");
        util::JSON::ArrayType list;
        for (const std::string& body : bodies) {
            util::JSON reply;
            reply["body"] = body;
            list.push_back(reply);
        }
        state["ad"][placement] = list;
        fakeCloud().seed("ads", state);
    }

    // A natively drawn banner with these extra members.
    static std::string imageAd(const std::string& extra = "")
    {
        return R"({"type":"ad","adType":"banner","contentType":"image","content":")" +
               fakeCloud().url("/ads/images/red.png") + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }

    static size_t adRequests(const std::string& placement)
    {
        size_t n = 0;
        const util::JSON state = fakeCloud().state("ads");
        for (const util::JSON& r : state.getArray("requests"))
            if (r.getString("path") == "ad")
                for (const util::JSON& pair : r.getArray("form"))
                    n += pair.get(0u).getString() == "ctx" && pair.get(1u).getString() == placement;
        return n;
    }

    // Adds a native placement and waits for its READY; an empty body keeps the
    // placement's script (seeding while requests run would drop their journal).
    void ready(const std::string& name, const std::string& body)
    {
        if (!body.empty())
            script(name, {body});
        manager->addPlacement(name, static_cast<cirrel::ads::Renderer*>(&recorder));
        ASSERT_TRUE(pumpUntil([&] {
            return std::find(recorder.events.begin(), recorder.events.end(), name + " 3") != recorder.events.end();
        })) << name;
        recorder.take();
    }

    lang::Ptr<cirrel::ZelvorDeviceIdentity> device;
    lang::Ptr<Manager> manager;
    Recorder recorder;
    testsupport::LogCapture log;
};

TEST_F(AdManagerTest, ThePriorityRuleDecidesWhatIsShown)
{
    const struct
    {
        int visible;
        int asked;
        bool shown;
        Events events;
    } cases[] = {
        {3, 5, true, {"a 0", "b 1"}},
        {5, 3, false, {}},
        {4, 4, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.visible) + " then " + std::to_string(c.asked));
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        ready("a", imageAd("\"priority\":" + std::to_string(c.visible)));
        ready("b", imageAd("\"priority\":" + std::to_string(c.asked)));
        EXPECT_TRUE(manager->show("a"));
        EXPECT_FALSE(manager->show("a")); // it occupies itself
        EXPECT_EQ((Events{"a 1"}), recorder.take());
        EXPECT_EQ(c.shown, manager->show("b"));
        EXPECT_EQ(c.events, recorder.take());
        // A refused placement with a view is not shown later by itself.
        manager->hide("a");
        manager->hide("b");
        recorder.take();
        EXPECT_FALSE(manager->show("unknown"));
    }
}

TEST_F(AdManagerTest, AShowBeforeTheAdArrivesShowsItAtReady)
{
    script("late", {imageAd()});
    manager->addPlacement("late", static_cast<cirrel::ads::Renderer*>(&recorder));
    EXPECT_FALSE(manager->show("late"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() >= 2; }));
    EXPECT_EQ((Events{"late 3", "late 1"}), recorder.take());
}

TEST_F(AdManagerTest, ABannerCycleWaitsForTheIntervalAfterAHide)
{
    ready("other", imageAd());
    ready("banner", imageAd(R"("adDisplaySeconds":30,"adDisplayIntervalSeconds":60)"));
    EXPECT_TRUE(manager->show("other"));
    manager->hide("other");
    EXPECT_EQ((Events{"other 1", "other 0"}), recorder.take());
    cirrel::Clock::setMillis(1000000 + 20000);
    EXPECT_FALSE(manager->show("banner"));
    const struct
    {
        float dt;
        Events events;
    } steps[] = {
        {39.f, {}}, {1.f, {"banner 1"}}, {29.f, {}}, {1.f, {"banner 0"}}, {59.f, {}}, {1.f, {"banner 1"}},
    };
    for (const auto& s : steps) {
        lang::event::process(s.dt);
        EXPECT_EQ(s.events, recorder.take());
    }
    manager->hide("banner");
    EXPECT_EQ((Events{"banner 0"}), recorder.take());
    lang::event::process(100.f);
    EXPECT_TRUE(recorder.take().empty());
}

// A clock that went back since the hide counts as no time gone: the wait is the interval, never more.
TEST_F(AdManagerTest, ABannerWaitsNoLongerThanTheIntervalWhenTheClockWentBack)
{
    for (const int64_t back : {int64_t(1000), int64_t(86400000)}) {
        SCOPED_TRACE(back);
        cirrel::Clock::setMillis(1000000);
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        ready("other", imageAd());
        ready("banner", imageAd(R"("adDisplaySeconds":30,"adDisplayIntervalSeconds":60)"));
        EXPECT_TRUE(manager->show("other"));
        manager->hide("other");
        EXPECT_EQ((Events{"other 1", "other 0"}), recorder.take());
        cirrel::Clock::setMillis(1000000 - back);
        EXPECT_FALSE(manager->show("banner"));
        lang::event::process(59.f);
        EXPECT_EQ(Events{}, recorder.take());
        lang::event::process(1.f);
        EXPECT_EQ(Events{"banner 1"}, recorder.take());
        manager->hide("banner");
        recorder.take();
    }
}

TEST_F(AdManagerTest, AnAdIsReplacedAfterItWasHiddenAndItsRefreshCame)
{
    ready("r", imageAd(R"("nextAvailableSeconds":10)"));
    EXPECT_TRUE(manager->show("r"));
    lang::event::process(20.f); // the refresh waits for a hide
    EXPECT_EQ(1u, adRequests("r"));
    manager->hide("r");
    lang::event::process(9.f);
    EXPECT_EQ(1u, adRequests("r"));
    lang::event::process(1.f);
    ASSERT_TRUE(pumpUntil([&] { return adRequests("r") == 2; }));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() >= 3; }));
    EXPECT_EQ((Events{"r 1", "r 0", "r 3"}), recorder.take());
}

TEST_F(AdManagerTest, AFailedRequestIsRetriedAfterItsDelay)
{
    const struct
    {
        const char* reply;
        int retry; // 0: none
    } cases[] = {
        {R"({"nextAvailableSeconds":50})", 50},
        {R"({"nextAvailableSeconds":"1.5"})", 0},
        {"{}", 120},
        // A reply may ask for any wait: it is held to an hour.
        {R"({"nextAvailableSeconds":2000000000})", 3600},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const std::string f = "f" + std::to_string(n++);
        script(f, {c.reply});
        script("s", {imageAd()});
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        manager->addPlacement(f, static_cast<cirrel::ads::Renderer*>(&recorder));
        // Requests run in order on one worker: once the next one is ready, the failure has arrived.
        ready("s", "");
        lang::event::process(c.retry ? c.retry - 1.f : 1000.f);
        EXPECT_EQ(1u, adRequests(f));
        if (c.retry) {
            lang::event::process(1.f);
            EXPECT_TRUE(pumpUntil([&] { return adRequests(f) == 2; }));
        }
        // A new session asks again for every placement without a view.
        const size_t before = adRequests(f);
        manager->startSession();
        EXPECT_TRUE(pumpUntil([&] { return adRequests(f) == before + 1; }));
    }
}

TEST_F(AdManagerTest, TargetingSizesAndClicks)
{
    script("t", {R"({"type":"ad","adType":"banner","contentType":"rich-media","content":"https://ads.example/p"})"});
    manager->setTargetingParams({{"level", "3"}});
    manager->setTargetingParams({});
    // A web ad without geometry nor "width" and "height" gets no view.
    manager->addPlacement("t", 0, 0, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return log.count(1, "Failed to create view for t") == 1; })) << log.dump();
    const util::JSON state = fakeCloud().state("ads");
    bool sent = false;
    for (const util::JSON& pair : state.getArray("requests").back().getArray("form"))
        if (pair.get(0u).getString() == "cs") {
            EXPECT_EQ(R"({"level":"3"})", pair.get(1u).getString());
            sent = true;
        }
    EXPECT_TRUE(sent);

    manager->handleClick("nowhere");
    manager->handleClick("t");
    EXPECT_EQ(1u, log.count(1, "handleClick() called for an unknown placement"));
    EXPECT_EQ(1u, log.count(1, "handleClick() called for a placement w/o a renderer"));

    ready("n", imageAd(R"("link":"https://shop.example/item","linkId":"L5")"));
    javaCalls();
    manager->handleClick("n");
    EXPECT_EQ("Launcher.openURL(https://shop.example/item)", javaCalls());
    ASSERT_TRUE(pumpUntil([&] { return fakeCloud().requests("/ads/track/link") == 1; }));
}

TEST_F(AdManagerTest, APlacementWhoseViewWasDroppedCountsAsHidden)
{
    script("c", {imageAd(R"("adDisplaySeconds":30,"adDisplayIntervalSeconds":60,"nextAvailableSeconds":10,"priority":5)"),
                 R"({"nextAvailableSeconds":0})"});
    ready("c", "");
    EXPECT_TRUE(manager->show("c"));
    lang::event::process(30.f); // the cycle hides it and waits 60 s
    lang::event::process(10.f); // the refresh asks again, and that request fails
    EXPECT_EQ((Events{"c 1", "c 0"}), recorder.take());
    ASSERT_TRUE(pumpUntil([&] { return adRequests("c") == 2; }));
    // Requests run in order on one worker: once "low" is ready, c has lost its view.
    ready("low", imageAd(R"("priority":1)"));

    // c's cycle is still counting, yet without a view it neither wins nor is hidden.
    EXPECT_TRUE(manager->show("low"));
    EXPECT_EQ((Events{"low 1"}), recorder.take());
    lang::event::process(50.f); // the cycle's step finds no view and stops
    lang::event::process(100.f);
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(AdManagerTest, AnOtherSdkBannerThroughThePlatformAd)
{
    adstest::bindAdNatives();
    const auto fireBanner = [](const char* method, const char* signature, bool withSuccess) {
        java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/BannerAdWrapper")};
        java::LocalRef latest(java::jni::CallStaticMethod<jobject>(
            c.get(), java::jni::GetStaticMethodID(c.get(), "latest", "()Lcom/zelvor/morvane/BannerAdWrapper;")));
        const jmethodID id = java::jni::GetMethodID(c.get(), method, signature);
        if (withSuccess) {
            java::LocalRef network(java::jni::NewStringUTF("net"));
            java::jni::CallMethod<void>(latest.get(), id, jboolean(true), network.get());
        } else {
            java::jni::CallMethod<void>(latest.get(), id);
        }
    };
    script("sdk", {R"({"type":"otherSDK","adType":"banner","pubId":"P","zoneId":"Z","adDisplayIntervalSeconds":"30",)"
                   R"("legacyTargeting":"{\"n\":\"7\",\"level\":\"high\"}"})"});
    script("odd", {R"({"type":"otherSDK","adType":"video"})"});
    manager->setTargetingParams({{"level", "low"}, {"a", "x"}});
    manager->addPlacement("odd", 0, 0, 0, 0);
    manager->addPlacement("sdk", 0, 0, 0, 0);
    std::string calls;
    ASSERT_TRUE(pumpUntil([&] {
        calls += javaCalls();
        return calls.find("BannerAdWrapper.request()") != std::string::npos;
    }));
    // The manager's targeting, with the ad's own on top.
    EXPECT_NE(std::string::npos, calls.find("BannerAdWrapper.new(P, Z, )\nBannerAdWrapper.setTargetingParams(a='x',"
                                            "level='high',n=7)\nBannerAdWrapper.request()"))
        << calls;
    EXPECT_EQ(1u, log.count(1, "Failed to create legacy view, unknown adType video")) << log.dump();
    EXPECT_FALSE(manager->show("odd"));

    fireBanner("fireRequestCompleted", "(ZLjava/lang/String;)V", true);
    lang::event::process(0.f);
    EXPECT_EQ((Events{"sdk 3"}), recorder.take());
    EXPECT_TRUE(manager->show("sdk"));
    fireBanner("fireHidden", "()V", false);
    lang::event::process(0.f);
    EXPECT_EQ((Events{"sdk 1", "sdk 0"}), recorder.take());
    EXPECT_EQ("BannerAdWrapper.show()", javaCalls());
    // The view asks the platform again by itself once the interval is over.
    lang::event::process(29.f);
    EXPECT_EQ("", javaCalls());
    lang::event::process(1.f);
    EXPECT_EQ("BannerAdWrapper.request()", javaCalls());
}

// The platform banner hides later, by its own callback, which the view dropped after
// a failed renewal never gets: the manager reports HIDDEN for it.
TEST_F(AdManagerTest, AShownOtherSdkBannerThatLosesItsViewIsReportedHidden)
{
    adstest::bindAdNatives();
    script("sdk", {R"({"type":"otherSDK","adType":"banner","pubId":"P","zoneId":"Z"})", R"({"nextAvailableSeconds":0})"});
    manager->addPlacement("sdk", 0, 0, 0, 0);
    std::string calls;
    ASSERT_TRUE(pumpUntil([&] {
        calls += javaCalls();
        return calls.find("BannerAdWrapper.request()") != std::string::npos;
    }));
    java::ClassRef<java::LocalRef> c{std::string("com/zelvor/morvane/BannerAdWrapper")};
    java::LocalRef latest(java::jni::CallStaticMethod<jobject>(
        c.get(), java::jni::GetStaticMethodID(c.get(), "latest", "()Lcom/zelvor/morvane/BannerAdWrapper;")));
    java::LocalRef network(java::jni::NewStringUTF("net"));
    java::jni::CallMethod<void>(latest.get(), java::jni::GetMethodID(c.get(), "fireRequestCompleted", "(ZLjava/lang/String;)V"),
                                jboolean(true), network.get());
    lang::event::process(0.f);
    EXPECT_TRUE(manager->show("sdk"));
    EXPECT_EQ((Events{"sdk 3", "sdk 1"}), recorder.take());
    javaCalls();

    manager->addPlacement("sdk", 0, 0, 0, 0);
    // Requests run in order on one worker: once "probe" is ready, the renewal has failed.
    script("probe", {imageAd()});
    manager->addPlacement("probe", static_cast<cirrel::ads::Renderer*>(&recorder));
    ASSERT_TRUE(pumpUntil([&] { return recorder.events.size() >= 2; }));
    EXPECT_EQ((Events{"sdk 0", "probe 3"}), recorder.take());
    EXPECT_EQ("BannerAdWrapper.hide()\nBannerAdWrapper.destroy()", javaCalls());
}

// A shown web ad whose renewal fails leaves its placement even when the platform view
// refuses to hide: the listener hears HIDDEN, and the placement asks again after its delay.
TEST_F(AdManagerTest, AShownWebAdWhoseHideFailsStillLeavesItsPlacement)
{
    testwebview::reset();
    script("w", {R"({"type":"ad","adType":"banner","contentType":"rich-media","content":"https://ads.example/p"})",
                 R"({"nextAvailableSeconds":40})"});
    manager->addPlacement("w", 0, 0, 320, 50);
    ASSERT_TRUE(pumpUntil([&] { return testwebview::latestWrapper().get() != nullptr; }));
    testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/p");
    ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
    ASSERT_TRUE(manager->show("w"));
    EXPECT_EQ((Events{"w 3", "w 1"}), recorder.take());

    testwebview::setFailing("hide", true);
    manager->addPlacement("w", 0, 0, 320, 50);
    EXPECT_NO_THROW(pumpUntil([&] { return !recorder.events.empty(); }));
    EXPECT_EQ((Events{"w 0"}), recorder.take());
    EXPECT_TRUE(log.contains(1, "Hiding the dropped view failed")) << log.dump();
    testwebview::setFailing("hide", false);
    const size_t asked = adRequests("w");
    lang::event::process(40.f);
    EXPECT_TRUE(pumpUntil([&] { return adRequests("w") == asked + 1; }));
    testwebview::reset();
}

// A renewal whose content the web view refuses leaves nothing of the ad before it to
// show: the new ad fails as a failed request does, and nothing is shown or counted for it.
TEST_F(AdManagerTest, ARenewalWithRefusedContentShowsNothingOfTheAdBefore)
{
    const char* const contents[] = {R"x("content":"javascript:alert(1)",)x", R"("content":"",)", "",
                                    R"("content":"data:text/html,new",)"};
    const std::string head = R"({"type":"ad","adType":"banner","contentType":"rich-media","track":"true",)";
    size_t impressions = 0;
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        testwebview::reset();
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        script("w", {head + R"("adId":"OLD","content":"https://ads.example/old"})",
                     head + content + R"("adId":"NEW","nextAvailableSeconds":40})"});
        manager->addPlacement("w", 0, 0, 320, 50);
        ASSERT_TRUE(pumpUntil([&] { return testwebview::latestWrapper().get() != nullptr; }));
        testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/old");
        ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
        ASSERT_TRUE(manager->show("w"));
        manager->hide("w");
        EXPECT_EQ((Events{"w 3", "w 1", "w 0"}), recorder.take());
        ++impressions;
        testwebview::takeCalls();

        manager->addPlacement("w", 0, 0, 320, 50);
        // Requests run in order on one worker: once "probe" is ready, the renewal has arrived.
        ready("probe", imageAd());
        EXPECT_FALSE(manager->show("w"));
        EXPECT_EQ(Events{}, recorder.take());
        EXPECT_EQ("destroy()", testwebview::takeCalls());
        // Asked again after the new ad's delay; by then every report sent before has gone out.
        const size_t asked = adRequests("w");
        lang::event::process(40.f);
        EXPECT_TRUE(pumpUntil([&] { return adRequests("w") == asked + 1; }));
        EXPECT_EQ(impressions, fakeCloud().requests("/ads/track/image"));
    }
    testwebview::reset();
}

// Platform calls that the manager makes from its timers and from the reports of views
// and requests fail without ending the game: the failure is logged, the listener hears
// what happened once, and the display cycle goes on.
TEST_F(AdManagerTest, PlatformFailuresInTimersAndReportsAreLoggedAndTheCycleGoesOn)
{
    struct Step
    {
        const char* failing; // the stand-in's method that throws during the step, or ""
        float dt;            // -1: the placement is renewed
        Events events;
    };
    const struct
    {
        const char* name;
        bool showFirst; // shown at once, or asked before the ad is ready
        std::vector<Step> steps;
    } cases[] = {
        {"a hide at the display timer", true,
         {{"hide", 30.f, {"w 0"}}, {"", 59.f, {}}, {"", 1.f, {"w 1"}}, {"hide", 30.f, {"w 0"}}, {"", 60.f, {"w 1"}}}},
        {"a show at the display timer", true, {{"", 30.f, {"w 0"}}, {"show", 60.f, {}}, {"", 29.f, {}}, {"", 1.f, {"w 1"}}}},
        {"a show at the view's ready report", false, {{"show", 0.f, {"w 3"}}, {"", 29.f, {}}, {"", 1.f, {"w 1"}}}},
        {"a load at a renewal", true, {{"loadUrl", -1.f, {"w 0"}}, {"", 119.f, {}}}},
    };
    const std::string banner = R"({"type":"ad","adType":"banner","contentType":"rich-media",)"
                               R"("content":"https://ads.example/p","adDisplaySeconds":30,"adDisplayIntervalSeconds":60})";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testwebview::reset();
        manager = new Manager(device.ptr(), 800, 480);
        manager->setListener(&recorder);
        script("w", {banner});
        manager->addPlacement("w", 0, 0, 320, 50);
        if (!c.showFirst) {
            EXPECT_FALSE(manager->show("w"));
        }
        ASSERT_TRUE(pumpUntil([&] { return testwebview::latestWrapper().get() != nullptr; }));
        const size_t asked = adRequests("w");
        if (c.showFirst) {
            testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/p");
            ASSERT_TRUE(pumpUntil([&] { return !recorder.events.empty(); }));
            ASSERT_TRUE(manager->show("w"));
            EXPECT_EQ((Events{"w 3", "w 1"}), recorder.take());
        }
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::string(step.failing) + " during " + std::to_string(step.dt));
            const std::string failing = step.failing;
            log.clear();
            if (!failing.empty()) {
                testwebview::setFailing(step.failing, true);
            }
            if (step.dt < 0) {
                manager->addPlacement("w", 0, 0, 320, 50);
                EXPECT_NO_THROW(pumpUntil([&] { return !recorder.events.empty(); }));
            } else if (c.showFirst || &step != &c.steps.front()) {
                EXPECT_NO_THROW(lang::event::process(step.dt));
            } else {
                testwebview::firePageLoaded(testwebview::latestWrapper(), true, "https://ads.example/p");
                EXPECT_NO_THROW(pumpUntil([&] { return !recorder.events.empty(); }));
            }
            if (!failing.empty()) {
                testwebview::setFailing(step.failing, false);
                EXPECT_TRUE(log.contains(1, failing + " refused")) << log.dump();
            }
            EXPECT_EQ(step.events, recorder.take());
        }
        if (c.steps.back().dt == 119.f) {
            // The failed renewal asks again after its delay.
            lang::event::process(1.f);
            EXPECT_TRUE(pumpUntil([&] { return adRequests("w") == asked + 2; }));
        }
    }
    testwebview::reset();
}

TEST_F(AdManagerTest, ConstructionNeedsTheAdService)
{
    EXPECT_THROW(Manager(nullptr, 1, 1), cirrel::CloudServiceException);
}

} // namespace
