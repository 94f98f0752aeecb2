/*
 * Decodes a JPEG row by row straight from the stream, keeping the libjpeg state alive between the
 * header read and the last row. readHeader_jpg creates that state, checks the declared size and
 * starts decompression; readSurface_jpg then runs readScanlines and destroys the state on success
 * and on failure alike. Stream exceptions are parked in JpegState::failure while libjpeg jumps
 * out, and are rethrown after the jump has landed. The header must have been read before a row is
 * asked for.
 */
#include "img/ImageReader.h"

#include "io/IOException.h"
#include "lang/Format.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg is C: its errors leave through longjmp to the setjmp of the call that
// failed, and are turned into exceptions only once back in C++ code.

namespace img {

namespace {

constexpr int SOURCE_BUFFER_SIZE = 4096;

struct ErrorManager
{
    // Must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and errorExit
    // casts it to ErrorManager to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct StreamSource
{
    jpeg_source_mgr pub;
    io::InputStream* stream;
    JOCTET* buffer;
    boolean startOfFile;
    std::exception_ptr* failure;
};

void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<StreamSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
    int n = 0;
    bool failed = false;
    try {
        n = src->stream->read(src->buffer, SOURCE_BUFFER_SIZE);
    } catch (...) {
        if (src->failure)
            *src->failure = std::current_exception();
        failed = true;
    }
    // Outside the handler: ERREXIT leaves by longjmp, and this frame holds nothing to destroy.
    if (failed)
        ERREXIT(cinfo, JERR_FILE_READ);
    if (n <= 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A stream that ends early is not an error once some bytes have come: a made-up
        // end-of-image marker lets libjpeg finish with what it has. Only a stream without a first
        // byte fails.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(n);
    src->startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0)
        return;
    // A skip may pass the buffered bytes: with 4096 buffered and 5000 to skip, one full refill
    // leaves 904 to drop from the new buffer. Past the end each refill yields the two marker
    // bytes, so the loop still ends.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        src->fill_input_buffer(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void termSource(j_decompress_ptr) {}

} // namespace

void jpeg_pix_src(jpeg_decompress_struct* cinfo, io::InputStream* stream, std::exception_ptr* failure)
{
    if (!cinfo->src) {
        // Taken from libjpeg's permanent pool, so the source and its buffer are released by
        // jpeg_destroy_decompress and need no delete. A second call on the same cinfo reuses them.
        StreamSource* src = static_cast<StreamSource*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                       JPOOL_PERMANENT, SOURCE_BUFFER_SIZE));
        cinfo->src = &src->pub;
    }
    StreamSource* src = reinterpret_cast<StreamSource*>(cinfo->src);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->stream = stream;
    src->startOfFile = TRUE;
    src->failure = failure;
}

struct ImageReader::JpegState
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    std::exception_ptr failure;
    // True while cinfo may own libjpeg memory; it makes destroy harmless to repeat and tells
    // readScanline_jpg whether rows can still be read.
    bool live;

    JpegState() : cinfo(), err(), live(false)
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = errorExit;
        err.pub.output_message = outputMessage;
    }
    ~JpegState() { destroy(); }

    void destroy()
    {
        if (live)
            jpeg_destroy_decompress(&cinfo);
        live = false;
    }
};

void ImageReader::JpegStateDeleter::operator()(JpegState* state) const noexcept
{
    delete state;
}

namespace {

// The libjpeg calls of the header read, then of the start; false when libjpeg failed.
template <class State>
bool readJpegHeader(State& s, io::InputStream* stream)
{
    // The jump target is valid only while this function is running, which is why each libjpeg
    // phase sets its own. Nothing here has a destructor for the jump to skip.
    if (setjmp(s.err.jump))
        return false;
    // Set before the create call, so that a failure inside it is cleaned up as well.
    s.live = true;
    jpeg_CreateDecompress(&s.cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg_pix_src(&s.cinfo, stream, &s.failure);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

template <class State>
bool startDecompress(State& s)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_start_decompress(&s.cinfo);
    return true;
}

template <class State>
bool readRow(State& s, JSAMPROW row)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_read_scanlines(&s.cinfo, &row, 1);
    return true;
}

} // namespace

void ImageReader::readHeader_jpg()
{
    m_jpeg.reset(new JpegState);
    JpegState& j = *m_jpeg;
    // checkLimits measures the picture in m_format, so the format has to be known before the size
    // check.
    m_format = SurfaceFormat::B8G8R8;
    bool started = readJpegHeader(j, m_stream.ptr());
    if (started) {
        // A picture of several scans is held whole from the start of decompression:
        // its declared size is checked before.
        try {
            checkLimits(j.cinfo.image_width, j.cinfo.image_height);
        } catch (...) {
            j.destroy();
            throw;
        }
        started = startDecompress(j);
    }
    try {
        if (!started) {
            if (j.failure)
                std::rethrow_exception(j.failure);
            throw io::IOException(lang::Format("Error while reading JPEG."));
        }
        // One-component grey and four-component CMYK output both stop here, as B8G8R8 below means
        // three bytes per pixel.
        if (j.cinfo.output_components != 3)
            throw io::IOException(lang::Format("Grayscale JPG ({0}) is not supported", m_stream->toString()));
    } catch (const lang::Exception&) {
        j.destroy();
        throw io::IOException(lang::Format("JPEG {0} reading failed", m_stream->toString()));
    } catch (...) {
        j.destroy();
        throw;
    }
    m_surfaceWidth = int(j.cinfo.output_width);
    m_surfaceHeight = int(j.cinfo.output_height);
    m_surfaceCount = 1;
    m_bottomUp = false;
    m_bytesPerScanline = int(j.cinfo.output_width) * j.cinfo.output_components;
    m_bitsPerPixel = 8 * j.cinfo.output_components;
    m_format = SurfaceFormat::B8G8R8;
    m_paletteFormat = SurfaceFormat::UNKNOWN;
}

void ImageReader::readScanline_jpg(void* row)
{
    JpegState& j = *m_jpeg;
    // After finish_jpg or a failed surface the libjpeg structures are gone, and reading another
    // row would touch freed memory.
    if (!j.live)
        throw io::IOException(lang::Format("Error while reading JPEG."));
    if (!readRow(j, static_cast<JSAMPROW>(row))) {
        if (j.failure)
            std::rethrow_exception(j.failure);
        throw io::IOException(lang::Format("Error while reading JPEG."));
    }
}

void ImageReader::finish_jpg()
{
    // Destroys without jpeg_finish_decompress, so libjpeg does not go on to look for the
    // end-of-image marker.
    m_jpeg->destroy();
}

void ImageReader::readSurface_jpg(void* dst, int pitch, int, int, SurfaceFormat dstFormat, const void* dstPalette,
                                  SurfaceFormat dstPaletteFormat, int dstPaletteEntries)
{
    try {
        readScanlines(dst, pitch, dstFormat, dstPalette, dstPaletteFormat, dstPaletteEntries);
        finish_jpg();
    } catch (const lang::Exception&) {
        m_jpeg->destroy();
        throw io::IOException(lang::Format("JPEG {0} reading failed", m_stream->toString()));
    } catch (...) {
        m_jpeg->destroy();
        throw;
    }
}

} // namespace img
