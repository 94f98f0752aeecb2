#pragma once

#include "io/OutputStream.h"

#include <string>

namespace io {

// Plain file written through the C library's buffered output; created or truncated.
class FileOutputStream : public OutputStream
{
public:
    explicit FileOutputStream(const std::string& path);
    ~FileOutputStream() override;

    // Writes all size bytes or throws.
    int write(const void* data, int size) override;
    // The normalised path.
    std::string toString() const override;

    // The current working folder, normalised.
    static std::string path();

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
