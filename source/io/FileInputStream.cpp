/*
 * Reads a file through C stdio. An Impl owns the handle, either opened from a normalised path or
 * taken over already open, and closes it when destroyed. Reading, skipping and seeking share the
 * handle's one position, so the order of calls matters. Failed reads and skips throw, while a
 * failed seek returns false.
 */
#include "io/FileInputStream.h"

#include "io/IOException.h"
#include "io/PathName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace io {

class FileInputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& p) : path(PathName(p).toString())
    {
        file = std::fopen(path.c_str(), "rb");
        if (!file) {
            // Saved first, as building the message may itself change errno. The throw leaves the
            // object unfinished, so the destructor never passes a null file to fclose.
            const int err = errno;
            throw IOException(lang::Format("Failed to open {0} with errno {1} ({2})", path, err, std::strerror(err)));
        }
    }
    Impl(FILE* f, const std::string& p) : path(p), file(f) {}
    ~Impl() override { std::fclose(file); }

    std::string path;
    FILE* file;
};

FileInputStream::FileInputStream(const std::string& path)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(path))
{
}

FileInputStream::FileInputStream(FILE* file, const std::string& path)
    : InputStream(lang::Ptr<InputStream>()), m_impl(new Impl(file, path))
{
}

FileInputStream::~FileInputStream() = default;

int FileInputStream::read(void* buffer, int size)
{
    if (size <= 0)
        return 0;
    const size_t n = std::fread(buffer, 1, size, m_impl->file);
    // A short count without the error indicator means the end of the file: with 10 bytes left,
    // asking for 16 returns 10.
    if (n < static_cast<size_t>(size) && std::ferror(m_impl->file))
        throw IOException(lang::Format("Failed to read {0} bytes from {1}", size, m_impl->path));
    return static_cast<int>(n);
}

int FileInputStream::skip(int count)
{
    if (std::fseek(m_impl->file, count, SEEK_CUR) != 0)
        throw IOException(lang::Format("Failed to skip {0} bytes from {1}", count, m_impl->path));
    return count;
}

bool FileInputStream::seek(int offset, SeekMode mode)
{
    // The cast needs SeekMode's 0, 1 and 2 to equal SEEK_SET, SEEK_CUR and SEEK_END.
    return std::fseek(m_impl->file, offset, static_cast<int>(mode)) == 0;
}

int FileInputStream::available() const
{
    // Measures by moving to the end and back: position 30 in a file of 100 bytes gives 70.
    FILE* f = m_impl->file;
    const long pos = std::ftell(f);
    // A file that cannot seek (a pipe, a device) cannot tell its length.
    if (pos < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    const bool back = std::fseek(f, pos, SEEK_SET) == 0;
    if (std::ferror(f) || !back)
        throw IOException(lang::Format("Failed to seek {0}", m_impl->path));
    return static_cast<int>(end - pos);
}

std::string FileInputStream::toString() const
{
    return m_impl->path;
}

std::string FileInputStream::path()
{
    char buf[512];
    // Fails, giving an empty string, when the folder's path and its terminator need more than 512
    // bytes.
    if (!getcwd(buf, sizeof(buf)))
        return std::string();
    return PathName(buf).toString();
}

} // namespace io
