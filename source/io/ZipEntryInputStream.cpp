/*
 * Serves one extracted archive entry as an in-memory byte stream that gives the entry's name as
 * its text.
 */
#include "io/ZipEntryInputStream.h"

namespace io {

ZipEntryInputStream::ZipEntryInputStream(const std::string& name, const std::vector<uint8_t>& bytes)
    : ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())), m_filename(name)
{
}

std::string ZipEntryInputStream::toString() const
{
    return m_filename;
}

} // namespace io
