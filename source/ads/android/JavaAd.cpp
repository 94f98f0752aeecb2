/*
 * Makes and calls the Java ad objects, keeps the table of live handles, and sends ad reports to
 * analytics. A JavaAd resolves its class and methods once, so a later call needs only a name
 * search. Handles link the two sides: the ad registers its dispatcher under a number, Java passes
 * the number back, and a posted task looks it up. Java thus holds no C++ pointer that could
 * outlive the ad.
 */
#include "ads/android/JavaAd.h"

#include "java/ClassRef.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/StringRef.h"
#include "lang/analytics.h"
#include "lang/event.h"
#include "lang/log.h"
#include "pf/JavaText.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace ads::detail {

namespace {

using JString = java::StringRef<java::LocalRef>;

// A new method with other parameters needs its own case here, as GetMethodID matches the signature
// too.
const char* signatureOf(const char* method)
{
    return std::strcmp(method, "setTargetingParams") == 0 ? "(Ljava/lang/String;)V" : "()V";
}

struct Handles
{
    std::mutex mutex;
    std::map<jlong, DispatcherBase*> live;
    // Starts at 1 and counts up, so 0 is not handed out.
    std::atomic<jlong> next{1};
};

Handles& handles()
{
    static Handles h;
    return h;
}

} // namespace

JavaAd::JavaAd(const char* classPath, std::initializer_list<const char*> methods, const std::string& publisherId,
               const std::string& zoneId, const std::string& position, jlong handle)
    : m_class(java::LocalRef(java::jni::FindClass(classPath)))
{
    const auto cls = static_cast<jclass>(m_class.get());
    // The names are kept as pointers, so they must outlive this object, as literals do.
    for (const char* method : methods)
        m_methods.emplace_back(method, java::jni::GetMethodID(cls, method, signatureOf(method)));
    const jmethodID constructor =
        java::jni::GetMethodID(cls, "<init>", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;J)V");
    // These are named locals because args holds bare references that must last until NewObjectA
    // returns.
    const JString jposition(position);
    const JString jzone(zoneId);
    const JString jpublisher(publisherId);
    JNIEnv* env = java::jni::getJNIEnv();
    const jvalue args[4] = {java::detail::toValue(static_cast<jobject>(jpublisher.get())),
                            java::detail::toValue(static_cast<jobject>(jzone.get())),
                            java::detail::toValue(static_cast<jobject>(jposition.get())),
                            java::detail::toValue(handle)};
    java::LocalRef object(env->NewObjectA(cls, constructor, args));
    if (!object) {
        // The Java exception must be cleared before other JNI work; the C++ one thrown next does
        // not carry its text.
        if (env->ExceptionCheck())
            env->ExceptionClear();
        throw java::JavaException(lang::Format("NewObject failed"));
    }
    m_object = java::GlobalRef(object);
}

JavaAd::~JavaAd()
{
    // An exception that left a destructor would end the program. ~AdImpl has already unregistered
    // the handle, so a report that destroy sets off reaches no listener.
    try {
        call("destroy");
    } catch (const std::exception& e) {
        lang::log::log("Ads", __FILE__, "~JavaAd", __LINE__, 1, "destroy failed: %s", e.what());
    }
}

jmethodID JavaAd::find(const char* method) const
{
    // Compares text, not pointers, as equal literals may have different addresses.
    for (const auto& [name, id] : m_methods)
        if (std::strcmp(name, method) == 0)
            return id;
    throw java::JavaException(lang::Format("No method {0}", method));
}

void JavaAd::call(const char* method) const
{
    java::jni::CallMethod<void>(m_object.get(), find(method));
}

void JavaAd::call(const char* method, const std::string& text) const
{
    const JString jtext(text);
    java::jni::CallMethod<void>(m_object.get(), find(method), static_cast<jobject>(jtext.get()));
}

jlong newHandle()
{
    return handles().next.fetch_add(1);
}

void registerHandle(jlong handle, DispatcherBase* dispatcher)
{
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.live[handle] = dispatcher;
}

void unregisterHandle(jlong handle)
{
    Handles& h = handles();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.live.erase(handle);
}

DispatcherBase* findHandle(jlong handle)
{
    Handles& h = handles();
    // The lock covers the search alone; the pointer is good only until the ad is destroyed, so
    // tasks look it up when they run and do not keep it.
    std::lock_guard<std::mutex> lock(h.mutex);
    const auto it = h.live.find(handle);
    return it == h.live.end() ? nullptr : it->second;
}

void postTask(std::function<void()> task) noexcept
{
    try {
        lang::event::post(lang::event::RUN, std::move(task));
    } catch (const std::exception& e) {
        lang::log::log("Ads", __FILE__, "postTask", __LINE__, 1, "Ad callback dropped: %s", e.what());
    }
}

std::string networkText(JNIEnv* env, jstring network) noexcept
{
    if (!network)
        return std::string();
    // Text that cannot be read counts as "", so the report is still sent.
    try {
        return pf::detail::javaText(env, network);
    } catch (const std::exception&) {
        return std::string();
    }
}

void reportClick(const char* adType, const std::string& network)
{
    lang::analytics::log("BurstlyAdClicked", {{"AdType", adType}, {"Network", network}});
}

void reportShown(const char* adType, const std::string& network)
{
    lang::analytics::log("BurstlyAdShown", {{"AdType", adType}, {"Network", network}});
}

void reportRequested(const char* adType, bool success, const std::string& network)
{
    std::map<std::string, std::string> parameters{{"AdType", adType}, {"Success", success ? "true" : "false"}};
    // An unknown network is left out: "Banner", true and "" give AdType=Banner, Success=true. The
    // clicked and shown events send Network even when it is empty.
    if (!network.empty())
        parameters["Network"] = network;
    lang::analytics::log("BurstlyAdRequested", parameters);
}

} // namespace ads::detail
