#include "WebViewFixture.h"

#include "java/JavaException.h"
#include "java/Jni.h"
#include "pf/WebView.h"
#include "pf/WebViewImpl.h"
#include "pf/WebViewListener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace webviewtest {

namespace {

// Records what reached it and on which thread; answers with a chosen verdict.
class RecordingListener : public pf::WebViewListener
{
public:
    void onWebViewPageLoaded(bool ok, const std::string& url, pf::WebView& view) override
    {
        note("loaded(" + std::string(ok ? "true" : "false") + ", " + url + ")", view);
    }
    int onWebViewLinkClicked(const std::string& url, pf::WebView& view) override
    {
        note("link(" + url + ")", view);
        if (fail)
            throw std::runtime_error("listener failed");
        return verdict;
    }
    void onWebViewCallFromJavaScript(const std::string& text, pf::WebView& view) override
    {
        note("call(" + text + ")", view);
    }

    void note(const std::string& what, pf::WebView& view)
    {
        // A callback that names a view other than the listener's own leaves a mark in the text,
        // which makes the exact comparison fail.
        seen += what + (&view == getWebView() ? "" : " on another view") + ";";
        thread = std::this_thread::get_id();
    }

    std::string seen;
    std::thread::id thread;
    int verdict = 2;
    bool fail = false;
};

TEST_F(WebViewTest, OperationsReachTheJavaView)
{
    {
        // The inner scope drops the last reference, so destroy() is in the journal before it is
        // read.
        lang::Ptr<pf::WebView> view(new pf::WebView(10, 20, 300, 400, false));
        view->loadUrl("https://front.example/a?b=c");
        view->loadLocalUrl("local/page.html");
        view->reload();
        view->show();
        view->hide();
        view->setPosition(-5, 7);
        view->setSize(64, 32);
        view->asyncExecuteJavaScript("go()");
    }
    // loadLocalUrl() leaves no line here, so reload() follows loadUrl() directly.
    EXPECT_EQ("new(10, 20, 300, 400, false)\n"
              "loadUrl(https://front.example/a?b=c)\n"
              "reload()\nshow()\nhide()\nsetPosition(-5, 7)\nsetSize(64, 32)\n"
              "asyncExecuteJavaScript(go())\n"
              "destroy()",
              takeCalls());
}

TEST_F(WebViewTest, ExecuteJavaScriptReturnsThePageAnswer)
{
    lang::Ptr<pf::WebView> view(new pf::WebView(0, 0, 1, 1, true));
    // An empty answer is still an answer; only null gives no string. The texts hold UTF-8
    // sequences of two, three and four bytes, the last kind being surrogate pairs in a Java
    // string. One literal is split before its "e", which the hex escape would otherwise take as a
    // further digit.
    const struct
    {
        const char* answer;
        bool present;
    } cases[] = {{"42", true}, {"", true}, {"gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93", true}, {"\xf0\x9f\x98\x80 after \xf4\x8f\xbf\xbf", true}, {nullptr, false}};
    for (const auto& c : cases) {
        setJavaScriptAnswer(c.answer);
        const std::unique_ptr<std::string> answer = view->executeJavaScript("answer()");
        ASSERT_EQ(c.present, answer != nullptr);
        if (c.present) {
            EXPECT_EQ(c.answer, *answer);
        }
    }
}

TEST_F(WebViewTest, JavaFailureSurfacesAndTheViewStaysUsable)
{
    lang::Ptr<pf::WebView> view(new pf::WebView(0, 0, 1, 1, true));
    setFailing("show", true);
    try {
        view->show();
        FAIL() << "show did not throw";
    } catch (const java::JavaException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("show refused")) << e.what();
    }
    // The throw must also have cleared the Java exception, since most JNI calls are not allowed
    // while one is pending.
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
    view->hide();
    EXPECT_EQ("new(0, 0, 1, 1, true)\nshow()\nhide()", takeCalls());

    // Releasing cannot throw: a failing destroy is logged.
    setFailing("destroy", true);
    view = nullptr;
    EXPECT_TRUE(log.contains(1, "destroy refused")) << log.dump();
}

TEST_F(WebViewTest, CallbacksReachTheListenerOnTheJavaThread)
{
    lang::Ptr<pf::WebView> view(new pf::WebView(0, 0, 1, 1, true));
    const java::LocalRef wrapper = latestWrapper();
    // Without a listener nothing is called and a link loads in the view.
    firePageLoaded(wrapper, true, "https://a.example/");
    fireCallNative(wrapper, "f()");
    EXPECT_EQ(1, fireLinkClicked(wrapper, "https://b.example/"));

    RecordingListener listener;
    view->setListener(&listener);
    view->setListener(nullptr);
    // Setting null did not detach the listener: the first one is still in place.
    ASSERT_EQ(&listener, view->getListener());
    ASSERT_EQ(view.ptr(), listener.getWebView());

    firePageLoaded(wrapper, false, "https://a.example/\xc3\xa9\xf0\x9f\x98\x80");
    // The listener's fields are read without a lock, so these checks rely on the fire call
    // returning after the callback has finished.
    EXPECT_NE(std::this_thread::get_id(), listener.thread);
    fireCallNative(wrapper, "f('x')");
    EXPECT_EQ(2, fireLinkClicked(wrapper, "https://b.example/"));
    listener.verdict = 0;
    EXPECT_EQ(0, fireLinkClicked(wrapper, "https://c.example/"));
    // An exception never reaches Java: it is logged and the link loads in the view.
    listener.fail = true;
    EXPECT_EQ(1, fireLinkClicked(wrapper, "https://d.example/"));
    EXPECT_TRUE(log.contains(1, "listener failed")) << log.dump();
    EXPECT_EQ("loaded(false, https://a.example/\xc3\xa9\xf0\x9f\x98\x80);call(f('x'));link(https://b.example/);"
              "link(https://c.example/);link(https://d.example/);",
              listener.seen);
    // The listener was declared after the view and would be destroyed before it, so the view is
    // released here, while its listener still exists.
    view = nullptr;
}

TEST_F(WebViewTest, CallbacksWithoutAHandleDoNothing)
{
    JNIEnv* env = java::jni::getJNIEnv();
    // A zero handle gives -1, which is none of the verdicts 0, 1 and 2 used above.
    EXPECT_EQ(-1, Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback(env, nullptr, 0, nullptr));
    Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback(env, nullptr, 0, JNI_TRUE, nullptr);
    Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction(env, nullptr, 0, nullptr);
    EXPECT_EQ(0u, log.size()) << log.dump();
}

} // namespace

} // namespace webviewtest
