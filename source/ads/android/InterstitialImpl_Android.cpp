/*
 * Ties the interstitial to its Java wrapper: commands go down through m_impl, and reports come up
 * through the natives as posted tasks. No native calls a listener itself, so listeners run on the
 * game thread and may even let the ad go. Hiding exists only as a report, since no hide method is
 * looked up or offered.
 */
#include "ads/Interstitial.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

template class detail::PlatformAd<InterstitialListener, InterstitialCallbackDispatcher>;

class Interstitial::Impl : public detail::AdImpl<InterstitialCallbackDispatcher>
{
public:
    // The list leaves out hide, so java.call("hide") would throw "No method hide".
    Impl(const std::string& publisherId, const std::string& zoneId, const std::string& position, Interstitial* owner)
        : AdImpl("com/zelvor/morvane/InterstitialAdWrapper", {"show", "request", "setTargetingParams", "destroy"},
                 publisherId, zoneId, position, owner)
    {
    }
};

void InterstitialCallbackDispatcher::onInterstitialAdRequestCompleted(unsigned char success,
                                                                      const std::string& network)
{
    // owner is read during the walk, while the dispatcher lives; reportRequested uses only the
    // arguments, as a listener may have destroyed the ad.
    each([&](InterstitialListener& l) { l.onInterstitialRequestCompleted(*owner, success != 0); });
    detail::reportRequested("Interstitial", success != 0, network);
}

Interstitial::Interstitial(const std::string& publisherId, const std::string& zoneId, const std::string& position)
{
    m_impl = new Impl(publisherId, zoneId, position, this);
}

Interstitial::~Interstitial() = default;

} // namespace ads

using ads::Interstitial;
using ads::InterstitialCallbackDispatcher;
using ads::InterstitialListener;
using namespace ads::detail;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdHidden(JNIEnv*, jobject,
                                                                                         jlong handle)
{
    postToListeners<InterstitialCallbackDispatcher>(
        handle, [](InterstitialListener& l, Interstitial& ad) { l.onInterstitialHidden(ad); });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdClicked(JNIEnv* env, jobject,
                                                                                          jlong,
                                                                                          jstring network)
{
    // The network name is read now, while the jstring is valid; reportClick runs later with the
    // copied text.
    postReport(env, network, "Interstitial", &reportClick);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdShown(JNIEnv* env, jobject,
                                                                                        jlong,
                                                                                        jstring network)
{
    postReport(env, network, "Interstitial", &reportShown);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdRequestCompleted(
    JNIEnv* env, jobject, jlong handle, jboolean success, jstring network)
{
    // With the ad alive the handler above reports the request; otherwise the task does, so the two
    // never both report it.
    postRequestCompleted(env, handle, success, network, "Interstitial",
                         &InterstitialCallbackDispatcher::onInterstitialAdRequestCompleted);
}

} // extern "C"
