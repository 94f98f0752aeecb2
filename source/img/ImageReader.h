#pragma once

#include "img/SurfaceFormat.h"
#include "io/FileFormat.h"
#include "io/InputStream.h"
#include "lang/Object.h"
#include "lang/Ptr.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

struct jpeg_decompress_struct;

namespace img {

// Reads an image file (BMP, TGA, JPEG, PNG, WebP, PVR) into surfaces of any format.
// The constructor reads the header (PNG, WebP and PVR: all pixels); readSurface then
// delivers one surface per call. Bad files fail with io::IOException naming the stream.
class ImageReader : public lang::Object
{
public:
    // One stored surface: pixels as the file holds them (or compressed blocks).
    struct Surface
    {
        std::vector<uint8_t> data;
        int width = 0;
        int height = 0;
    };

    // Pictures beyond these are refused before their pixels are allocated.
    struct Limits
    {
        int maxSide = 16384;
        // Of the decoded pixels (compressed formats count four bytes per pixel).
        long long maxBytes = 256LL << 20;
    };
    // Process-wide; applies to readers made afterwards.
    static void setLimits(const Limits& limits);
    static Limits limits();

    // Throws io::IOException for bad files, pictures beyond the limits and memory
    // that cannot be had.
    ImageReader(lang::Ptr<io::InputStream> stream, io::FileFormat format);
    ~ImageReader() override;

    int surfaceWidth() const { return m_surfaceWidth; }
    int surfaceHeight() const { return m_surfaceHeight; }
    SurfaceFormat format() const { return m_format; }
    int mipLevels() const { return m_mipLevels; }
    int surfaces() const { return m_surfaceCount; }
    int surfaceIndex() const { return m_surfaceIndex; }
    bool cubeMap() const { return m_cubeMap; }
    const void* paletteData() const { return m_palette; }
    SurfaceFormat paletteFormat() const { return m_paletteFormat; }

    // Delivers the next surface into dst (rows pitch bytes apart) as dstFormat; the
    // destination palette, of dstPaletteEntries entries, counts when dstFormat is P4 or
    // P8. width and height are surfaceWidth() and surfaceHeight().
    void readSurface(void* dst, int pitch, int width, int height, SurfaceFormat dstFormat, const void* dstPalette,
                     SurfaceFormat dstPaletteFormat, int dstPaletteEntries);

private:
    struct JpegState;
    struct JpegStateDeleter
    {
        void operator()(JpegState* state) const noexcept;
    };

    lang::Ptr<io::InputStream> m_stream;
    int m_surfaceWidth;
    int m_surfaceHeight;
    int m_bitsPerPixel;
    int m_bytesPerScanline;
    int m_mipLevels;
    int m_surfaceCount;
    int m_surfaceIndex;
    uint8_t m_palette[256 * 4];
    SurfaceFormat m_format;
    SurfaceFormat m_paletteFormat;
    io::FileFormat m_fileFormat;
    bool m_bottomUp;
    bool m_rle;
    bool m_cubeMap;
    std::unique_ptr<JpegState, JpegStateDeleter> m_jpeg;
    std::vector<Surface> m_surfaces;
    std::vector<uint8_t> m_scanline;

    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    static void readFully(const lang::Ptr<io::InputStream>& stream, void* buffer, int length);
    // Refuses a picture of width x height in m_format beyond the limits.
    void checkLimits(long long width, long long height) const;
    void readHeader();
    static unsigned getUInt16LE(const void* data, int offset);
    static unsigned getUInt32LE(const void* data, int offset);
    static void readColorMap(const lang::Ptr<io::InputStream>& stream, int entrySize, int count,
                             unsigned char* palette);

    void readHeader_bmp();
    void readHeader_tga();
    void readHeader_jpg();
    void readHeader_png();
    void readHeader_webp();
    void readHeader_pvr();
    void readHeader_pvr3();
    void readHeader_pvrLegacy(unsigned headerLength);
    void allocatePVRSurface(Surface& s, int width, int height);

    void readScanlines(void* dst, int pitch, SurfaceFormat dstFormat, const void* dstPalette,
                       SurfaceFormat dstPaletteFormat, int dstPaletteEntries);
    void readScanline_tgaRLE(uint8_t* row);
    void readSurface_jpg(void* dst, int pitch, int width, int height, SurfaceFormat dstFormat,
                         const void* dstPalette, SurfaceFormat dstPaletteFormat, int dstPaletteEntries);
    void readScanline_jpg(void* row);
    void finish_jpg();
    void readSurfaceFromSurfaceBuffer(void* dst, int pitch, int width, int height, SurfaceFormat dstFormat,
                                      const void* dstPalette, SurfaceFormat dstPaletteFormat, int dstPaletteEntries);
};

// Installs a source manager that reads from stream. A stream exception is kept in
// *failure (when given) and ends the decompression with libjpeg's read error, so it
// never unwinds through libjpeg.
void jpeg_pix_src(jpeg_decompress_struct* cinfo, io::InputStream* stream, std::exception_ptr* failure = nullptr);

} // namespace img
