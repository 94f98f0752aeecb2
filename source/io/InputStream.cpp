#include "io/InputStream.h"

namespace io {

std::vector<uint8_t> toVector(InputStream& in)
{
    std::vector<uint8_t> out;
    const int avail = in.available();
    if (avail > 0) {
        out.resize(avail);
        // A stream that keeps the contract fills it in one read; one that delivers
        // less is read on, and the vector never holds bytes that were not read.
        int got = 0;
        while (got < avail) {
            const int n = in.read(out.data() + got, avail - got);
            if (n <= 0)
                break;
            got += n;
        }
        out.resize(got);
    } else if (avail < 0) {
        constexpr int CHUNK = 1024;
        for (;;) {
            const size_t old = out.size();
            out.resize(old + CHUNK);
            const int n = in.read(out.data() + old, CHUNK);
            if (n != CHUNK) {
                out.resize(old + (n > 0 ? n : 0));
                break;
            }
        }
    }
    return out;
}

std::string toString(InputStream& in)
{
    const std::vector<uint8_t> v = toVector(in);
    return std::string(v.begin(), v.end());
}

} // namespace io
