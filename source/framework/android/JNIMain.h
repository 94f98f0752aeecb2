#pragma once

#include "gr/Context.h"

#include <jni.h>

#include <cstdint>

// The main unit of the Android build: the renderer's entry points, which start,
// drive and stop the engine. The Java side calls them all on its renderer thread,
// one at a time; none lets an exception into the VM.
namespace framework {

class App;
class OSInterface;

jboolean nativeInit(JNIEnv* env, jobject caller, jint width, jint height, jstring appDataPath);
jboolean nativeUpdate(JNIEnv* env, jobject caller);
void nativeInput(JNIEnv* env, jobject caller, jint action, jfloat x, jfloat y, jint pointerId);
void nativeKeyInput(JNIEnv* env, jobject caller, jint keyCode, jint down, jint character);
jboolean nativeResize(JNIEnv* env, jobject caller, jint width, jint height);
void nativePause(JNIEnv* env, jobject caller);
void nativeResume(JNIEnv* env, jobject caller);
void nativeDeinit(JNIEnv* env, jobject caller);
void nativeLoadFromUrl(JNIEnv* env, jobject caller, jstring url);
jint nativeGetPossibleOrientations(JNIEnv* env, jobject caller);

namespace detail {

// Seams for tests; null puts back the monotonic clock and the GL ES 2 factory.
using Clock = int64_t (*)();
using ContextFactory = gr::Context* (*)(int width, int height, gr::Context::OrientationType orientation);
void setClock(Clock clock);
void setContextFactory(ContextFactory factory);
// Makes the application in place of the game's init hook when set; null puts the
// hook back.
using AppFactory = App* (*)(OSInterface* os, gr::Context* context);
void setAppFactory(AppFactory factory);
// The application the entry points drive between start-up and shutdown, or null.
App* drivenApp();
// Whether the entry points drive the process's single application: deleting or
// replacing it then would leave them calling a deleted object.
bool appIsDriven();

} // namespace detail

} // namespace framework

#define CX_RENDERER_EXPORTS(CLS)                                                                                   \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeInit(JNIEnv*, jobject, jint, jint, jstring); \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeUpdate(JNIEnv*, jobject);                    \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeInput(JNIEnv*, jobject, jint, jfloat, jfloat,    \
                                                                        jint);                                     \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeKeyInput(JNIEnv*, jobject, jint, jint, jint);    \
    JNIEXPORT jboolean JNICALL Java_com_zelvor_morvane_##CLS##_nativeResize(JNIEnv*, jobject, jint, jint);        \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativePause(JNIEnv*, jobject);                         \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeResume(JNIEnv*, jobject);                        \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeDeinit(JNIEnv*, jobject);                        \
    JNIEXPORT void JNICALL Java_com_zelvor_morvane_##CLS##_nativeLoadFromUrl(JNIEnv*, jobject, jstring);          \
    JNIEXPORT jint JNICALL Java_com_zelvor_morvane_##CLS##_nativeGetPossibleOrientations(JNIEnv*, jobject);

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

CX_RENDERER_EXPORTS(MyRenderer)
CX_RENDERER_EXPORTS(MyLegacyRenderer)

} // extern "C"

#undef CX_RENDERER_EXPORTS
