/*
 * Calls the Java analytics agent through JNI. The constructor resolves the classes and method ids
 * once and configures the agent; the session and event calls then convert their arguments and use
 * the stored ids. A Java failure during construction reaches the caller, while a JavaException in
 * a later call is caught and dropped there.
 */
#include "flurry/FlurryImpl.h"

#include "java/AppObject.h"
#include "java/JavaException.h"
#include "java/Jni.h"
#include "java/LocalRef.h"
#include "java/MemberNotFound.h"
#include "java/StringRef.h"

namespace flurry {

namespace {

const char* const AGENT_CLASS = "com/flurry/android/FlurryAgent";
const char* const HASHMAP_CLASS = "java/util/HashMap";
const char* const CRITERIA_CLASS = "android/location/Criteria";

// The global reference outlives the native call that looked the class up, which the local one from
// FindClass would not.
java::GlobalRef findClass(const char* path)
{
    return java::GlobalRef(java::LocalRef(java::jni::FindClass(path)));
}

jint staticIntField(jclass cls, const char* name)
{
    JNIEnv* env = java::jni::getJNIEnv();
    const jfieldID field = env->GetStaticFieldID(cls, name, "I");
    if (!field) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared; the C++ exception takes its place.
        env->ExceptionClear();
        throw java::MemberNotFound("StaticField", name, "I");
    }
    return env->GetStaticIntField(cls, field);
}

using JString = java::StringRef<java::LocalRef>;

} // namespace

Flurry::Impl::Impl()
    : m_agentClass(findClass(AGENT_CLASS)),
      m_hashMapClass(findClass(HASHMAP_CLASS)),
      m_newHashMap(HASHMAP_CLASS, "()V")
{
    // A plain handle without a reference of its own: the StaticMethod entries below copy it and
    // stay valid only as long as m_agentClass holds the class.
    const auto agent = static_cast<jclass>(m_agentClass.get());
    m_onStartSession = {agent, java::jni::GetStaticMethodID(agent, "onStartSession",
                                                            "(Landroid/content/Context;Ljava/lang/String;)V")};
    m_onEvent = {agent, java::jni::GetStaticMethodID(agent, "onEvent", "(Ljava/lang/String;Ljava/util/Map;)V")};
    m_onEndSession = {agent, java::jni::GetStaticMethodID(agent, "onEndSession", "(Landroid/content/Context;)V")};
    m_put = java::jni::GetMethodID(static_cast<jclass>(m_hashMapClass.get()), "put",
                                   "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");

    java::jni::CallStaticMethod<void>(agent, java::jni::GetStaticMethodID(agent, "setUseHttps", "(Z)V"), true);

    {
        // The criteria class and object are needed just for this setup, so their global references
        // end with the block.
        const java::GlobalRef criteriaClass = findClass(CRITERIA_CLASS);
        const auto cls = static_cast<jclass>(criteriaClass.get());
        // Read from the class at run time, so the constant's number is not repeated here.
        const jint coarse = staticIntField(cls, "ACCURACY_COARSE");
        const java::Constructor<> newCriteria(CRITERIA_CLASS, "()V");
        const jmethodID setAccuracy = java::jni::GetMethodID(cls, "setAccuracy", "(I)V");
        const java::GlobalRef criteria(newCriteria());
        java::jni::CallMethod<void>(criteria.get(), setAccuracy, coarse);
        java::jni::CallStaticMethod<void>(
            agent, java::jni::GetStaticMethodID(agent, "setLocationCriteria", "(Landroid/location/Criteria;)V"),
            criteria.get());
    }

    java::jni::GetStaticMethodID(agent, "getAgentVersion", "()I");
}

Flurry::Impl::~Impl()
{
    m_hashMapClass = java::GlobalRef();
    // From here on the class handles copied into the StaticMethod members must not be used.
    m_agentClass = java::GlobalRef();
}

void Flurry::Impl::startSession(const std::string& apiKey)
{
    try {
        JString key(apiKey);
        // The application object serves as the Context that the agent's method takes.
        java::LocalRef app = java::util::getAppInstance();
        java::jni::CallStaticMethod<void>(m_onStartSession.cls, m_onStartSession.id, app.get(),
                                          static_cast<jobject>(key.get()));
    } catch (const java::JavaException&) {
    }
}

void Flurry::Impl::endSession()
{
    try {
        java::LocalRef app = java::util::getAppInstance();
        java::jni::CallStaticMethod<void>(m_onEndSession.cls, m_onEndSession.id, app.get());
    } catch (const java::JavaException&) {
    }
}

void Flurry::Impl::logEvent(const std::string& name, const std::map<std::string, std::string>& parameters)
{
    try {
        // Without parameters the agent still gets a map, an empty one, rather than null.
        java::LocalRef map = m_newHashMap();
        // The string wrappers are local to one pass, so a large map does not keep two of them per
        // entry until the end.
        for (const auto& [key, value] : parameters) {
            JString jkey(key);
            JString jvalue(value);
            java::jni::CallMethod<jobject>(map.get(), m_put, static_cast<jobject>(jkey.get()),
                                           static_cast<jobject>(jvalue.get()));
        }
        JString jname(name);
        java::jni::CallStaticMethod<void>(m_onEvent.cls, m_onEvent.id, static_cast<jobject>(jname.get()), map.get());
    } catch (const java::JavaException&) {
    }
}

} // namespace flurry
