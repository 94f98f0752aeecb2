#include "AdNativesBinding.h"
#include "cloud/ads/LegacyView.h"
#include "cloud/ads/ViewListener.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/event.h"

#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Properties = cirrel::ads::View::Properties;
using Events = std::vector<std::string>;

// Looks up the class and the method anew on each call. The signature is a JNI descriptor and must
// agree with both R and the argument types.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const std::string& cls, const char* name, const std::string& signature, A... args)
{
    java::ClassRef<java::LocalRef> c{cls};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature.c_str()),
                                          args...);
}

// The stand-ins' journal since the last call.
std::string javaCalls()
{
    java::StringRef<java::LocalRef> s(callStatic<jstring>("com/zelvor/morvane/ServiceCalls", "take", "()Ljava/lang/String;"));
    return std::string(s.c_str(), s.size());
}

// Fires a callback of the newest wrapper of that class from a Java thread; returns
// once the native has returned.
void fire(const char* cls, const char* method, bool success = false)
{
    // The slash form serves both the class lookup and the descriptor: for BannerAdWrapper, latest
    // has the signature ()Lcom/zelvor/morvane/BannerAdWrapper; and so returns the wrapper's own
    // type.
    const std::string path = std::string("com/zelvor/morvane/") + cls;
    java::LocalRef latest(callStatic<jobject>(path, "latest", "()L" + path + ";"));
    java::ClassRef<java::LocalRef> c{path};
    const std::string name = method;
    // The method name selects the JNI descriptor, since the callbacks take different arguments.
    // The success flag matters to fireRequestCompleted alone, and a callback not named here must
    // take no arguments.
    if (name == "fireRequestCompleted") {
        java::LocalRef network(java::jni::NewStringUTF("net"));
        java::jni::CallMethod<void>(latest.get(), java::jni::GetMethodID(c.get(), method, "(ZLjava/lang/String;)V"),
                                    jboolean(success), network.get());
    } else if (name == "fireSizeChanged") {
        java::jni::CallMethod<void>(latest.get(), java::jni::GetMethodID(c.get(), method, "(II)V"), jint(320), jint(50));
    } else {
        java::jni::CallMethod<void>(latest.get(), java::jni::GetMethodID(c.get(), method, "()V"));
    }
}

class RecordingListener : public cirrel::ads::ViewListener
{
public:
    void stateChanged(cirrel::ads::View*, cirrel::ads::Manager::AdState s) override
    {
        // The state is recorded as its number. In these tests 3 follows a successful request, 1 a
        // show, 2 an expansion and 0 a hiding.
        events.push_back("state " + std::to_string(s));
    }
    void sizeChanged(cirrel::ads::View*, int w, int h) override
    {
        events.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void linkClicked(cirrel::ads::View*, const std::string&) override { events.push_back("click"); }
    void adDisplayed(cirrel::ads::View*, const std::string&) override { events.push_back("impression"); }
    bool actionInvoked(cirrel::ads::View*, const std::string&) override { return false; }

    // Leaves the list empty, so each comparison covers just the events since the previous take.
    Events take() { return std::exchange(events, {}); }
    Events events;
};

class LegacyViewTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        testjvm::JvmTest::SetUp();
        // The event queue is reached through free functions and outlives a single test, so events
        // or timers left by an earlier test must not fire in this one.
        lang::event::clearEvents();
        adstest::bindAdNatives();
        // Drops whatever was journalled before the test body, so its first comparison starts with
        // the view's own calls.
        javaCalls();
    }

    void TearDown() override
    {
        // Runs after the test body's view is gone and before the JVM fixture is torn down, so
        // nothing still pending can run later.
        lang::event::clearEvents();
        testjvm::JvmTest::TearDown();
    }

    RecordingListener listener;
    testsupport::LogCapture log;
};

// Entries in extra are written last and replace a default with the same key.
Properties otherSdk(const char* adType, const Properties& extra = {})
{
    Properties p = {{"type", "otherSDK"}, {"adType", adType}, {"pubId", "pub"}, {"zoneId", "zone"}};
    for (const auto& [k, v] : extra)
        p[k] = v;
    return p;
}

