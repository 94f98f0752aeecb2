#include "io/AppDataOutputStream.h"

#include "io/AppDataInputStream.h"
#include "io/IOException.h"
#include "io/RootFolders.h"
#include "lang/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace io {

class AppDataOutputStream::Impl : public lang::Object
{
public:
    explicit Impl(const std::string& name)
        : target(AppDataInputStream::appDataFilePath(name)), temp(target + ".tmp.XXXXXX"),
          unwinding(std::uncaught_exceptions())
    {
        if (!detail::isInsideRoot(name))
            throw IOException(lang::Format("Failed to open {0} for writing, with errno {1} ({2})", target, EACCES,
                                           std::strerror(EACCES)));
        // A new file of this stream's own, created exclusively with a name of its own
        // (owner only): never a file that the folder holds already, a link least of
        // all, nor that of another writer of the same target.
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0)
            file = ::fdopen(fd, "wb");
        if (!file) {
            const int err = errno;
            if (fd >= 0) {
                ::close(fd);
                std::remove(temp.c_str());
            }
            throw IOException(lang::Format("Failed to open {0} for writing, with errno {1} ({2})", target, err,
                                           std::strerror(err)));
        }
    }

    ~Impl() override
    {
        if (!file)
            return;
        if (failed || std::uncaught_exceptions() > unwinding) {
            discard();
        } else if (const int err = commit()) {
            // A destructor cannot throw: the old target stays, and this is the only report.
            lang::log::log("io", __FILE__, __func__, __LINE__, 1, "Failed to replace %s with errno %d (%s)",
                           target.c_str(), err, std::strerror(err));
        }
    }

    // Returns the errno of the first step that failed, 0 when the target was replaced.
    int commit()
    {
        int err = 0;
        auto check = [&err](bool ok) {
            if (!ok && err == 0)
                err = errno ? errno : EIO;
        };
        errno = 0;
        check(std::fflush(file) == 0);
        check(err != 0 || ::fsync(fileno(file)) == 0);
        check(std::fclose(file) == 0);
        file = nullptr;
        check(err != 0 || std::rename(temp.c_str(), target.c_str()) == 0);
        if (err != 0)
            std::remove(temp.c_str());
        return err;
    }

    void discard()
    {
        std::fclose(file);
        file = nullptr;
        std::remove(temp.c_str());
    }

    std::string target;
    std::string temp;
    FILE* file = nullptr;
    bool failed = false;
    int unwinding;
};

AppDataOutputStream::AppDataOutputStream(const std::string& name)
    : OutputStream(lang::Ptr<OutputStream>()), m_impl(new Impl(name))
{
}

AppDataOutputStream::~AppDataOutputStream() = default;

int AppDataOutputStream::write(const void* data, int size)
{
    Impl& impl = *m_impl;
    if (size <= 0)
        return 0;
    if (!impl.file || std::fwrite(data, 1, size, impl.file) != static_cast<size_t>(size)) {
        impl.failed = true;
        throw IOException(lang::Format("Failed to write {1} bytes to {0}", impl.target, size));
    }
    return size;
}

std::string AppDataOutputStream::toString() const
{
    return m_impl->target;
}

void AppDataOutputStream::close()
{
    Impl& impl = *m_impl;
    if (!impl.file)
        return;
    if (impl.failed) {
        impl.discard();
        throw IOException(lang::Format("Failed to replace {0}", impl.target));
    }
    if (const int err = impl.commit())
        throw IOException(
            lang::Format("Failed to replace {0} with errno {1} ({2})", impl.target, err, std::strerror(err)));
}

std::string AppDataOutputStream::path()
{
    return detail::appdataPath();
}

} // namespace io
