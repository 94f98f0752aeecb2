#include "ChannelFixture.h"

#include "channel/ChannelUtils.h"
#include "cloud/CloudServiceException.h"
#include "cloud/Clock.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/StringRef.h"
#include "lang/event.h"
#include "pf/JavaNatives.h"
#include "pf/WebViewImpl.h"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>

namespace channeltest {

namespace {

const char* const kWeb = "com/zelvor/morvane/WebViewWrapper";
const char* const kPlayer = "com/zelvor/morvane/MediaPlayerWrapper";

template <class R, class... A>
java::detail::CallResult<R> callStatic(const char* cls, const char* name, const char* signature, A... args)
{
    java::ClassRef<java::LocalRef> c{std::string(cls)};
    return java::jni::CallStaticMethod<R>(c.get(), java::jni::GetStaticMethodID(c.get(), name, signature), args...);
}

template <class R, class... A>
java::detail::CallResult<R> callOn(const java::LocalRef& object, const char* name, const char* signature, A... args)
{
    // The method is looked up in the web view class whatever the object is, so only web view
    // wrappers may be passed.
    java::ClassRef<java::LocalRef> c{std::string(kWeb)};
    return java::jni::CallMethod<R>(object.get(), java::jni::GetMethodID(c.get(), name, signature), args...);
}

java::LocalRef text(const std::string& s)
{
    return java::LocalRef(java::jni::NewStringUTF(s.c_str()));
}

std::string take(const char* cls, const char* method)
{
    java::StringRef<java::LocalRef> calls(callStatic<jstring>(cls, method, "()Ljava/lang/String;"));
    // Copies the text out, as the Java string is released together with calls at the end of the
    // function.
    return std::string(calls.c_str(), calls.size());
}

void bindNatives()
{
    // Each row pairs a Java class with one native method. The signature has to agree both with the
    // Java declaration and with the parameters of the C++ function, which the cast hides from the
    // compiler.
    struct Binding
    {
        const char* cls;
        JNINativeMethod method;
    } bindings[] = {
        {kWeb,
         {const_cast<char*>("urlLoadedCallback"), const_cast<char*>("(JZLjava/lang/String;)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_urlLoadedCallback)}},
        {kWeb,
         {const_cast<char*>("linkClickedCallback"), const_cast<char*>("(JLjava/lang/String;)I"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_linkClickedCallback)}},
        {kWeb,
         {const_cast<char*>("callNativeFunction"), const_cast<char*>("(JLjava/lang/String;)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_WebViewWrapper_callNativeFunction)}},
        {kPlayer,
         {const_cast<char*>("onVideoStarted"), const_cast<char*>("(J)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoStarted)}},
        {kPlayer,
         {const_cast<char*>("onVideoEnded"), const_cast<char*>("(JIFF)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoEnded)}},
    };
    JNIEnv* env = java::jni::getJNIEnv();
    for (const Binding& b : bindings) {
        java::ClassRef<java::LocalRef> cls{std::string(b.cls)};
        const jint rc = env->RegisterNatives(cls.get(), &b.method, 1);
        // A name or signature that Java does not declare leaves a NoSuchMethodError pending.
        // ExceptionDescribe prints it and also clears it, so later JNI calls are not made with an
        // exception pending.
        if (env->ExceptionCheck())
            env->ExceptionDescribe();
        ASSERT_EQ(JNI_OK, rc) << b.cls << "." << b.method.name;
    }
}

} // namespace

std::string TestIdentity::getAccessToken(AccessTokenRetrievalMode)
{
    // Counted before the failure check, so failed attempts show in tokenCalls too, and 0 means
    // nobody asked for a token.
    ++tokenCalls;
    if (failing)
        throw cirrel::CloudServiceException("no token", -1);
    return token;
}

cirrel::ServiceConfiguration TestIdentity::getServiceConfiguration(const std::string& name) const
{
    const auto it = services.find(name);
    if (it == services.end())
        throw cirrel::CloudServiceException("unknown service " + name, -1);
    return it->second;
}

std::string takeWebCalls()
{
    return take(kWeb, "takeCalls");
}

std::string takeServiceCalls()
{
    return take("com/zelvor/morvane/ServiceCalls", "take");
}

java::LocalRef latestWebView()
{
    return callStatic<jobject>(kWeb, "latest", "()Lcom/zelvor/morvane/WebViewWrapper;");
}

void firePageLoaded(bool ok, const std::string& url)
{
    java::LocalRef u = text(url);
    // The target is looked up at the time of the call, so the event goes to the web view created
    // last.
    callOn<void>(latestWebView(), "firePageLoaded", "(ZLjava/lang/String;)V", ok, u.get());
}

int fireLinkClicked(const std::string& url)
{
    java::LocalRef u = text(url);
    return callOn<jint>(latestWebView(), "fireLinkClicked", "(Ljava/lang/String;)I", u.get());
}

void fireCallNative(const std::string& call)
{
    java::LocalRef t = text(call);
    callOn<void>(latestWebView(), "fireCallNative", "(Ljava/lang/String;)V", t.get());
}

jlong playerHandle(const std::string& calls)
{
    std::smatch m;
    jlong handle = 0;
    std::string rest = calls;
    // Walks through all matches and keeps the last: a journal with handles 7 and then 9 yields 9.
    // The minus sign is allowed because a jlong is signed.
    while (std::regex_search(rest, m, std::regex("playWithPath\\((-?[0-9]+), "))) {
        // Must be read before rest is replaced, since the match refers to positions inside rest.
        handle = std::stoll(m[1]);
        rest = m.suffix();
    }
    return handle;
}

void fireVideoStarted(jlong handle)
{
    callStatic<void>(kPlayer, "fireStarted", "(J)V", handle);
}

void fireVideoEnded(jlong handle, int reason, float a, float b)
{
    callStatic<void>(kPlayer, "fireEnded", "(JIFF)V", handle, jint(reason), a, b);
}

void ChannelTest::SetUp()
{
    testsupport::FakeCloudTest::SetUp();
    static std::once_flag bound;
    // Registration lasts as long as the Java class is loaded, so once per process is enough. It
    // comes after the base SetUp and before any event can be fired.
    std::call_once(bound, bindNatives);
    callStatic<void>(kWeb, "reset", "()V");
    callStatic<void>("com/zelvor/morvane/ServiceCalls", "reset", "()V");
    lang::event::clearEvents();
    channel::resetDefaults();
    channel::setInterstitialFactory(nullptr);
    cirrel::Clock::setSeconds(std::nullopt);
}

void ChannelTest::TearDown()
{
    // Queued events and the factory may refer to objects of the test that has just run, so both go
    // before the next test starts.
    lang::event::clearEvents();
    channel::setInterstitialFactory(nullptr);
    cirrel::Clock::setSeconds(std::nullopt);
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck()) << "a Java exception was left pending";
    testsupport::FakeCloudTest::TearDown();
}

} // namespace channeltest
