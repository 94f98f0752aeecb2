/*
 * Writes a file through C stdio and reports losses that show only when buffered data is flushed.
 * Both close() and the Impl's destructor end in finish(), which sets the file pointer to null;
 * write, flush, close and the destructor take that null as the closed state. close() turns the
 * errno from finish() into an exception, while the destructor can only log it.
 */
#include "io/FileOutputStream.h"

#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "io/PathName.h"
#include "lang/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace io {

class FileOutputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& p) : path(PathName(p).toString())
    {
        file = std::fopen(path.c_str(), "wb");
        if (!file) {
            const int err = errno;
            throw IOException(
                lang::Format("Failed to open {0} for writing with errno {1} ({2})", path, err, std::strerror(err)));
        }
    }

    ~Impl() override
    {
        if (!file)
            return;
        // A destructor cannot throw: this is the only report of the loss.
        if (const int err = finish())
            lang::log::log("io", __FILE__, __func__, __LINE__, 1, "Failed to write %s with errno %d (%s)",
                           path.c_str(), err, std::strerror(err));
    }

    // Flushes and closes; the errno of the first step that failed, 0 when all data reached the file.
    int finish()
    {
        // errno is cleared before each step so that no old value is reported, and EIO stands in
        // when a step fails without setting it. The first error wins: after a flush that fails
        // with ENOSPC, an fclose error does not replace it.
        int err = 0;
        errno = 0;
        if (std::fflush(file) != 0)
            err = errno ? errno : EIO;
        errno = 0;
        if (std::fclose(file) != 0 && err == 0)
            err = errno ? errno : EIO;
        // fclose invalidates the handle even when it fails, so it must not be used again.
        file = nullptr;
        return err;
    }

    std::string path;
    FILE* file;
};

FileOutputStream::FileOutputStream(const std::string& path)
    : OutputStream(lang::Ptr<OutputStream>()), m_impl(new Impl(path))
{
}

FileOutputStream::~FileOutputStream() = default;

int FileOutputStream::write(const void* data, int size)
{
    // Must come before the casts to size_t, which would turn -1 into a huge length.
    requireSize(size);
    if (size == 0)
        return 0;
    // A short write loses data whatever the error indicator says.
    if (!m_impl->file || std::fwrite(data, 1, size, m_impl->file) != static_cast<size_t>(size))
        throw IOException(lang::Format("Failed to write {0} bytes to {1}", size, m_impl->path));
    return size;
}

std::string FileOutputStream::toString() const
{
    return m_impl->path;
}

void FileOutputStream::close()
{
    if (!m_impl->file)
        return;
    // The file is null by now even on failure, so the destructor does not report the same loss
    // again.
    if (const int err = m_impl->finish())
        throw IOException(
            lang::Format("Failed to write {0} with errno {1} ({2})", m_impl->path, err, std::strerror(err)));
}

void FileOutputStream::flush()
{
    errno = 0;
    if (m_impl->file && std::fflush(m_impl->file) == 0)
        return;
    // After close() no C call has run and errno is still 0, so EIO is reported.
    const int err = m_impl->file && errno ? errno : EIO;
    throw IOException(lang::Format("Failed to write {0} with errno {1} ({2})", m_impl->path, err, std::strerror(err)));
}

std::string FileOutputStream::path()
{
    return FileInputStream::path();
}

} // namespace io
