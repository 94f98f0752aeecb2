#include "FuzzJvm.h"

#include "java/Jni.h"
#include "java/LocalRef.h"

#include "support/jvm/Jvm.h"
#include "support/webview/WebViewStandIn.h"

#include <cstdio>
#include <cstdlib>

// The VM handles SIGSEGV itself (null checks, safepoints) and keeps memory it never frees.
extern "C" const char* __asan_default_options()
{
    return "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0";
}

namespace fuzzjvm {

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    testjvm::start();
    testwebview::reset();
}

void setInstalled(const std::vector<std::string>& programs)
{
    JNIEnv* env = java::jni::getJNIEnv();
    java::LocalRef stringClass(java::jni::FindClass("java/lang/String"));
    java::LocalRef list(
        env->NewObjectArray(static_cast<jsize>(programs.size()), static_cast<jclass>(stringClass.get()), nullptr));
    for (size_t i = 0; i < programs.size(); ++i) {
        java::LocalRef text(java::jni::NewStringUTF(programs[i]));
        env->SetObjectArrayElement(static_cast<jobjectArray>(list.get()), static_cast<jsize>(i), text.get());
    }
    java::LocalRef launcher(java::jni::FindClass("com/zelvor/morvane/Launcher"));
    // The signature stands for a static method that takes a String array and returns nothing; it
    // has to match the Java class exactly.
    const jmethodID set =
        env->GetStaticMethodID(static_cast<jclass>(launcher.get()), "setInstalled", "([Ljava/lang/String;)V");
    env->CallStaticVoidMethod(static_cast<jclass>(launcher.get()), set, list.get());
    // A Java exception stays pending after the call returns, and most JNI functions must not be
    // called while it does, so it is printed and ends the process.
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        std::abort();
    }
}

void dropJournals()
{
    testwebview::takeCalls();
    testwebview::takeServiceCalls();
    testjvm::takeOutput();
}

} // namespace fuzzjvm
