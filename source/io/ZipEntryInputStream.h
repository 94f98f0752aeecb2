#pragma once

#include "io/ByteArrayInputStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace io {

// One archive entry, extracted whole; independent of the archive it came from.
class ZipEntryInputStream : public ByteArrayInputStream
{
public:
    ZipEntryInputStream(const std::string& name, const std::vector<uint8_t>& bytes);

    std::string toString() const override;
    const std::string& getFilename() const noexcept { return m_filename; }

private:
    std::string m_filename;
};

} // namespace io
