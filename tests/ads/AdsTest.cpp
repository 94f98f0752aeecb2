/*
 * Runs the banner, expandable and interstitial ads inside a JVM and checks both directions of the
 * bridge. C++ calls must show up in a call journal kept on the Java side; callbacks fired on a
 * Java wrapper must reach the C++ listeners and analytics only once lang::event::process runs.
 * Journal turns what arrives into text lines, so that a test compares content and order as one
 * string. Reading either journal empties it, so a comparison covers what happened since the last
 * read. The Java journal and the event queue are shared by the tests, and the fixture resets both.
 */
#include "ads/Banner.h"
#include "ads/Expandable.h"
#include "ads/Interstitial.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"
#include "cloud/AdNativesBinding.h"
#include "java/ClassNotFound.h"
#include "java/ClassRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/MemberNotFound.h"
#include "java/StringRef.h"
#include "lang/analytics.h"
#include "lang/event.h"
#include "support/LogCapture.h"
#include "support/jvm/Jvm.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* const JOURNAL = "com/zelvor/morvane/ServiceCalls";

// Looks the class and method up anew on every call. R and the argument types must agree with
// signature, because JNI takes the arguments as the signature describes them and does not convert.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

// Returns the Java calls made so far, one per line in call order, and empties the journal. Tests
// also call it just to discard the lines of their own set-up.
std::string takeCalls()
{
    java::StringRef<java::LocalRef> s(callStatic<jstring>(JOURNAL, "take", "()Ljava/lang/String;"));
    return std::string(s.c_str(), s.size());
}

// Makes one Java method throw, named as "Class.method", or "Class.new" for a constructor. The
// refused call is still journalled, so it still appears in what takeCalls returns.
void setFailing(const char* method, bool fail = true)
{
    java::StringRef<java::LocalRef> name{std::string(method)};
    callStatic<void>(JOURNAL, "setFailing", "(Ljava/lang/String;Z)V", static_cast<jobject>(name.get()), fail);
}

// Calls a fire method of the newest wrapper of cls: (), (II), (Ljava/lang/String;) or (ZLjava/lang/String;).
struct Fire
{
    const char* cls;
    const char* method;
    const char* signature;
};

// Plays the part of the SDK calling back. The wrapper is found through its class's static
// latest(), so the ad under test must be the last one created of its kind. For "BannerAdWrapper"
// the lookup signature becomes "()Lcom/zelvor/morvane/BannerAdWrapper;".
void fire(const char* cls, const char* method, const char* signature, const char* network = nullptr,
          bool success = false)
{
    const std::string path = std::string("com/zelvor/morvane/") + cls;
    java::LocalRef latest = callStatic<jobject>(path.c_str(), "latest", ("()L" + path + ";").c_str());
    java::ClassRef<java::LocalRef> c{path};
    const jmethodID id = java::jni::GetMethodID(c.get(), method, signature);
    // A null network arrives in Java as a null String, which is a different case from the empty
    // string; the banner rows cover both.
    java::LocalRef text(network ? java::jni::NewStringUTF(network) : nullptr);
    const std::string sig = signature;
    // The signature text selects the argument list, and anything unmatched is called with a
    // boolean and a string. A new callback shape therefore needs its own branch here. The fixed
    // 320 and 50 are what the "size 320x50" expectations rest on.
    if (sig == "()V")
        java::jni::CallMethod<void>(latest.get(), id);
    else if (sig == "(II)V")
        java::jni::CallMethod<void>(latest.get(), id, jint(320), jint(50));
    else if (sig == "(Ljava/lang/String;)V")
        java::jni::CallMethod<void>(latest.get(), id, text.get());
    else
        java::jni::CallMethod<void>(latest.get(), id, success, text.get());
}


