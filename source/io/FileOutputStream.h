#pragma once

#include "io/OutputStream.h"

#include <string>

namespace io {

// Plain file written through the C library's buffered output; created or truncated.
// A loss that only the last flush can tell shows in close(); a stream destroyed
// without it closes the file and logs such a loss.
class FileOutputStream : public OutputStream
{
public:
    explicit FileOutputStream(const std::string& path);
    ~FileOutputStream() override;

    // Writes all size bytes or throws.
    int write(const void* data, int size) override;
    // The normalised path.
    std::string toString() const override;
    // Flushes and closes the file; throws io::IOException when that loses data.
    // A second call does nothing; writes after it fail.
    void close() override;
    // Writes out the C library's buffer; throws io::IOException when that loses data,
    // and after close().
    void flush() override;

    // The current working folder, normalised.
    static std::string path();

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
