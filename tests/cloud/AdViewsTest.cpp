#include "cloud/ads/RendererView.h"
#include "cloud/ads/WebView.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "pf/WebViewImpl.h"

#include "support/LogCapture.h"
#include "support/cloud/FakeCloud.h"
#include "support/cloud/RecordingViewListener.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <unistd.h>

namespace {

using testsupport::fakeCloud;
using Properties = cirrel::ads::View::Properties;

const char* const WRAPPER = "com/zelvor/morvane/WebViewWrapper";

// Looks the class and method up afresh on every call. The signature has to match R and the
// arguments, as JNI does not check them against each other.
template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

std::string take(const char* cls, const char* method)
{
    java::StringRef<java::LocalRef> calls(callStatic<jstring>(cls, method, "()Ljava/lang/String;"));
    return std::string(calls.c_str(), calls.size());
}

// The web-view stand-in's journal, one "method(args)" per line.
std::string webViewCalls()
{
    return take(WRAPPER, "takeCalls");
}

// The Java view made last; its events are fired from a Java thread of their own.
java::LocalRef latestWrapper()
{
    return java::LocalRef(callStatic<jobject>(WRAPPER, "latest", "()Lcom/zelvor/morvane/WebViewWrapper;"));
}

// The callers use the result inside one expression, so the temporary keeps its reference until the
// Java call has returned.
java::LocalRef text(const std::string& s)
{
    return java::LocalRef(java::jni::NewStringUTF(s));
}

void firePageLoaded(bool ok)
{
    java::LocalRef w = latestWrapper();
    java::ClassRef<java::LocalRef> c{std::string(WRAPPER)};
    java::jni::CallMethod<void>(w.get(), java::jni::GetMethodID(c.get(), "firePageLoaded", "(ZLjava/lang/String;)V"),
                                jboolean(ok), text("https://page").get());
}

// Returns the verdict given to Java at once; what the listener is told about the click waits for
// the next pass.
int fireLinkClicked(const std::string& url)
{
    java::LocalRef w = latestWrapper();
    java::ClassRef<java::LocalRef> c{std::string(WRAPPER)};
    return java::jni::CallMethod<jint>(w.get(), java::jni::GetMethodID(c.get(), "fireLinkClicked", "(Ljava/lang/String;)I"),
                                       text(url).get());
}

// The message is a command word and its argument in one string, the form the bridge script sends.
void fireCallNative(const std::string& message)
{
    java::LocalRef w = latestWrapper();
    java::ClassRef<java::LocalRef> c{std::string(WRAPPER)};
    java::jni::CallMethod<void>(w.get(), java::jni::GetMethodID(c.get(), "fireCallNative", "(Ljava/lang/String;)V"),
                                text(message).get());
}

using RecordingListener = testsupport::RecordingViewListener;
using Events = std::vector<std::string>;

class AdViewsTest : public testsupport::FakeCloudTest
{
protected:
    void SetUp() override
    {
        testsupport::FakeCloudTest::SetUp();
        lang::event::clearEvents();
        // Names and signatures have to equal the native methods declared by the Java class, or the
        // registration below fails. The J in front is the jlong each callback gets first.
        JNINativeMethod methods[] = {
            {const_cast<char*>("urlLoadedCallback"), const_cast<char*>("(JZLjava/lang/String;)V"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback)},
            {const_cast<char*>("linkClickedCallback"), const_cast<char*>("(JLjava/lang/String;)I"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback)},
            {const_cast<char*>("callNativeFunction"), const_cast<char*>("(JLjava/lang/String;)V"),
             reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction)},
        };
        JNIEnv* env = java::jni::getJNIEnv();
        java::ClassRef<java::LocalRef> cls{std::string(WRAPPER)};
        ASSERT_EQ(JNI_OK, env->RegisterNatives(cls.get(), methods, 3));
        callStatic<void>(WRAPPER, "reset", "()V");
        take("com/zelvor/morvane/ServiceCalls", "take");
    }

    void TearDown() override
    {
        // Drops events still queued before the base fixture is taken down, so none can run in a
        // later test.
        lang::event::clearEvents();
        testsupport::FakeCloudTest::TearDown();
    }

