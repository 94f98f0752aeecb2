#pragma once

#include "io/ReplacingFileOutputStream.h"

#include <string>

namespace io {

// Replaces a file under the app-data folder without ever losing the old one, as
// io::ReplacingFileOutputStream does. Names that lead out of the folder are refused.
// Files are readable by the owner only.
class AppDataOutputStream : public ReplacingFileOutputStream
{
public:
    // Throws io::IOException "Failed to open {0} for writing, with errno {1} ({2})",
    // naming the target, when the name leaves the folder or the file cannot be made.
    explicit AppDataOutputStream(const std::string& name);

    // The app-data folder.
    static std::string path();
};

} // namespace io
