#include "io/FileOutputStream.h"

#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "io/PathName.h"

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
    ~Impl() override { std::fclose(file); }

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
    if (size <= 0)
        return 0;
    // A short write loses data whatever the error indicator says.
    if (std::fwrite(data, 1, size, m_impl->file) != static_cast<size_t>(size))
        throw IOException(lang::Format("Failed to write {0} bytes to {1}", size, m_impl->path));
    return size;
}

std::string FileOutputStream::toString() const
{
    return m_impl->path;
}

std::string FileOutputStream::path()
{
    return FileInputStream::path();
}

} // namespace io
