#pragma once

#include "io/OutputStream.h"

#include <string>

namespace io {

// Replaces a file without ever losing the old one: the data goes to a new file of the
// stream's own beside the target (the target's path with ".tmp." and a unique suffix
// appended, created exclusively), which is flushed to storage, closed and renamed over
// the target when the stream is closed or destroyed. Any failure on the way, a failed
// write, or destruction while an exception unwinds removes the temporary file and
// leaves the target as it was. Nothing the folder holds already is written, a link
// least of all, and writers of one target never touch each other's files; the last
// to close wins.
class ReplacingFileOutputStream : public OutputStream
{
public:
    enum Permissions
    {
        // A regular file replaced keeps its mode; a new file is the owner's only.
        KEEP_MODE,
        // Every file written is the owner's only.
        OWNER_ONLY,
    };

    // Throws io::IOException "Failed to open {0} for writing with errno {1} ({2})",
    // naming the target, when the temporary file cannot be made.
    explicit ReplacingFileOutputStream(const std::string& path, Permissions permissions = KEEP_MODE);
    // Replaces the target unless close() ran; a failure there is logged, not thrown.
    ~ReplacingFileOutputStream() override;

    // Writes all size bytes into the temporary file or throws.
    int write(const void* data, int size) override;
    // The target path.
    std::string toString() const override;

    // Replaces the target now; throws io::IOException when it could not, with the
    // target unchanged. A second call does nothing; writes after it fail.
    void close() override;

    // Removes what writers that died in the middle left in folder and the folders
    // below it: regular files named as their temporary files are that no writer
    // holds. Nothing of another form is touched. For the start, before any writer.
    static void removeLeftovers(const std::string& folder);

protected:
    // For streams that word an open failure their own way: in openFailure {0} is the
    // target path, {1} errno and {2} its text.
    ReplacingFileOutputStream(const std::string& path, Permissions permissions, const std::string& openFailure);

private:
    class Impl;
    lang::Ptr<Impl> m_impl;
};

} // namespace io
