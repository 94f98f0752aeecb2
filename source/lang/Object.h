#pragma once

#include <atomic>
#include <cstdint>

namespace lang {

// Base of every shared engine object. The reference count lives in the object;
// the release that brings it to 0 deletes the object. Atomic, since posted
// pointers and audio clips cross threads.
class Object
{
public:
    Object() noexcept : m_refs(0) {}
    // A copy starts with no references of its own.
    Object(const Object&) noexcept : m_refs(0) {}
    // The count belongs to the object, not to its value.
    Object& operator=(const Object&) noexcept { return *this; }
    virtual ~Object() = default;

    void addReference() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }

    void release() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    int32_t references() const noexcept { return m_refs.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_refs;
};

} // namespace lang
