#include "io/ReplacingFileOutputStream.h"

#include "io/IOException.h"
#include "lang/log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace io {

namespace {

const char OPEN_FAILURE[] = "Failed to open {0} for writing with errno {1} ({2})";

} // namespace

class ReplacingFileOutputStream::Impl : public lang::Object
{
public:
    Impl(const std::string& path, Permissions permissions, const std::string& openFailure)
        : target(path), temp(path + ".tmp.XXXXXX"), unwinding(std::uncaught_exceptions())
    {
        // A new file of this stream's own, created exclusively with a name of its own
        // (owner only): never a file that the folder holds already, a link least of
        // all, nor that of another writer of the same target.
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        int err = fd >= 0 ? 0 : errno;
        // Locked for as long as this writer lives, through the rename, so that no start
        // takes the file for one left by a writer that died (removeLeftovers).
        if (err == 0 && (::flock(fd, LOCK_EX) != 0 || (held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0))
            err = errno;
        // The mode is set before any byte is written, so no reader sees it change.
        struct stat old;
        if (err == 0 && permissions == KEEP_MODE && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(fd, old.st_mode & 07777) != 0)
            err = errno;
        if (err == 0 && !(file = ::fdopen(fd, "wb")))
            err = errno;
        if (err != 0) {
            if (fd >= 0) {
                if (!file)
                    ::close(fd);
                std::remove(temp.c_str());
                unlock();
            }
            throw IOException(lang::Format(openFailure, target, err, std::strerror(err)));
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
        unlock();
        return err;
    }

    void discard()
    {
        std::fclose(file);
        file = nullptr;
        std::remove(temp.c_str());
        unlock();
    }

    void unlock()
    {
        if (held >= 0)
            ::close(held);
        held = -1;
    }

    std::string target;
    std::string temp;
    FILE* file = nullptr;
    int held = -1; // keeps the lock once file is closed
    bool failed = false;
    int unwinding;
};

ReplacingFileOutputStream::ReplacingFileOutputStream(const std::string& path, Permissions permissions)
    : ReplacingFileOutputStream(path, permissions, OPEN_FAILURE)
{
}

ReplacingFileOutputStream::ReplacingFileOutputStream(const std::string& path, Permissions permissions,
                                                     const std::string& openFailure)
    : OutputStream(lang::Ptr<OutputStream>()), m_impl(new Impl(path, permissions, openFailure))
{
}

ReplacingFileOutputStream::~ReplacingFileOutputStream() = default;

namespace {

// The name a writer's temporary file takes: its target's, ".tmp." and six letters or
// digits (mkstemp's).
bool isTemporaryName(const std::string& name)
{
    const size_t suffix = 6;
    const std::string mark = ".tmp.";
    if (name.size() <= mark.size() + suffix || name.compare(name.size() - suffix - mark.size(), mark.size(), mark))
        return false;
    for (size_t i = name.size() - suffix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

void ReplacingFileOutputStream::removeLeftovers(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (!isTemporaryName(path.filename().string()) || !it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer that lives holds its lock; one that died holds nothing.
        struct stat st;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::unlink(path.c_str()) != 0)
                lang::log::log("io", __FILE__, __func__, __LINE__, 1, "Failed to remove %s with errno %d (%s)",
                               path.c_str(), errno, std::strerror(errno));
        }
        ::close(fd);
    }
}

int ReplacingFileOutputStream::write(const void* data, int size)
{
    Impl& impl = *m_impl;
    if (size < 0)
        impl.failed = true;
    requireSize(size);
    if (size == 0)
        return 0;
    if (!impl.file || std::fwrite(data, 1, size, impl.file) != static_cast<size_t>(size)) {
        impl.failed = true;
        throw IOException(lang::Format("Failed to write {1} bytes to {0}", impl.target, size));
    }
    return size;
}

std::string ReplacingFileOutputStream::toString() const
{
    return m_impl->target;
}

void ReplacingFileOutputStream::close()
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

} // namespace io
