/*
 * Loads both PVR container layouts into m_surfaces, with compressed blocks kept as stored.
 * readHeader_pvr reads the first word and picks the version 3 or the legacy reader; each parses
 * its header, maps the pixel format, checks counts and sizes, sets the reader's fields and then
 * reads the surfaces through allocatePVRSurface. Both store the mip levels of a face together,
 * although version 3 data is read level by level. The stream is read strictly forwards, so the
 * order of the reads is the file layout.
 */
#include "img/ImageReader.h"

#include "io/IOException.h"
#include "lang/Exception.h"
#include "lang/Format.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace img {

namespace {

constexpr unsigned PVR3_VERSION = 0x03525650;
// Also bounds the shifts by level below: a 32-bit size may be shifted by at most 31.
constexpr unsigned MAX_MIP_LEVELS = 32;

// A zero high word means that low is a format number; otherwise both words must match a table row
// exactly. For example, high 0x00050605 with low 0x00626772 gives R5G6B5, while a pair that is not
// listed gives UNKNOWN.
SurfaceFormat::SurfaceFormatType pvr3Format(unsigned low, unsigned high)
{
    if (high == 0) {
        switch (low) {
        case 0: return SurfaceFormat::RGB_PVRTC_GL_2BPP;
        case 1: return SurfaceFormat::RGBA_PVRTC_GL_2BPP;
        case 2: return SurfaceFormat::RGB_PVRTC_GL_4BPP;
        case 3: return SurfaceFormat::RGBA_PVRTC_GL_4BPP;
        case 6: return SurfaceFormat::ETC1_RGB_4BPP;
        case 7: return SurfaceFormat::DXT1;
        case 9: return SurfaceFormat::DXT3;
        case 11: return SurfaceFormat::DXT5;
        default: return SurfaceFormat::UNKNOWN;
        }
    }
    struct Entry
    {
        unsigned high, low;
        SurfaceFormat::SurfaceFormatType type;
    };
    static const Entry table[] = {
        {0x08080808, 0x61626772, SurfaceFormat::A8B8G8R8}, {0x08080808, 0x61726762, SurfaceFormat::A8R8G8B8},
        {0x04040404, 0x61626772, SurfaceFormat::R4G4B4A4}, {0x01050505, 0x61626772, SurfaceFormat::R5G5B5A1},
        {0x00080808, 0x00626772, SurfaceFormat::B8G8R8},   {0x00050605, 0x00626772, SurfaceFormat::R5G6B5},
        {0x00000008, 0x0000006C, SurfaceFormat::L8},       {0x00000008, 0x00000061, SurfaceFormat::A8},
        {0x00000808, 0x0000616C, SurfaceFormat::A8L8},
    };
    for (const Entry& e : table)
        if (e.high == high && e.low == low)
            return e.type;
    return SurfaceFormat::UNKNOWN;
}

SurfaceFormat::SurfaceFormatType legacyFormat(unsigned flags)
{
    // Matters only for the codes 0x18 and 0x19: flags 0x8019 give the RGBA form, 0x0019 the RGB
    // form.
    const bool alpha = (flags & 0x8000) != 0;
    switch (flags & 0xFF) {
    case 0x10: return SurfaceFormat::R4G4B4A4;
    case 0x11: return SurfaceFormat::R5G5B5A1;
    case 0x12: return SurfaceFormat::A8B8G8R8;
    case 0x13: return SurfaceFormat::R5G6B5;
    case 0x15: return SurfaceFormat::B8G8R8;
    case 0x16: return SurfaceFormat::L8;
    case 0x17: return SurfaceFormat::A8L8;
    case 0x18: return alpha ? SurfaceFormat::RGBA_PVRTC_GL_2BPP : SurfaceFormat::RGB_PVRTC_GL_2BPP;
    case 0x19: return alpha ? SurfaceFormat::RGBA_PVRTC_GL_4BPP : SurfaceFormat::RGB_PVRTC_GL_4BPP;
    case 0x1A: return SurfaceFormat::A8R8G8B8;
    case 0x20: return SurfaceFormat::DXT1;
    case 0x22: return SurfaceFormat::DXT3;
    case 0x24: return SurfaceFormat::DXT5;
    case 0x36: return SurfaceFormat::ETC1_RGB_4BPP;
    default: return SurfaceFormat::UNKNOWN;
    }
}

[[noreturn]] void corrupted(const std::string& name, const char* field, double value)
{
    throw io::IOException(lang::Format("PVR {0} header corrupted, invalid {1} ({2})", name, field, value));
}

// Refuses sizes whose bit counts (getMemoryUsage works in int bits before it divides)
// would not fit an int; every smaller level then fits too.
void checkSize(const std::string& name, SurfaceFormat format, unsigned width, unsigned height)
{
    if (width > (1u << 24) || height > (1u << 24))
        corrupted(name, "size", double(std::max(width, height)));
    // Small sides are raised to 16 and 8, so a 1 x 1 picture is measured as 16 x 8. At 32 bits per
    // pixel 8192 x 4096 passes with 1,073,741,824 bits, while 8192 x 8192 makes 2,147,483,648, one
    // above INT_MAX. The side cap above keeps this product within 64 bits.
    const uint64_t bound =
        uint64_t(std::max(width, 16u)) * uint64_t(std::max(height, 8u)) * uint64_t(format.bitsPerPixel());
    if (bound > uint64_t(INT_MAX))
        corrupted(name, "size", double(std::max(width, height)));
}

// Refuses more surfaces than the remaining bytes could hold, before any is allocated.
void checkSurfaceCount(const std::string& name, uint64_t count, int available)
{
    // Counts at least one byte for each surface. A negative available is taken as unknown, and
    // then only the int range is checked.
    if (count > uint64_t(INT_MAX) || (available >= 0 && count > uint64_t(available)))
        corrupted(name, "number of surfaces", double(count));
}

} // namespace

