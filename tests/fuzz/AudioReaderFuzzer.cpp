// Feeds arbitrary bytes to audio::AudioReader as a WAV (FUZZ_FORMAT_WAV) or MP3
// (FUZZ_FORMAT_MP3) file over a byte-array stream and reads the whole clip, then
// its start once more.
#include "audio/AudioReader.h"
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

#if defined(FUZZ_FORMAT_WAV)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_WAV;
#else
constexpr io::FileFormat FORMAT = io::FILEFORMAT_MP3;
#endif

// Clips beyond this are legal but only slow the search down.
constexpr int MAX_PCM = 1 << 23;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 18))
        return 0;
    try {
        lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data, int(size));
        lang::Ptr<audio::AudioReader> reader = new audio::AudioReader(in, FORMAT);
        std::vector<uint8_t> buffer(4096);
        int offset = 0;
        while (offset < MAX_PCM) {
            const int n = reader->readData(buffer.data(), offset, int(buffer.size()));
            if (n < 0 || n > int(buffer.size())) {
                std::fprintf(stderr, "fuzz fault: read of %zu gave %d\n", buffer.size(), n);
                std::abort();
            }
            if (n == 0)
                break;
            offset += n;
        }
        reader->readData(buffer.data(), 0, int(buffer.size()));
    } catch (const lang::Exception&) {
    }
    return 0;
}
