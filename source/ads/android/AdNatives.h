/*
 * Declares the C entry points through which the Java ad wrappers tell the game what an ad did.
 * Hidden, size-changed and will-expand calls go to the ad's listeners and are lost if the ad has
 * gone by the frame. Clicked and shown calls go to analytics alone. A completed request does both,
 * and still goes to analytics when the ad has gone. The definitions stand beside each ad type's
 * wrapper, so a changed signature must be changed in both places.
 */
#pragma once

#include <jni.h>

// The natives of the ad wrapper classes, exported under the names Java resolves them
// by. Each posts its report to the frame and returns at once; none lets an exception
// through. The handle is the serial number the wrapper was made with.
extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdWasHidden(JNIEnv*, jobject, jlong);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdSizeChanged(JNIEnv*, jobject, jlong, jint,
                                                                                   jint);
// The handle is not read here: the report names only the ad type and network, so no live ad is
// needed.
JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdClicked(JNIEnv*, jobject, jlong, jstring);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdShown(JNIEnv*, jobject, jlong, jstring);
// The jstring is a local reference that ends when the native returns, so its text is copied out
// before the task is posted.
JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdRequestCompleted(JNIEnv*, jobject, jlong,
                                                                                        jboolean, jstring);

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWillExpand(JNIEnv*, jobject, jlong);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWasHidden(JNIEnv*, jobject, jlong);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdSizeChanged(JNIEnv*, jobject, jlong,
                                                                                           jint, jint);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdClicked(JNIEnv*, jobject, jlong,
                                                                                       jstring);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdShown(JNIEnv*, jobject, jlong,
                                                                                     jstring);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdRequestCompleted(JNIEnv*, jobject,
                                                                                                jlong, jboolean,
                                                                                                jstring);

// Interstitials have neither a size nor an expand native, matching their listener.
JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdHidden(JNIEnv*, jobject, jlong);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdClicked(JNIEnv*, jobject, jlong,
                                                                                           jstring);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdShown(JNIEnv*, jobject, jlong,
                                                                                         jstring);
JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdRequestCompleted(JNIEnv*,
                                                                                                    jobject, jlong,
                                                                                                    jboolean, jstring);

} // extern "C"
