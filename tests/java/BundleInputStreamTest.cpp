/*
 * Tests the stream that reads packaged assets through Java, both directly and through the VFS
 * bundle scheme. The fixture builds a bundle folder with known files in a temporary directory and
 * points the test VM at it, so the bytes read can be compared with the bytes written. Failures are
 * told apart by C++ exception type: a missing asset and an exception thrown by the Java reader
 * arrive differently. The last test uses a FIFO to hold one open halfway and checks that others
 * still finish. Engine paths changed by a test are process-wide and are restored at its end.
 */
#include "support/TempDir.h"
#include "support/Files.h"
#include "support/jvm/Jvm.h"

#include "io/BundleInputStream.h"
#include "io/IOException.h"
#include "io/RootFolders.h"
#include "io/URI.h"
#include "io/VFS.h"
#include "java/JavaException.h"
#include "java/Jni.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::writeBytes;

class BundleInputStreamTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        // Parents come before children, because mkdir creates one level at a time; the empty entry
        // creates the bundle folder itself.
        for (const char* dir : {"", "/data", "/data/folder"})
            mkdir((m_bundle + dir).c_str(), 0755);
        // The i / 256 term shifts the pattern by one in each block of 256: byte 0 is 0, byte 256
        // is 1. The pattern repeats only after 65536 bytes, so a lost or swapped block shows up in
        // the comparison.
        for (int i = 0; i < 70000; ++i)
            m_asset.push_back(static_cast<uint8_t>(i * 131 + i / 256));
        writeBytes(m_bundle + "/data/asset.bin", m_asset);
        writeBytes(m_bundle + "/data/empty", {});
        // Lies beside the bundle folder, so the path that climbs out of the bundle names a file
        // that really exists and must still fail to open.
        writeBytes(m_temp.file("outside.bin"), {1, 2, 3});
        testjvm::setBundleFolder(m_bundle);
    }

    static std::vector<uint8_t> readAll(io::InputStream& in)
    {
        // The spare byte lets a stream that delivers more than available() promised be noticed.
        // There is one read call, so the stream has to hand over everything at once; an empty
        // asset gives a one-byte buffer that shrinks to nothing.
        std::vector<uint8_t> out(static_cast<size_t>(in.available()) + 1);
        out.resize(static_cast<size_t>(in.read(out.data(), static_cast<int>(out.size()))));
        return out;
    }

    // Declared before m_bundle, whose initialiser calls it; members are initialised in the order
    // of declaration.
    testsupport::TempDir m_temp;
    const std::string m_bundle = m_temp.file("bundle");
    std::vector<uint8_t> m_asset;
};

TEST_F(BundleInputStreamTest, ReadsTheWholeAssetByItsNormalisedPath)
{
    // The engine's own bundle root has nothing to do with where assets come from.
    const std::string root = io::detail::bundlePath();
    io::detail::setBundlePath("/no/such/folder");
    for (const char* path : {"data/asset.bin", "/data/asset.bin", "./data/asset.bin", "data/folder/../asset.bin"}) {
        SCOPED_TRACE(path);
        io::BundleInputStream in(path);
        EXPECT_EQ("data/asset.bin", in.toString());
        EXPECT_EQ(static_cast<int>(m_asset.size()), in.available());
        EXPECT_EQ(m_asset, readAll(in));
        EXPECT_EQ(0, in.available());
    }
    EXPECT_EQ("/no/such/folder", io::BundleInputStream::path());
    io::detail::setBundlePath(root);

    io::BundleInputStream in("data/asset.bin");
    EXPECT_EQ(1000, in.skip(1000));
    // The seek counts from the end whatever was skipped before: 70000 - 3 is offset 69997. The
    // read then asks for 8 bytes and gets the 3 that are left.
    EXPECT_TRUE(in.seek(-3, io::InputStream::SEEK_FROM_END));
    uint8_t tail[8];
    ASSERT_EQ(3, in.read(tail, 8));
    EXPECT_EQ(std::vector<uint8_t>(m_asset.end() - 3, m_asset.end()), std::vector<uint8_t>(tail, tail + 3));
}

TEST_F(BundleInputStreamTest, AnEmptyAssetIsAnEmptyStream)
{
    io::BundleInputStream in("/data/empty");
    EXPECT_EQ(0, in.available());
    uint8_t b;
    EXPECT_EQ(0, in.read(&b, 1));
}

