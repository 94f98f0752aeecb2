/*
 * Reads images from a stream and delivers their pixels in the surface format the caller asks for.
 * The constructor picks a header reader by file format; that reader sets the size, format, palette
 * and row layout on which all later pixel reads depend. BMP and TGA headers leave the stream at
 * the first pixel, and the rows are then decoded from it one by one. JPEG has its own path, and
 * the other formats are served from surfaces held in memory, one per call. Malformed headers,
 * short reads and exhausted memory surface as IOException.
 */
#include "img/ImageReader.h"

#include "io/IOException.h"
#include "lang/Format.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

namespace img {

ImageReader::ImageReader(lang::Ptr<io::InputStream> stream, io::FileFormat format)
    : m_stream(stream),
      m_surfaceWidth(0),
      m_surfaceHeight(0),
      m_bitsPerPixel(0),
      m_bytesPerScanline(0),
      m_mipLevels(1),
      m_surfaceCount(0),
      m_surfaceIndex(0),
      m_palette(),
      m_format(SurfaceFormat::UNKNOWN),
      m_paletteFormat(SurfaceFormat::UNKNOWN),
      m_fileFormat(format),
      m_bottomUp(false),
      m_rle(false),
      m_cubeMap(false)
{
    // Running out of memory is reported as IOException too, so a caller has one kind of failure to
    // handle for a bad or oversized image.
    try {
        readHeader();
        // Must follow readHeader, since the byte limit is worked out from m_format as well as from
        // the size.
        checkLimits(m_surfaceWidth, m_surfaceHeight);
    } catch (const std::bad_alloc&) {
        // Gives back the memory of surfaces already stored before the message is built, which
        // allocates again.
        m_surfaces.clear();
        throw io::IOException(lang::Format("Out of memory reading {0}", m_stream->toString()));
    }
}

namespace {

// Shared by all readers in the process. They are atomic so that one thread may change them while
// another opens an image; the two values are stored one after the other, not as a pair.
std::atomic<int> s_maxSide{ImageReader::Limits().maxSide};
std::atomic<long long> s_maxBytes{ImageReader::Limits().maxBytes};

} // namespace

// Takes effect at the next checkLimits call, which fetches the values anew.
void ImageReader::setLimits(const Limits& limits)
{
    s_maxSide = limits.maxSide;
    s_maxBytes = limits.maxBytes;
}

ImageReader::Limits ImageReader::limits()
{
    Limits limits;
    limits.maxSide = s_maxSide;
    limits.maxBytes = s_maxBytes;
    return limits;
}

// Compressed formats are charged 32 bits per pixel, the size they have once decoded, and formats
// below 8 bits a full byte. A 1024 x 1024 compressed image thus counts as 4194304 bytes however
// small its file is. The parameters are long long so that the product does not overflow int, and
// the sides are tested before it is formed.
void ImageReader::checkLimits(long long width, long long height) const
{
    const Limits limit = limits();
    const long long bits = m_format.isCompressed() ? 32 : std::max(m_format.bitsPerPixel(), 8);
    if (width > limit.maxSide || height > limit.maxSide || width * height * (bits / 8) > limit.maxBytes)
        throw io::IOException(lang::Format("Image {0} of {1}x{2} pixels is larger than allowed", m_stream->toString(),
                                           width, height));
}

// A new file format needs a case here and a pixel path in readSurface. Without a case there it
// falls to the surface buffer, so its header reader must then fill m_surfaces.
void ImageReader::readHeader()
{
    switch (m_fileFormat) {
    case io::FILEFORMAT_BMP:
        readHeader_bmp();
        break;
    case io::FILEFORMAT_TGA:
        readHeader_tga();
        break;
    case io::FILEFORMAT_JPG:
        readHeader_jpg();
        break;
    case io::FILEFORMAT_PNG:
        readHeader_png();
        break;
    case io::FILEFORMAT_WEBP:
        readHeader_webp();
        break;
    case io::FILEFORMAT_PVR:
        readHeader_pvr();
        break;
    default:
        throw io::IOException(lang::Format("Unsupported image file format while reading {0}", m_stream->toString()));
    }
}

// The JPEG decompressor goes with its deleter.
ImageReader::~ImageReader() = default;

// A short read is an error and is not retried, so after a normal return the buffer holds all
// length bytes and header code can use them without further checks.
void ImageReader::readFully(const lang::Ptr<io::InputStream>& stream, void* buffer, int length)
{
    if (stream->read(buffer, length) != length)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", length, stream->toString()));
}

// Assembled byte by byte, so neither the alignment of data nor the byte order of the machine
// matters. The bytes 0x34 0x12 give 0x1234.
unsigned ImageReader::getUInt16LE(const void* data, int offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

unsigned ImageReader::getUInt32LE(const void* data, int offset)
{
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// File entries are ordered blue, green, red and are turned round to red, green, blue in 4-byte
// cells. The bytes 10, 20, 30 become 30, 20, 10, 0: a 3-byte entry leaves the fourth byte zero.
// entrySize must not exceed 4, the size of cell, and palette must have room for count * 4 bytes.
void ImageReader::readColorMap(const lang::Ptr<io::InputStream>& stream, int entrySize, int count,
                               unsigned char* palette)
{
    for (int i = 0; i < count; ++i) {
        uint8_t cell[4] = {0, 0, 0, 0};
        readFully(stream, cell, entrySize);
        unsigned char* entry = palette + i * 4;
        entry[0] = cell[2];
        entry[1] = cell[1];
        entry[2] = cell[0];
        entry[3] = cell[3];
    }
}

// Reads the 14-byte file header, then an info header whose first field is its own length and
// decides the layout of the rest, then the palette if there is one. All of it is consumed in file
// order, because the gap to the pixels is computed from what has been read so far.
void ImageReader::readHeader_bmp()
{
    const std::string name = m_stream->toString();
    uint8_t file[14];
    readFully(m_stream, file, sizeof(file));
    // The letters B and M, read as a little-endian number.
    if (getUInt16LE(file, 0) != 0x4D42)
        throw io::IOException(lang::Format("BMP {0} header corrupted, id invalid", name));
    const unsigned pixelOffset = getUInt32LE(file, 10);

    uint8_t info[64];
    readFully(m_stream, info, 4);
    const unsigned size = getUInt32LE(info, 0);
    // The upper bound is the size of info, and the lower one keeps the length of the following
    // read positive: a 12-byte header has 8 bytes left.
    if (size < 12 || size > 64)
        throw io::IOException(lang::Format("BMP {0} header corrupted, header wrong size", name));
    readFully(m_stream, info + 4, int(size) - 4);

    int width = 0, height = 0, bits = 0, entries = 0, entrySize = 0;
    if (size == 40 || size == 64) {
        width = int(getUInt16LE(info, 4));
        height = int(getUInt16LE(info, 8));
        const unsigned planes = getUInt16LE(info, 12);
        bits = int(getUInt16LE(info, 14));
        const unsigned compression = getUInt32LE(info, 16);
        int colorsUsed = int(getUInt32LE(info, 32));
        if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, bits));
        if (planes != 1)
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid planes ({1})", name, planes));
        if (compression != 0)
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid compression ({1})", name, compression));
        if (bits <= 8) {
            // Zero means a full palette: 16 entries for 4 bits, 256 for 8.
            if (colorsUsed <= 0)
                colorsUsed = 1 << bits;
            // Has to come before readColorMap, which writes as many entries as it is told to.
            if (colorsUsed > 256)
                throw io::IOException(
                    lang::Format("BMP {0} header corrupted, invalid no of used colors ({1})", name, colorsUsed));
            entries = colorsUsed;
            entrySize = 4;
            std::memset(m_palette, 0, sizeof(m_palette));
            readColorMap(m_stream, entrySize, entries, m_palette);
        }
    } else if (size == 12) {
        width = int(getUInt16LE(info, 4));
        height = int(getUInt16LE(info, 6));
        bits = int(getUInt16LE(info, 10));
        // This short header has no colour count: 8-bit images come with 256 entries of three bytes
        // each, 24-bit images with none.
        if (bits == 8) {
            entries = 256;
            entrySize = 3;
            std::memset(m_palette, 0, sizeof(m_palette));
            readColorMap(m_stream, entrySize, entries, m_palette);
        } else if (bits != 24) {
            throw io::IOException(lang::Format("BMP {0} header corrupted, invalid bits per pixel ({1})", name, bits));
        }
    } else {
        throw io::IOException(lang::Format("BMP {0} header corrupted, invalid compression ({1})", name, 0));
    }

    // A pixel offset inside the headers would mean skipping backwards.
    const long long gap = (long long)pixelOffset - 14 - size - (long long)entries * entrySize;
    // With a 40-byte header and 256 entries of 4 bytes the pixels start at 14 + 40 + 1024 = 1078
    // at the earliest, which makes the gap 0. The sum is done in 64 bits, and the upper bound lets
    // the gap be passed to skip as an int.
    if (gap < 0 || gap > INT_MAX)
        throw io::IOException(
            lang::Format("BMP {0} header corrupted, invalid offset to pixel data ({1})", name, pixelOffset));
    if (gap > 0)
        m_stream->skip(int(gap));

    m_surfaceWidth = width;
    m_surfaceHeight = height;
    m_bitsPerPixel = bits;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and are stored
    // in (120 + 31) / 32 * 4 = 16.
    m_bytesPerScanline = (width * bits + 31) / 32 * 4;
    m_surfaceCount = 1;
    // The first row in the file is the lowest one of the image; readScanlines turns the order
    // round.
    m_bottomUp = true;
    switch (bits) {
    case 4:
        m_format = SurfaceFormat::P4;
        m_paletteFormat = SurfaceFormat::X8B8G8R8;
        break;
    case 8:
        m_format = SurfaceFormat::P8;
        m_paletteFormat = SurfaceFormat::X8B8G8R8;
        break;
    case 16:
        m_format = SurfaceFormat::R5G5B5;
        break;
    case 24:
        m_format = SurfaceFormat::R8G8B8;
        break;
    default:
        m_format = SurfaceFormat::X8R8G8B8;
        break;
    }
}

// Reads the fixed 18-byte header, skips the id text and loads the colour map, in the order they
// lie in the file, so that the stream ends up at the first pixel or packet.
void ImageReader::readHeader_tga()
{
    const std::string name = m_stream->toString();
    uint8_t h[18];
    readFully(m_stream, h, sizeof(h));
    const int idLength = h[0];
    const int colorMapType = h[1];
    const int imageType = h[2];
    const unsigned firstEntry = getUInt16LE(h, 3);
    const int colorMapLength = int(getUInt16LE(h, 5));
    const int entryBits = h[7];
    const int width = int(getUInt16LE(h, 12));
    const int height = int(getUInt16LE(h, 14));
    const int depth = h[16];
    const int descriptor = h[17];

    if (colorMapType > 1 || (descriptor & 0xC0) != 0 || depth % 8 != 0)
        throw io::IOException(lang::Format("Invalid bits per pixel in {0}", name));
    // The run-length types are the plain ones plus 8, so 10 is the packed form of 2.
    const bool rle = imageType > 8;
    // Packets are made of whole pixels, and a depth of 0 would give pixels of no bytes.
    if (rle && depth == 0)
        throw io::IOException(lang::Format("RLE Targa ({0}) not supported with 4-bit images", name));
    if (idLength > 0)
        m_stream->skip(idLength);
    if (colorMapLength > 0) {
        // The map is stored from palette cell 0 on, so one that starts at a later index is
        // refused, as is one with more entries than an 8-bit pixel can address.
        if (colorMapLength > 256 || firstEntry != 0)
            throw io::IOException(lang::Format("Invalid color map length in {0}", name));
        // Palette cells hold four bytes.
        if (entryBits > 32)
            throw io::IOException(lang::Format("Invalid color map entry size in {0}", name));
        readColorMap(m_stream, entryBits / 8, colorMapLength, m_palette);
    } else if (colorMapType != 0) {
        throw io::IOException(lang::Format("Invalid color map type in {0}", name));
    }

    m_surfaceWidth = width;
    m_surfaceHeight = height;
    m_bitsPerPixel = depth;
    // Unlike BMP rows these have no padding: 5 pixels of 24 bits take exactly 15 bytes.
    m_bytesPerScanline = depth / 8 * width;
    m_surfaceCount = 1;
    // With bit 0x20 set the rows run from top to bottom, otherwise from the bottom up.
    m_bottomUp = (descriptor & 0x20) == 0;
    m_rle = rle;
    switch (depth) {
    case 8:
        // Grey images (types 3 and 11) carry no colour map: their bytes are luminance.
        if ((imageType & 7) == 3) {
            m_format = SurfaceFormat::L8;
        } else {
            m_format = SurfaceFormat::P8;
            m_paletteFormat = SurfaceFormat::X8B8G8R8;
        }
        break;
    case 16:
        m_format = SurfaceFormat::R5G5B5;
        break;
    case 24:
        m_format = SurfaceFormat::R8G8B8;
        break;
    case 32:
        m_format = SurfaceFormat::A8R8G8B8;
        break;
    default:
        break;
    }
}

// Expands packets until one row is full; row must have room for m_surfaceWidth pixels.
void ImageReader::readScanline_tgaRLE(uint8_t* row)
{
    // Packets end with the row: what a packet holds past it is dropped (a raw packet's
    // pixels read and dropped), and the next row begins with a packet of its own.
    const int pixelSize = m_bitsPerPixel / 8;
    // Large enough for any depth the header reader accepts: the depth is one byte and a multiple
    // of 8, so at most 248 bits or 31 bytes.
    uint8_t pixel[32];
    int filled = 0;
    while (filled < m_surfaceWidth) {
        uint8_t packet;
        readFully(m_stream, &packet, 1);
        // The low seven bits hold the count less one, so a packet covers 1 to 128 pixels and the
        // loop always advances.
        const int count = (packet & 0x7F) + 1;
        const int n = std::min(count, m_surfaceWidth - filled);
        uint8_t* p = row + size_t(filled) * size_t(pixelSize);
        // The high bit marks a run: 0x83 is followed by one pixel to be repeated 4 times, 0x03 by
        // 4 separate pixels. With 8 of 10 pixels filled, both write 2 and drop the other 2.
        if (packet & 0x80) {
            readFully(m_stream, pixel, pixelSize);
            for (int i = 0; i < n; ++i)
                std::memcpy(p + size_t(i) * size_t(pixelSize), pixel, size_t(pixelSize));
        } else {
            readFully(m_stream, p, n * pixelSize);
            for (int i = n; i < count; ++i)
                readFully(m_stream, pixel, pixelSize);
        }
        filled += n;
    }
}

// Decodes the whole image of m_surfaceWidth x m_surfaceHeight pixels, so dst must have room for
// that many rows at the given pitch. The rows are read in file order, each through m_scanline, and
// placed by m_bottomUp.
void ImageReader::readScanlines(void* dst, int pitch, SurfaceFormat dstFormat, const void* dstPalette,
                                SurfaceFormat dstPaletteFormat, int dstPaletteEntries)
{
    // Never empty: a TGA depth without a format (0, 40, ...) stays UNKNOWN, and converting
    // from UNKNOWN still reads the first byte of the row.
    m_scanline.assign(std::max(size_t(m_bytesPerScanline) * 2, size_t(4)), 0);
    uint8_t* line = m_scanline.data();
    // Pixel bytes only, without the row padding, rounded up to whole bytes: 5 pixels of 4 bits
    // need (20 + 7) / 8 = 3.
    const size_t copyBytes = (size_t(m_surfaceWidth) * size_t(m_format.bitsPerPixel()) + 7) / 8;
    for (int y = 0; y < m_surfaceHeight; ++y) {
        if (m_fileFormat == io::FILEFORMAT_TGA && m_rle)
            readScanline_tgaRLE(line);
        else if (m_fileFormat == io::FILEFORMAT_BMP || m_fileFormat == io::FILEFORMAT_TGA)
            readFully(m_stream, line, m_bytesPerScanline);
        else if (m_fileFormat == io::FILEFORMAT_JPG)
            readScanline_jpg(line);
        else
            throw io::IOException(
                lang::Format("Unsupported image file format while reading {0}", m_stream->toString()));

        // In a bottom-up image of 3 rows the first row read goes to row 2. The offset below is
        // computed as ptrdiff_t, so that large images do not overflow int.
        const int row = m_bottomUp ? m_surfaceHeight - 1 - y : y;
        uint8_t* out = static_cast<uint8_t*>(dst) + ptrdiff_t(row) * pitch;
        // Equal formats are copied as they are. For paletted ones this copies the indices, and
        // dstPalette is not consulted.
        if (dstFormat == m_format) {
            if (copyBytes > 0)
                std::memcpy(out, line, copyBytes);
        } else {
            dstFormat.copyPixels(out, dstPaletteFormat, dstPalette, m_format, line, m_paletteFormat, m_palette,
                                 m_surfaceWidth, dstPaletteEntries);
        }
    }
}

// Delivers the stored surfaces in order, one per successful call. After the last one, a further
// call throws.
void ImageReader::readSurfaceFromSurfaceBuffer(void* dst, int pitch, int width, int height, SurfaceFormat dstFormat,
                                               const void* dstPalette, SurfaceFormat dstPaletteFormat,
                                               int dstPaletteEntries)
{
    if (m_surfaceIndex < 0 || m_surfaceIndex >= int(m_surfaces.size()))
        throw io::IOException(lang::Format("No surface left to read in {0}", m_stream->toString()));
    const Surface& s = m_surfaces[size_t(m_surfaceIndex)];
    // The stored pixels are all there is to read.
    if (width > s.width || height > s.height)
        throw io::IOException(lang::Format("Surface of {0}x{1} asked for, {2}x{3} stored in {4}", width, height,
                                           s.width, s.height, m_stream->toString()));
    if (m_format.isCompressed() && dstFormat == m_format) {
        // The size asked for, which is what the caller's buffer holds and, checked above,
        // no more than the stored size.
        const size_t n = std::min(s.data.size(),
                                  size_t(m_format.getMemoryUsage(std::max(width, 0), std::max(height, 0))));
        if (n > 0)
            std::memcpy(dst, s.data.data(), n);
    } else {
        // Stored rows follow each other without padding; the product is formed in 64 bits before
        // it is narrowed.
        const int srcPitch = int((long long)s.width * m_format.bitsPerPixel() / 8);
        dstFormat.copyPixels(dst, pitch, dstPaletteFormat, dstPalette, m_format, s.data.data(), srcPitch,
                             m_paletteFormat, m_palette, width, height, dstPaletteEntries);
    }
    // Reached only when the copy went through, so a call that threw leaves the same surface next
    // in line.
    ++m_surfaceIndex;
    if (m_surfaceIndex < m_surfaceCount && m_surfaceIndex < int(m_surfaces.size())) {
        // Publishes the size of the next surface, from which the caller can size its next buffer.
        // After the last surface the old size stays.
        m_surfaceWidth = m_surfaces[size_t(m_surfaceIndex)].width;
        m_surfaceHeight = m_surfaces[size_t(m_surfaceIndex)].height;
    }
}

// Picks the pixel path that matches the header reader. For paths that read from the stream, the
// calls depend on its position, so nothing else may read from it in between.
void ImageReader::readSurface(void* dst, int pitch, int width, int height, SurfaceFormat dstFormat,
                              const void* dstPalette, SurfaceFormat dstPaletteFormat, int dstPaletteEntries)
{
    try {
        switch (m_fileFormat) {
        case io::FILEFORMAT_BMP:
        case io::FILEFORMAT_TGA:
            // width and height are not passed on: these formats deliver the full image. The rows
            // are consumed from the stream, so a second call would go on behind them instead of
            // starting over.
            readScanlines(dst, pitch, dstFormat, dstPalette, dstPaletteFormat, dstPaletteEntries);
            break;
        case io::FILEFORMAT_JPG:
            readSurface_jpg(dst, pitch, width, height, dstFormat, dstPalette, dstPaletteFormat, dstPaletteEntries);
            break;
        default:
            readSurfaceFromSurfaceBuffer(dst, pitch, width, height, dstFormat, dstPalette, dstPaletteFormat,
                                         dstPaletteEntries);
            break;
        }
    } catch (const std::bad_alloc&) {
        // Same translation as in the constructor, here for the row buffers and conversions.
        throw io::IOException(lang::Format("Out of memory reading {0}", m_stream->toString()));
    }
}

} // namespace img
