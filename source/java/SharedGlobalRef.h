#pragma once

#include "java/GlobalRef.h"
#include "java/LocalRef.h"

#include <jni.h>

#include <mutex>

namespace java {

// One JNI global reference that any thread may read while another replaces it. A
// reader takes a local reference of its own under the lock and uses that, and a
// replacement deletes the old global reference only once no reader can take it, so
// no reader ever passes a deleted reference to the VM.
class SharedGlobalRef
{
public:
    constexpr SharedGlobalRef() noexcept = default;
    SharedGlobalRef(const SharedGlobalRef&) = delete;
    SharedGlobalRef& operator=(const SharedGlobalRef&) = delete;
    ~SharedGlobalRef();

    // A new global reference to local's object in place of the old one; OutOfMemory
    // when none is made (an empty local included), the old one staying then.
    SharedGlobalRef& operator=(const LocalRef& local);
    // Takes ref's reference in place of the old one (an empty one clears).
    SharedGlobalRef& operator=(GlobalRef&& ref) noexcept;
    // Gives the reference up, leaving none.
    GlobalRef take() noexcept;

    // A new local reference of the calling thread to the object; empty when none is held.
    LocalRef local() const;
    explicit operator bool() const noexcept;

private:
    mutable std::mutex m_mutex;
    jobject m_ref = nullptr;
};

} // namespace java
