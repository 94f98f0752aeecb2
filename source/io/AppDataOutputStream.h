#pragma once

#include "io/OutputStream.h"

#include <string>

namespace io {

// Replaces a file under the app-data folder without ever losing the old one:
// the data goes to a new file of the stream's own beside the target (the target's
// path with ".tmp." and a unique suffix appended, created exclusively), which is
// flushed to storage, closed and renamed over the target when the stream is closed
// or destroyed. Any failure on the way, a failed write, or destruction while an
// exception unwinds removes the temporary file and leaves the target as it was.
// Writers of one target never touch each other's files; the last to close wins.
// Files are readable by the owner only.
class AppDataOutputStream : public OutputStream
{
public:
    explicit AppDataOutputStream(const std::string& name);
    // Replaces the target unless close() ran; a failure there is logged, not thrown.
    ~AppDataOutputStream() override;

    // Writes all size bytes into the temporary file or throws.
    int write(const void* data, int size) override;
    // The target path.
    std::string toString() const override;

    // Replaces the target now; throws io::IOException when it could not, with the
    // target unchanged. A second call does nothing; writes after it fail.
    void close() override;

    // The app-data folder.
    static std::string path();

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