// Records what reaches the listeners and the analytics events, as text lines.
class Journal : public ads::BannerListener,
                public ads::ExpandableListener,
                public ads::InterstitialListener,
                public lang::analytics::Listener
{
public:
    // Without analytics it hears only its ads.
    explicit Journal(const char* name, bool analytics = true) : m_name(name), m_analytics(analytics)
    {
        if (m_analytics)
            lang::analytics::addListener(this);
    }
    // Analytics was given a pointer to this object, so it has to be withdrawn before the object
    // goes; otherwise a later event would call a dead listener.
    ~Journal()
    {
        if (m_analytics)
            lang::analytics::removeListener(this);
    }

    // Runs after each callback of an ad has been journalled.
    std::function<void()> react;

    // The ad callbacks go through add as named lines: they carry this journal's name and run
    // react. The three kinds of ad share the same wording, for example "hidden" and "request ok".
    void onBannerHidden(ads::Banner&) override { add("hidden"); }
    void onBannerSizeChanged(ads::Banner&, int w, int h) override { add("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void onBannerRequestCompleted(ads::Banner&, bool ok) override { add(std::string("request ") + (ok ? "ok" : "failed")); }
    void onExpandableWillExpand(ads::Expandable&) override { add("expand"); }
    void onExpandableHidden(ads::Expandable&) override { add("hidden"); }
    void onExpandableSizeChanged(ads::Expandable&, int w, int h) override { add("size " + std::to_string(w) + "x" + std::to_string(h)); }
    void onExpandableRequestCompleted(ads::Expandable&, bool ok) override { add(std::string("request ") + (ok ? "ok" : "failed")); }
    void onInterstitialHidden(ads::Interstitial&) override { add("hidden"); }
    void onInterstitialRequestCompleted(ads::Interstitial&, bool ok) override { add(std::string("request ") + (ok ? "ok" : "failed")); }

    // Writes an event as its name and its parameters in iteration order, such as "BurstlyAdClicked
    // {AdType=Banner;Network=net;}". The line is unnamed because the event belongs to no single
    // journal: each one registered with analytics hears it. It does not run react either.
    void onAnalyticsEvent(const lang::analytics::Event& e) override
    {
        std::string line = e.name + " {";
        for (const auto& [k, v] : e.parameters)
            line += k + "=" + v + ";";
        add(line + "}", false);
    }
    void onAnalyticsCommonParameters(const lang::analytics::Event&) override {}

    // Joins the lines with a newline between them and none at the end, then clears them. No lines
    // give an empty string, which is how tests check that nothing was heard.
    std::string take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& l : m_lines)
            all += (all.empty() ? "" : "\n") + l;
        m_lines.clear();
        return all;
    }

private:
    void add(const std::string& line, bool named = true)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(named ? m_name + ": " + line : line);
        }
        // The lock is already released here. std::mutex is not recursive, so a react that called
        // take, or caused another callback on this thread, would deadlock if it ran inside the
        // block above.
        if (named && react)
            react();
    }

    std::string m_name;
    // Remembers the constructor's choice, so that the destructor removes the listener exactly when
    // it was added.
    bool m_analytics;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class AdsTest : public testjvm::JvmTest
{
protected:
    // The base set-up comes first because the steps after it call into Java. The native methods
    // are bound once per process, while the Java journal and the event queue are emptied before
    // each test, so nothing left by one test is counted in the next.
    void SetUp() override
    {
        JvmTest::SetUp();
        static std::once_flag bound;
        std::call_once(bound, adstest::bindAdNatives);
        callStatic<void>(JOURNAL, "reset", "()V");
        lang::event::clearEvents();
    }
    // Drops undelivered events, then checks that the test left no Java exception pending, while
    // the base fixture is still up. JNI allows very few calls while an exception is pending, so a
    // forgotten one would upset later work.
    void TearDown() override
    {
        lang::event::clearEvents();
        EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
        JvmTest::TearDown();
    }
};

