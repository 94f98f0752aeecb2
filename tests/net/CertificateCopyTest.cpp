/*
 * Tests how the packaged certificate bundle is copied into the application data folder: once per
 * CertificateCopy, whole for every concurrent caller, and with no second try after a failure. The
 * tests work on real files, so those that alter the bundle folder put back or remove what they
 * changed.
 */
#include "NetEnvironment.h"

#include "support/Files.h"

#include "io/IOException.h"
#include "net/CertificateCopy.h"
#include "net/HttpRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using nettest::appdataFile;
using nettest::bundleFile;
using testsupport::fileExists;
using testsupport::readText;
using testsupport::writeText;

class CertificateCopyTest : public nettest::NetTest
{
};

TEST_F(CertificateCopyTest, TheFirstRequestCopiesTheBundleOnce)
{
    const std::string packaged = bundleFile("data/certificates/cacert.pem");
    const std::string original = readText(packaged);
    const std::string folder = appdataFile("");
    // The folder may or may not hold the copy already, so the expected listing is the present one
    // plus that name. upper_bound puts it in its sorted place, as the comparison below depends on
    // order.
    std::vector<std::string> names = testsupport::namesIn(folder);
    if (std::find(names.begin(), names.end(), "cacert.pem") == names.end())
        names.insert(std::upper_bound(names.begin(), names.end(), "cacert.pem"), "cacert.pem");
    net::HttpRequest first;
    EXPECT_EQ(original, readText(appdataFile("cacert.pem")));

    // With the source altered, a second copy would show up as "changed" in the target.
    writeText(packaged, "changed");
    net::HttpRequest second;
    const std::string copy = readText(appdataFile("cacert.pem"));
    // Restored before any check, since other requests depend on the real bundle.
    writeText(packaged, original);
    EXPECT_EQ(original, copy);
    EXPECT_EQ(names, testsupport::namesIn(folder)) << "no temporary file of any name is left";
}

TEST_F(CertificateCopyTest, CallersThatArriveTogetherAllFindTheWholeCopy)
{
    std::string content;
    // Large enough that a reader arriving in mid-copy would find fewer bytes than the whole.
    for (int i = 0; content.size() < 300000; ++i)
        content += "certificate line " + std::to_string(i) + "\n";
    writeText(bundleFile("data/certificates/shared.pem"), content);
    net::detail::CertificateCopy copy("data/certificates/shared.pem", "shared.pem");
    EXPECT_EQ(appdataFile("shared.pem"), copy.filename());

    constexpr int THREADS = 8;
    std::latch start(THREADS);
    std::vector<std::string> seen(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Holds each thread until all eight have arrived, so the prepare() calls overlap as
            // far as possible.
            start.arrive_and_wait();
            copy.prepare();
            seen[t] = fileExists(copy.filename()) ? readText(copy.filename()) : "missing";
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_TRUE(seen[t] == content) << "thread " << t << " saw " << seen[t].size() << " bytes";

    // Removing the finished copy shows that prepare() goes by what it did before, not by whether
    // the file exists.
    std::remove(copy.filename().c_str());
    copy.prepare();
    EXPECT_FALSE(fileExists(copy.filename()));
}

TEST_F(CertificateCopyTest, AFailedCopyIsNotTriedAgain)
{
    const std::string late = bundleFile("data/certificates/absent.pem");
    std::remove(late.c_str());
    net::detail::CertificateCopy copy("data/certificates/absent.pem", "absent.pem");
    EXPECT_THROW(copy.prepare(), io::IOException);
    // The source now exists, so a retry would succeed and leave a file behind.
    writeText(late, "late");
    EXPECT_NO_THROW(copy.prepare());
    EXPECT_FALSE(fileExists(appdataFile("absent.pem")));
    std::remove(late.c_str());
}

} // namespace
