/*
 * Converts a surface into the pixel layout that libpng or libjpeg takes and sends the encoded
 * bytes to an output stream; raw output goes to the stream unchanged. Each encoder is split in
 * two. The public method checks the size, converts pixels and owns the buffers, while an inner
 * function holds the setjmp, drives the library and answers false on failure. A state object on
 * the public method's stack links the two: the callbacks reach the stream through it and leave
 * there what went wrong, for the public method to throw.
 */
#include "img/ImageWriter.h"

#include "io/IOException.h"
#include "lang/Format.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// libpng and libjpeg are C: their errors leave through longjmp to the setjmp of the
// phase that failed, and become exceptions only once back in C++ code. Stream
// exceptions are kept in the callbacks and thrown again after the library is freed.

namespace img {

namespace {

// ---- PNG ----

// Frees libpng's structures on every way out.
struct PngWrite
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    io::OutputStream* out = nullptr;
    // Set when the stream threw. If it is still null after a failed write, the error was libpng's
    // own and message describes it.
    std::exception_ptr failure;
    char message[128] = {};

    PngWrite() = default;
    // A copy would free the same libpng structures twice, and libpng also holds the address of
    // this object for its callbacks.
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;
    // After a normal run writePNG has already destroyed the structures and libpng has nulled both
    // pointers, so nothing is left to do. The work falls here when an exception leaves earlier,
    // for example when the info structure could not be created.
    ~PngWrite()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// libpng does not allow an error handler to return, so the jump is what ends the failed call. The
// text is copied first because it may lie in a stack frame that the jump discards.
void pngError(png_structp png, png_const_charp message)
{
    PngWrite* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    // At most 127 characters go into an array that starts zeroed, so a longer text is cut but
    // still terminated.
    std::strncpy(w->message, message ? message : "", sizeof(w->message) - 1);
    png_longjmp(png, 1);
}

// Being empty, it keeps libpng from printing warnings to stderr; encoding goes on after one.
void pngWarning(png_structp, png_const_charp) {}

void pngWriteData(png_structp png, png_bytep data, size_t length)
{
    PngWrite* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    // The jump inside png_error must not start from the catch block, which would never be left
    // properly. The handler therefore only sets this flag, and the error is raised below it.
    bool failed = false;
    try {
        w->out->write(data, int(length));
    } catch (...) {
        w->failure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "stream write failed");
}

// With a null flush function libpng would use its own, which takes the io pointer for a FILE*.
void pngFlush(png_structp) {}

// The row buffer comes from the caller because a longjmp back to this function would skip the
// destructor of a vector created here.
bool writePNGImage(PngWrite& w, const uint8_t* src, int width, int height, SurfaceFormat format, uint8_t* row)
{
    if (setjmp(png_jmpbuf(w.png)))
        return false;
    const bool alpha = format.hasAlpha();
    const SurfaceFormat rowFormat(alpha ? SurfaceFormat::A8R8G8B8 : SurfaceFormat::R8G8B8);
    png_set_write_fn(w.png, &w, pngWriteData, pngFlush);
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // On a little-endian machine both row formats lie in memory as B, G, R (then A), while PNG
    // stores red first; libpng swaps them as it writes.
    png_set_bgr(w.png);
    png_write_info(w.png, w.info);
    // Source rows end on whole bytes: five 4-bit pixels are 20 bits and take 3 bytes.
    const size_t srcRow = size_t(format.getMemoryUsage(width, 1));
    for (int y = 0; y < height; ++y) {
        rowFormat.copyPixels(row, SurfaceFormat(), nullptr, format, src + size_t(y) * srcRow, SurfaceFormat(), nullptr,
                             width, 0);
        png_write_row(w.png, row);
    }
    png_write_end(w.png, nullptr);
    return true;
}

// ---- JPEG ----

constexpr int DESTINATION_BUFFER_SIZE = 16384;

struct ErrorManager
{
    // Has to stay the first member: libjpeg knows only the address of pub, and jpegErrorExit casts
    // that address back to the whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct StreamDestination
{
    // First member for the same reason as in ErrorManager; the callbacks cast cinfo->dest back.
    jpeg_destination_mgr pub;
    JOCTET* buffer;
    io::OutputStream* out;
    std::exception_ptr* failure;
};

// Replaces the default handler, which would end the process.
void jpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// False when the stream threw; the exception is kept.
bool writeBytes(StreamDestination* dest, int count)
{
    try {
        dest->out->write(dest->buffer, count);
        return true;
    } catch (...) {
        *dest->failure = std::current_exception();
        return false;
    }
}

// Called by jpeg_start_compress. The buffer lives in the image pool, so libjpeg frees it when the
// image is finished or destroyed.
void initDestination(j_compress_ptr cinfo)
{
    StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                    JPOOL_IMAGE, DESTINATION_BUFFER_SIZE));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = DESTINATION_BUFFER_SIZE;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    // libjpeg calls this when the buffer is full and may not have updated its counters, so the
    // full size is written without reading free_in_buffer.
    if (!writeBytes(dest, DESTINATION_BUFFER_SIZE))
        ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = DESTINATION_BUFFER_SIZE;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    StreamDestination* dest = reinterpret_cast<StreamDestination*>(cinfo->dest);
    // Only the filled part remains to be written: with 16000 bytes free, 384 go out.
    const int used = DESTINATION_BUFFER_SIZE - int(dest->pub.free_in_buffer);
    if (used > 0 && !writeBytes(dest, used))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

struct JpegWrite
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    std::exception_ptr failure;
    io::OutputStream* out;

