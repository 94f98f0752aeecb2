#pragma once

#include "java/GlobalRef.h"
#include "java/Jni.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <string>
#include <type_traits>
#include <utility>

namespace java {

// A Java class held through the reference owner R (LocalRef or GlobalRef).
template <class R>
class ClassRef
{
public:
    ClassRef() = default;
    explicit ClassRef(R ref) noexcept : m_ref(std::move(ref)) {}
    explicit ClassRef(const LocalRef& local)
        requires(!std::is_same_v<R, LocalRef>)
        : m_ref(local)
    {
    }
    // Looked up with jni::FindClass; ClassNotFound when missing.
    explicit ClassRef(const std::string& path) : m_ref(R(LocalRef(jni::FindClass(path)))) {}

    jclass get() const noexcept { return static_cast<jclass>(m_ref.get()); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_ref); }
    const R& ref() const noexcept { return m_ref; }

private:
    R m_ref;
};

} // namespace java
