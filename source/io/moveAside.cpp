/*
 * Renames a damaged file to the first unused candidate name and returns that name with the
 * outcome.
 */
#include "io/moveAside.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace io {

KeptAside moveAside(const std::string& path, const std::string& ending)
{
    std::string aside;
    for (int n = 1; n <= MAX_KEPT_ASIDE; ++n) {
        aside = n == 1 ? path + ending : path + ending + "." + std::to_string(n);
        struct stat st;
        // lstat does not follow links, so a dangling symlink counts as taken.
        if (::lstat(aside.c_str(), &st) != 0 && errno == ENOENT)
            break;
    }
    if (std::rename(path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        return KeptAside{aside, errno};
    return KeptAside{aside, 0};
}

} // namespace io