    static std::string launcherCalls()
    {
        std::string opened;
        for (const std::string& line : split(take("com/zelvor/morvane/ServiceCalls", "take")))
            if (line.rfind("Launcher.", 0) == 0)
                opened += line + "\n";
        return opened;
    }

    // A final newline adds no empty entry, so "a\nb\n" and "a\nb" both give a and b; empty text
    // gives an empty list.
    static std::vector<std::string> split(const std::string& lines)
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos)
                end = lines.size();
            out.push_back(lines.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // A web view whose page has loaded and reported READY.
    lang::Ptr<cirrel::ads::WebView> readyWebView(const Properties& extra = {})
    {
        lang::Ptr<cirrel::ads::WebView> view(new cirrel::ads::WebView(&listener, 10, 20, 320, 50));
        Properties p = {{"type", "ad"}, {"adType", "banner"}, {"contentType", "rich-media"},
                        {"content", "https://ads.example/page"}};
        // Values in extra win over the defaults above, as they are written last.
        for (const auto& [k, v] : extra)
            p[k] = v;
        view->load(p);
        firePageLoaded(true);
        // The load event was only queued by the Java thread; this pass delivers it and makes the
        // view ready.
        lang::event::process(0.f);
        EXPECT_EQ((Events{"state 3"}), listener.take());
        webViewCalls();
        return view;
    }

    // Views are given a pointer to this. As a fixture member it outlives those made in a test
    // body.
    RecordingListener listener;
    testsupport::LogCapture log;
};

// The exact script expected in the frame. Each namespace object is created just when it is
// undefined, so existing ones survive, and both functions pass their command and id on as one
// string.
const char* const BRIDGE =
    "if (typeof(Zelvor) == 'undefined') { Zelvor = {}; };if (typeof(Zelvor.Nimbara) == 'undefined') { Zelvor.Nimbara = {}; };"
    "if (typeof(Zelvor.Nimbara.Ads) == 'undefined') { Zelvor.Nimbara.Ads = {}; };Zelvor.Nimbara.Ads.trackImpression = "
    "function (adId) {callNativeFunction('trackImpression ' + adId);};Zelvor.Nimbara.Ads.trackClick = function (linkId) "
    "{callNativeFunction('trackClick ' + linkId);};";

TEST(AdViewChoiceTest, EachViewTakesItsKindsOfAd)
{
    // A banner image is the one kind both views take. A null leaves the property out, and then
    // neither view accepts.
    const struct
    {
        const char* adType;
        const char* contentType;
        bool web;
        bool native;
    } cases[] = {
        {"banner", "rich-media", true, false}, {"banner", "image", true, true},
        {"interstitial", "image", true, false}, {"interstitial", "rich-media", true, false},
        {"expandable", "image", false, false}, {"banner", "video", false, false},
        {nullptr, "image", false, false},       {"banner", nullptr, false, false},
    };
    for (const auto& c : cases) {
        Properties p = {{"type", "ad"}};
        if (c.adType)
            p["adType"] = c.adType;
        if (c.contentType)
            p["contentType"] = c.contentType;
        EXPECT_EQ(c.web, cirrel::ads::WebView::canHandle(p)) << c.adType << " " << c.contentType;
        EXPECT_EQ(c.native, cirrel::ads::RendererView::canHandle(p)) << c.adType << " " << c.contentType;
        p["type"] = "otherSDK";
        EXPECT_FALSE(cirrel::ads::WebView::canHandle(p));
        EXPECT_FALSE(cirrel::ads::RendererView::canHandle(p));
    }
}

