/*
 * Checks the DXT, ETC1 and PVRTC decoders on blocks that are built by hand or filled from fixed
 * random seeds. Many tests send them through decodeToRGBA, which runs SurfaceFormat::copyPixels,
 * and compare single pixels taken with pixelAt; others call decompressETC or decompressPVRTC
 * directly. The expected pixels are worked out by hand, or come from Mesa's GL driver or from
 * etc1tool. Tests of single-pixel reads, other target formats and small sizes use a whole-image
 * decode as their yardstick and make it first. MesaDecoder has to report ok() before its decode()
 * is of use.
 */
#include "img/ETCDecompress.h"
#include "img/PVRTCDecompress.h"
#include "img/SurfaceFormat.h"
#include "support/Files.h"
#include "support/TempDir.h"

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using img::SurfaceFormat;
using Bytes = std::vector<uint8_t>;

namespace {

// The standard fixes the output of mt19937 for a given seed, so a failing image comes back the
// same on each run and machine.
Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b)
        v = uint8_t(gen());
    return b;
}

// Decodes a compressed image to bytes R, G, B, A through the rectangle conversion.
Bytes decodeToRGBA(SurfaceFormat::SurfaceFormatType type, const Bytes& data, int w, int h)
{
    Bytes out(size_t(w) * size_t(h) * 4, 0xCD);
    SurfaceFormat src(type);
    // The source pitch is counted per pixel row, not per row of blocks: an 8-wide DXT1 image has 8
    // * 4 / 8 = 4 bytes, though its two blocks take 16. At width 5 the division rounds down to 2.
    SurfaceFormat(SurfaceFormat::A8B8G8R8)
        .copyPixels(out.data(), w * 4, SurfaceFormat(), nullptr, src, data.data(), w * src.bitsPerPixel() / 8,
                    SurfaceFormat(), nullptr, w, h, 0);
    return out;
}

Bytes pixelAt(const Bytes& rgba, int w, int x, int y)
{
    auto p = rgba.begin() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return Bytes(p, p + 4);
}

// ---- DXT ----

