/*
 * Wraps zlib's stream calls so that whole strings go in and come out. Compression is a single
 * deflate call into a buffer sized beforehand, while decompression inflates piece by piece into a
 * growing string. decompress is decompressPrefix plus an exception for an incomplete result.
 */
#include "cloud/analytics/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace cirrel::analytics {

namespace {

// windowBits 15 plus 16: write a gzip header; plus 32: read gzip or zlib.
constexpr int GZIP_WINDOW = 31;
constexpr int DETECT_WINDOW = 47;

// zlib's next_in is a non-const pointer by default, though the input is not written to; the string
// must outlive the stream's use of it.
Bytef* in(const std::string& s)
{
    return reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
}

} // namespace

std::string Gzip::compress(const std::string& bytes, int level)
{
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound needs the initialised stream and gives an upper bound, so one Z_FINISH call can
    // reach the end; the resize below cuts the unused tail.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = in(bytes);
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&z, Z_FINISH);
    const size_t written = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    out.resize(written);
    return out;
}

std::string Gzip::decompress(const std::string& stream, size_t limit)
{
    bool complete = false;
    std::string out = decompressPrefix(stream, limit, complete);
    if (!complete)
        throw std::runtime_error("not a complete gzip or zlib stream");
    return out;
}

std::string Gzip::decompressPrefix(const std::string& stream, size_t limit, bool& complete)
{
    z_stream z{};
    if (inflateInit2(&z, DETECT_WINDOW) != Z_OK)
        throw std::runtime_error("inflateInit2 failed");
    z.next_in = in(stream);
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK && out.size() < limit) {
        // With a limit of 100000, a full first round gives 65536 bytes and leaves room for 34464.
        const size_t room = std::min(sizeof buffer, limit - out.size());
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = static_cast<uInt>(room);
        result = inflate(&z, Z_NO_FLUSH);
        // What came out before a fault is as good as the rest.
        out.append(buffer, room - z.avail_out);
        if (result == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    inflateEnd(&z);
    // Reaching the limit counts as complete without the stream's end having been seen, so a limit
    // of 0 gives an empty, complete result.
    complete = result == Z_STREAM_END || (result == Z_OK && out.size() == limit);
    return out;
}

} // namespace cirrel::analytics
