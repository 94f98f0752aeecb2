/*
 * Declares the state that agent calls reuse: global class references, method ids and the HashMap
 * constructor.
 */
#pragma once

#include "flurry/Flurry.h"
#include "java/Constructor.h"
#include "java/GlobalRef.h"

#include <jni.h>

#include <map>
#include <string>

namespace flurry {

// The JNI bridge to com/flurry/android/FlurryAgent.
class Flurry::Impl : public lang::Object
{
public:
    Impl();
    ~Impl() override;

    // Failing agent calls are dropped.
    void startSession(const std::string& apiKey);
    void endSession();
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

private:
    // A static JNI call needs both the class and the id. The class handle is borrowed from
    // m_agentClass and must not be used after it.
    struct StaticMethod
    {
        jclass cls;
        jmethodID id;
    };

    java::GlobalRef m_agentClass;
    java::GlobalRef m_hashMapClass;
    StaticMethod m_onStartSession{};
    StaticMethod m_onEvent{};
    StaticMethod m_onEndSession{};
    java::Constructor<> m_newHashMap;
    jmethodID m_put = nullptr;
};

} // namespace flurry
