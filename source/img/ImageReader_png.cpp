/*
 * Decodes a whole PNG into the single entry of m_surfaces while the header is read. readHeader_png
 * checks the signature, has readInfo set the transforms and fetch the layout, picks the surface
 * format, checks the size, and only then allocates and lets readImage fill the rows. The PngRead
 * record is shared by the callbacks and both phases: it carries the stream, the error text and a
 * stream exception across libpng's jumps. Both phases report failure by returning false, which the
 * caller turns into an exception.
 */
#include "img/ImageReader.h"

#include "io/IOException.h"
#include "lang/Format.h"

#include <climits>
#include <cstring>
#include <exception>

#include <png.h>

// libpng is C: its errors leave through longjmp to the setjmp of the phase that
// failed; the C++ side then frees the structures and throws.

namespace img {

namespace {

struct PngRead
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    io::InputStream* stream = nullptr;
    std::exception_ptr failure;
    char message[128] = {};

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    size_t rowBytes = 0;
    int paletteEntries = 0;
    png_color palette[256] = {};
    int transparent = 0;
    png_byte alpha[256] = {};
};

void pngError(png_structp png, png_const_charp message)
{
    PngRead* r = static_cast<PngRead*>(png_get_error_ptr(png));
    // Copied because libpng's text may not outlive the jump. At most 127 characters are taken, and
    // the zeroed last byte keeps the text terminated.
    std::strncpy(r->message, message ? message : "", sizeof(r->message) - 1);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngReadData(png_structp png, png_bytep data, size_t length)
{
    PngRead* r = static_cast<PngRead*>(png_get_io_ptr(png));
    int n = 0;
    bool failed = false;
    try {
        n = length > size_t(INT_MAX) ? -1 : r->stream->read(data, int(length));
    } catch (...) {
        r->failure = std::current_exception();
        failed = true;
    }
    // Outside the handler: png_error leaves by longjmp, and this frame holds nothing to destroy.
    if (failed)
        png_error(png, "stream read failed");
    // Bytes the stream did not deliver must not be decoded.
    if (n != int(length))
        png_error(png, "Read Error");
}

bool readInfo(PngRead& r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, pngReadData);
    png_set_error_fn(r.png, &r, pngError, pngWarning);
    // readHeader_png has already consumed the eight signature bytes, so libpng must not expect
    // them again.
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bitDepth, &r.colorType, nullptr, nullptr, nullptr);
    // Samples narrower than eight bits are widened: a 4-bit palette picture becomes RGB, or RGBA
    // when it has a tRNS chunk, and 4-bit grey becomes 8-bit grey. Eight-bit palette pictures keep
    // their indices.
    if (r.bitDepth < 8)
        png_set_expand(r.png);
    if (r.bitDepth == 16)
        png_set_strip_16(r.png);
    png_set_interlace_handling(r.png);
    // Applies the transforms requested above, so they must come first. IHDR is then read again
    // because colour type and bit depth now describe the delivered rows, not the stored ones.
    png_read_update_info(r.png, r.info);
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.bitDepth, &r.colorType, nullptr, nullptr, nullptr);
    r.rowBytes = png_get_rowbytes(r.png, r.info);
    if (r.colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(r.png, r.info, &entries, &count) && entries) {
            r.paletteEntries = count < 0 ? 0 : count > 256 ? 256 : count;
            std::memcpy(r.palette, entries, size_t(r.paletteEntries) * sizeof(png_color));
        }
    }
    if (r.bitDepth <= 8 && png_get_valid(r.png, r.info, PNG_INFO_tRNS)) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_get_tRNS(r.png, r.info, &alpha, &count, nullptr);
        // Only palette images have per-entry alpha; grey and RGB get a colour.
        if (alpha) {
            r.transparent = count < 0 ? 0 : count > 256 ? 256 : count;
            std::memcpy(r.alpha, alpha, size_t(r.transparent));
        }
    }
    return true;
}

// The row array belongs to the caller: a vector made in this frame would lose its destructor to
// the longjmp.
bool readImage(PngRead& r, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_image(r.png, rows);
    return true;
}

} // namespace

