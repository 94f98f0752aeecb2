#include "io/AppDataOutputStream.h"

#include "io/AppDataInputStream.h"
#include "io/IOException.h"
#include "io/RootFolders.h"

#include <cerrno>
#include <cstring>

namespace io {

namespace {

const char OPEN_FAILURE[] = "Failed to open {0} for writing, with errno {1} ({2})";

// The target of name, refused before anything is made when it leaves the folder.
std::string insideTarget(const std::string& name)
{
    const std::string target = AppDataInputStream::appDataFilePath(name);
    if (!detail::isInsideRoot(name))
        throw IOException(lang::Format(OPEN_FAILURE, target, EACCES, std::strerror(EACCES)));
    return target;
}

} // namespace

AppDataOutputStream::AppDataOutputStream(const std::string& name)
    : ReplacingFileOutputStream(insideTarget(name), OWNER_ONLY, OPEN_FAILURE)
{
}

std::string AppDataOutputStream::path()
{
    return detail::appdataPath();
}

} // namespace io
