#include "io/RootFolders.h"

namespace io::detail {

namespace {

std::string& bundle()
{
    static std::string path = ".";
    return path;
}

std::string& appdata()
{
    static std::string path = ".";
    return path;
}

// Both exist from load time on, before any thread asks for them.
const bool initIoPaths = (bundle(), appdata(), true);

} // namespace

const std::string& bundlePath()
{
    return bundle();
}

const std::string& appdataPath()
{
    return appdata();
}

void setBundlePath(const std::string& path)
{
    bundle() = path;
}

void setAppdataPath(const std::string& path)
{
    appdata() = path;
}

} // namespace io::detail
