/*
 * Drives the Java expandable ad and brings its reports back to the game. The constructor makes the
 * Impl, which creates the Java object with a fresh handle; show, hide and request then go straight
 * to Java. The natives post tasks, so listeners run at a later frame, not inside the Java call.
 * Clicks and shows skip the listeners and go to analytics.
 */
#include "ads/Expandable.h"
#include "ads/android/AdNatives.h"
#include "ads/android/JavaAd.h"

namespace ads {

// Emits the shared methods for this type; without it, users of Expandable.h could not link
// addListener, whose body is in JavaAd.h.
template class detail::PlatformAd<ExpandableListener, ExpandableCallbackDispatcher>;

class Expandable::Impl : public detail::AdImpl<ExpandableCallbackDispatcher>
{
public:
    // Only the methods named here can be called later; find throws for another name.
    Impl(const std::string& publisherId, const std::string& zoneId, const std::string& position, Expandable* owner)
        : AdImpl("com/zelvor/morvane/ExpandableAdWrapper",
                 {"show", "request", "hide", "setTargetingParams", "destroy"}, publisherId, zoneId, position, owner)
    {
    }
};

// success is already a bool here: postRequestCompleted takes the parameter type from this handler
// and casts the jboolean to it, so JNI_TRUE arrives as true.
void ExpandableCallbackDispatcher::onExpandableAdRequestCompleted(bool success, const std::string& network)
{
    each([&](ExpandableListener& l) { l.onExpandableRequestCompleted(*owner, success); });
    detail::reportRequested("Expandable", success, network);
}

Expandable::Expandable(const std::string& publisherId, const std::string& zoneId, const std::string& position)
{
    m_impl = new Impl(publisherId, zoneId, position, this);
}

// When the Impl is destroyed, ~AdImpl unregisters the handle first, and only then does its JavaAd
// member call Java destroy.
Expandable::~Expandable() = default;

void Expandable::hide()
{
    m_impl->java.call("hide");
}

} // namespace ads

using ads::Expandable;
using ads::ExpandableCallbackDispatcher;
using ads::ExpandableListener;
using namespace ads::detail;

extern "C" {

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWillExpand(JNIEnv*, jobject,
                                                                                         jlong handle)
{
    // If the ad has gone by the frame, findHandle returns null and the call is dropped.
    postToListeners<ExpandableCallbackDispatcher>(
        handle, [](ExpandableListener& l, Expandable& ad) { l.onExpandableWillExpand(ad); });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdWasHidden(JNIEnv*, jobject,
                                                                                        jlong handle)
{
    postToListeners<ExpandableCallbackDispatcher>(
        handle, [](ExpandableListener& l, Expandable& ad) { l.onExpandableHidden(ad); });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdSizeChanged(JNIEnv*, jobject,
                                                                                          jlong handle, jint width,
                                                                                          jint height)
{
    postToListeners<ExpandableCallbackDispatcher>(handle, [width, height](ExpandableListener& l, Expandable& ad) {
        l.onExpandableSizeChanged(ad, width, height);
    });
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdClicked(JNIEnv* env, jobject,
                                                                                       jlong, jstring network)
{
    postReport(env, network, "Expandable", &reportClick);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdShown(JNIEnv* env, jobject,
                                                                                     jlong, jstring network)
{
    postReport(env, network, "Expandable", &reportShown);
}

JNIEXPORT void JNICALL Java_com_zelvor_morvane_ExpandableAdWrapper_onExpandableAdRequestCompleted(
    JNIEnv* env, jobject, jlong handle, jboolean success, jstring network)
{
    postRequestCompleted(env, handle, success, network, "Expandable",
                         &ExpandableCallbackDispatcher::onExpandableAdRequestCompleted);
}

} // extern "C"