TEST_F(AdViewsTest, APageReachesTheFrameWithTheBridgeThenShowsAndHides)
{
    cirrel::ads::WebView view(&listener, 10, 20, 320, 50);
    EXPECT_FALSE(view.show()); // no platform view yet
    view.load({{"type", "ad"}, {"adType", "banner"}, {"contentType", "rich-media"}, {"content", "https://ads.example/p"}});
    EXPECT_EQ("new(10, 20, 320, 50, true)\nloadUrl(https://ads.example/p)", webViewCalls());
    EXPECT_FALSE(view.show()); // not loaded yet

    firePageLoaded(true);
    EXPECT_TRUE(listener.events.empty()); // the Java thread only posts
    EXPECT_EQ("", webViewCalls());
    lang::event::process(0.f);
    EXPECT_EQ((Events{"state 3"}), listener.take());
    EXPECT_EQ(std::string("asyncExecuteJavaScript(") + BRIDGE + ")", webViewCalls());

    EXPECT_TRUE(view.show());
    // A view already visible refuses a second show, while a second hide returns true but reports
    // nothing and makes no platform call.
    EXPECT_FALSE(view.show());
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.hide());
    EXPECT_TRUE(view.hide());
    EXPECT_EQ((Events{"size 320x50", "state 1", "state 0", "size 0x0"}), listener.take());
    EXPECT_EQ("show()\nhide()", webViewCalls());

    // A page loaded again while ready runs no second bridge; a failed one only unreadies.
    firePageLoaded(true);
    lang::event::process(0.f);
    EXPECT_EQ((Events{"state 3"}), listener.take());
    EXPECT_EQ("", webViewCalls());
    view.reset();
    EXPECT_FALSE(view.show());
    firePageLoaded(false);
    lang::event::process(0.f);
    EXPECT_TRUE(listener.take().empty());
    EXPECT_FALSE(view.show());
    // The reset took the ready state away, so the bridge ran once more with this load event,
    // though the page had failed.
    EXPECT_EQ(std::string("asyncExecuteJavaScript(") + BRIDGE + ")", webViewCalls());

    // No "content", or content that is not http(s): refused, and the page that stays in
    // the view is no ad's to show or count, whatever it reports later.
    for (const Properties& refused : {Properties{{"type", "ad"}}, Properties{{"content", "file:///data/secret.html"}}}) {
        // Makes the view ready first, so that the refusal is what has to take that state away.
        firePageLoaded(true);
        lang::event::process(0.f);
        EXPECT_EQ((Events{"state 3"}), listener.take());
        webViewCalls();
        EXPECT_FALSE(view.load(refused));
        EXPECT_FALSE(view.show());
        // The old page keeps reporting after the refusal. Neither its load nor its impression may
        // reach the listener, and no script runs.
        firePageLoaded(true);
        fireCallNative("trackImpression OLD");
        lang::event::process(0.f);
        EXPECT_TRUE(listener.take().empty());
        EXPECT_FALSE(view.show());
        EXPECT_EQ("", webViewCalls());
        view.load({{"content", "https://ads.example/p"}});
        webViewCalls();
    }
    EXPECT_EQ(1u, log.count(2, "file:///data/secret.html")) << log.dump();
}