// Consumes the bytes that m_format needs for this size, so m_format must be set first and the
// calls must follow the file order.
void ImageReader::allocatePVRSurface(Surface& s, int width, int height)
{
    const int bytes = m_format.getMemoryUsage(width, height);
    const int available = m_stream->available();
    // A short file fails before its missing bytes are allocated.
    if (available >= 0 && bytes > available)
        throw io::IOException(lang::Format("Failed to read {0} bytes from {1}", bytes, m_stream->toString()));
    s.width = width;
    s.height = height;
    s.data.assign(size_t(bytes), 0);
    readFully(m_stream, s.data.data(), bytes);
}

void ImageReader::readHeader_pvr()
{
    uint8_t word[4];
    readFully(m_stream, word, 4);
    const unsigned first = getUInt32LE(word, 0);
    if (first == PVR3_VERSION)
        readHeader_pvr3();
    else
        readHeader_pvrLegacy(first);
}

void ImageReader::readHeader_pvr3()
{
    const std::string name = m_stream->toString();
    // Holds the 48 bytes after the version word, read as 4 + 8 + 9 x 4; the offsets below count
    // from there.
    uint8_t h[48];
    readFully(m_stream, h, 4);
    readFully(m_stream, h + 4, 8);
    for (int i = 0; i < 9; ++i)
        readFully(m_stream, h + 12 + i * 4, 4);
    const unsigned low = getUInt32LE(h, 4);
    const unsigned high = getUInt32LE(h, 8);
    const unsigned height = getUInt32LE(h, 20);
    const unsigned width = getUInt32LE(h, 24);
    const unsigned depth = getUInt32LE(h, 28);
    const unsigned members = getUInt32LE(h, 32);
    const unsigned faces = getUInt32LE(h, 36);
    const unsigned mipCount = getUInt32LE(h, 40);
    const unsigned metadataSize = getUInt32LE(h, 44);

    const SurfaceFormat format(pvr3Format(low, high));
    if (format == SurfaceFormat(SurfaceFormat::UNKNOWN)) {
        if (high != 0)
            throw lang::Exception(
                lang::Format("Unsupported surface format {0,x} {1,x} while reading PVR texture: {2}", high, low, name));
        throw lang::Exception(lang::Format("Unsupported surface format {0} while reading PVR texture: {1}", low, name));
    }
    if (mipCount == 0 || mipCount > MAX_MIP_LEVELS)
        corrupted(name, "mipmap count", mipCount);
    if (faces == 0)
        corrupted(name, "number of faces", faces);
    if (members == 0)
        corrupted(name, "number of surfaces", members);
    if (depth == 0)
        corrupted(name, "depth", depth);
    if (metadataSize > unsigned(INT_MAX))
        corrupted(name, "metadata size", metadataSize);
    checkSize(name, format, width, height);

    m_format = format;
    m_paletteFormat = SurfaceFormat::UNKNOWN;
    m_bitsPerPixel = format.bitsPerPixel();
    m_surfaceWidth = int(width);
    m_surfaceHeight = int(height);
    m_mipLevels = int(mipCount);
    m_cubeMap = faces == 6;

    // Skipped before available() is asked, so that metadata does not count as room for surfaces.
    if (metadataSize > 0)
        m_stream->skip(int(metadataSize));
    const uint64_t count = uint64_t(mipCount) * faces;
    checkSurfaceCount(name, count, m_stream->available());
    m_surfaceCount = int(count);
    m_surfaces.resize(size_t(count));

    // The index runs by face and then level: with six faces and three levels, face 2 at level 1
    // goes to 2 * 3 + 1 = 7. Array members and depth slices of one face and level share that slot,
    // so the last one read stays.
    for (unsigned m = 0; m < mipCount; ++m) {
        // Sides halve per level and stop at 1: 8 x 2 gives 4 x 1 and then 2 x 1.
        const int w = int(std::max(width >> m, 1u));
        const int hgt = int(std::max(height >> m, 1u));
        for (unsigned a = 0; a < members; ++a)
            for (unsigned f = 0; f < faces; ++f)
                for (unsigned d = 0; d < depth; ++d)
                    allocatePVRSurface(m_surfaces[size_t(f) * mipCount + m], w, hgt);
    }
}

