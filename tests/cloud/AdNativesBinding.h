/*
 * Binds the C++ callbacks of the three ad wrapper classes to the running VM, so that a test can
 * fire them from the Java side. The rows are registered one at a time, and each looks its class up
 * anew.
 */
#pragma once

#include "ads/android/AdNatives.h"
#include "java/ClassRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <gtest/gtest.h>

#include <string>

namespace adstest {

// The test binary is no library the VM loads: the ad wrappers' natives are bound
// by hand; a name or signature that does not match the Java side fails here.
inline void bindAdNatives()
{
    struct Binding
    {
        const char* cls;
        const char* name;
        const char* signature;
        void* fn;
    };
// Class and method are spelled once: the row for onBannerAdWasHidden gets
// "com/zelvor/morvane/BannerAdWrapper" as its class and the address of
// Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdWasHidden. The cast drops the function's type,
// so the signature must be kept in step with its parameters by hand.
#define CX_NATIVE(cls, name, sig) {"com/zelvor/morvane/" #cls, #name, sig, reinterpret_cast<void*>(&Java_com_zelvor_morvane_##cls##_##name)}
    const Binding bindings[] = {
        CX_NATIVE(BannerAdWrapper, onBannerAdWasHidden, "(J)V"),
        CX_NATIVE(BannerAdWrapper, onBannerAdSizeChanged, "(JII)V"),
        CX_NATIVE(BannerAdWrapper, onBannerAdClicked, "(JLjava/lang/String;)V"),
        CX_NATIVE(BannerAdWrapper, onBannerAdShown, "(JLjava/lang/String;)V"),
        CX_NATIVE(BannerAdWrapper, onBannerAdRequestCompleted, "(JZLjava/lang/String;)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdWillExpand, "(J)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdWasHidden, "(J)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdSizeChanged, "(JII)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdClicked, "(JLjava/lang/String;)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdShown, "(JLjava/lang/String;)V"),
        CX_NATIVE(ExpandableAdWrapper, onExpandableAdRequestCompleted, "(JZLjava/lang/String;)V"),
        CX_NATIVE(InterstitialAdWrapper, onInterstitialAdHidden, "(J)V"),
        CX_NATIVE(InterstitialAdWrapper, onInterstitialAdClicked, "(JLjava/lang/String;)V"),
        CX_NATIVE(InterstitialAdWrapper, onInterstitialAdShown, "(JLjava/lang/String;)V"),
        CX_NATIVE(InterstitialAdWrapper, onInterstitialAdRequestCompleted, "(JZLjava/lang/String;)V"),
    };
#undef CX_NATIVE
    JNIEnv* env = java::jni::getJNIEnv();
    for (const Binding& b : bindings) {
        java::ClassRef<java::LocalRef> cls{std::string(b.cls)};
        // Some jni.h headers declare these two fields as plain char*, hence the casts;
        // RegisterNatives only reads the strings.
        JNINativeMethod method{const_cast<char*>(b.name), const_cast<char*>(b.signature), b.fn};
        // ASSERT_EQ leaves this function at the first mismatch, so the rows after it stay unbound
        // while the calling test goes on.
        ASSERT_EQ(env->RegisterNatives(cls.get(), &method, 1), JNI_OK) << b.name;
    }
}

} // namespace adstest