TEST_F(AdViewsTest, AnImagePageKeepsQuotesAndBackslashesInsideItsStrings)
{
    cirrel::ads::WebView view(&listener, 0, 0, 320, 50);
    view.load({{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"},
               {"content", "https://ads.example/a'b\\c\".png"}, {"link", "https://l.example/?a='x'&b=\"y\"</a>\\"}});
    webViewCalls();
    firePageLoaded(true);
    lang::event::process(0.f);
    // Text passes two layers of escaping. For the HTML attribute, quotes, ampersands and angle
    // brackets become entities; for the JavaScript string, each backslash is doubled. So the one
    // backslash between b and c arrives as two, and no quote in the link or image address can end
    // the attribute or the string early.
    const std::string page =
        "document.body.innerHTML=\"<a href='https://l.example/?a=&#39;x&#39;&amp;b=&quot;y&quot;&lt;/a&gt;\\\\' "
        "target='_blank'><img src='https://ads.example/a&#39;b\\\\c&quot;.png'/></a>\";"
        "document.ontouchmove=function(e){e.preventDefault()};document.body.style.webkitUserSelect='none';"
        "document.body.style.webkitTouchCallout='none';document.body.style.webkitTapHighlightColor='rgba(0,0,0,0)';";
    EXPECT_EQ("asyncExecuteJavaScript(" + page + ")\nasyncExecuteJavaScript(" + BRIDGE + ")", webViewCalls());
}

TEST_F(AdViewsTest, BridgeCommandsReportImpressionsAndClicks)
{
    lang::Ptr<cirrel::ads::WebView> view = readyWebView();
    // The id is what stands between the first space and the next one: "trackImpression A2 more"
    // gives A2, and two spaces before L2 give an empty id. With no space at all, or an unknown or
    // differently cased command, nothing is reported.
    const struct
    {
        const char* message;
        Events events;
    } cases[] = {
        {"trackImpression A1", {"impression A1"}},
        {"trackImpression", {}},
        {"trackImpression A2 more", {"impression A2"}},
        {"trackClick L1", {"click L1"}},
        {"trackClick  L2", {"click "}},
        {"trackClick", {}},
        {"TrackClick L3", {}},
        {"other x", {}},
    };
    for (const auto& c : cases) {
        fireCallNative(c.message);
        lang::event::process(0.f);
        EXPECT_EQ(c.events, listener.take()) << c.message;
    }
}

TEST_F(AdViewsTest, LinksAreActionsOrOpenOutside)
{
    // After the zelvor scheme comes an action up to the first semicolon, and the rest is a link,
    // later semicolons included: in the "buy" case ending in "a;b" the link keeps its ";b". That
    // link is opened when the listener does not handle the action. An empty action is not
    // reported, so its link opens even though handles is true. A plain http or https link gets
    // verdict 2 and a click report, in either case of letters, whereas the zelvor scheme must be
    // in lower case.
    const struct
    {
        const char* url;
        bool handles;
        int verdict;
        Events events;
        const char* opened;
    } cases[] = {
        {"", false, 0, {}, ""},
        {"https://shop.example/x", false, 2, {"click "}, ""},
        {"zelvor://buy", false, 0, {"action buy"}, ""},
        {"zelvor://buy;", false, 0, {"action buy"}, ""},
        {"zelvor://buy;https://u.example/a;b", true, 0, {"action buy"}, ""},
        {"zelvor://buy;https://u.example/a;b", false, 0, {"action buy"}, "Launcher.openURL(https://u.example/a;b)\n"},
        {"zelvor://;https://u.example/", true, 0, {}, "Launcher.openURL(https://u.example/)\n"},
        {"HTTP://shop.example/y", false, 2, {"click "}, ""},
        // Other schemes would start whatever program claims them: refused, not tracked.
        {"ZELVOR://buy;https://u.example/", false, 0, {}, ""},
        {"market://details?id=x", false, 0, {}, ""},
        {"javascript:trackClick()", false, 0, {}, ""},
        {"zelvor://;file:///data/x", false, 0, {}, ""},
        {"zelvor://;javascript:alert(1)", false, 0, {}, ""},
    };
    lang::Ptr<cirrel::ads::WebView> view = readyWebView({{"track", "true"}});
    for (const auto& c : cases) {
        listener.handlesActions = c.handles;
        EXPECT_EQ(c.verdict, fireLinkClicked(c.url)) << c.url;
        // The verdict was returned without the listener being called; action and click follow in
        // the pass below.
        EXPECT_TRUE(listener.events.empty());
        lang::event::process(0.f);
        EXPECT_EQ(c.events, listener.take()) << c.url;
        EXPECT_EQ(c.opened, launcherCalls()) << c.url;
    }
    EXPECT_EQ(1u, log.count(2, "file:///data/x"));
    EXPECT_EQ(1u, log.count(2, "javascript:alert(1)"));
    EXPECT_EQ(1u, log.count(2, "Refused to open a link that is not http or https: market://details?id=x"));
}

TEST_F(AdViewsTest, TheDisplayLimitAndNativeTracking)
{
    // A limit of 0 or one that is no number, like x2, means no limit, whereas -1 allows no show at
    // all. Impressions are counted for the exact word true; "True" shows four times and counts
    // none.
    const struct
    {
        const char* limit; // nullptr: none
        const char* track;
        int shows;
        bool impressions;
    } cases[] = {
        {"2", "true", 2, true}, {nullptr, "True", 4, false}, {"x2", "true", 4, true},
        {"-1", "yes", 0, false}, {"0", "", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit ? c.limit : "none");
        Properties extra = {{"track", c.track}};
        if (c.limit)
            extra["adDisplayTimes"] = c.limit;
        lang::Ptr<cirrel::ads::WebView> view = readyWebView(extra);
        for (int round = 0; round < 2; ++round) {
            int shown = 0;
            for (int i = 0; i < 4; ++i) {
                // Adds 1 for a show that was accepted. The hide in between matters, as a visible
                // view would refuse the next show; with a limit of 2 the four tries give 1, 1, 0,
                // 0.
                shown += view->show();
                view->hide();
            }
            EXPECT_EQ(c.shows, shown);
            const Events events = listener.take();
            EXPECT_EQ(c.impressions ? c.shows : 0,
                      static_cast<int>(std::count(events.begin(), events.end(), "impression ")));
            // A new load counts again.
            Properties p = {{"content", "https://ads.example/again"}, {"track", c.track}};
            if (c.limit)
                p["adDisplayTimes"] = c.limit;
            view->load(p);
            firePageLoaded(true);
            lang::event::process(0.f);
            listener.take();
        }
    }
}

// The listener acts on the view from inside its reports, once: the view finishes its
// own step first and reports afterwards only what still holds.
TEST_F(AdViewsTest, AListenerMayHideOrShowTheWebViewFromInsideItsReports)
{
    // Each case lists what one report triggers. In the last one the limit is 1: the view is hidden
    // at its "state 1" report, and the show asked for right after is refused because the display
    // has already been counted.
    const struct
    {
        const char* on;
        std::vector<const char*> acts;
        const char* limit; // nullptr: none
        Events events;     // of a show, then a hide
        const char* calls;
        bool visible;
    } cases[] = {
        // Hidden at its size report: the platform view is not shown after all.
        {"size 320x50", {"hide"}, nullptr, {"size 320x50", "state 0", "size 0x0"}, "hide()", false},
        // Hidden and shown again there: the inner show is the one display.
        {"size 320x50", {"hide", "show"}, nullptr,
         {"size 320x50", "state 0", "size 0x0", "size 320x50", "state 1", "state 0", "size 0x0"},
         "hide()\nshow()\nhide()", false},
        // Shown again at its HIDDEN report: no size 0 after the new size.
        {"state 0", {"show"}, nullptr, {"size 320x50", "state 1", "state 0", "size 320x50", "state 1"},
         "show()\nhide()\nshow()", true},
        // Counted before its reports: the display limit holds for a show from inside them.
        {"state 1", {"hide", "show"}, "1", {"size 320x50", "state 1", "state 0", "size 0x0"}, "show()\nhide()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        Properties extra;
        if (c.limit)
            extra["adDisplayTimes"] = c.limit;
        lang::Ptr<cirrel::ads::WebView> view = readyWebView(extra);
        bool done = false;
        listener.react = [&](const std::string& line) {
            // Acts on the first match alone, since a show from in here can bring up the same
            // report again.
            if (done || line != c.on)
                return;
            done = true;
            // Copies each entry into a string, so that == compares the text and not two pointers.
            for (const std::string act : c.acts) {
                if (act == "hide")
                    view->hide();
                else
                    view->show();
            }
        };
        EXPECT_TRUE(view->show());
        // This hide raises the "state 0" report that the third case reacts to.
        if (view->isVisible())
            view->hide();
        // The handler refers to locals of this round, while the listener lives on, so it is taken
        // off before they go.
        listener.react = nullptr;
        EXPECT_EQ(c.events, listener.take());
        EXPECT_EQ(c.calls, webViewCalls());
        EXPECT_EQ(c.visible, view->isVisible());
    }
}

TEST_F(AdViewsTest, ACallbackForADestroyedViewReachesNothing)
{
    lang::Ptr<cirrel::ads::WebView> view = readyWebView({{"track", "true"}});
    // Queues a command, a click and a load event for the view, which is then destroyed before any
    // pass can deliver them.
    fireCallNative("trackClick L1");
    EXPECT_EQ(2, fireLinkClicked("https://x.example/"));
    firePageLoaded(true);
    // Keeps a reference of its own, so the Java object can still be called once the view has let
    // go of it.
    java::LocalRef wrapper = latestWrapper();
    view = nullptr;
    EXPECT_EQ("destroy()", webViewCalls());
    lang::event::process(0.f);
    EXPECT_TRUE(listener.events.empty());
    // The Java view is gone: its later callbacks are not delivered at all.
    java::ClassRef<java::LocalRef> c{std::string(WRAPPER)};
    // The click above got 2; -2 is the answer when the call no longer reaches native code.
    EXPECT_EQ(-2, java::jni::CallMethod<jint>(wrapper.get(),
                                              java::jni::GetMethodID(c.get(), "fireLinkClicked", "(Ljava/lang/String;)I"),
                                              text("https://y.example/").get()));
}

// Events of the page before that reach the frame after the next load act on nothing:
// the new page is not ready until its own load event, which then runs the bridge.
TEST_F(AdViewsTest, EventsOfAnEarlierLoadAreDropped)
{
    const std::string bridge = "asyncExecuteJavaScript(" + std::string(BRIDGE) + ")";
    // The stale event belongs to the first ad. The last field is what the journal must hold after
    // the second ad's own load event: the bridge, preceded by the page script for an image.
    const struct
    {
        const char* stale;
        const char* contentType;
        std::function<void()> fire;
        std::string injected; // once the new page has loaded
    } cases[] = {
        {"page loaded", "rich-media", [] { firePageLoaded(true); }, bridge},
        {"page loaded", "image", [] { firePageLoaded(true); },
         "asyncExecuteJavaScript(document.body.innerHTML=\"<a href='https://l.example/' target='_blank'><img "
         "src='https://ads.example/second.png'/></a>\";document.ontouchmove=function(e){e.preventDefault()};"
         "document.body.style.webkitUserSelect='none';document.body.style.webkitTouchCallout='none';"
         "document.body.style.webkitTapHighlightColor='rgba(0,0,0,0)';)\n" +
             bridge},
        {"impression", "rich-media", [] { fireCallNative("trackImpression A1"); }, bridge},
        {"action link", "rich-media", [] { EXPECT_EQ(0, fireLinkClicked("zelvor://buy")); }, bridge},
        {"tracked link", "rich-media", [] { EXPECT_EQ(2, fireLinkClicked("https://shop.example/")); }, bridge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stale) + " of " + c.contentType);
        cirrel::ads::WebView view(&listener, 0, 0, 320, 50);
        const auto ad = [&](const char* content) {
            return Properties{{"type", "ad"}, {"adType", "banner"}, {"contentType", c.contentType},
                              {"content", content}, {"link", "https://l.example/"}, {"track", "true"}};
        };
        view.load(ad("https://ads.example/first.png"));
        // Queued after the first load but not delivered, so it is still waiting when the second
        // load comes.
        c.fire();
        view.load(ad("https://ads.example/second.png"));
        webViewCalls();
        lang::event::process(0.f);
        EXPECT_TRUE(listener.take().empty());
        EXPECT_EQ("", webViewCalls());
        EXPECT_FALSE(view.show());

        firePageLoaded(true);
        lang::event::process(0.f);
        EXPECT_EQ((Events{"state 3"}), listener.take());
        EXPECT_EQ(c.injected, webViewCalls());
        EXPECT_TRUE(view.show());
        view.hide();
        listener.take();
        webViewCalls();
    }
    EXPECT_EQ("", launcherCalls());
}

// --- natively drawn ads ----------------------------------------------------------

class RecordingRenderer : public cirrel::ads::Renderer
{
public:
    // Keeps copies of what it is handed. The answer decides whether the view becomes ready, so
    // accepts = false stands for a renderer that turns the image down.
    bool onRenderableReady(const std::string& placement, cirrel::ads::Renderable& r) override
    {
        handed.push_back({placement, r.contentType, r.data});
        return accepts;
    }
    void onShow(const std::string& placement) override
    {
        // Recorded before react runs, so calls made from inside react come after this one in the
        // list.
        calls.push_back("show " + placement);
        if (react)
            react(calls.back());
    }
    void onHide(const std::string& placement) override
    {
        calls.push_back("hide " + placement);
        if (react)
            react(calls.back());
    }

    struct Handed
    {
        std::string placement;
        std::string contentType;
        std::string data;
    };
    std::vector<Handed> handed;
    std::vector<std::string> calls;
    bool accepts = true;
    // Gets a reference into calls. A nested onShow or onHide can grow that list, so the text is
    // not to be read after acting on the view.
    std::function<void(const std::string&)> react;
};

// Runs passes of zero seconds, 25 ms apart, for about 10 seconds at most (400 times 25 ms).
// Downloads end in their own time, so the result is awaited instead of assumed after one pass. The
// last check catches a condition met during the final sleep.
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

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> pngSize(const std::string& data)
{
    // The 8-byte signature is followed by the first chunk's length and type, 4 bytes each, which
    // puts the width at 16 and the height at 20. Hence the minimum of 24 bytes; other data gives 0
    // by 0.
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0)
        return {0, 0};
    // Reads four bytes, highest first. The step through uint8_t keeps a char of 0x80 or more from
    // being extended with its sign, which would spoil the higher bits.
    const auto be = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    return {be(16), be(20)};
}

