#pragma once

namespace img {

// Layout of one pixel, and conversion of pixels between layouts. Names read from
// the most significant channel of the pixel taken as a little-endian integer:
// A8B8G8R8 is the bytes R, G, B, A in memory.
class SurfaceFormat
{
public:
    enum SurfaceFormatType : int
    {
        UNKNOWN,
        R8G8B8,
        B8G8R8,
        A8R8G8B8,
        X8R8G8B8,
        X8B8G8R8,
        A8B8G8R8,
        R5G6B5,
        R5G5B5,
        R6G6B6,
        P4,
        P8,
        L8,
        A8L8,
        A1R5G5B5,
        X4R4G4B4,
        A4R4G4B4,
        A4B4G4R4,
        R4G4B4A4,
        A1B5G5R5,
        R5G5B5A1,
        R3G3B2,
        R3G2B3,
        A8,
        A8R3G3B2,
        A8R3G2B3,
        DXT1,
        DXT3,
        DXT5,
        RGB_PVRTC_GL_2BPP,
        RGBA_PVRTC_GL_2BPP,
        RGB_PVRTC_GL_4BPP,
        RGBA_PVRTC_GL_4BPP,
        ETC1_RGB_4BPP,
        R16F,
        G16R16F,
        A16B16G16R16F,
        R32F,
        G32R32F,
        A32B32G32R32F,
        D32,
        D24,
        D16,
        D24S8,
        SURFACEFORMAT_COUNT
    };

    SurfaceFormat() : m_type(UNKNOWN) {}
    SurfaceFormat(SurfaceFormatType type) : m_type(type) {}
    // Throws lang::Exception for a name that is not in the table, and for "UNKNOWN".
    explicit SurfaceFormat(const char* name);
    // The last type of the table with these bits and masks; UNKNOWN if none.
    SurfaceFormat(int bits, unsigned red, unsigned green, unsigned blue, unsigned alpha);

    SurfaceFormatType type() const { return m_type; }
    int bitsPerPixel() const;
    const char* toString() const;
    bool hasAlpha() const;
    // Channel 0 red, 1 green, 2 blue, 3 alpha.
    unsigned getChannelMask(int channel) const;
    int getChannelBitCount(int channel) const;
    int paletteEntries() const;
    int getMemoryUsage(int width, int height) const;

    bool isCompressed() const { return m_type >= DXT1 && m_type <= ETC1_RGB_4BPP; }
    bool isFloat() const { return m_type >= R16F && m_type <= A32B32G32R32F; }
    bool isPalettized() const { return m_type == P4 || m_type == P8; }

    // Colour of pixel (x, y) as red, green, blue, alpha in 0..1.
    void getPixel(int x, int y, const void* data, int pitch, const SurfaceFormat& paletteFormat,
                  const void* palette, float* rgba) const;

    // Converts count pixels of srcFormat into this format. dstPaletteEntries is the number
    // of entries in dstPalette; no more of them, and no more than this format indexes
    // (paletteEntries()), are searched. A source palette holds all the entries its
    // format indexes.
    void copyPixels(void* dst, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                    const SurfaceFormat& srcFormat, const void* src, const SurfaceFormat& srcPaletteFormat,
                    const void* srcPalette, int count, int dstPaletteEntries) const;

    // Converts a width x height rectangle of srcFormat into this format; pitches are
    // bytes from one row start to the next.
    void copyPixels(void* dst, int dstPitch, const SurfaceFormat& dstPaletteFormat, const void* dstPalette,
                    const SurfaceFormat& srcFormat, const void* src, int srcPitch,
                    const SurfaceFormat& srcPaletteFormat, const void* srcPalette, int width, int height,
                    int dstPaletteEntries) const;

    bool operator==(const SurfaceFormat& other) const { return m_type == other.m_type; }
    bool operator!=(const SurfaceFormat& other) const { return m_type != other.m_type; }

private:
    SurfaceFormatType m_type;
};

} // namespace img
