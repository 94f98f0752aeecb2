/*
 * Opens a named file below the app-data folder and forwards reads, skips and seeks to a plain file
 * stream. Everything that can refuse a name happens during construction: the name is joined to the
 * root, checked for staying inside it, then opened and tested for being a regular file. A stream
 * that exists therefore has an open file behind it.
 */
#include "io/AppDataInputStream.h"

#include "io/FileInputStream.h"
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
    explicit Impl(const std::string& name) : file(openRegular(checkedPath(name))) {}

    static std::string checkedPath(const std::string& name)
    {
        std::string path = appDataFilePath(name);
        if (!detail::isInsideRoot(name))
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, EACCES, std::strerror(EACCES)));
        return path;
    }

    // Only a regular file: the open of a FIFO waits for a writer, and a device's
    // may too. Opened without waiting, checked, then read as a plain file.
    static FileInputStream openRegular(const std::string& path)
    {
        // Stays null until every step has succeeded, so one test below covers all failures, with
        // err holding the reason.
        FILE* file = nullptr;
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
            // After a successful fdopen the descriptor belongs to the FILE, so it is closed here
            // only when none was made.
            if (!file)
                ::close(fd);
        }
        if (!file)
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, err, std::strerror(err)));
        return FileInputStream(file, path);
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

// A regular file can always tell its length: a failure to is a read error.
int AppDataInputStream::available() const
{
    const int n = m_impl->file.available();
    if (n < 0)
        throw IOException(lang::Format("Failed to seek {0}", m_impl->file.toString()));
    return n;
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
    // Only one slash goes: "/save/a" and "save/a" both give "save/a".
    const std::string relative = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    return PathName(detail::appdataPath(), relative).toString();
}

} // namespace io
