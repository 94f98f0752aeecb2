/*
 * Counts heap allocations by replacing the C library's malloc family and the global operator new
 * and delete, then passing the work on to glibc's __libc_ functions. An operator new raises both
 * counters because it goes through the malloc here, while a direct malloc, calloc or realloc
 * raises only g_allocations. Neither counter is ever reset, so callers subtract an earlier
 * reading.
 */
#include "support/Allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

extern "C" {
// Calling these names instead of malloc keeps the replacements below from calling themselves.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long> g_news{0};
std::atomic<long> g_allocations{0};

} // namespace

long newCount()
{
    return g_news.load(std::memory_order_relaxed);
}

long allocationCount()
{
    return g_allocations.load(std::memory_order_relaxed);
}

extern "C" void* malloc(size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

extern "C" void* calloc(size_t count, size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, n);
}

extern "C" void* realloc(void* p, size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

extern "C" void free(void* p)
{
    __libc_free(p);
}

void* operator new(std::size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for failure, so a zero size asks for one
    // byte.
    if (void* p = malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    free(p);
}