Bytes le16(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The same index byte serves all four rows, two bits per pixel with the leftmost pixel lowest:
// 0xAA gives index 2 everywhere, 0x55 index 1 and 0xFF index 3. The order of c0 and c1 matters, as
// DXT1 uses its four-colour mode when c0 > c1.
Bytes colourBlock(unsigned c0, unsigned c1, uint8_t indexByte)
{
    Bytes b = le16(c0);
    Bytes b1 = le16(c1);
    b.insert(b.end(), b1.begin(), b1.end());
    b.insert(b.end(), 4, indexByte);
    return b;
}

TEST(DXT, KnownBlocks)
{
    struct Case
    {
        const char* what;
        SurfaceFormat::SurfaceFormatType type;
        Bytes block;
        Bytes pixel00;
    };
    // The first row's alphas are the nibbles 1, 2, 3, 4, low nibble first; each widens by * 17, to
    // 17, 34, 51 and 68.
    Bytes dxt3 = {0x21, 0x43, 0, 0, 0, 0, 0, 0};
    Bytes colour = colourBlock(0x07E0, 0x07E0, 0xFE); // pixel 0 index 2, others 3
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());

    // Only pixel 0 gets the alpha code, in the low three bits of the third byte; it must be below
    // 8 or it would spill into pixel 1. The colour part is plain red, index 0.
    auto dxt5 = [](uint8_t a0, uint8_t a1, unsigned code) {
        Bytes b = {a0, a1, uint8_t(code), 0, 0, 0, 0, 0};
        Bytes c = colourBlock(0xF800, 0x001F, 0x00);
        b.insert(b.end(), c.begin(), c.end());
        return b;
    };
    // Index 2 with c0 > c1 is (2 * 255 + 0) / 3 = 170; otherwise DXT1 makes it the midpoint, 127,
    // and index 3 transparent black. For DXT5 alpha, 255 and 0 with code 2 give 6 * 255 / 7,
    // rounded to 219; 10 and 200 give (4 * 10 + 200) / 5 = 48. When a0 <= a1, codes 6 and 7 are
    // fixed at 0 and 255.
    const Case cases[] = {
        {"two thirds", SurfaceFormat::DXT1, colourBlock(0xFFFF, 0x0000, 0xAA), {170, 170, 170, 255}},
        {"transparent", SurfaceFormat::DXT1, colourBlock(0x0000, 0xFFFF, 0xFF), {0, 0, 0, 0}},
        {"midpoint", SurfaceFormat::DXT1, colourBlock(0x0000, 0xFFFF, 0xAA), {127, 127, 127, 255}},
        {"c1", SurfaceFormat::DXT1, colourBlock(0xF800, 0x001F, 0x55), {0, 0, 255, 255}},
        {"one third", SurfaceFormat::DXT1, colourBlock(0xF800, 0x001F, 0xFF), {85, 0, 170, 255}},
        // DXT3 and DXT5 use four colours even when c0 <= c1.
        {"DXT3 equal endpoints", SurfaceFormat::DXT3, dxt3, {0, 255, 0, 17}},
        {"DXT5 a0>a1 index 2", SurfaceFormat::DXT5, dxt5(255, 0, 2), {255, 0, 0, 219}},
        {"DXT5 a0<a1 index 6", SurfaceFormat::DXT5, dxt5(0, 255, 6), {255, 0, 0, 0}},
        {"DXT5 a0<a1 index 7", SurfaceFormat::DXT5, dxt5(0, 255, 7), {255, 0, 0, 255}},
        {"DXT5 a0<a1 index 2", SurfaceFormat::DXT5, dxt5(10, 200, 2), {255, 0, 0, 48}},
    };
    for (const Case& c : cases) {
        Bytes rgba = decodeToRGBA(c.type, c.block, 4, 4);
        EXPECT_EQ(pixelAt(rgba, 4, 0, 0), c.pixel00) << c.what;
        float f[4];
        SurfaceFormat(c.type).getPixel(0, 0, c.block.data(), 4 * SurfaceFormat(c.type).bitsPerPixel() / 8,
                                       SurfaceFormat(), nullptr, f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(f[i] * 255.f + 0.5f), c.pixel00[size_t(i)]) << c.what;
    }
    // DXT3 alpha is 4 bits per pixel, row words little-endian; the rest of this block is 3.
    Bytes rgba = decodeToRGBA(SurfaceFormat::DXT3, dxt3, 4, 4);
    // These pixels have colour index 3, which would be black in DXT1's three-colour mode. Green
    // here shows that equal endpoints still use four colours, which pixel 0 with index 2 cannot
    // tell.
    EXPECT_EQ(pixelAt(rgba, 4, 1, 0), (Bytes{0, 255, 0, 34}));
    EXPECT_EQ(pixelAt(rgba, 4, 3, 0), (Bytes{0, 255, 0, 68}));
    EXPECT_EQ(pixelAt(rgba, 4, 0, 1), (Bytes{0, 255, 0, 0}));
}

