// Pictures whose headers declare more pixels than the reader allows.
#include "img/ImageReader.h"
#include "io/FileInputStream.h"
#include "io/IOException.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook interface; g++ ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*));
#endif

namespace {

// Small files with headers only (or little data), written by Python's struct and zlib.
const char* const s_makeFiles = R"(import base64, struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
def png(w, h, pixels):
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(pixels)) + chunk(b'IEND', b''))
def webp(w, h):
    data = b'\x2f' + struct.pack('<I', (w - 1) | ((h - 1) << 14)) + bytes(2000)
    return b'RIFF' + struct.pack('<I', 12 + len(data)) + b'WEBPVP8L' + struct.pack('<I', len(data)) + data
out = sys.argv[1]
open(out + '/huge.png', 'wb').write(png(20000, 20000, b''))
open(out + '/wide.png', 'wb').write(png(16385, 1, b''))
open(out + '/huge.webp', 'wb').write(webp(16384, 16384))
# Progressive, 32773x65282: held whole by the decoder once it starts.
open(out + '/huge.jpg', 'wb').write(base64.b64decode(
    '/9j/4AAA/9sAQwAIBgYHBkAFiAcHCQkICgwUDQwLCwwZEhMPFB0aHx4dGhwcICQuJyAiLLcjHBwoMN3d3d3d4N3dCQkJOQk5CQkJ'
    'Cf/CABEI/wKABQMBIgACEQEDEQH/xAAVAAEBAAAAAAAAAAAAAAAAAAACAwH/2gAIAQEAAAAAEvA='))
open(out + '/small.png', 'wb').write(png(64, 64, b''.join(b'\0' + bytes([200, 100, 50, 255]) * 64 for _ in range(64))))
)";

// Gives each test a fresh folder of generated pictures and one way to read them. The limits are
// static state of ImageReader, shared by the whole process, so a test may change them freely only
// because TearDown puts the defaults back.
class ImageLimits : public testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::writeText(m_dir.file("make.py"), s_makeFiles);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on missing
        // pictures.
        ASSERT_EQ(0, testsupport::runCommand("python3 " + m_dir.file("make.py") + " " + m_dir.path()));
    }
    void TearDown() override { img::ImageReader::setLimits(img::ImageReader::Limits()); }

    std::string path(const char* name) const { return m_dir.file(name); }

    // "" when the file reads, else the IOException text; anything else fails the test.
    static std::string outcome(const std::string& file, io::FileFormat format)
    {
        try {
            lang::Ptr<img::ImageReader> reader = new img::ImageReader(new io::FileInputStream(file), format);
            // The buffer takes its size from the declared picture, so an oversized file has to be
            // refused before this line: huge.png would need 20000 * 20000 * 4 = 1.6 billion bytes
            // here. The casts keep the product out of int, which huge.jpg would overflow.
            std::vector<uint8_t> pixels(size_t(reader->surfaceWidth()) * size_t(reader->surfaceHeight()) * 4);
            reader->readSurface(pixels.data(), reader->surfaceWidth() * 4, reader->surfaceWidth(),
                                reader->surfaceHeight(), img::SurfaceFormat::A8B8G8R8, nullptr,
                                img::SurfaceFormat::UNKNOWN, 0);
            return std::string();
        } catch (const io::IOException& e) {
            return e.what();
        }
    }

    testsupport::TempDir m_dir;
};

