#pragma once

#include "java/LocalRef.h"

#include <jni.h>

namespace java {

// Sole owner of one JNI global reference; usable from any thread.
class GlobalRef
{
public:
    constexpr GlobalRef() noexcept : m_ref(nullptr) {}
    // A new global reference to local's object; OutOfMemory when none is made
    // (an empty local included).
    explicit GlobalRef(const LocalRef& local);
    GlobalRef(GlobalRef&& other) noexcept : m_ref(other.release()) {}
    // The new reference is made first: on failure the old one stays.
    GlobalRef& operator=(const LocalRef& local);
    GlobalRef& operator=(GlobalRef&& other) noexcept;
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    ~GlobalRef();

    jobject release() noexcept
    {
        jobject ref = m_ref;
        m_ref = nullptr;
        return ref;
    }
    jobject get() const noexcept { return m_ref; }
    explicit operator bool() const noexcept { return m_ref != nullptr; }

    // Takes ownership of a global reference (may be null).
    static GlobalRef adopt(jobject ref) noexcept
    {
        GlobalRef g;
        g.m_ref = ref;
        return g;
    }

private:
    jobject m_ref;
};

} // namespace java