// One row of a callback table: what to fire, and what both journals must hold after the next
// frame, the text of a, then "|", then that of b. The network and success fields matter only to
// signatures that take them.
struct Callback
{
    const char* method;
    const char* signature;
    const char* network;
    bool success;
    const char* expected;
};

// Fires each row at a single ad and checks the journals before and after one frame. Both journals
// also listen to analytics, so an event line is expected on both sides of the bar, while listener
// lines carry the journal's own name.
template <class AdT>
void runCallbacks(const char* wrapper, const std::vector<Callback>& callbacks)
{
    Journal a("a"), b("b");
    lang::Ptr<AdT> ad(new AdT("pub", "zone", "bottom"));
    ad->addListener(&a);
    // Adding the same listener again must not double its callbacks, and setListener below must
    // leave it in place. The expected texts therefore show one line from a and one from b.
    ad->addListener(&a);
    ad->setListener(&b);
    for (const Callback& c : callbacks) {
        SCOPED_TRACE(c.method);
        fire(wrapper, c.method, c.signature, c.network, c.success);
        // The Java call has returned by now, but its effect must still be waiting in the event
        // queue.
        EXPECT_EQ(a.take() + b.take(), "") << "nothing before the frame";
        lang::event::process(0.f);
        EXPECT_EQ(a.take() + "|" + b.take(), c.expected);
    }
}

TEST_F(AdsTest, BannerCallbacksReachEachListenerOnceAtTheNextFrame)
{
    // The rows pin how a missing network is reported. A shown event keeps an empty "Network=;" for
    // both a null and an empty name, whereas a request event with an empty name leaves the pair
    // out.
    runCallbacks<ads::Banner>(
        "BannerAdWrapper",
        {
            {"fireHidden", "()V", nullptr, false, "a: hidden|b: hidden"},
            {"fireSizeChanged", "(II)V", nullptr, false, "a: size 320x50|b: size 320x50"},
            {"fireClicked", "(Ljava/lang/String;)V", "net", false,
             "BurstlyAdClicked {AdType=Banner;Network=net;}|BurstlyAdClicked {AdType=Banner;Network=net;}"},
            {"fireShown", "(Ljava/lang/String;)V", "", false,
             "BurstlyAdShown {AdType=Banner;Network=;}|BurstlyAdShown {AdType=Banner;Network=;}"},
            {"fireShown", "(Ljava/lang/String;)V", nullptr, false,
             "BurstlyAdShown {AdType=Banner;Network=;}|BurstlyAdShown {AdType=Banner;Network=;}"},
            {"fireRequestCompleted", "(ZLjava/lang/String;)V", "net", true,
             "a: request ok\nBurstlyAdRequested {AdType=Banner;Network=net;Success=true;}|b: request ok\n"
             "BurstlyAdRequested {AdType=Banner;Network=net;Success=true;}"},
            {"fireRequestCompleted", "(ZLjava/lang/String;)V", "", false,
             "a: request failed\nBurstlyAdRequested {AdType=Banner;Success=false;}|b: request failed\n"
             "BurstlyAdRequested {AdType=Banner;Success=false;}"},
        });
    // The ad went out of scope inside runCallbacks, so its destroy call is already journalled.
    // Firing callbacks and adding listeners add no lines of their own.
    EXPECT_EQ(takeCalls(), "BannerAdWrapper.new(pub, zone, bottom)\nBannerAdWrapper.destroy()");
}

