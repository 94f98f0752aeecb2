/*
 * Serves reads from a private byte vector with a single position. The position stays between 0 and
 * the vector's size, which lets available() be a plain subtraction and lets reads copy without
 * further bounds checks. Replacing the contents rewinds, so an old position cannot lie beyond a
 * shorter buffer.
 */
#include "io/ByteArrayInputStream.h"

#include <algorithm>
#include <cstring>

namespace io {

ByteArrayInputStream::ByteArrayInputStream() : InputStream(lang::Ptr<InputStream>()), m_pos(0) {}

ByteArrayInputStream::ByteArrayInputStream(const void* data, int size) : ByteArrayInputStream()
{
    reset(data, size);
}

ByteArrayInputStream::ByteArrayInputStream(InputStream& source) : ByteArrayInputStream()
{
    m_name = source.toString();
    m_data = toVector(source);
}

void ByteArrayInputStream::reset(const void* data, int size)
{
    m_data.resize(size);
    if (data && size > 0)
        std::memcpy(m_data.data(), data, size);
    m_pos = 0;
}

uint8_t* ByteArrayInputStream::data()
{
    return m_data.empty() ? nullptr : m_data.data();
}

// Negative counts move nothing: the position never goes below the start.
int ByteArrayInputStream::read(void* buffer, int size)
{
    const int n = std::max(0, std::min(size, available()));
    if (n > 0)
        std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

int ByteArrayInputStream::skip(int count)
{
    const int n = std::max(0, std::min(count, available()));
    m_pos += n;
    return n;
}

bool ByteArrayInputStream::seek(int offset, SeekMode mode)
{
    // The sum is made in 64 bits, so a large offset cannot overflow before it is clamped. With 10
    // bytes and position 4, an offset of -20 from the current place gives -16 and lands on 0; 3
    // from the end gives 13 and lands on 10.
    const int64_t size = static_cast<int64_t>(m_data.size());
    int64_t pos = m_pos;
    switch (mode) {
    case SEEK_FROM_START: pos = offset; break;
    case SEEK_FROM_CURRENT: pos = pos + offset; break;
    case SEEK_FROM_END: pos = size + offset; break;
    default: break;
    }
    m_pos = static_cast<int>(std::clamp<int64_t>(pos, 0, size));
    return true;
}

int ByteArrayInputStream::available() const
{
    return static_cast<int>(m_data.size()) - m_pos;
}

std::string ByteArrayInputStream::toString() const
{
    return m_name.empty() ? std::string("ByteArrayInputStream") : m_name;
}

} // namespace io
