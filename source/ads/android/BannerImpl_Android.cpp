/*
 * Joins the C++ banner to its Java wrapper in both directions. Calls such as hide go through
 * m_impl to the Java object at once. Reports come back through the natives, which post tasks;
 * where listeners are concerned, the task finds the dispatcher by its handle and walks them. The
 * constructor must have set m_impl before another method runs, since it is used unchecked.
 */
#include "ads/Banner.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

// The member bodies of PlatformAd are in JavaAd.h, which Banner.h does not include; this
// instantiation gives callers of Banner something to link to.
template class detail::PlatformAd<BannerListener, BannerCallbackDispatcher>;

class Banner::Impl : public detail::AdImpl<BannerCallbackDispatcher>
{
public:
    Impl(const std::string& publisherId, const std::string& zoneId, const std::string& position, Banner* owner)
        : AdImpl("com/zelvor/morvane/BannerAdWrapper", {"show", "hide", "request", "setTargetingParams", "destroy"},
                 publisherId, zoneId, position, owner)
    {
    }
};

void BannerCallbackDispatcher::onBannerAdRequestCompleted(unsigned char success, const std::string& network)
{
    // A listener may let the ad go, and this dispatcher with it, so nothing after the walk may
    // touch a member.
    each([&](BannerListener& l) { l.onBannerRequestCompleted(*owner, success != 0); });
    detail::reportRequested("Banner", success != 0, network);
}

Banner::Banner(const std::string& publisherId, const std::string& zoneId, const std::string& position)
{
    // If Impl throws, the banner never comes to exist and no handle has been registered.
    m_impl = new Impl(publisherId, zoneId, position, this);
}

Banner::~Banner() = default;

void Banner::hide()
{
    m_impl->java.call("hide");
}

} // namespace ads

using ads::Banner;
using ads::BannerCallbackDispatcher;
using ads::BannerListener;
using namespace ads::detail;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdWasHidden(JNIEnv*, jobject, jlong handle)
{
    postToListeners<BannerCallbackDispatcher>(handle, [](BannerListener& l, Banner& ad) { l.onBannerHidden(ad); });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdSizeChanged(JNIEnv*, jobject, jlong handle,
                                                                                   jint width, jint height)
{
    // Width and height are captured by value, since the task may run after this native has
    // returned.
    postToListeners<BannerCallbackDispatcher>(
        handle, [width, height](BannerListener& l, Banner& ad) { l.onBannerSizeChanged(ad, width, height); });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdClicked(JNIEnv* env, jobject, jlong,
                                                                               jstring network)
{
    postReport(env, network, "Banner", &reportClick);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdShown(JNIEnv* env, jobject, jlong,
                                                                             jstring network)
{
    postReport(env, network, "Banner", &reportShown);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdRequestCompleted(JNIEnv* env, jobject,
                                                                                        jlong handle,
                                                                                        jboolean success,
                                                                                        jstring network)
{
    postRequestCompleted(env, handle, success, network, "Banner",
                         &BannerCallbackDispatcher::onBannerAdRequestCompleted);
}

} // extern "C"
