#pragma once

#include "java/GlobalRef.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <type_traits>
#include <utility>

namespace java {

// A Java object held through the reference owner R (LocalRef or GlobalRef).
template <class R>
class ObjectRef
{
public:
    ObjectRef() = default;
    explicit ObjectRef(R ref) noexcept : m_ref(std::move(ref)) {}
    // A GlobalRef holder made from a local reference.
    explicit ObjectRef(const LocalRef& local)
        requires(!std::is_same_v<R, LocalRef>)
        : m_ref(local)
    {
    }

    jobject get() const noexcept { return m_ref.get(); }
    explicit operator bool() const noexcept { return static_cast<bool>(m_ref); }
    const R& ref() const noexcept { return m_ref; }

private:
    R m_ref;
};

} // namespace java