// Mesa's own S3TC decode, read back from a desktop GL texture on a surfaceless EGL display.
class MesaDecoder
{
public:
    // A step that fails leaves m_ok false, and the members keep their EGL_NO_ values for whatever
    // was not reached, so the destructor can tell what to undo.
    MesaDecoder()
    {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay)
            return;
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, nullptr, nullptr))
            return;
        // EGL starts out bound to OpenGL ES, so desktop GL has to be chosen before the context is
        // created.
        eglBindAPI(EGL_OPENGL_API);
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        m_ok = m_context != EGL_NO_CONTEXT && eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }
    ~MesaDecoder()
    {
        if (m_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        if (m_display != EGL_NO_DISPLAY)
            eglTerminate(m_display);
    }
    bool ok() const { return m_ok; }

    // Has the driver unpack the texture, and returns an empty vector on a GL error. The context
    // must be current on the calling thread, so ok() has to be true.
    Bytes decode(GLenum format, const Bytes& data, int w, int h)
    {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GLsizei(data.size()), data.data());
        Bytes out(size_t(w) * size_t(h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        const GLenum err = glGetError();
        glDeleteTextures(1, &tex);
        if (err != GL_NO_ERROR)
            out.clear();
        return out;
    }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_ok = false;
};

// Kept for the whole run: terminating the display unloads the driver with its allocations.
MesaDecoder& mesaDecoder()
{
    static MesaDecoder* decoder = new MesaDecoder;
    return *decoder;
}

// DXT1 pixels in three-colour mode with index 2 (the midpoint).
bool isDXT1Midpoint(const Bytes& data, int w, int x, int y)
{
    // Works for widths that are a multiple of 4, with 8 bytes a block. At w = 32, pixel (5, 9) is
    // in block 2 * 8 + 1 = 17, at byte 136; its index is in bits 2 and 3 of b[5].
    const uint8_t* b = data.data() + size_t((y / 4) * (w / 4) + x / 4) * 8;
    const unsigned c0 = b[0] | (b[1] << 8), c1 = b[2] | (b[3] << 8);
    return c0 <= c1 && ((b[4 + y % 4] >> (2 * (x % 4))) & 3) == 2;
}

// DXT5 alpha from the four-value interpolation (a0 <= a1, codes 2 to 5).
bool isDXT5FiveStepAlpha(const Bytes& data, int w, int x, int y)
{
    const uint8_t* b = data.data() + size_t((y / 4) * (w / 4) + x / 4) * 16;
    // The 16 three-bit codes run across byte borders: pixel (2, 0) has bits 6 to 8. Joining the
    // six bytes into one number lets a single shift reach each code.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(b[2 + k]) << (8 * k);
    const unsigned code = unsigned(bits >> (3 * (4 * (y % 4) + x % 4))) & 7;
    return b[0] <= b[1] && code >= 2 && code <= 5;
}

// Rows of blocks are whole blocks wide: an image whose width is no multiple of 4 still
// finds each pixel in its own block, through the pitch the reader computes for it.
TEST(DXT, EveryWidthAddressesItsOwnBlocks)
{
    // At most four blocks are made per image, so no two share a colour, and a pixel taken from the
    // wrong block shows.
    const unsigned colours565[] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    const Bytes rgba[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int w : {1, 2, 3, 5, 6, 7, 8}) {
        const int h = 8, across = (w + 3) / 4;
        Bytes data;
        for (int b = 0; b < across * 2; ++b) {
            const Bytes block = colourBlock(colours565[b % 4], 0x0000, 0x00);
            data.insert(data.end(), block.begin(), block.end());
        }
        ASSERT_EQ(data.size(), size_t(SurfaceFormat(SurfaceFormat::DXT1).getMemoryUsage(w, h)));
        const Bytes decoded = decodeToRGBA(SurfaceFormat::DXT1, data, w, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                wrong += pixelAt(decoded, w, x, y) != rgba[((y / 4) * across + x / 4) % 4];
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

TEST(DXT, RandomBlocksMatchMesa)
{
    MesaDecoder& mesa = mesaDecoder();
    ASSERT_TRUE(mesa.ok()) << "no surfaceless EGL desktop GL context";
    struct Case
    {
        SurfaceFormat::SurfaceFormatType type;
        GLenum gl;
    };
    const Case cases[] = {
        {SurfaceFormat::DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {SurfaceFormat::DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
        {SurfaceFormat::DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    };
    const int w = 32, h = 32;
    for (const Case& c : cases) {
        SurfaceFormat f(c.type);
        Bytes data = randomBytes(size_t(f.getMemoryUsage(w, h)), 7 + unsigned(c.type));
        const Bytes ours = decodeToRGBA(c.type, data, w, h);
        const Bytes theirs = mesa.decode(c.gl, data, w, h);
        // An empty result, decode's sign of a GL error, stops the test here, before pixelAt would
        // read past its end.
        ASSERT_EQ(theirs.size(), ours.size()) << f.toString();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Endpoints widen rounding down here and by bit copies in Mesa, so the midpoint
                // of two of them can differ by 2; so can Mesa's four-step DXT5 alpha.
                const int colourLimit = c.type == SurfaceFormat::DXT1 && isDXT1Midpoint(data, w, x, y) ? 2 : 1;
                const int alphaLimit = c.type == SurfaceFormat::DXT5 && isDXT5FiveStepAlpha(data, w, x, y) ? 2 : 1;
                const Bytes a = pixelAt(ours, w, x, y), b = pixelAt(theirs, w, x, y);
                for (int i = 0; i < 4; ++i)
                    ASSERT_LE(std::abs(int(a[size_t(i)]) - int(b[size_t(i)])), i == 3 ? alphaLimit : colourLimit)
                        << f.toString() << " pixel " << x << "," << y << " channel " << i;
            }
        }
    }
}

// ---- ETC1 ----

// Decodes with Debian's etc1tool: PKM header, then PNG to raw RGBA through ImageMagick.
Bytes etc1toolDecode(const Bytes& data, int w, int h)
{
    testsupport::TempDir dir;
    const int ew = (w + 3) & ~3, eh = (h + 3) & ~3;
    // The PKM header is 16 bytes with big-endian sizes: first the size padded to whole blocks,
    // then the real one. A 7 x 9 image gives 8, 12, 7, 9, and the test expects the tool's output
    // in the real size.
    Bytes pkm = {'P', 'K', 'M', ' ', '1', '0', 0, 0, uint8_t(ew >> 8), uint8_t(ew), uint8_t(eh >> 8), uint8_t(eh),
                 uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h)};
    pkm.insert(pkm.end(), data.begin(), data.end());
    const std::string base = dir.path() + "/img";
    testsupport::writeBytes(base + ".pkm", pkm);
    if (testsupport::runCommand("etc1tool " + base + ".pkm --decode -o " + base + ".png >/dev/null 2>&1") != 0)
        return {};
    if (testsupport::runCommand("convert " + base + ".png -depth 8 rgba:" + base + ".raw") != 0)
        return {};
    return testsupport::readBytes(base + ".raw");
}

TEST(ETC1, RandomImagesMatchEtc1tool)
{
    struct Case
    {
        int w, h;
    };
    const Case cases[] = {{8, 8}, {16, 4}, {6, 6}, {2, 2}, {4, 4}, {5, 5}, {8, 5}, {7, 9}};
    for (const Case& c : cases) {
        const size_t bytes = size_t((c.w + 3) / 4) * size_t((c.h + 3) / 4) * 8;
        const Bytes data = randomBytes(bytes, unsigned(c.w * 100 + c.h));
        const Bytes expected = etc1toolDecode(data, c.w, c.h);
        ASSERT_EQ(expected.size(), size_t(c.w) * size_t(c.h) * 4) << c.w << "x" << c.h;

        Bytes direct(expected.size(), 0xCD);
        const unsigned w = unsigned(c.w), h = unsigned(c.h);
        EXPECT_EQ(img::decompressETC(data.data(), w, h, direct.data(), 0), int(bytes));
        EXPECT_EQ(direct, expected) << c.w << "x" << c.h;
        EXPECT_EQ(decodeToRGBA(SurfaceFormat::ETC1_RGB_4BPP, data, c.w, c.h), expected) << c.w << "x" << c.h;
    }
}

TEST(ETC1, GetPixelMatchesWholeImage)
{
    const int w = 64, h = 64;
    SurfaceFormat etc(SurfaceFormat::ETC1_RGB_4BPP);
    const Bytes data = randomBytes(size_t(etc.getMemoryUsage(w, h)), 99);
    const Bytes whole = decodeToRGBA(SurfaceFormat::ETC1_RGB_4BPP, data, w, h);
    // Steps of 7 and 5 share no factor with 4, so the samples reach every row and column position
    // inside a block.
    for (int y = 0; y < h; y += 7) {
        for (int x = 0; x < w; x += 5) {
            float f[4];
            etc.getPixel(x, y, data.data(), w * etc.bitsPerPixel() / 8, SurfaceFormat(), nullptr, f);
            Bytes got;
            for (float v : f)
                got.push_back(uint8_t(v * 255.f + 0.5f));
            ASSERT_EQ(got, pixelAt(whole, w, x, y)) << x << "," << y;
        }
    }
}

TEST(ETC1, ConvertsIntoOtherFormatsWithPitch)
{
    const Bytes data = randomBytes(8, 5);
    const Bytes rgba = decodeToRGBA(SurfaceFormat::ETC1_RGB_4BPP, data, 4, 4);
    Bytes r565(4 * 10, 0xCD);
    SurfaceFormat(SurfaceFormat::R5G6B5)
        .copyPixels(r565.data(), 10, SurfaceFormat(), nullptr, SurfaceFormat(SurfaceFormat::ETC1_RGB_4BPP),
                    data.data(), 2, SurfaceFormat(), nullptr, 4, 4, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Bytes p = pixelAt(rgba, 4, x, y);
            const unsigned expected = ((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3);
            const unsigned got = r565[size_t(y * 10 + x * 2)] | (r565[size_t(y * 10 + x * 2 + 1)] << 8);
            EXPECT_EQ(got, expected) << x << "," << y;
        }
        EXPECT_EQ(r565[size_t(y * 10 + 8)], 0xCD);
    }
}

// ---- PVRTC ----

void putWord(Bytes& data, int index, uint32_t modulation, uint32_t colour)
{
    // index counts words in stored order, not by their place in the image. Each word is 8 bytes,
    // modulation before colour, copied in the machine's own byte order.
    std::memcpy(&data[size_t(index) * 8], &modulation, 4);
    std::memcpy(&data[size_t(index) * 8 + 4], &colour, 4);
}

// Colour A opaque red, colour B opaque blue.
const uint32_t kRedBlue = 0x801FFC00;

struct PixelCase
{
    int x, y;
    Bytes rgba;
};

TEST(PVRTC, FourBitModulationWeights)
{
    // Pixel (x, y) of every word has modulation code (x + y) & 3.
    uint32_t modulation = 0;
    // Two bits per pixel from the lowest up, row by row: pixel (1, 2) is number 9, so its code 3
    // goes to bits 18 and 19.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            modulation |= uint32_t((x + y) & 3) << (2 * (y * 4 + x));
    struct Case
    {
        const char* what;
        uint32_t colour;
        Bytes byCode[4];
    };
    // Codes 0 to 3 weigh colour B by 0, 3, 5 and 8 eighths, so code 1 gives red 255 * 5 / 8 = 159.
    // Bit 0 of the colour word selects punch-through, where codes 1 and 2 are both the midpoint
    // and code 2 also clears alpha.
    const Case cases[] = {
        {"normal", kRedBlue, {{255, 0, 0, 255}, {159, 0, 95, 255}, {95, 0, 159, 255}, {0, 0, 255, 255}}},
        {"punch-through", kRedBlue | 1, {{255, 0, 0, 255}, {127, 0, 127, 255}, {127, 0, 127, 0}, {0, 0, 255, 255}}},
    };
    for (const Case& c : cases) {
        Bytes data(32);
        for (int i = 0; i < 4; ++i)
            putWord(data, i, modulation, c.colour);
        Bytes out(8 * 8 * 4, 0xCD);
        EXPECT_EQ(img::decompressPVRTC(data.data(), 0, 8, 8, out.data()), 32);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pixelAt(out, 8, x, y), c.byCode[(x + y) & 3]) << c.what << " " << x << "," << y;
    }
}

TEST(PVRTC, ColoursBlendBetweenWordCentresAndWrap)
{
    // Colour A only: word (0,0) red, (1,0) green, (0,1) blue, (1,1) black. Twiddled
    // order of a 2 x 2 grid: (0,0), (0,1), (1,0), (1,1).
    Bytes data(32);
    // Modulation 0 selects colour A alone. It sits in the low half with its opaque flag at 0x8000;
    // its blue is 0x001E, without bit 0, which is the mode bit.
    putWord(data, 0, 0, 0x8000 | 0x7C00);
    putWord(data, 1, 0, 0x8000 | 0x001E);
    putWord(data, 2, 0, 0x8000 | 0x03E0);
    putWord(data, 3, 0, 0x8000);
    Bytes out(8 * 8 * 4);
    img::decompressPVRTC(data.data(), 0, 8, 8, out.data());
    // Word centres are 4 pixels apart, at 2 and 6. Pixel (1, 2) is one step left of red's centre,
    // and the neighbour on that side wraps round to green: 255 * 3 / 4 = 191 and 255 / 4 = 63.
    const PixelCase cases[] = {
        {2, 2, {255, 0, 0, 255}},   // word centres
        {6, 2, {0, 255, 0, 255}},
        {2, 6, {0, 0, 255, 255}},
        {6, 6, {0, 0, 0, 255}},
        {4, 2, {127, 127, 0, 255}}, // halfway red to green
        {1, 2, {191, 63, 0, 255}},  // a quarter of the way to green across the left edge
        {0, 0, {63, 63, 63, 255}},  // the corner blends all four words
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(pixelAt(out, 8, c.x, c.y), c.rgba) << c.x << "," << c.y;
}

TEST(PVRTC, TwiddledOrderOfAWideImage)
{
    // 16 x 8 at 4 bits: 4 x 2 words. Stored word k has colour A with red 4k (5 bits).
    Bytes data(64);
    for (int k = 0; k < 8; ++k)
        putWord(data, k, 0, 0x8000 | uint32_t(4 * k) << 10);
    Bytes out(16 * 8 * 4);
    EXPECT_EQ(img::decompressPVRTC(data.data(), 0, 16, 8, out.data()), 64);
    // Word (x, y) -> stored index: y bit 0, x bit 1, the high x bit above.
    const int stored[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    for (int wy = 0; wy < 2; ++wy) {
        for (int wx = 0; wx < 4; ++wx) {
            // Word (3, 1) is stored as number 7, so its red is 28 in five bits and widens by
            // copying the top bits down: 224 + 7 = 231. At a word's centre its neighbours have no
            // weight.
            const int red5 = 4 * stored[wy][wx];
            const uint8_t red8 = uint8_t((red5 << 3) + (red5 >> 2));
            EXPECT_EQ(pixelAt(out, 16, wx * 4 + 2, wy * 4 + 2), (Bytes{red8, 0, 0, 255})) << wx << "," << wy;
        }
    }
}

TEST(PVRTC, TwoBitModes)
{
    struct Case
    {
        const char* what;
        uint32_t modulation;
        uint32_t colour;
        // Weight of colour B in eighths for pixels (x, y) of a word: [y parity][stored].
        int weight[2][2];
    };
    // The flags share bits with the stored pixels. With colour bit 0 set, a clear modulation bit 0
    // averages all four neighbours; a set one picks one direction, vertical if bit 20 is set and
    // horizontal if it is clear. On an even row the side neighbours weigh 8 and those above and
    // below 0, so the three modes give 4, 0 and 8.
    const Case cases[] = {
        // Direct: one bit per pixel, here bit set on even rows.
        {"direct", 0x00FF00FF, kRedBlue, {{8, 8}, {0, 0}}},
        // Interpolated; stored values 3 on even rows, 0 on odd rows.
        {"H and V", 0x00FF00FE, kRedBlue | 1, {{4, 8}, {4, 0}}},
        {"V only", 0x00FF00FF, kRedBlue | 1, {{0, 8}, {8, 0}}},
        {"H only", 0x00EF00FF, kRedBlue | 1, {{8, 8}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Bytes data(32);
        for (int i = 0; i < 4; ++i)
            putWord(data, i, c.modulation, c.colour);
        Bytes out(16 * 8 * 4);
        EXPECT_EQ(img::decompressPVRTC(data.data(), 1, 16, 8, out.data()), 32);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool stored = ((x ^ y) & 1) == 0;
                const int m = c.weight[y & 1][stored];
                const Bytes expected = {uint8_t(255 * (8 - m) / 8), 0, uint8_t(255 * m / 8), 255};
                ASSERT_EQ(pixelAt(out, 16, x, y), expected) << c.what << " " << x << "," << y;
            }
        }
    }
}

TEST(PVRTC, SmallImagesDecodePaddedAndOddSizesAreRefused)
{
    const Bytes data = randomBytes(32, 3);
    Bytes full(8 * 8 * 4);
    img::decompressPVRTC(data.data(), 0, 8, 8, full.data());
    Bytes small(4 * 4 * 4, 0xCD);
    // The blend works on at least 2 x 2 words, so one 4 x 4 word is not enough: the call still
    // uses 32 bytes and returns the top left corner of the 8 x 8 image.
    EXPECT_EQ(img::decompressPVRTC(data.data(), 0, 4, 4, small.data()), 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(pixelAt(small, 4, x, y), pixelAt(full, 8, x, y)) << x << "," << y;

    Bytes full2(16 * 8 * 4);
    img::decompressPVRTC(data.data(), 1, 16, 8, full2.data());
    Bytes small2(8 * 8 * 4);
    EXPECT_EQ(img::decompressPVRTC(data.data(), 1, 8, 8, small2.data()), 32);
    for (int y = 0; y < 8; ++y)
        ASSERT_EQ(pixelAt(small2, 8, 7, y), pixelAt(full2, 16, 7, y));

    Bytes untouched(12 * 8 * 4, 0xCD);
    // 12 is not a power of two; a refusal returns 0 and leaves the output as it was.
    EXPECT_EQ(img::decompressPVRTC(randomBytes(64, 1).data(), 0, 12, 8, untouched.data()), 0);
    EXPECT_EQ(untouched, Bytes(untouched.size(), 0xCD));
}

TEST(PVRTC, RectangleConversionHonoursDestinationFormatAndPitch)
{
    const Bytes data = randomBytes(32, 11);
    const Bytes rgba = decodeToRGBA(SurfaceFormat::RGBA_PVRTC_GL_4BPP, data, 8, 8);
    Bytes argb(8 * 40, 0xCD);
    SurfaceFormat(SurfaceFormat::A8R8G8B8)
        .copyPixels(argb.data(), 40, SurfaceFormat(), nullptr, SurfaceFormat(SurfaceFormat::RGBA_PVRTC_GL_4BPP),
                    data.data(), 4, SurfaceFormat(), nullptr, 8, 8, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const Bytes p = pixelAt(rgba, 8, x, y);
            const Bytes q(argb.begin() + y * 40 + x * 4, argb.begin() + y * 40 + x * 4 + 4);
            // A8R8G8B8 lies in memory as B, G, R, A, so red and blue trade places against the RGBA
            // reference.
            ASSERT_EQ(q, (Bytes{p[2], p[1], p[0], p[3]})) << x << "," << y;
        }
        EXPECT_EQ(argb[size_t(y * 40 + 32)], 0xCD);
    }
}

} // namespace
