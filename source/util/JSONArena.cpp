#include "util/JSONArena.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CX_JSON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CX_JSON_ASAN 1
#endif
#endif
#ifdef CX_JSON_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace util {

namespace {

// Blocks stop doubling here, so a large document keeps a short block list.
constexpr size_t MAX_BLOCK = size_t(8) << 20;
constexpr size_t HEADER = (sizeof(void*) * 2 + 7u) & ~size_t(7);
// Blocks from this size on are kept for later parses: the C heap maps them fresh
// each time, and faulting in their pages costs as much as the parse.
constexpr size_t SPARE_MIN = size_t(64) << 10;
constexpr size_t SPARE_LIMIT = size_t(16) << 20;

} // namespace

// The large blocks of finished documents, up to a limit. Never destroyed, so an
// arena that outlives static destruction can still hand its blocks in.
struct JSONArena::Spares
{
    std::mutex mutex;
    Block* list = nullptr;
    size_t bytes = 0;

    static Spares& get()
    {
        static Spares* s = new Spares;
        return *s;
    }

    // The smallest spare of at least size bytes and at most twice that.
    Block* take(size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Block** best = nullptr;
        for (Block** b = &list; *b; b = &(*b)->next) {
            const size_t n = blockSize(*b);
            if (n >= size && n <= size * 2 && (!best || n < blockSize(*best)))
                best = b;
        }
        if (!best)
            return nullptr;
        Block* b = *best;
        *best = b->next;
        bytes -= blockSize(b);
        return b;
    }

    // Keeps the block, or returns false when the limit is reached.
    bool give(Block* b)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const size_t n = blockSize(b);
        if (bytes + n > SPARE_LIMIT)
            return false;
        b->next = list;
        list = b;
        bytes += n;
        return true;
    }
};

JSONArena::JSONArena(size_t firstBlock) noexcept
    : m_blocks(nullptr), m_cur(nullptr), m_end(nullptr), m_nextSize(std::max<size_t>(firstBlock, 256)),
      m_sealed(false)
{
}

JSONArena::~JSONArena()
{
    while (m_blocks) {
        Block* next = m_blocks->next;
        char* data = reinterpret_cast<char*>(m_blocks) + HEADER;
        const size_t n = static_cast<size_t>(m_blocks->end - data);
        // A spare stays poisoned until an arena takes it.
        poison(data, n);
        if (blockSize(m_blocks) < SPARE_MIN || !Spares::get().give(m_blocks)) {
            unpoison(data, n);
            std::free(m_blocks);
        }
        m_blocks = next;
    }
}

size_t JSONArena::blockSize(const Block* b) noexcept
{
    return static_cast<size_t>(b->end - reinterpret_cast<const char*>(b));
}

void* JSONArena::grow(size_t bytes)
{
    const size_t size = std::max(m_nextSize, bytes + HEADER);
    Block* b = size >= SPARE_MIN ? Spares::get().take(size) : nullptr;
    if (!b) {
        void* raw = std::malloc(size);
        if (!raw)
            throw std::bad_alloc();
        b = static_cast<Block*>(raw);
        b->end = static_cast<char*>(raw) + size;
    }
    b->next = m_blocks;
    m_blocks = b;
    m_nextSize = std::min(blockSize(b) * 2, MAX_BLOCK);
    char* p = reinterpret_cast<char*>(b) + HEADER;
    m_cur = p + bytes;
    m_end = b->end;
    unpoison(p, bytes);
    poison(m_cur, static_cast<size_t>(m_end - m_cur));
    return p;
}

bool JSONArena::owns(const void* p) const noexcept
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (const Block* b = m_blocks; b; b = b->next) {
        if (a >= reinterpret_cast<uintptr_t>(b) + HEADER && a < reinterpret_cast<uintptr_t>(b->end))
            return true;
    }
    return false;
}

// Under AddressSanitizer, storage a container handed back, and the unused rest of
// a block, cannot be touched.
void JSONArena::poison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) noexcept
{
#ifdef CX_JSON_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}

void JSONArena::unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) noexcept
{
#ifdef CX_JSON_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}

} // namespace util
