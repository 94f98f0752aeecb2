#pragma once

#include "io/InputStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace io {

// Input stream over its own copy of a byte buffer. Never fails: reads stop at
// the end and seeks are clamped.
class ByteArrayInputStream : public InputStream
{
public:
    ByteArrayInputStream();
    ByteArrayInputStream(const void* data, int size);
    // Takes source's name, then reads source to its end.
    explicit ByteArrayInputStream(InputStream& source);
    // The same for a byte-array source, which would otherwise find the deleted copy.
    explicit ByteArrayInputStream(ByteArrayInputStream& source)
        : ByteArrayInputStream(static_cast<InputStream&>(source))
    {
    }

    // Resizes to size bytes (kept bytes stay, new ones are zero), copies from
    // data when it is not null, and rewinds. A null data leaves a buffer to fill.
    void reset(const void* data, int size);
    // Null when empty.
    uint8_t* data();

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    std::string toString() const override;

private:
    std::vector<uint8_t> m_data;
    std::string m_name;
    int m_pos;
};

} // namespace io
