// Counts operator new calls, apart from the benchmarks so that the compiler cannot
// pair an inlined new with an inlined delete.

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_news{0};

} // namespace

long newCount()
{
    return g_news.load(std::memory_order_relaxed);
}

void* operator new(std::size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
