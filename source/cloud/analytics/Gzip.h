#pragma once

#include <cstddef>
#include <string>

namespace cirrel::analytics {

// Whole-buffer gzip through zlib, since the lite protocol-buffer runtime has no
// gzip streams.
class Gzip
{
public:
    // A gzip stream (RFC 1952) of bytes at the level.
    static std::string compress(const std::string& bytes, int level = 9);
    // A gzip or zlib stream's content; throws std::runtime_error for anything else.
    // Stops after limit bytes, leaving the rest of a longer stream unread.
    static std::string decompress(const std::string& stream, size_t limit = std::string::npos);
    // As far as the stream goes: a stream cut short or damaged gives what inflated
    // before the fault, and complete is false then. Never throws for the stream.
    static std::string decompressPrefix(const std::string& stream, size_t limit, bool& complete);
};

} // namespace cirrel::analytics