TEST_F(ImageLimits, PicturesBeyondTheLimitsAreRefusedWithTheirSize)
{
    // The cases run under the default limits. wide.png needs just 16385 * 4 = 65540 bytes as RGBA,
    // so it is there for the length of its side, not for its memory.
    struct Case
    {
        const char* file;
        io::FileFormat format;
        const char* size; // "" when the file reads
    } cases[] = {
        {"huge.png", io::FILEFORMAT_PNG, "20000x20000"},
        {"wide.png", io::FILEFORMAT_PNG, "16385x1"},
        {"huge.webp", io::FILEFORMAT_WEBP, "16384x16384"},
        {"huge.jpg", io::FILEFORMAT_JPG, "32773x65282"},
        {"small.png", io::FILEFORMAT_PNG, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = outcome(path(c.file), c.format);
        if (*c.size == 0) {
            EXPECT_EQ("", text);
            continue;
        }
        // Asking for the declared size in the text separates a refusal by the limits from a
        // decoder error, which these files could also cause because their pixel data is missing or
        // cut short.
        EXPECT_NE(std::string::npos, text.find(c.size)) << text;
        EXPECT_NE(std::string::npos, text.find(c.file)) << text;
    }
}

TEST_F(ImageLimits, TheLimitsAreASetting)
{
    // Both limits are inclusive. small.png is 64x64 and takes 64 * 64 * 4 = 16384 bytes: it reads
    // at exactly those values, and fails with a side of 63 or with 16383 bytes.
    struct Case
    {
        int maxSide;
        long long maxBytes;
        bool reads;
    } cases[] = {
        {64, 64 * 64 * 4, true},
        {63, 64 * 64 * 4, false},
        {64, 64 * 64 * 4 - 1, false},
        {16384, 256LL << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxSide) + " " + std::to_string(c.maxBytes));
        img::ImageReader::setLimits({c.maxSide, c.maxBytes});
        EXPECT_EQ(c.reads, outcome(path("small.png"), io::FILEFORMAT_PNG).empty());
    }
    // The last row of the table is still in force here, so this checks that limits() returns what
    // setLimits stored.
    EXPECT_EQ(16384, img::ImageReader::limits().maxSide);
    // Raised far enough, the declared size is allowed and the decoder's own failure shows.
    img::ImageReader::setLimits({65536, 1LL << 40});
    // wide.png carries an empty pixel stream, so reading it must still fail once the limits let it
    // through, but with a different message.
    const std::string text = outcome(path("wide.png"), io::FILEFORMAT_PNG);
    EXPECT_NE("", text);
    EXPECT_EQ(std::string::npos, text.find("larger than allowed")) << text;
}

#if defined(__SANITIZE_ADDRESS__)
// The hook sees allocations of the whole process, so this flag confines the record to the call
// under test. Both variables are atomic because the hook runs on whichever thread allocates.
std::atomic<bool> s_watching{false};
std::atomic<size_t> s_largest{0};

// Runs inside malloc, so it must not allocate itself: that would enter the hook again.
void watchMalloc(const volatile void*, size_t size)
{
    if (!s_watching)
        return;
    // Keeps the maximum without a lock. A failed exchange reloads seen: with size 500 and seen
    // 100, if another thread stores 800 first, seen becomes 800 and the loop ends.
    for (size_t seen = s_largest; size > seen && !s_largest.compare_exchange_weak(seen, size);) {
    }
}

void ignoreFree(const volatile void*) {}
#endif

TEST_F(ImageLimits, RefusalComesBeforeAnyLargeAllocation)
{
    for (const auto& [file, format] : {std::pair{"huge.png", io::FILEFORMAT_PNG}, {"huge.webp", io::FILEFORMAT_WEBP},
                                      {"huge.jpg", io::FILEFORMAT_JPG}}) {
        SCOPED_TRACE(file);
        const std::string name = path(file);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator cannot live under an address-space limit: watch the sizes instead.
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks(watchMalloc, ignoreFree) != 0;
        // The static installs the hooks once for the three rounds of the loop, and they stay in
        // place afterwards.
        ASSERT_TRUE(hooked);
        // The maximum is cleared before watching starts, and watching stops before the checks
        // below, whose own allocations must not count.
        s_largest = 0;
        s_watching = true;
        const std::string text = outcome(name, format);
        s_watching = false;
        EXPECT_NE("", text);
        EXPECT_GT(s_largest.load(), 0u); // the hook sees the reader's own allocations
        EXPECT_LT(s_largest.load(), size_t(16) << 20);
#else
        // A child under a 1 GiB address-space limit gets the reader's exception.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit limit{size_t(1) << 30, size_t(1) << 30};
            // The limit is set in the child alone; in the parent it would hold for the rest of the
            // test run.
            setrlimit(RLIMIT_AS, &limit);
            // _exit skips the exit handlers and the stdio buffers copied from the parent, which
            // would otherwise print twice. Status 0 stands for a refusal, 1 for a file that was
            // read.
            _exit(outcome(name, format).empty() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal has to
        // be ruled out first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
    }
}

} // namespace
