#pragma once

#include <jni.h>

// The natives of the service classes of the Java side, exported under the names
// Java resolves them by. Each posts its report to the frame and returns at once;
// none lets an exception through.
//
// The rule of the platform registries these reports go through: a listener is called
// with no lock held that addListener, removeListener or a report from Java takes, so
// it may wait for any thread that calls them. Each entry is looked up just before its
// call, and a remove waits for the listener's calls under way on other threads, so
// once removeListener returns nobody hears a report through it. A listener must not
// wait for a thread that removes that same listener.
extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoStarted(JNIEnv* env, jobject caller,
                                                                                  jlong handle);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_MediaPlayerWrapper_onVideoEnded(JNIEnv* env, jobject caller,
                                                                                jlong handle, jint reason, jfloat a,
                                                                                jfloat b);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_LocalNotificationsWrapper_notificationReceived(JNIEnv* env,
                                                                                              jobject caller,
                                                                                              jstring text);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteRegistrationID(
    JNIEnv* env, jobject caller, jstring token);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_RemoteNotificationsClientWrapper_announceRemoteMessage(
    JNIEnv* env, jobject caller, jstring message);

} // extern "C"
