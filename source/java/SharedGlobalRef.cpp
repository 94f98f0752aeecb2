#include "java/SharedGlobalRef.h"

#include "java/Jni.h"

#include <utility>

namespace java {

SharedGlobalRef::~SharedGlobalRef()
{
    GlobalRef old = take();
}

SharedGlobalRef& SharedGlobalRef::operator=(const LocalRef& local)
{
    return *this = GlobalRef(local);
}

SharedGlobalRef& SharedGlobalRef::operator=(GlobalRef&& ref) noexcept
{
    jobject fresh = ref.release();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(m_ref, fresh);
    }
    // The old reference, deleted outside the lock: no reader can take it any more.
    GlobalRef old = GlobalRef::adopt(fresh);
    return *this;
}

GlobalRef SharedGlobalRef::take() noexcept
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return GlobalRef::adopt(std::exchange(m_ref, nullptr));
}

LocalRef SharedGlobalRef::local() const
{
    // Without a reference there may be no VM either, and nothing to ask it.
    if (!*this)
        return LocalRef();
    JNIEnv* env = jni::getJNIEnv();
    std::lock_guard<std::mutex> lock(m_mutex);
    return LocalRef(m_ref ? env->NewLocalRef(m_ref) : nullptr);
}

SharedGlobalRef::operator bool() const noexcept
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ref != nullptr;
}

} // namespace java
