#pragma once

#include "util/JSONArena.h"

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>

namespace util {

// The allocator of util::JSON's containers: the heap, or a parsed document's
// JSONArena, of which it holds a reference. A copy of a container takes the heap,
// so a value copied out of a document does not keep the document's storage; a move
// takes the storage along with its arena.
template <class T>
class JSONAllocator
{
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    JSONAllocator() noexcept : m_arena(nullptr) {}
    explicit JSONAllocator(JSONArena* arena) noexcept : m_arena(arena)
    {
        if (m_arena)
            m_arena->addReference();
    }
    JSONAllocator(const JSONAllocator& other) noexcept : JSONAllocator(other.m_arena) {}
    template <class U>
    JSONAllocator(const JSONAllocator<U>& other) noexcept : JSONAllocator(other.arena())
    {
    }
    JSONAllocator& operator=(const JSONAllocator& other) noexcept
    {
        JSONAllocator copy(other);
        JSONArena* old = m_arena;
        m_arena = copy.m_arena;
        copy.m_arena = old;
        return *this;
    }
    ~JSONAllocator()
    {
        if (m_arena)
            m_arena->release();
    }

    T* allocate(size_t n)
    {
        static_assert(alignof(T) <= 8, "arena storage is 8-byte aligned");
        if (n > std::numeric_limits<size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        void* p = m_arena ? m_arena->allocate(n * sizeof(T)) : ::operator new(n * sizeof(T));
        return static_cast<T*>(p);
    }

    void deallocate(T* p, size_t n) noexcept
    {
        if (m_arena)
            m_arena->deallocate(p, n * sizeof(T));
        else
            ::operator delete(p);
    }

    JSONAllocator select_on_container_copy_construction() const noexcept { return JSONAllocator(); }

    JSONArena* arena() const noexcept { return m_arena; }

private:
    JSONArena* m_arena;
};

template <class T, class U>
bool operator==(const JSONAllocator<T>& a, const JSONAllocator<U>& b) noexcept
{
    return a.arena() == b.arena();
}

} // namespace util
