#include "io/AppDataInputStream.h"

#include "io/IOException.h"
#include "io/PathName.h"
#include "io/RootFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

class AppDataInputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& name) : path(checkedPath(name))
    {
        // Only a regular file: the open of a FIFO waits for a writer, and a device's
        // may too. Opened without waiting, checked, then read as a plain file.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        if (fd >= 0) {
            struct stat st;
            int flags = 0;
            if (::fstat(fd, &st) != 0)
                err = errno;
            else if (!S_ISREG(st.st_mode))
                err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            else if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
                err = errno;
            else if (!(file = ::fdopen(fd, "rb")))
                err = errno;
            if (!file)
                ::close(fd);
        }
        if (!file)
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, err, std::strerror(err)));
    }
    ~Impl() override { std::fclose(file); }

    static std::string checkedPath(const std::string& name)
    {
        std::string path = appDataFilePath(name);
        if (!detail::isInsideRoot(name))
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, EACCES, std::strerror(EACCES)));
        return path;
    }

    std::string path;
    FILE* file = nullptr;
};

AppDataInputStream::AppDataInputStream(const std::string& name)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(name))
{
}

AppDataInputStream::~AppDataInputStream() = default;

int AppDataInputStream::read(void* buffer, int size)
{
    if (size <= 0)
        return 0;
    const size_t n = std::fread(buffer, 1, size, m_impl->file);
    if (n < static_cast<size_t>(size) && std::ferror(m_impl->file))
        throw IOException(lang::Format("Failed to read {0} bytes from {1}", size, m_impl->path));
    return static_cast<int>(n);
}

int AppDataInputStream::skip(int count)
{
    if (std::fseek(m_impl->file, count, SEEK_CUR) != 0)
        throw IOException(lang::Format("Failed to skip {0} bytes from {1}", count, m_impl->path));
    return count;
}

bool AppDataInputStream::seek(int offset, SeekMode mode)
{
    return std::fseek(m_impl->file, offset, static_cast<int>(mode)) == 0;
}

int AppDataInputStream::available() const
{
    FILE* f = m_impl->file;
    const long pos = std::ftell(f);
    const bool end = pos >= 0 && std::fseek(f, 0, SEEK_END) == 0;
    const long size = end ? std::ftell(f) : -1;
    const bool back = end && std::fseek(f, pos, SEEK_SET) == 0;
    if (std::ferror(f) || !back || size < 0)
        throw IOException(lang::Format("Failed to seek {0}", m_impl->path));
    return static_cast<int>(size - pos);
}

std::string AppDataInputStream::toString() const
{
    return m_impl->path;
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