Properties imageAd(const std::string& content)
{
    return {{"type", "ad"}, {"adType", "banner"}, {"contentType", "image"}, {"content", content}};
}

TEST_F(AdViewsTest, ANativeAdIsDownloadedAndHandedToTheRendererOnTheFrame)
{
    RecordingRenderer renderer;
    cirrel::ads::RendererView view(&listener, &renderer, "menu");
    Properties p = imageAd(fakeCloud().url("/ads/images/red.png"));
    p["adId"] = "A7";
    view.load(p);
    ASSERT_TRUE(pumpUntil([&] { return !renderer.handed.empty(); }));
    ASSERT_EQ(1u, renderer.handed.size());
    EXPECT_EQ("menu", renderer.handed[0].placement);
    EXPECT_EQ("image/png", renderer.handed[0].contentType);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{4, 2}), pngSize(renderer.handed[0].data));
    EXPECT_EQ((Events{"state 3"}), listener.take());

    EXPECT_TRUE(view.show());
    EXPECT_FALSE(view.show());
    EXPECT_TRUE(view.hide());
    EXPECT_TRUE(view.hide());
    // The impression comes before the shown state and needs no "track" property; unlike the web
    // view, this one reports no sizes.
    EXPECT_EQ((Events{"impression A7", "state 1", "state 0"}), listener.take());
    EXPECT_EQ((std::vector<std::string>{"show menu", "hide menu"}), renderer.calls);

    // A later load without "adId" keeps the old one; a refused image leaves the view not ready.
    renderer.accepts = false;
    view.load(imageAd(fakeCloud().url("/ads/images/photo.jpg")));
    ASSERT_TRUE(pumpUntil([&] { return renderer.handed.size() == 2; }));
    EXPECT_EQ("image/jpeg", renderer.handed[1].contentType);
    EXPECT_TRUE(listener.take().empty());
    EXPECT_FALSE(view.show());
    EXPECT_EQ(0u, log.count("Download failed")) << log.dump();
}

