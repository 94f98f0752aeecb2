#pragma once

#include <atomic>
#include <cstdint>

namespace lang {

// Tells holders that must not keep a thing alive (script handles) whether it still
// lives: a holder keeps the era it saw, and the thing is gone for it once the era
// moved on. An object's record moves on once, when the object goes; a record made
// with make() moves on at each end(), for values that live only for a while (a
// call's arguments). The maker and each holder hold it once; the last frees it.
class Liveness
{
public:
    // Held once by the caller.
    static Liveness* make() { return new Liveness(); }

    uint64_t era() const noexcept { return m_era.load(std::memory_order_acquire); }
    void end() noexcept { m_era.fetch_add(1, std::memory_order_acq_rel); }

    void hold() noexcept { m_holders.fetch_add(1, std::memory_order_relaxed); }
    void letGo() noexcept
    {
        if (m_holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // References that scripts took on the object through their handles: the only
    // ones a script may drop again. Game thread only.
    int32_t scriptReferences = 0;

private:
    Liveness() noexcept = default;

    // 64 bits: a call scope moves on once a callback, and must never come round again.
    std::atomic<uint64_t> m_era{0};
    std::atomic<int32_t> m_holders{1};
};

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
    virtual ~Object()
    {
        if (m_liveness) {
            if (!m_dying)
                m_liveness->end();
            m_liveness->letGo();
        }
    }

    void addReference() noexcept { m_refs.fetch_add(1, std::memory_order_relaxed); }

    void release() noexcept
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Gone already for what its destructors call out to.
            m_dying = true;
            if (m_liveness)
                m_liveness->end();
            delete this;
        }
    }

    int32_t references() const noexcept { return m_refs.load(std::memory_order_relaxed); }

    // The object's record, made when first asked for; alive while its era is 0.
    // The caller holds it once. Asked for on the thread that runs the scripts, as their
    // handles are made and checked there.
    Liveness* liveness()
    {
        if (!m_liveness) {
            m_liveness = Liveness::make();
            if (m_dying)
                m_liveness->end();
        }
        m_liveness->hold();
        return m_liveness;
    }

private:
    std::atomic<int32_t> m_refs;
    bool m_dying = false;
    Liveness* m_liveness = nullptr;
};

} // namespace lang
