#include "ads/Expandable.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

class Expandable::Impl : public detail::AdImpl<ExpandableCallbackDispatcher>
{
public:
    Impl(const std::string& publisherId, const std::string& zoneId, const std::string& position, Expandable* owner)
        : AdImpl("com/zelvor/morvane/ExpandableAdWrapper",
                 {"show", "request", "hide", "setTargetingParams", "destroy"}, publisherId, zoneId, position, owner)
    {
    }
};

void ExpandableCallbackDispatcher::onExpandableAdRequestCompleted(bool success, const std::string& network)
{
    each([&](ExpandableListener& l) { l.onExpandableRequestCompleted(*owner, success); });
    detail::reportRequested("Expandable", success, network);
}

Expandable::Expandable(const std::string& publisherId, const std::string& zoneId, const std::string& position)
    : m_impl(new Impl(publisherId, zoneId, position, this))
{
}

Expandable::~Expandable() = default;

void Expandable::show() { m_impl->java.call("show"); }
void Expandable::hide() { m_impl->java.call("hide"); }
void Expandable::request() { m_impl->java.call("request"); }
void Expandable::setTargetingParams(const std::map<std::string, std::string>& params) { m_impl->setTargetingParams(params); }
std::string Expandable::publisherId() const { return m_impl->publisherId; }
std::string Expandable::zoneId() const { return m_impl->zoneId; }
std::string Expandable::position() const { return m_impl->position; }
void Expandable::addListener(ExpandableListener* listener) { m_impl->dispatcher.add(listener); }
void Expandable::removeListener(ExpandableListener* listener) { m_impl->dispatcher.remove(listener); }
void Expandable::setListener(ExpandableListener* listener) { m_impl->dispatcher.add(listener); }

} // namespace ads

using ads::ExpandableCallbackDispatcher;
using ads::ExpandableListener;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWillExpand(JNIEnv*, jobject,
                                                                                         jlong handle)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(handle, [](ExpandableCallbackDispatcher& d) {
        d.each([&](ExpandableListener& l) { l.onExpandableWillExpand(*d.owner); });
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWasHidden(JNIEnv*, jobject,
                                                                                        jlong handle)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(handle, [](ExpandableCallbackDispatcher& d) {
        d.each([&](ExpandableListener& l) { l.onExpandableHidden(*d.owner); });
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdSizeChanged(JNIEnv*, jobject,
                                                                                          jlong handle, jint width,
                                                                                          jint height)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(
        handle, [width, height](ExpandableCallbackDispatcher& d) {
            d.each([&](ExpandableListener& l) { l.onExpandableSizeChanged(*d.owner, width, height); });
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdClicked(JNIEnv* env, jobject,
                                                                                       jlong handle, jstring network)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](ExpandableCallbackDispatcher&) {
            ads::detail::reportClick("Expandable", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdShown(JNIEnv* env, jobject,
                                                                                     jlong handle, jstring network)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(
        handle, [text = ads::detail::networkText(env, network)](ExpandableCallbackDispatcher&) {
            ads::detail::reportShown("Expandable", text);
        });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdRequestCompleted(
    JNIEnv* env, jobject, jlong handle, jboolean success, jstring network)
{
    ads::detail::postToDispatcher<ExpandableCallbackDispatcher>(
        handle, [success, text = ads::detail::networkText(env, network)](ExpandableCallbackDispatcher& d) {
            d.onExpandableAdRequestCompleted(success != JNI_FALSE, text);
        });
}

} // extern "C"