void ImageReader::readHeader_pvrLegacy(unsigned headerLength)
{
    const std::string name = m_stream->toString();
    // The 44-byte layout ends before the tag and the number of surfaces.
    if (headerLength != 52 && headerLength != 44)
        corrupted(name, "header length", headerLength);
    // Offsets count from the start of the header here: the length word already read leaves the
    // first four bytes zero, and the rest lands at h + 4.
    uint8_t h[52] = {};
    readFully(m_stream, h + 4, int(headerLength) - 4);
    const unsigned height = getUInt32LE(h, 4);
    const unsigned width = getUInt32LE(h, 8);
    const unsigned mipCount = getUInt32LE(h, 12);
    const unsigned flags = getUInt32LE(h, 16);
    const unsigned bits = getUInt32LE(h, 24);
    const unsigned surfaceCount = headerLength == 52 ? getUInt32LE(h, 48) : 1;

    const SurfaceFormat format(legacyFormat(flags));
    if (format == SurfaceFormat(SurfaceFormat::UNKNOWN))
        throw lang::Exception(
            lang::Format("Unsupported surface format {0} while reading PVR texture: {1}", flags & 0xFF, name));
    // The file counts levels without the base one, so 31 is the largest value allowed and makes 32
    // levels.
    if (mipCount >= MAX_MIP_LEVELS)
        corrupted(name, "mipmap count", mipCount);
    if (surfaceCount == 0)
        corrupted(name, "number of surfaces", surfaceCount);
    checkSize(name, format, width, height);

    const unsigned levels = mipCount + 1;
    const uint64_t count = uint64_t(levels) * surfaceCount;
    checkSurfaceCount(name, count, m_stream->available());

    m_format = format;
    m_paletteFormat = SurfaceFormat::UNKNOWN;
    m_surfaceWidth = int(width);
    m_surfaceHeight = int(height);
    m_mipLevels = int(levels);
    m_cubeMap = (flags & 0x1000) != 0;
    m_surfaceCount = int(count);
    m_bitsPerPixel = int(std::min(bits, unsigned(INT_MAX)));
    m_surfaces.resize(size_t(count));

    // Gives back surfaceCount: four levels of six surfaces make 24, and 24 / 4 is 6. File order
    // and index order agree here, so level 2 of surface 1 is index 6.
    const int faces = m_surfaceCount / m_mipLevels;
    for (int f = 0; f < faces; ++f)
        for (unsigned m = 0; m < levels; ++m)
            allocatePVRSurface(m_surfaces[size_t(f) * levels + m], int(std::max(width >> m, 1u)),
                               int(std::max(height >> m, 1u)));
}

} // namespace img
