/*
 * Cuts large buffers into int-sized writes and refuses negative sizes.
 */
#include "io/OutputStream.h"

#include "io/IOException.h"

#include <algorithm>

namespace io {

void OutputStream::writeAll(const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // 2^30 fits an int: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const int n = static_cast<int>(std::min<size_t>(size, size_t(1) << 30));
        // The returned count is ignored, so write must take all n bytes or throw.
        write(p, n);
        p += n;
        size -= static_cast<size_t>(n);
    }
}

void OutputStream::requireSize(int size) const
{
    if (size < 0)
        throw IOException(lang::Format("Refused to write {0} bytes to {1}", size, toString()));
}

} // namespace io
