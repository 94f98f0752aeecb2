/*
 * Appends written bytes to a vector reached through one pointer, whether the caller supplied the
 * vector or the stream made its own. A supplied vector must outlive the stream.
 */
#include "io/ByteArrayOutputStream.h"

namespace io {

ByteArrayOutputStream::ByteArrayOutputStream(std::vector<uint8_t>* target)
    : OutputStream(lang::Ptr<OutputStream>()), m_target(target)
{
    m_target->clear();
}

ByteArrayOutputStream::ByteArrayOutputStream(int capacity)
    : OutputStream(lang::Ptr<OutputStream>()), m_own(std::make_unique<std::vector<uint8_t>>())
{
    m_target = m_own.get();
    m_target->reserve(capacity);
}

int ByteArrayOutputStream::write(const void* data, int size)
{
    // Checked first, before the vector is touched; a size of zero appends nothing.
    requireSize(size);
    if (size > 0) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_target->insert(m_target->end(), p, p + size);
    }
    return size;
}

std::string ByteArrayOutputStream::toString() const
{
    return "ByteArrayOutputStream";
}

void ByteArrayOutputStream::reset()
{
    m_target->clear();
}

} // namespace io