    // Zeroing cinfo leaves its memory manager null, so jpeg_destroy_compress does nothing if
    // creation failed before setting one up.
    JpegWrite() : cinfo(), err(), out(nullptr) {}
};

bool writeJPGImage(JpegWrite& j, const uint8_t* rgb, int width, int height, int quality)
{
    // Set before the first library call, since jpeg_CreateCompress can already fail through
    // jpegErrorExit.
    if (setjmp(j.err.jump))
        return false;
    jpeg_CreateCompress(&j.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    if (!j.cinfo.dest) {
        // Taken from the permanent pool, it lasts until jpeg_destroy_compress and needs no release
        // here.
        StreamDestination* dest = static_cast<StreamDestination*>((*j.cinfo.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&j.cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
        dest->pub.init_destination = initDestination;
        dest->pub.empty_output_buffer = emptyOutputBuffer;
        dest->pub.term_destination = termDestination;
        dest->buffer = nullptr;
        dest->out = j.out;
        dest->failure = &j.failure;
        j.cinfo.dest = &dest->pub;
    }
    j.cinfo.image_width = JDIMENSION(width);
    j.cinfo.image_height = JDIMENSION(height);
    j.cinfo.input_components = 3;
    j.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&j.cinfo);
    jpeg_set_quality(&j.cinfo, quality, TRUE);
    jpeg_start_compress(&j.cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (j.cinfo.next_scanline < j.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(j.cinfo.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&j.cinfo, &row, 1);
    }
    jpeg_finish_compress(&j.cinfo);
    return true;
}

// Refuses a size that no image has: a negative side, or pixels whose bytes (in the
// format given, or in the writers' own 32-bit rows) do not fit the int counts that
// streams and the libraries take.
void checkSize(const io::OutputStream& out, int width, int height, SurfaceFormat format)
{
    const int64_t limit = std::numeric_limits<int>::max();
    // At least 32 bits are counted per pixel, so an 8-bit surface of 30000x30000 is refused too:
    // its 120000-byte rows would make 3600000000 bytes, above 2147483647.
    const int64_t rowBits = int64_t(width) * std::max(format.bitsPerPixel(), 32);
    if (width < 0 || height < 0 || int64_t(height) * ((rowBits + 7) / 8) > limit)
        throw io::IOException(lang::Format("Image of {0}x{1} pixels cannot be saved to \"{2}\"",
                                           std::to_string(width), std::to_string(height), out.toString()));
}

} // namespace

void ImageWriter::write(io::OutputStream& out, io::FileFormat fileFormat, const void* pixels, int width, int height,
                        SurfaceFormat format, SurfaceFormat)
{
    switch (fileFormat) {
    case io::FILEFORMAT_PNG:
        writePNG(out, pixels, width, height, format);
        break;
    case io::FILEFORMAT_JPG:
        writeJPG(out, pixels, width, height, format, 100);
        break;
    case io::FILEFORMAT_RAW:
        // The other two formats check the size in their own methods; raw output has to do it here
        // before getMemoryUsage narrows to int.
        checkSize(out, width, height, format);
        out.write(pixels, format.getMemoryUsage(width, height));
        break;
    default:
        throw io::IOException(lang::Format("Unsupported ImageWriter file format {0}", io::toString(fileFormat)));
    }
}

void ImageWriter::writePNG(io::OutputStream& out, const void* pixels, int width, int height, SurfaceFormat format)
{
    checkSize(out, width, height, format);
    // The row conversion reads no blocks: compressed pixels are decoded whole first.
    std::vector<uint8_t> decoded;
    if (format.isCompressed() && width > 0 && height > 0) {
        const SurfaceFormat plain(format.hasAlpha() ? SurfaceFormat::A8R8G8B8 : SurfaceFormat::R8G8B8);
        // Zeros remain wherever the conversion writes nothing, as for PVRTC sizes that are not
        // powers of two.
        decoded.assign(size_t(plain.getMemoryUsage(width, height)), 0);
        plain.copyPixels(decoded.data(), plain.getMemoryUsage(width, 1), SurfaceFormat(), nullptr, format, pixels,
                         format.getMemoryUsage(width, 1), SurfaceFormat(), nullptr, width, height, 0);
        pixels = decoded.data();
        // The row format chosen later equals this one, so the conversion of each row becomes a
        // plain copy.
        format = plain;
    }
    PngWrite w;
    w.out = &out;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, pngError, pngWarning);
    if (!w.png)
        throw io::IOException(lang::Format("png_create_write_struct failed while saving \"{0}\" ({1}x{2}, srcformat {3})",
                                           out.toString(), width, height, format.toString()));
    w.info = png_create_info_struct(w.png);
    if (!w.info)
        throw io::IOException(lang::Format("png_create_info_struct failed while saving \"{0}\" ({1}x{2}, format {3})",
                                           out.toString(), width, height, format.toString()));
    const SurfaceFormat rowFormat(format.hasAlpha() ? SurfaceFormat::A8R8G8B8 : SurfaceFormat::R8G8B8);
    std::vector<uint8_t> row(size_t(rowFormat.getMemoryUsage(width, 1)), 0);
    const bool ok = writePNGImage(w, static_cast<const uint8_t*>(pixels), width, height, format, row.data());
    // Done before anything is thrown; it also nulls both pointers for the destructor.
    png_destroy_write_struct(&w.png, &w.info);
    if (!ok) {
        if (w.failure)
            std::rethrow_exception(w.failure);
        throw io::IOException(lang::Format("png_write failed while saving \"{0}\": {1}", out.toString(), w.message));
    }
}

void ImageWriter::writeJPG(io::OutputStream& out, const void* pixels, int width, int height, SurfaceFormat format,
                           int quality)
{
    checkSize(out, width, height, format);
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3, 0);
    // Red is the lowest byte of B8G8R8, so memory holds R, G, B as JCS_RGB expects.
    const SurfaceFormat bgr(SurfaceFormat::B8G8R8);
    bgr.copyPixels(rgb.data(), width * 3, SurfaceFormat(), nullptr, format, pixels, format.getMemoryUsage(width, 1),
                   SurfaceFormat(), nullptr, width, height, 0);

    JpegWrite j;
    j.out = &out;
    // The error manager must be in place before jpeg_CreateCompress, which keeps this pointer
    // while clearing the rest of cinfo.
    j.cinfo.err = jpeg_std_error(&j.err.pub);
    j.err.pub.error_exit = jpegErrorExit;
    j.err.pub.output_message = jpegOutputMessage;
    const bool ok = writeJPGImage(j, rgb.data(), width, height, quality);
    jpeg_destroy_compress(&j.cinfo);
    if (!ok) {
        if (j.failure)
            std::rethrow_exception(j.failure);
        throw io::IOException(lang::Format("JPEG {0} writing failed", out.toString()));
    }
}

} // namespace img
