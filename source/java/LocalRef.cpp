/*
 * Deletes the held reference on destruction or replacement; an empty owner makes no JNI call, so
 * it needs no VM.
 */
#include "java/LocalRef.h"

#include "java/Jni.h"

namespace java {

LocalRef& LocalRef::operator=(LocalRef&& other) noexcept
{
    if (this != &other) {
        jobject old = m_ref;
        m_ref = other.release();
        if (old)
            jni::getJNIEnv()->DeleteLocalRef(old);
    }
    return *this;
}

LocalRef::~LocalRef()
{
    if (m_ref)
        jni::getJNIEnv()->DeleteLocalRef(m_ref);
}

} // namespace java
