#pragma once

#include <jni.h>

namespace java {

// Sole owner of one JNI local reference; it belongs to the thread that made it.
class LocalRef
{
public:
    constexpr LocalRef() noexcept : m_ref(nullptr) {}
    // Takes ownership of ref (may be null).
    explicit LocalRef(jobject ref) noexcept : m_ref(ref) {}
    LocalRef(LocalRef&& other) noexcept : m_ref(other.release()) {}
    LocalRef& operator=(LocalRef&& other) noexcept;
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    ~LocalRef();

    // Gives the reference up without deleting it.
    jobject release() noexcept
    {
        jobject ref = m_ref;
        m_ref = nullptr;
        return ref;
    }
    jobject get() const noexcept { return m_ref; }
    explicit operator bool() const noexcept { return m_ref != nullptr; }

private:
    jobject m_ref;
};

} // namespace java