// The game's renderer hides or shows the view from inside its own calls, once.
TEST_F(AdViewsTest, TheRendererMayHideOrShowItsViewFromInsideItsCalls)
{
    // Hidden from inside onShow, the view reports just state 0: no impression and no state 1
    // follow. Shown from inside onHide, it ends visible, so the outer hide leaves out its state 0
    // and a second impression is counted.
    const struct
    {
        const char* on;
        Events events; // of a show, then a hide while visible
        bool visible;
    } cases[] = {
        {"show p", {"state 0"}, false},
        {"hide p", {"impression A7", "state 1", "impression A7", "state 1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.on);
        RecordingRenderer renderer;
        cirrel::ads::RendererView view(&listener, &renderer, "p");
        Properties p = imageAd(fakeCloud().url("/ads/images/red.png"));
        p["adId"] = "A7";
        view.load(p);
        ASSERT_TRUE(pumpUntil([&] { return !renderer.handed.empty(); }));
        listener.take();
        bool done = false;
        renderer.react = [&](const std::string& call) {
            if (done || call != c.on)
                return;
            done = true;
            if (call == "show p")
                view.hide();
            else
                view.show();
        };
        EXPECT_TRUE(view.show());
        if (view.isVisible())
            view.hide();
        EXPECT_EQ(c.events, listener.take());
        EXPECT_EQ(c.visible, view.isVisible());
    }
}

TEST_F(AdViewsTest, TwoViewsLoadingAtOnceEachGetTheirOwnImage)
{
    RecordingRenderer renderer;
    cirrel::ads::RendererView a(&listener, &renderer, "a");
    cirrel::ads::RendererView b(&listener, &renderer, "b");
    // a's download is held by the fake until b's has been handed over.
    fakeCloud().queue({"GET", "/ads/images/red.png", 200, {"Content-Type: image/x-held"}, "held bytes", true});
    a.load(imageAd(fakeCloud().url("/ads/images/red.png")));
    // Waits until the fake has a's request, so b's download is certain to overlap it.
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/ads/images/red.png"));
    b.load(imageAd(fakeCloud().url("/ads/images/blue.png")));
    ASSERT_TRUE(pumpUntil([&] { return !renderer.handed.empty(); }));
    ASSERT_EQ(1u, renderer.handed.size());
    EXPECT_EQ("b", renderer.handed[0].placement);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{2, 4}), pngSize(renderer.handed[0].data));

    // A second load while a's download is pending replaces what that download shows:
    // its image is dropped when it arrives, and the new ad's is fetched, drawn and counted.
    int finished = 0;
    // Counts finished downloads by their event. The dropped image is never handed over, so the
    // renderer's list cannot tell when it has been dealt with.
    const lang::Ptr<lang::event::Link> counter =
        lang::event::listen(cirrel::ads::RendererView::DOWNLOAD_FINISHED, [&] { ++finished; });
    fakeCloud().queue({"GET", "/ads/images/blue.png", 200, {"Content-Type: image/x-second"}, "second bytes", true});
    Properties second = imageAd(fakeCloud().url("/ads/images/blue.png"));
    second["adId"] = "NEW";
    a.load(second);
    ASSERT_TRUE(fakeCloud().waitUntilHeld("/ads/images/blue.png"));
    EXPECT_EQ(1, fakeCloud().release("GET", "/ads/images/red.png"));
    ASSERT_TRUE(pumpUntil([&] { return finished == 1; }));
    // Still just b's image: the download of a's first ad has ended without being handed over or
    // making a ready.
    EXPECT_EQ(1u, renderer.handed.size());
    EXPECT_FALSE(a.show());
    EXPECT_EQ(1, fakeCloud().release("GET", "/ads/images/blue.png"));
    ASSERT_TRUE(pumpUntil([&] { return renderer.handed.size() == 2; }));
    EXPECT_EQ("a", renderer.handed[1].placement);
    EXPECT_EQ("image/x-second", renderer.handed[1].contentType);
    EXPECT_EQ("second bytes", renderer.handed[1].data);
    EXPECT_EQ((Events{"state 3", "state 3"}), listener.take());
    EXPECT_TRUE(a.show());
    EXPECT_EQ((Events{"impression NEW", "state 1"}), listener.take());
}

