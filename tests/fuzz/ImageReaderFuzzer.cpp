// Feeds arbitrary bytes to img::ImageReader in one file format and reads every surface.
#include "img/ImageReader.h"
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

#if defined(FUZZ_FORMAT_BMP)
// The build picks the one format by macro; with none of them defined, FORMAT does not exist and
// the code below does not compile.
constexpr io::FileFormat FORMAT = io::FILEFORMAT_BMP;
#elif defined(FUZZ_FORMAT_TGA)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_TGA;
#elif defined(FUZZ_FORMAT_PVR)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_PVR;
#elif defined(FUZZ_FORMAT_PNG)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_PNG;
#elif defined(FUZZ_FORMAT_JPEG)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_JPG;
#elif defined(FUZZ_FORMAT_WEBP)
constexpr io::FileFormat FORMAT = io::FILEFORMAT_WEBP;
#endif

// Pictures beyond this are legal but only slow the search down.
constexpr size_t MAX_PIXELS = size_t(1) << 18;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs stop at 1 MiB, which also keeps the int cast of the size below in range.
    if (size > (size_t(1) << 20))
        return 0;
    // A lang::Exception is an accepted answer to bad bytes; another exception type leaves the
    // function and counts as a fault.
    try {
        lang::Ptr<io::InputStream> in = new io::ByteArrayInputStream(data, int(size));
        lang::Ptr<img::ImageReader> reader = new img::ImageReader(in, FORMAT);
        std::vector<uint8_t> pixels;
        const int count = reader->surfaces();
        for (int i = 0; i < count; ++i) {
            // The size is asked for again on each pass, since no index is passed and surfaces may
            // differ.
            const int w = reader->surfaceWidth(), h = reader->surfaceHeight();
            // Multiplied as size_t, not int: 512 by 512 still passes, 513 by 512 ends the input.
            if (size_t(w) * size_t(h) > MAX_PIXELS)
                return 0;
            // Odd surfaces in the stored format, so the copying paths run too.
            const img::SurfaceFormat dst = (i & 1) && !reader->format().isPalettized()
                                               ? reader->format()
                                               : img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8);
            const int pitch = dst.isCompressed() ? 0 : dst.getMemoryUsage(w, 1);
            // Four bytes a pixel is the floor; a block-compressed 1 by 1 surface can need more.
            pixels.assign(std::max(size_t(w) * size_t(h) * 4, size_t(dst.getMemoryUsage(w, h))), 0);
            reader->readSurface(pixels.data(), pitch, w, h, dst, nullptr, img::SurfaceFormat::UNKNOWN, 0);
        }
    } catch (const lang::Exception&) {
    }
    return 0;
}