TEST_F(LegacyViewTest, OnlyOtherSdkAdsOfAKnownKindMakeAnEngineAd)
{
    // The type alone decides: a missing adType is still accepted here and is refused later, by
    // load.
    EXPECT_TRUE(cirrel::ads::LegacyView::canHandle({{"type", "otherSDK"}}));
    EXPECT_FALSE(cirrel::ads::LegacyView::canHandle({{"type", "ad"}}));
    EXPECT_FALSE(cirrel::ads::LegacyView::canHandle({}));

    // "Banner" shows that the kind is matched with its case, and the empty string that a blank
    // kind has no default.
    for (const char* kind : {"video", "Banner", ""}) {
        log.clear();
        cirrel::ads::LegacyView view(&listener);
        EXPECT_EQ("AdsUtils.enableLog(false)", javaCalls());
        view.load(otherSdk(kind));
        EXPECT_FALSE(view.show());
        // With no ad made there is nothing to hide, which counts as success, while show must
        // refuse.
        EXPECT_TRUE(view.hide());
        EXPECT_EQ("", javaCalls());
        ASSERT_EQ(1u, log.size()) << log.dump();
        EXPECT_EQ(std::string("Failed to create legacy view, unknown adType ") + kind, log.messages()[0]);
    }
}

TEST_F(LegacyViewTest, ABannerIsRequestedShownAndRequestedAgainAfterItsInterval)
{
    cirrel::ads::LegacyView view(&listener);
    const std::map<std::string, std::string> stored = {{"w", "old"}, {"a", "x"}};
    view.setTargetingParams(stored);
    javaCalls();
    // The ad's own targeting is merged over the stored one: w changes from old to word, a stays,
    // and n is added. The text "7" is journalled without quotes, unlike the words.
    view.load(otherSdk("banner", {{"adDisplayIntervalSeconds", "30"}, {"legacyTargeting", R"({"n":"7","w":"word"})"}}));
    EXPECT_EQ("BannerAdWrapper.new(pub, zone, )\nBannerAdWrapper.setTargetingParams(a='x',n=7,w='word')\n"
              "BannerAdWrapper.request()",
              javaCalls());
    EXPECT_FALSE(view.show()); // still requesting
    fire("BannerAdWrapper", "fireRequestCompleted", true);
    EXPECT_TRUE(listener.events.empty()); // reaches the view on the frame
    lang::event::process(0.f);
    EXPECT_EQ((Events{"state 3"}), listener.take());

    // Loading while ready reports ready again without a request.
    view.load(otherSdk("banner", {{"adDisplayIntervalSeconds", "30"}}));
    // No frame is processed in between, so this report is made within load itself.
    EXPECT_EQ((Events{"state 3"}), listener.take());
    EXPECT_TRUE(view.show());
    // A second show succeeds without reaching Java, which is why the journal below holds a single
    // show().
    EXPECT_TRUE(view.show());
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ("BannerAdWrapper.show()", javaCalls());
    EXPECT_TRUE(view.hide());
    EXPECT_EQ("BannerAdWrapper.hide()", javaCalls());
    EXPECT_TRUE(view.isVisible()); // until the ad says it is hidden
    fire("BannerAdWrapper", "fireSizeChanged");
    fire("BannerAdWrapper", "fireHidden");
    lang::event::process(0.f);
    EXPECT_EQ((Events{"state 1", "size 320x50", "state 0"}), listener.take());
    EXPECT_FALSE(view.isVisible());

    // The next request follows 30 s later by itself; a load meanwhile does not request.
    view.load(otherSdk("banner", {{"adDisplayIntervalSeconds", "30"}}));
    // The interval counts from the frame that delivered the hidden callback: nothing is sent at 29
    // s, and one more second makes the full 30.
    lang::event::process(29.f);
    EXPECT_EQ("", javaCalls());
    lang::event::process(1.f);
    EXPECT_EQ("BannerAdWrapper.request()", javaCalls());
}

TEST_F(LegacyViewTest, WithoutAnIntervalTheNextLoadRequestsAndResetCancelsATimer)
{
    cirrel::ads::LegacyView view(&listener);
    view.load(otherSdk("interstitial"));
    EXPECT_EQ("AdsUtils.enableLog(false)\nInterstitialAdWrapper.new(pub, zone, )\nInterstitialAdWrapper.request()",
              javaCalls());
    fire("InterstitialAdWrapper", "fireRequestCompleted", false);
    lang::event::process(0.f);
    EXPECT_TRUE(listener.take().empty()); // a failure is not reported
    lang::event::process(1000.f);
    EXPECT_EQ("", javaCalls());
    view.load(otherSdk("interstitial"));
    // The wrapper from the first load is used again, so no second new() is journalled.
    EXPECT_EQ("InterstitialAdWrapper.request()", javaCalls());
    fire("InterstitialAdWrapper", "fireRequestCompleted", true);
    lang::event::process(0.f);
    EXPECT_TRUE(view.show());
    EXPECT_TRUE(view.hide()); // interstitials cannot be hidden
    EXPECT_EQ("InterstitialAdWrapper.show()", javaCalls());

    // The interval comes with every load; reset drops a pending timer.
    view.load(otherSdk("interstitial", {{"adDisplayIntervalSeconds", "60"}}));
    fire("InterstitialAdWrapper", "fireHidden");
    lang::event::process(0.f);
    // The load made while the ad was showing adds no event of its own.
    EXPECT_EQ((Events{"state 3", "state 1", "state 0"}), listener.take());
    view.reset();
    // Twice the interval of 60 s, so a timer that survived the reset would have sent a request by
    // now.
    lang::event::process(120.f);
    EXPECT_EQ("", javaCalls());
    view.load(otherSdk("interstitial"));
    // Reset keeps the wrapper: the next load sends a request without making a new one.
    EXPECT_EQ("InterstitialAdWrapper.request()", javaCalls());
}

