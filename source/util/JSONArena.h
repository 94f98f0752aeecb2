#pragma once

#include "lang/Object.h"

#include <cstddef>
#include <cstdint>

namespace util {

// Block storage of one parsed document. While the parse runs, nodes are carved out
// of large blocks; then the arena is sealed and never written again: later
// allocations come from the heap, and storage handed back stays in its block until
// the arena goes (so an edited document wastes at most what it was parsed into).
// The values that share an arena may therefore live on different threads. Every
// container that holds storage from it holds a reference (JSONAllocator). The
// large blocks of arenas that went are kept, up to a limit, for later parses.
class JSONArena : public lang::Object
{
public:
    // firstBlock: the size of the first block; later ones double, up to a limit.
    explicit JSONArena(size_t firstBlock) noexcept;
    ~JSONArena() override;
    JSONArena(const JSONArena&) = delete;
    JSONArena& operator=(const JSONArena&) = delete;

    // Storage aligned for any JSON node; from the heap once sealed.
    void* allocate(size_t bytes)
    {
        if (m_sealed)
            return ::operator new(bytes);
        bytes = (bytes + 7u) & ~size_t(7);
        if (bytes <= static_cast<size_t>(m_end - m_cur)) {
            char* p = m_cur;
            m_cur += bytes;
            unpoison(p, bytes);
            return p;
        }
        return grow(bytes);
    }

    // Heap storage goes back to the heap; a block's storage stays where it is.
    void deallocate(void* p, size_t bytes) noexcept
    {
        if (owns(p))
            poison(p, (bytes + 7u) & ~size_t(7));
        else
            ::operator delete(p);
    }

    bool owns(const void* p) const noexcept;

    // Ends the parse: from now on nothing in the arena changes but its count.
    void seal() noexcept { m_sealed = true; }

private:
    struct Block
    {
        Block* next;
        char* end;
    };

    struct Spares;

    static size_t blockSize(const Block* b) noexcept;
    void* grow(size_t bytes);
    static void poison(void* p, size_t bytes) noexcept;
    static void unpoison(void* p, size_t bytes) noexcept;

    Block* m_blocks; // newest (and largest) first
    char* m_cur;
    char* m_end;
    size_t m_nextSize;
    bool m_sealed;
};

} // namespace util
