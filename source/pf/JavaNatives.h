#pragma once

#include <jni.h>

// The natives of the service classes of the Java side, exported under the names
// Java resolves them by. Each posts its report to the frame and returns at once;
// none lets an exception through.
//
// The rule of the platform registries these reports go through: a listener is called
// with no lock held that addListener, removeListener or a report from Java takes, so
// it may wait for any thread that calls them. Each entry is looked up again just
// before its call, so that one removed meanwhile is not called.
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
