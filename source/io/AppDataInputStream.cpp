#include "io/AppDataInputStream.h"

#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "io/PathName.h"
#include "io/RootFolders.h"

#include <cerrno>
#include <cstring>

namespace io {

class AppDataInputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& name) : file(checkedPath(name)) {}

    static std::string checkedPath(const std::string& name)
    {
        std::string path = appDataFilePath(name);
        if (!detail::isInsideRoot(name))
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, EACCES, std::strerror(EACCES)));
        return path;
    }

    FileInputStream file;
};

AppDataInputStream::AppDataInputStream(const std::string& name)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(name))
{
}

AppDataInputStream::~AppDataInputStream() = default;

int AppDataInputStream::read(void* buffer, int size)
{
    return m_impl->file.read(buffer, size);
}

int AppDataInputStream::skip(int count)
{
    return m_impl->file.skip(count);
}

bool AppDataInputStream::seek(int offset, SeekMode mode)
{
    return m_impl->file.seek(offset, mode);
}

int AppDataInputStream::available() const
{
    return m_impl->file.available();
}

std::string AppDataInputStream::toString() const
{
    return m_impl->file.toString();
}

std::string AppDataInputStream::path()
{
    return detail::appdataPath();
}

std::string AppDataInputStream::appDataFilePath(const std::string& name)
{
    const std::string relative = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    return PathName(detail::appdataPath(), relative).toString();
}

} // namespace io
