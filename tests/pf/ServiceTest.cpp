#include "ServiceTest.h"

#include "pf/JavaNatives.h"

#include "lang/event.h"

#include <gtest/gtest.h>

#include <mutex>

namespace pftest {

namespace {

// The test binary is no library the VM loads, so the exports are bound by hand;
// this also checks that their names and signatures match the Java declarations.
void bindNatives()
{
    // The reinterpret_cast hides the C++ parameter types from the compiler, so descriptor and
    // function must be kept in step by hand: (JIFF)V takes a long, an int and two floats and
    // returns nothing.
    struct Binding
    {
        const char* cls;
        JNINativeMethod method;
    } bindings[] = {
        {"com/zelvor/morvane/MediaPlayerWrapper",
         {const_cast<char*>("onVideoStarted"), const_cast<char*>("(J)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoStarted)}},
        {"com/zelvor/morvane/MediaPlayerWrapper",
         {const_cast<char*>("onVideoEnded"), const_cast<char*>("(JIFF)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoEnded)}},
        {"com/zelvor/morvane/LocalNotificationsWrapper",
         {const_cast<char*>("notificationReceived"), const_cast<char*>("(Ljava/lang/String;)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_LocalNotificationsWrapper_notificationReceived)}},
        {"com/zelvor/morvane/RemoteNotificationsClientWrapper",
         {const_cast<char*>("announceRemoteRegistrationID"), const_cast<char*>("(Ljava/lang/String;)V"),
          reinterpret_cast<void*>(
              &Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteRegistrationID)}},
        {"com/zelvor/morvane/RemoteNotificationsClientWrapper",
         {const_cast<char*>("announceRemoteMessage"), const_cast<char*>("(Ljava/lang/String;)V"),
          reinterpret_cast<void*>(&Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteMessage)}},
    };
    JNIEnv* env = java::jni::getJNIEnv();
    for (const Binding& b : bindings) {
        java::ClassRef<java::LocalRef> cls{std::string(b.cls)};
        const jint rc = env->RegisterNatives(cls.get(), &b.method, 1);
        // A failed registration leaves a Java exception pending; ExceptionDescribe prints and
        // clears it before the assertion ends the binding.
        if (env->ExceptionCheck())
            env->ExceptionDescribe();
        ASSERT_EQ(JNI_OK, rc) << b.cls << "." << b.method.name;
    }
}

} // namespace

void ServiceTest::SetUp()
{
    testjvm::JvmTest::SetUp();
    static std::once_flag bound;
    // A binding lasts as long as its Java class, so once per process is enough.
    std::call_once(bound, bindNatives);
    callJava<void>("com/zelvor/morvane/ServiceCalls", "reset", "()V");
    lang::event::clearEvents();
}

void ServiceTest::TearDown()
{
    // Events still queued may refer to objects of the test that is ending, so they are dropped,
    // not run.
    lang::event::clearEvents();
    callJava<void>("com/zelvor/morvane/ServiceCalls", "reset", "()V");
    EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck()) << "a Java exception was left pending";
    testjvm::JvmTest::TearDown();
}

std::string ServiceTest::takeCalls()
{
    // The returned std::string copies the characters before calls releases the Java string.
    java::StringRef<java::LocalRef> calls(
        callJava<jstring>("com/zelvor/morvane/ServiceCalls", "take", "()Ljava/lang/String;"));
    return calls.c_str();
}

void ServiceTest::setFailing(const char* method)
{
    JText name(method);
    // The failure stays switched on until the reset in TearDown.
    callJava<void>("com/zelvor/morvane/ServiceCalls", "setFailing", "(Ljava/lang/String;Z)V", name.get(), true);
}

} // namespace pftest
