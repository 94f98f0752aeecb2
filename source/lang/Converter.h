#pragma once

#include "lang/Object.h"

#include <cstdint>

namespace lang {

// Reads and writes one character at a time in some byte encoding.
class Converter : public Object
{
public:
    ~Converter() override = default;

    // Reads one character from [begin, end). On success bytesUsed is its size in bytes.
    virtual bool decode(const void* begin, const void* end, int& bytesUsed, int32_t& codePoint) const = 0;

    // Writes codePoint into [begin, end). On failure nothing is written and bytesWritten is 0.
    virtual bool encode(void* begin, void* end, int& bytesWritten, int32_t codePoint) const = 0;
};

} // namespace lang