TEST_F(AdsTest, ExpandableCallbacks)
{
    runCallbacks<ads::Expandable>(
        "ExpandableAdWrapper",
        {
            {"fireWillExpand", "()V", nullptr, false, "a: expand|b: expand"},
            {"fireHidden", "()V", nullptr, false, "a: hidden|b: hidden"},
            {"fireSizeChanged", "(II)V", nullptr, false, "a: size 320x50|b: size 320x50"},
            {"fireClicked", "(Ljava/lang/String;)V", "x", false,
             "BurstlyAdClicked {AdType=Expandable;Network=x;}|BurstlyAdClicked {AdType=Expandable;Network=x;}"},
            {"fireShown", "(Ljava/lang/String;)V", "x", false,
             "BurstlyAdShown {AdType=Expandable;Network=x;}|BurstlyAdShown {AdType=Expandable;Network=x;}"},
            {"fireRequestCompleted", "(ZLjava/lang/String;)V", nullptr, true,
             "a: request ok\nBurstlyAdRequested {AdType=Expandable;Success=true;}|b: request ok\n"
             "BurstlyAdRequested {AdType=Expandable;Success=true;}"},
        });
}

TEST_F(AdsTest, InterstitialCallbacks)
{
    // There is no size row for this kind. The last row sends a two-byte UTF-8 character through a
    // Java string and expects the same bytes back.
    runCallbacks<ads::Interstitial>(
        "InterstitialAdWrapper",
        {
            {"fireHidden", "()V", nullptr, false, "a: hidden|b: hidden"},
            {"fireClicked", "(Ljava/lang/String;)V", "n", false,
             "BurstlyAdClicked {AdType=Interstitial;Network=n;}|BurstlyAdClicked {AdType=Interstitial;Network=n;}"},
            {"fireShown", "(Ljava/lang/String;)V", "n", false,
             "BurstlyAdShown {AdType=Interstitial;Network=n;}|BurstlyAdShown {AdType=Interstitial;Network=n;}"},
            {"fireRequestCompleted", "(ZLjava/lang/String;)V", "n\xc3\xa9", false,
             "a: request failed\nBurstlyAdRequested {AdType=Interstitial;Network=n\xc3\xa9;Success=false;}|"
             "b: request failed\nBurstlyAdRequested {AdType=Interstitial;Network=n\xc3\xa9;Success=false;}"},
        });
}

// An ad of each kind, heard by two listeners.
struct Kind
{
    const char* wrapper;
    std::function<lang::Ptr<ads::Ad>(Journal&, Journal&)> make;
};

// Hides the concrete ad type behind a function returning the base pointer, so that one loop can
// run over all three kinds. Nothing else keeps the new ad, which makes the returned pointer its
// last reference.
template <class AdT>
Kind kind(const char* wrapper)
{
    return {wrapper, [](Journal& a, Journal& b) {
                lang::Ptr<AdT> ad(new AdT("p", "z", "top"));
                ad->addListener(&a);
                ad->addListener(&b);
                return lang::Ptr<ads::Ad>(ad);
            }};
}