void ImageReader::readHeader_png()
{
    const std::string name = m_stream->toString();
    png_byte signature[8] = {};
    const int got = m_stream->read(signature, 8);
    if (got != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw io::IOException(lang::Format("png_check_sig failed while loading \"{0}\". File is not png?", name));

    PngRead r;
    r.stream = m_stream.ptr();
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
    if (!r.png)
        throw io::IOException(lang::Format("png_create_read_struct failed while loading \"{0}\"", name));
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        png_destroy_read_struct(&r.png, nullptr, nullptr);
        throw io::IOException(lang::Format("png_create_info_struct failed while loading \"{0}\"", name));
    }
    // Frees both libpng structures on each way out from here on, including the throws; r is
    // declared earlier and so is still alive when this runs.
    struct Release
    {
        PngRead& r;
        ~Release() { png_destroy_read_struct(&r.png, &r.info, nullptr); }
    } release{r};

    // A stream exception goes first, since the libpng text would then say only that a read failed.
    auto fail = [&]() {
        if (r.failure)
            std::rethrow_exception(r.failure);
        throw io::IOException(lang::Format("png_read failed while loading \"{0}\": {1}", name, r.message));
    };

    if (!readInfo(r))
        fail();

    switch (r.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        m_format = SurfaceFormat::L8;
        break;
    case PNG_COLOR_TYPE_RGB:
        m_format = SurfaceFormat::B8G8R8;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        m_format = SurfaceFormat::P8;
        m_paletteFormat = SurfaceFormat::A8R8G8B8;
        // Entries the file leaves out become opaque white, and the alpha of the others stays 255
        // unless a tRNS value replaces it below.
        std::memset(m_palette, 0xFF, sizeof(m_palette));
        for (int i = 0; i < r.paletteEntries; ++i) {
            m_palette[i * 4 + 0] = r.palette[i].blue;
            m_palette[i * 4 + 1] = r.palette[i].green;
            m_palette[i * 4 + 2] = r.palette[i].red;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        m_format = SurfaceFormat::A8L8;
        break;
    default:
        m_format = SurfaceFormat::A8B8G8R8;
        break;
    }
    // r.transparent is above zero only for palette pictures. It may be smaller than the palette:
    // three tRNS values change entries 0 to 2 and leave the rest opaque.
    for (int i = 0; i < r.transparent; ++i)
        m_palette[i * 4 + 3] = r.alpha[i];

    // Worked out in 64 bits before the sizes narrow to int: 30000 x 30000 RGBA needs 3,600,000,000
    // bytes, which is beyond INT_MAX and refused.
    const long long rowBytes = (long long)r.width * m_format.bitsPerPixel() / 8;
    if (r.width > png_uint_32(INT_MAX) || r.height > png_uint_32(INT_MAX) || rowBytes * r.height > INT_MAX)
        throw io::IOException(lang::Format("png_read failed while loading \"{0}\": {1}", name, "Image too large"));
    checkLimits(r.width, r.height);
    m_surfaceWidth = int(r.width);
    m_surfaceHeight = int(r.height);
    m_bitsPerPixel = m_format.bitsPerPixel();
    m_bytesPerScanline = m_format.getMemoryUsage(m_surfaceWidth, 1);
    // libpng writes rows of its own length: they must be ours.
    if (r.rowBytes != size_t(m_bytesPerScanline))
        throw io::IOException(
            lang::Format("png_read failed while loading \"{0}\": {1}", name, "Unexpected row length"));
    m_mipLevels = 1;
    m_surfaceCount = 1;

    m_surfaces.resize(1);
    Surface& s = m_surfaces[0];
    s.width = m_surfaceWidth;
    s.height = m_surfaceHeight;
    s.data.assign(size_t(m_bytesPerScanline) * size_t(m_surfaceHeight), 0);
    std::vector<png_bytep> rows(static_cast<size_t>(m_surfaceHeight));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = s.data.data() + y * size_t(m_bytesPerScanline);
    if (!readImage(r, rows.data())) {
        // No half-decoded surface is left behind when fail throws.
        m_surfaces.clear();
        fail();
    }
}

} // namespace img