TEST_F(AdViewsTest, ContentTypesAndFailedDownloads)
{
    // The first two are handed over with an empty content type, which does not stop the view from
    // becoming ready. The other four, the empty address among them, end as one logged failure
    // each.
    const struct
    {
        std::string url;
        bool handed;
        const char* contentType;
    } cases[] = {
        {fakeCloud().url("/ads/images/lower.png"), true, ""},
        {fakeCloud().url("/ads/images/untyped.png"), true, ""},
        {"file:///etc/hostname", false, nullptr},
        {fakeCloud().url("/ads/images/huge.png"), false, nullptr},
        {fakeCloud().url("/ads/images/missing.png"), false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The log belongs to the fixture, and the wait below looks for a failure, so one from the
        // case before would end it too soon.
        log.clear();
        RecordingRenderer renderer;
        cirrel::ads::RendererView view(&listener, &renderer, "p");
        view.load(imageAd(c.url));
        ASSERT_TRUE(pumpUntil([&] { return !renderer.handed.empty() || log.count("Download failed") > 0; }));
        // One more pass gives a late or second hand-over the chance to appear.
        lang::event::process(0.f);
        if (c.handed) {
            ASSERT_EQ(1u, renderer.handed.size());
            EXPECT_EQ(c.contentType, renderer.handed[0].contentType);
            EXPECT_EQ(0u, log.count("Download failed"));
            EXPECT_TRUE(view.show());
        } else {
            EXPECT_TRUE(renderer.handed.empty());
            EXPECT_EQ(1u, log.count(1, "Download failed: ")) << log.dump();
            EXPECT_FALSE(view.show());
        }
        listener.take();
    }
}

} // namespace