// Callbacks Java makes just before the ad goes reach no listener at the frame, but
// what the ad did is still reported.
TEST_F(AdsTest, CallbacksPendingWhenTheAdGoesStillReportWhatItDid)
{
    const struct
    {
        Kind kind;
        const char* type;
    } cases[] = {
        {kind<ads::Banner>("BannerAdWrapper"), "Banner"},
        {kind<ads::Expandable>("ExpandableAdWrapper"), "Expandable"},
        {kind<ads::Interstitial>("InterstitialAdWrapper"), "Interstitial"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Only the third journal hears analytics, so anything in a or b must have come from the ad
        // itself, and each event is seen once.
        Journal a("a", false), b("b", false), events("events");
        {
            lang::Ptr<ads::Ad> ad = c.kind.make(a, b);
            fire(c.kind.wrapper, "fireShown", "(Ljava/lang/String;)V", "n");
            fire(c.kind.wrapper, "fireClicked", "(Ljava/lang/String;)V", "n");
            fire(c.kind.wrapper, "fireRequestCompleted", "(ZLjava/lang/String;)V", "n", true);
            // This callback has no analytics event, so nothing at all remains of it once the ad is
            // gone. The ad is destroyed at the closing brace, with all four callbacks still
            // queued.
            fire(c.kind.wrapper, "fireHidden", "()V");
        }
        lang::event::process(0.f);
        EXPECT_EQ(a.take() + b.take(), "");
        const std::string t = c.type;
        EXPECT_EQ(events.take(), "BurstlyAdShown {AdType=" + t + ";Network=n;}\nBurstlyAdClicked {AdType=" + t +
                                     ";Network=n;}\nBurstlyAdRequested {AdType=" + t + ";Network=n;Success=true;}");
        // The destroyed wrapper calls nothing any more.
        fire(c.kind.wrapper, "fireShown", "(Ljava/lang/String;)V", "n");
        lang::event::process(0.f);
        EXPECT_EQ(events.take(), "");
    }
}

// Whichever listener is called first lets the last reference to the ad go: the ad is
// destroyed, the other listener is not called with it, and what the ad did is still
// reported.
TEST_F(AdsTest, AListenerMayLetItsAdGoFromItsCallback)
{
    const struct
    {
        Kind kind;
        const char* method;
        const char* signature;
        const char* heard;
        const char* reported;
    } cases[] = {
        {kind<ads::Banner>("BannerAdWrapper"), "fireHidden", "()V", "l: hidden", ""},
        {kind<ads::Banner>("BannerAdWrapper"), "fireSizeChanged", "(II)V", "l: size 320x50", ""},
        {kind<ads::Banner>("BannerAdWrapper"), "fireRequestCompleted", "(ZLjava/lang/String;)V", "l: request ok",
         "BurstlyAdRequested {AdType=Banner;Network=n;Success=true;}"},
        {kind<ads::Expandable>("ExpandableAdWrapper"), "fireWillExpand", "()V", "l: expand", ""},
        {kind<ads::Expandable>("ExpandableAdWrapper"), "fireHidden", "()V", "l: hidden", ""},
        {kind<ads::Expandable>("ExpandableAdWrapper"), "fireSizeChanged", "(II)V", "l: size 320x50", ""},
        {kind<ads::Expandable>("ExpandableAdWrapper"), "fireRequestCompleted", "(ZLjava/lang/String;)V",
         "l: request ok", "BurstlyAdRequested {AdType=Expandable;Network=n;Success=true;}"},
        {kind<ads::Interstitial>("InterstitialAdWrapper"), "fireHidden", "()V", "l: hidden", ""},
        {kind<ads::Interstitial>("InterstitialAdWrapper"), "fireRequestCompleted", "(ZLjava/lang/String;)V",
         "l: request ok", "BurstlyAdRequested {AdType=Interstitial;Network=n;Success=true;}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind.wrapper) + "." + c.method);
        // Both listeners carry the same name, so the expected text holds whichever is called
        // first. A second call would add a second line and fail the comparison. Declared before
        // the ad, they also outlive it.
        Journal a("l", false), b("l", false), events("events");
        lang::Ptr<ads::Ad> ad = c.kind.make(a, b);
        // Assigning null drops the last reference from inside the callback, so the ad is destroyed
        // while its own event is still being delivered.
        a.react = b.react = [&] { ad = nullptr; };
        // Discards the constructor's line, leaving the destroy call as the only one to be found at
        // the end.
        takeCalls();
        fire(c.kind.wrapper, c.method, c.signature, "n", true);
        lang::event::process(0.f);
        EXPECT_EQ(ad, nullptr);
        EXPECT_EQ(a.take() + b.take(), c.heard);
        EXPECT_EQ(events.take(), c.reported);
        EXPECT_EQ(takeCalls(), std::string(c.kind.wrapper) + ".destroy()");
    }
}

TEST_F(AdsTest, CallsReachJavaAndJavaFailuresBecomeExceptions)
{
    testsupport::LogCapture log;
    {
        lang::Ptr<ads::Banner> banner(new ads::Banner("p", "z", "top"));
        banner->show();
        banner->hide();
        banner->request();
        // Empty parameters must not reach Java: the expected calls below hold a single
        // setTargetingParams line, the one for the next statement.
        banner->setTargetingParams({});
        banner->setTargetingParams({{"age", "30"}, {"gender", "m"}});
        EXPECT_EQ(banner->publisherId() + banner->zoneId() + banner->position(), "pztop");
        banner->addListener(nullptr);
        banner->removeListener(nullptr);
        EXPECT_EQ(log.count(1, "listener == null"), 2u);
        // From here the Java method throws. The call must surface as a JavaException carrying the
        // Java message, and it is still journalled, which accounts for the second show() line
        // below.
        setFailing("BannerAdWrapper.show");
        try {
            banner->show();
            ADD_FAILURE() << "no exception";
        } catch (const java::JavaException& e) {
            EXPECT_NE(std::string(e.what()).find("BannerAdWrapper.show refused"), std::string::npos) << e.what();
        }
        // The banner is destroyed at the end of this block, so the failure happens within its
        // destructor. It must end up in the log and not escape as an exception.
        setFailing("BannerAdWrapper.destroy");
    }
    EXPECT_TRUE(log.contains(1, "destroy failed")) << log.dump();
    EXPECT_EQ(takeCalls(), "BannerAdWrapper.new(p, z, top)\nBannerAdWrapper.show()\nBannerAdWrapper.hide()\n"
                           "BannerAdWrapper.request()\nBannerAdWrapper.setTargetingParams(age=30,gender='m')\n"
                           "BannerAdWrapper.show()\nBannerAdWrapper.destroy()");

    // When the Java constructor fails, the C++ constructor throws, and its text is "NewObject
    // failed" rather than the Java message.
    setFailing("InterstitialAdWrapper.new");
    try {
        ads::Interstitial i("p", "z", "x");
        ADD_FAILURE() << "no exception";
    } catch (const java::JavaException& e) {
        EXPECT_STREQ(e.what(), "NewObject failed");
    }
    // The braces list the wrapper methods to look up. An unknown class and a method the class
    // lacks are both refused at construction, each with its own exception type.
    EXPECT_THROW(ads::detail::JavaAd("com/zelvor/morvane/NoSuchAd", {"show"}, "p", "z", "x", 1), java::ClassNotFound);
    EXPECT_THROW(ads::detail::JavaAd("com/zelvor/morvane/InterstitialAdWrapper", {"show", "hide"}, "p", "z", "x", 1),
                 java::MemberNotFound);
    testjvm::takeOutput();
}

TEST_F(AdsTest, SdkLoggingSwitchReachesJava)
{
    ads::setSdkLoggingEnabled(true);
    ads::setSdkLoggingEnabled(false);
    EXPECT_EQ(takeCalls(), "AdsUtils.enableLog(true)\nAdsUtils.enableLog(false)");
    EXPECT_TRUE(ads::isSupported());
}

TEST(FormatTargetingParams, NumbersBareOthersQuoted)
{
    struct Case
    {
        std::map<std::string, std::string> params;
        const char* expected;
    };
    // A value stays bare when all of it reads as a number, which includes exponents, hexadecimal,
    // a leading space and "inf". "7a" and the empty string are quoted. Pairs follow the byte order
    // of std::map keys, so "B" comes before "a".
    const Case cases[] = {
        {{}, ""},
        {{{"age", "30"}, {"gender", "m"}, {"tag", ""}}, "age=30,gender='m',tag=''"},
        {{{"a", "-2.5"}, {"b", "1e3"}, {"c", "0x1A"}, {"d", " 7"}, {"e", "inf"}}, "a=-2.5,b=1e3,c=0x1A,d= 7,e=inf"},
        {{{"n", "7a"}, {"q", "it's"}}, "n='7a',q='it's'"},
        {{{"b", "1"}, {"B", "2"}, {"a", "3"}}, "B=2,a=3,b=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ads::formatTargetingParams(c.params), c.expected);
}

} // namespace