TEST_F(BundleInputStreamTest, FailuresOfTheJavaSide)
{
    // ioFailure says which of the two catch blocks must be reached. In the second case data/..
    // cancels out and leaves ../outside.bin, which is the path the message shows.
    struct Case
    {
        const char* path;
        bool ioFailure;
        const char* message;
    } cases[] = {
        {"/data/missing.bin", true, "Failed to open data/missing.bin"},
        // Nothing outside the package is an asset.
        {"data/../../outside.bin", true, "Failed to open ../outside.bin"},
        // The reader throws for a folder.
        {"data/folder", false, "java.io.IOException: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            io::BundleInputStream in(c.path);
            ADD_FAILURE() << "opened";
        } catch (const io::IOException& e) {
            EXPECT_TRUE(c.ioFailure);
            EXPECT_STREQ(c.message, e.what());
        } catch (const java::JavaException& e) {
            EXPECT_FALSE(c.ioFailure);
            EXPECT_STREQ(c.message, e.what());
        }
        // A Java exception left pending would upset the next JNI call, so it must be gone once the
        // C++ one has been caught.
        EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
    }
}

TEST_F(BundleInputStreamTest, TheVfsBundleSchemeOpensAssets)
{
    lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI("bundle:///data/asset.bin"));
    EXPECT_EQ("data/asset.bin", in->toString());
    EXPECT_EQ(m_asset, readAll(*in));
}

// One bundle open is held inside the Java side's whole-file copy (it reads a FIFO
// that this test fills last); another bundle open and app-data opens on other
// threads must finish meanwhile.
TEST_F(BundleInputStreamTest, OpensDoNotWaitOnEachOthersCopy)
{
    const std::string fifo = m_bundle + "/data/held.bin";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string appdata = m_temp.file("appdata");
    mkdir(appdata.c_str(), 0755);
    writeBytes(appdata + "/save.dat", {4, 5, 6});
    const std::string oldAppdata = io::detail::appdataPath();
    io::detail::setAppdataPath(appdata);

    // The async policy forces a thread of its own; a deferred call would not start until get(),
    // and the open of the writing end below would wait forever.
    std::future<std::vector<uint8_t>> held = std::async(std::launch::async, [] {
        lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI("bundle:///data/held.bin"));
        return readAll(*in);
    });
    // Opening the writing end waits until the Java side has opened the FIFO to read it.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    std::future<std::vector<uint8_t>> bundle = std::async(std::launch::async, [] {
        lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI("bundle:///data/asset.bin"));
        return readAll(*in);
    });
    std::future<std::vector<uint8_t>> appdataRead = std::async(std::launch::async, [] {
        std::vector<uint8_t> all;
        for (int i = 0; i < 3; ++i) {
            lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI("appdata:save.dat"));
            const std::vector<uint8_t> part = readAll(*in);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    });

    // Only a wait that never ends fails here; the held open is released either way.
    const auto limit = std::chrono::seconds(60);
    const bool bundleDone = bundle.wait_for(limit) == std::future_status::ready;
    // The second wait is skipped when the first ran out, so a blocked run costs one limit and not
    // two.
    const bool appdataDone = bundleDone && appdataRead.wait_for(limit) == std::future_status::ready;
    const std::vector<uint8_t> heldBytes = {7, 8, 9, 10};
    EXPECT_EQ(static_cast<ssize_t>(heldBytes.size()), write(writer, heldBytes.data(), heldBytes.size()));
    // The reader sees the end of the file only when the writing end is closed. This has to come
    // before the get() calls, since held cannot finish without it.
    close(writer);

    EXPECT_TRUE(bundleDone) << "a bundle open waited on another's copy";
    EXPECT_TRUE(appdataDone) << "an app-data open waited on a bundle copy";
    EXPECT_EQ(m_asset, bundle.get());
    EXPECT_EQ(std::vector<uint8_t>({4, 5, 6, 4, 5, 6, 4, 5, 6}), appdataRead.get());
    EXPECT_EQ(heldBytes, held.get());
    // Put back after the get() calls, when no thread can still be resolving an app-data path.
    io::detail::setAppdataPath(oldAppdata);
}

} // namespace
