#include "io/RootFolders.h"

#include "io/IOException.h"
#include "io/PathName.h"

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

bool isInsideRoot(const std::string& name)
{
    // Joined below a folder of one plain segment, as the streams join names to their
    // root: the normalisation works on characters and can climb out through more
    // than "..", so the result is what tells.
    static const std::string folder = "/r/";
    const std::string relative = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    std::string joined;
    try {
        joined = PathName(folder.substr(0, 2), relative).toString();
    } catch (const IOException&) {
        return false;
    }
    if (joined.compare(0, folder.size(), folder) != 0)
        return false;
    // A ".." the normalisation leaves is climbed by the file system.
    size_t start = folder.size();
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        if (joined.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace io::detail
