/*
 * Lets C++ tests run the engine through Java: each call goes by method ID to a MyRenderer object,
 * whose native methods lead back to the entry points bound by registerRenderer. The constructor
 * only makes the object and looks up the IDs, so registration is a separate step to take before
 * start. After every call a pending Java exception is turned into a test failure and cleared.
 */
#include "GameRenderer.h"

#include "framework/android/JNIMain.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"

#include <gtest/gtest.h>

#include <mutex>

namespace gametest {

namespace {

// A JNIEnv belongs to one thread, so it is fetched at each use and not kept.
JNIEnv* env()
{
    return java::jni::getJNIEnv();
}

void registerOnce()
{
    java::ClassRef<java::LocalRef> cls{std::string("com/zelvor/morvane/MyRenderer")};
    const JNINativeMethod natives[] = {
        {const_cast<char*>("nativeInit"), const_cast<char*>("(IILjava/lang/String;)Z"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativeInit)},
        {const_cast<char*>("nativeUpdate"), const_cast<char*>("()Z"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativeUpdate)},
        {const_cast<char*>("nativeInput"), const_cast<char*>("(IFFI)V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativeInput)},
        {const_cast<char*>("nativePause"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativePause)},
        {const_cast<char*>("nativeResume"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativeResume)},
        {const_cast<char*>("nativeDeinit"), const_cast<char*>("()V"),
         reinterpret_cast<void*>(&Java_com_zelvor_morvane_MyRenderer_nativeDeinit)},
    };
    // A failed assertion merely returns from this function, which call_once counts as done, so
    // registration is not tried a second time.
    ASSERT_EQ(JNI_OK, env()->RegisterNatives(cls.get(), natives, 6));
}

void expectNoJavaException(const char* call)
{
    if (env()->ExceptionCheck()) {
        // The description needs the exception still pending, so it comes before the clear. Without
        // the clear, most later JNI calls would not be allowed.
        env()->ExceptionDescribe();
        env()->ExceptionClear();
        ADD_FAILURE() << call << " left a Java exception";
    }
}

} // namespace

void registerRenderer()
{
    static std::once_flag registered;
    std::call_once(registered, registerOnce);
}

Renderer::Renderer()
{
    java::ClassRef<java::LocalRef> cls{std::string("com/zelvor/morvane/MyRenderer")};
    object = java::LocalRef(env()->NewObject(cls.get(), java::jni::GetMethodID(cls.get(), "<init>", "()V")));
    // Names and signatures must match the table in registerOnce.
    init = java::jni::GetMethodID(cls.get(), "nativeInit", "(IILjava/lang/String;)Z");
    update = java::jni::GetMethodID(cls.get(), "nativeUpdate", "()Z");
    input = java::jni::GetMethodID(cls.get(), "nativeInput", "(IFFI)V");
    pause = java::jni::GetMethodID(cls.get(), "nativePause", "()V");
    resume = java::jni::GetMethodID(cls.get(), "nativeResume", "()V");
    deinit = java::jni::GetMethodID(cls.get(), "nativeDeinit", "()V");
}

bool Renderer::start(int width, int height, const std::string& appdata)
{
    java::StringRef<java::LocalRef> path(appdata);
    const bool started = env()->CallBooleanMethod(object.get(), init, width, height, path.get()) != JNI_FALSE;
    expectNoJavaException("nativeInit");
    return started;
}

bool Renderer::frame()
{
    const bool running = env()->CallBooleanMethod(object.get(), update) != JNI_FALSE;
    expectNoJavaException("nativeUpdate");
    return running;
}

void Renderer::touch(int action, float x, float y, int id)
{
    // CallVoidMethod is variadic, where a float travels as a double; the casts spell that out,
    // though the Java parameters are floats.
    env()->CallVoidMethod(object.get(), input, action, static_cast<jdouble>(x), static_cast<jdouble>(y), id);
    expectNoJavaException("nativeInput");
}

void Renderer::call(jmethodID method)
{
    env()->CallVoidMethod(object.get(), method);
    expectNoJavaException("a lifecycle call");
}

} // namespace gametest
