#include "java/GlobalRef.h"

#include "java/Jni.h"
#include "java/OutOfMemory.h"
#include "lang/Exception.h"

namespace java {

namespace {

jobject newGlobalRef(const LocalRef& local)
{
    jobject ref = local ? jni::getJNIEnv()->NewGlobalRef(local.get()) : nullptr;
    if (!ref)
        throw OutOfMemory("NewGlobalRef");
    return ref;
}

void deleteGlobalRef(jobject ref) noexcept
{
    if (!ref)
        return;
    JNIEnv* env = nullptr;
    try {
        env = jni::getJNIEnv();
    } catch (const lang::Exception&) {
        // No environment: the VM is gone (an owner destroyed at exit, after the host
        // destroyed the VM), and its references went with it.
        return;
    }
    env->DeleteGlobalRef(ref);
}

} // namespace

GlobalRef::GlobalRef(const LocalRef& local) : m_ref(newGlobalRef(local)) {}

GlobalRef& GlobalRef::operator=(const LocalRef& local)
{
    jobject ref = newGlobalRef(local);
    deleteGlobalRef(m_ref);
    m_ref = ref;
    return *this;
}

GlobalRef& GlobalRef::operator=(GlobalRef&& other) noexcept
{
    if (this != &other) {
        jobject old = m_ref;
        m_ref = other.release();
        deleteGlobalRef(old);
    }
    return *this;
}

GlobalRef::~GlobalRef()
{
    deleteGlobalRef(m_ref);
}

} // namespace java
