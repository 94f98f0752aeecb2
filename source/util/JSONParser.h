#pragma once

#include <cstdint>

namespace util {

// Hands out storage from large heap blocks; nothing is freed before the whole
// allocator goes. Each block starts with a 16-byte header.
class block_allocator
{
public:
    explicit block_allocator(unsigned int blockSize) noexcept : m_head(nullptr), m_blocksize(blockSize) {}
    ~block_allocator();
    block_allocator(const block_allocator&) = delete;
    block_allocator& operator=(const block_allocator&) = delete;

    // Throws std::bad_alloc when the heap refuses a block.
    void* custommalloc(unsigned int size);
    // Drops every block; later allocations each get a block of their own.
    void free2() noexcept;
    void swap(block_allocator& other) noexcept;

private:
    struct block
    {
        uint32_t size;
        uint32_t used;
        char* buffer;
        block* next;
    };

    block* m_head;
    unsigned int m_blocksize;
};

// A node of the scanned tree. name and string values point into the scanned text.
struct json_value
{
    enum json_type
    {
        JSON_NULL = 0,
        JSON_OBJECT = 1,
        JSON_ARRAY = 2,
        JSON_STRING = 3,
        JSON_INT = 4,
        JSON_FLOAT = 5,
        JSON_BOOL = 6,
        // An integer above the range of long long, held in int_value as its bits.
        JSON_UINT = 7,
    };

    json_value* parent;
    json_value* next_sibling;
    json_value* first_child;
    json_value* last_child;
    char* name;
    union
    {
        char* string_value;
        long long int_value;
        double float_value;
    };
    int type;
};

// Containers nested deeper than this are refused. Deep enough for a scene tree at its
// depth limit, with its components' data.
constexpr int JSON_MAX_DEPTH = 528;

json_value* json_alloc(block_allocator* allocator);
void json_append(json_value* parent, json_value* child);

// Scans the NUL-terminated text in place. On failure returns null and sets the
// error position, the reason and the 1-based line of the error.
json_value* json_parse(char* source, char** errorPos, const char** errorDesc, int* errorLine,
                       block_allocator* allocator);

// Optional sign and decimal digits in [first, last), modulo 2^64; returns where it stopped.
char* atoi(char* first, char* last, long long* out);
// Hexadecimal digits in [first, last); returns where it stopped.
char* hatoui(char* first, char* last, unsigned int* out);

} // namespace util
