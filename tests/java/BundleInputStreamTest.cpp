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

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using testsupport::writeBytes;

class BundleInputStreamTest : public testjvm::JvmTest
{
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        for (const char* dir : {"", "/data", "/data/folder"})
            mkdir((m_bundle + dir).c_str(), 0755);
        for (int i = 0; i < 70000; ++i)
            m_asset.push_back(static_cast<uint8_t>(i * 131 + i / 256));
        writeBytes(m_bundle + "/data/asset.bin", m_asset);
        writeBytes(m_bundle + "/data/empty", {});
        writeBytes(m_temp.file("outside.bin"), {1, 2, 3});
        testjvm::setBundleFolder(m_bundle);
    }

    static std::vector<uint8_t> readAll(io::InputStream& in)
    {
        std::vector<uint8_t> out(static_cast<size_t>(in.available()) + 1);
        out.resize(static_cast<size_t>(in.read(out.data(), static_cast<int>(out.size()))));
        return out;
    }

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
        EXPECT_FALSE(java::jni::getJNIEnv()->ExceptionCheck());
    }
}

TEST_F(BundleInputStreamTest, TheVfsBundleSchemeOpensAssets)
{
    lang::Ptr<io::InputStream> in = io::VFS::openRead(io::URI("bundle:///data/asset.bin"));
    EXPECT_EQ("data/asset.bin", in->toString());
    EXPECT_EQ(m_asset, readAll(*in));
}

} // namespace
