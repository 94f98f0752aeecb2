#pragma once

#include "ads/Ad.h"
#include "ads/AdDispatcher.h"
#include "ads/PlatformAd.h"
#include "java/GlobalRef.h"
#include "lang/Object.h"

#include <jni.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace ads::detail {

// One instance of a Java ad wrapper class: the class, the object and its methods.
class JavaAd
{
public:
    // Finds the class, looks up the methods in the order given (each "()V" except
    // setTargetingParams) and the constructor, and makes the object with handle.
    JavaAd(const char* classPath, std::initializer_list<const char*> methods, const std::string& publisherId,
           const std::string& zoneId, const std::string& position, jlong handle);
    // Calls Java destroy; an exception it leaves is logged.
    ~JavaAd();
    JavaAd(const JavaAd&) = delete;
    JavaAd& operator=(const JavaAd&) = delete;

    // A pending Java exception afterwards throws java::JavaException.
    void call(const char* method) const;
    void call(const char* method, const std::string& text) const;

private:
    jmethodID find(const char* method) const;

    java::GlobalRef m_class;
    java::GlobalRef m_object;
    std::vector<std::pair<const char*, jmethodID>> m_methods;
};

// The handles given to Java: serial numbers, never reused, of live dispatchers. A
// callback whose dispatcher has gone finds nothing.
jlong newHandle();
void registerHandle(jlong handle, DispatcherBase* dispatcher);
void unregisterHandle(jlong handle);
DispatcherBase* findHandle(jlong handle);

// Runs f with the dispatcher of handle on the game thread at the next frame, if the
// dispatcher still lives then. Any thread; never throws.
void postTask(std::function<void()> task) noexcept;

template <class D>
void postToDispatcher(jlong handle, std::function<void(D&)> f) noexcept
{
    postTask([handle, f = std::move(f)] {
        if (auto* d = dynamic_cast<D*>(findHandle(handle)))
            f(*d);
    });
}

// Posts a call of every listener with the ad.
template <class D, class F>
void postToListeners(jlong handle, F call) noexcept
{
    postToDispatcher<D>(handle, [call](D& d) { d.each([&](auto& listener) { call(listener, *d.owner); }); });
}

// The UTF-8 text of a Java string of the ad SDK; null reads as "".
std::string networkText(JNIEnv* env, jstring network) noexcept;

void reportClick(const char* adType, const std::string& network);
void reportShown(const char* adType, const std::string& network);
void reportRequested(const char* adType, bool success, const std::string& network);

// Posts a clicked or shown report. What the ad did is reported also when the ad has
// gone by the frame.
inline void postReport(JNIEnv* env, jstring network, const char* adType,
                       void (*report)(const char*, const std::string&)) noexcept
{
    postTask([adType, report, text = networkText(env, network)] { report(adType, text); });
}

// Posts a request completion to the dispatcher's own handler, which calls the
// listeners and reports it; when the ad has gone by the frame, it is only reported.
template <class D, class S>
void postRequestCompleted(JNIEnv* env, jlong handle, jboolean success, jstring network, const char* adType,
                          void (D::*completed)(S, const std::string&)) noexcept
{
    postTask([handle, success, completed, adType, text = networkText(env, network)] {
        if (auto* d = dynamic_cast<D*>(findHandle(handle)))
            (d->*completed)(static_cast<S>(success), text);
        else
            reportRequested(adType, success != JNI_FALSE, text);
    });
}

// What the three implementations hold: the constructor's strings, the handle, the
// Java object and the dispatcher. The dispatcher is reachable from Java only while
// this object lives.
template <class D>
class AdImpl : public lang::Object
{
public:
    AdImpl(const char* classPath, std::initializer_list<const char*> methods, const std::string& publisherId_,
           const std::string& zoneId_, const std::string& position_, typename D::OwnerType* owner)
        : publisherId(publisherId_),
          zoneId(zoneId_),
          position(position_),
          handle(newHandle()),
          java(classPath, methods, publisherId_, zoneId_, position_, handle)
    {
        dispatcher.owner = owner;
        registerHandle(handle, &dispatcher);
    }
    ~AdImpl() override { unregisterHandle(handle); }

    void setTargetingParams(const std::map<std::string, std::string>& params)
    {
        const std::string text = formatTargetingParams(params);
        if (!text.empty())
            java.call("setTargetingParams", text);
    }

    const std::string publisherId;
    const std::string zoneId;
    const std::string position;
    const jlong handle;
    JavaAd java;
    D dispatcher;
};

template <class L, class D>
PlatformAd<L, D>::~PlatformAd() = default;

template <class L, class D>
void PlatformAd<L, D>::show()
{
    m_impl->java.call("show");
}

template <class L, class D>
void PlatformAd<L, D>::request()
{
    m_impl->java.call("request");
}

template <class L, class D>
void PlatformAd<L, D>::setTargetingParams(const std::map<std::string, std::string>& params)
{
    m_impl->setTargetingParams(params);
}

template <class L, class D>
std::string PlatformAd<L, D>::publisherId() const
{
    return m_impl->publisherId;
}

template <class L, class D>
std::string PlatformAd<L, D>::zoneId() const
{
    return m_impl->zoneId;
}

template <class L, class D>
std::string PlatformAd<L, D>::position() const
{
    return m_impl->position;
}

template <class L, class D>
void PlatformAd<L, D>::addListener(L* listener)
{
    m_impl->dispatcher.add(listener);
}

template <class L, class D>
void PlatformAd<L, D>::removeListener(L* listener)
{
    m_impl->dispatcher.remove(listener);
}

template <class L, class D>
void PlatformAd<L, D>::setListener(L* listener)
{
    m_impl->dispatcher.add(listener);
}

} // namespace ads::detail
