#include "ads/Banner.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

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
    each([&](BannerListener& l) { l.onBannerRequestCompleted(*owner, success != 0); });
    detail::reportRequested("Banner", success != 0, network);
}

Banner::Banner(const std::string& publisherId, const std::string& zoneId, const std::string& position)
    : m_impl(new Impl(publisherId, zoneId, position, this))
{
}

Banner::~Banner() = default;

void Banner::show() { m_impl->java.call("show"); }
void Banner::hide() { m_impl->java.call("hide"); }
void Banner::request() { m_impl->java.call("request"); }
void Banner::setTargetingParams(const std::map<std::string, std::string>& params) { m_impl->setTargetingParams(params); }
std::string Banner::publisherId() const { return m_impl->publisherId; }
std::string Banner::zoneId() const { return m_impl->zoneId; }
std::string Banner::position() const { return m_impl->position; }
void Banner::addListener(BannerListener* listener) { m_impl->dispatcher.add(listener); }
void Banner::removeListener(BannerListener* listener) { m_impl->dispatcher.remove(listener); }
void Banner::setListener(BannerListener* listener) { m_impl->dispatcher.add(listener); }

} // namespace ads

using ads::BannerCallbackDispatcher;
using ads::BannerListener;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdWasHidden(JNIEnv*, jobject, jlong handle)
{
    ads::detail::postToDispatcher<BannerCallbackDispatcher>(handle, [](BannerCallbackDispatcher& d) {
        d.each([&](BannerListener& l) { l.onBannerHidden(*d.owner); });
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdSizeChanged(JNIEnv*, jobject, jlong handle,
                                                                                   jint width, jint height)
{
    ads::detail::postToDispatcher<BannerCallbackDispatcher>(handle, [width, height](BannerCallbackDispatcher& d) {
        d.each([&](BannerListener& l) { l.onBannerSizeChanged(*d.owner, width, height); });
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdClicked(JNIEnv* env, jobject, jlong handle,
                                                                               jstring network)
{
    ads::detail::postToDispatcher<BannerCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](BannerCallbackDispatcher&) {
            ads::detail::reportClick("Banner", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdShown(JNIEnv* env, jobject, jlong handle,
                                                                             jstring network)
{
    ads::detail::postToDispatcher<BannerCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](BannerCallbackDispatcher&) {
            ads::detail::reportShown("Banner", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_BannerAdWrapper_onBannerAdRequestCompleted(JNIEnv* env, jobject,
                                                                                        jlong handle,
                                                                                        jboolean success,
                                                                                        jstring network)
{
    ads::detail::postToDispatcher<BannerCallbackDispatcher>(
        handle, [success, text = ads::detail::networkText(env, network)](BannerCallbackDispatcher& d) {
            d.onBannerAdRequestCompleted(success, text);
        });
}

} // extern "C"
