#include "ads/Interstitial.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

class Interstitial::Impl : public detail::AdImpl<InterstitialCallbackDispatcher>
{
public:
    Impl(const std::string& publisherId, const std::string& zoneId, const std::string& position, Interstitial* owner)
        : AdImpl("com/zelvor/morvane/InterstitialAdWrapper", {"show", "request", "setTargetingParams", "destroy"},
                 publisherId, zoneId, position, owner)
    {
    }
};

void InterstitialCallbackDispatcher::onInterstitialAdRequestCompleted(unsigned char success,
                                                                      const std::string& network)
{
    each([&](InterstitialListener& l) { l.onInterstitialRequestCompleted(*owner, success != 0); });
    detail::reportRequested("Interstitial", success != 0, network);
}

Interstitial::Interstitial(const std::string& publisherId, const std::string& zoneId, const std::string& position)
    : m_impl(new Impl(publisherId, zoneId, position, this))
{
}

Interstitial::~Interstitial() = default;

void Interstitial::show() { m_impl->java.call("show"); }
void Interstitial::request() { m_impl->java.call("request"); }
void Interstitial::setTargetingParams(const std::map<std::string, std::string>& params) { m_impl->setTargetingParams(params); }
std::string Interstitial::publisherId() const { return m_impl->publisherId; }
std::string Interstitial::zoneId() const { return m_impl->zoneId; }
std::string Interstitial::position() const { return m_impl->position; }
void Interstitial::addListener(InterstitialListener* listener) { m_impl->dispatcher.add(listener); }
void Interstitial::removeListener(InterstitialListener* listener) { m_impl->dispatcher.remove(listener); }
void Interstitial::setListener(InterstitialListener* listener) { m_impl->dispatcher.add(listener); }

} // namespace ads

using ads::InterstitialCallbackDispatcher;
using ads::InterstitialListener;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdHidden(JNIEnv*, jobject,
                                                                                         jlong handle)
{
    ads::detail::postToDispatcher<InterstitialCallbackDispatcher>(handle, [](InterstitialCallbackDispatcher& d) {
        d.each([&](InterstitialListener& l) { l.onInterstitialHidden(*d.owner); });
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdClicked(JNIEnv* env, jobject,
                                                                                          jlong handle,
                                                                                          jstring network)
{
    ads::detail::postToDispatcher<InterstitialCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](InterstitialCallbackDispatcher&) {
            ads::detail::reportClick("Interstitial", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdShown(JNIEnv* env, jobject,
                                                                                        jlong handle,
                                                                                        jstring network)
{
    ads::detail::postToDispatcher<InterstitialCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](InterstitialCallbackDispatcher&) {
            ads::detail::reportShown("Interstitial", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_InterstitialAdWrapper_onInterstitialAdRequestCompleted(
    JNIEnv* env, jobject, jlong handle, jboolean success, jstring network)
{
    ads::detail::postToDispatcher<InterstitialCallbackDispatcher>(
        handle, [success, text = ads::detail::networkText(env, network)](InterstitialCallbackDispatcher& d) {
            d.onInterstitialAdRequestCompleted(success, text);
        });
}

} // extern "C"