// A reply may ask for any interval: the next request waits an hour at most.
TEST_F(LegacyViewTest, TheIntervalIsHeldToAnHour)
{
    cirrel::ads::LegacyView view(&listener);
    view.load(otherSdk("banner", {{"adDisplayIntervalSeconds", "2000000000"}}));
    javaCalls();
    // A failed request starts the timer as well. The empty frame delivers the failure, and the
    // capped wait runs from there: 3599 + 1 = 3600 s.
    fire("BannerAdWrapper", "fireRequestCompleted", false);
    lang::event::process(0.f);
    lang::event::process(3599.f);
    EXPECT_EQ("", javaCalls());
    lang::event::process(1.f);
    EXPECT_EQ("BannerAdWrapper.request()", javaCalls());
}

TEST_F(LegacyViewTest, AnExpandedAdIsNotHidden)
{
    cirrel::ads::LegacyView view(&listener);
    // The JSON breaks off after "bad", so none of it is used, not even "ok": the ad is still made
    // and requested, with no setTargetingParams in the journal.
    view.load(otherSdk("expandable", {{"legacyTargeting", R"({"ok":"1","bad":)"}}));
    EXPECT_EQ(1u, log.count(1, "legacyTargeting parsing failed: ")) << log.dump();
    view.setTargetingParams({{"late", "1"}}); // applied only at creation
    fire("ExpandableAdWrapper", "fireRequestCompleted", true);
    lang::event::process(0.f);
    EXPECT_TRUE(view.show());
    fire("ExpandableAdWrapper", "fireWillExpand");
    lang::event::process(0.f);
    // While the ad is expanded, hide reports failure; once the hidden callback has been delivered
    // it succeeds again.
    EXPECT_FALSE(view.hide());
    fire("ExpandableAdWrapper", "fireHidden");
    lang::event::process(0.f);
    EXPECT_TRUE(view.hide());
    EXPECT_EQ((Events{"state 3", "state 1", "state 2", "state 0"}), listener.take());
    EXPECT_EQ("AdsUtils.enableLog(false)\nExpandableAdWrapper.new(pub, zone, )\nExpandableAdWrapper.request()\n"
              "ExpandableAdWrapper.show()\nExpandableAdWrapper.hide()",
              javaCalls());
}

} // namespace

namespace {

// Shows the view again from its SHOWN reports, a few times at most, so that a view that
// re-enters its own show shows as repeated calls rather than as a stack overflow.
class ShowingAgain : public RecordingListener
{
public:
    void stateChanged(cirrel::ads::View* v, cirrel::ads::Manager::AdState s) override
    {
        // Recorded before showing again, so "state 1" comes ahead of the nested result in the
        // list.
        RecordingListener::stateChanged(v, s);
        if (s == cirrel::ads::Manager::SHOWN && view && depth < 3) {
            // Raised before the nested show, because that call could come back into this method
            // before it returns.
            ++depth;
            events.push_back(view->show() ? "again shown" : "again refused");
        }
    }
    cirrel::ads::LegacyView* view = nullptr;
    int depth = 0;
};

TEST_F(LegacyViewTest, AShowFromTheShownReportFindsTheViewShown)
{
    // Declared before the view, so the listener outlives the view that points to it.
    ShowingAgain again;
    cirrel::ads::LegacyView view(&again);
    again.view = &view;
    view.load(otherSdk("banner"));
    fire("BannerAdWrapper", "fireRequestCompleted", true);
    lang::event::process(0.f);
    javaCalls();
    EXPECT_TRUE(view.show());
    // The nested show succeeds with neither a second "state 1" nor a second Java show(): the view
    // already counts as shown when it reports.
    EXPECT_EQ((Events{"state 3", "state 1", "again shown"}), again.take());
    EXPECT_EQ("BannerAdWrapper.show()", javaCalls());
}

} // namespace
