/*
 * Replaces the global operator new and delete to track the largest single request made through new
 * since the last reset. The operator new forms reach allocate, which raises an atomic maximum
 * before it calls malloc. A test resets the maximum, runs the code it measures and then reads it
 * back.
 */
#include "LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> s_largest{0};

void* allocate(size_t size)
{
    size_t seen = s_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop also ends once another thread has stored a size
    // at least as large.
    while (size > seen && !s_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which operator new would take for a failure.
    return std::malloc(size ? size : 1);
}

} // namespace

namespace testio {

void resetLargestAllocation()
{
    s_largest = 0;
}

size_t largestAllocation()
{
    return s_largest;
}

} // namespace testio

// Every plain form goes through malloc and free, so new and delete stay paired.
void* operator new(size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
