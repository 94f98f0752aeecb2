/*
 * Builds what the network tests share before the first test runs: temporary folders, a running
 * server and its CA file inside the bundle. SetUp then points the JVM and the io code at those
 * folders. The accessors read through s_environment, so they work only between SetUp and TearDown.
 */
#include "NetEnvironment.h"

#include "support/Files.h"
#include "support/TempDir.h"

#include "io/RootFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace nettest {

namespace {

class NetEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        folders = std::make_unique<testsupport::TempDir>();
        // Parents come before children, since mkdir makes one level at a time.
        for (const char* dir : {"/bundle", "/bundle/data", "/bundle/data/certificates", "/appdata"})
            mkdir((folders->path() + dir).c_str(), 0755);
        testServer = std::make_unique<TestServer>();
        testsupport::writeText(bundleFile("data/certificates/cacert.pem"), testServer->caCertificate());
        testjvm::setBundleFolder(folders->file("bundle"));
        io::detail::setAppdataPath(folders->file("appdata"));
    }

    void TearDown() override
    {
        io::detail::setAppdataPath(".");
        testServer.reset();
        folders.reset();
    }

    std::unique_ptr<testsupport::TempDir> folders;
    std::unique_ptr<TestServer> testServer;
};

// GoogleTest owns and deletes the environment; this pointer only reads it.
NetEnvironment* const s_environment =
    static_cast<NetEnvironment*>(::testing::AddGlobalTestEnvironment(new NetEnvironment));

} // namespace

const TestServer& server()
{
    return *s_environment->testServer;
}

std::string bundleFile(const std::string& asset)
{
    return s_environment->folders->file("bundle/" + asset);
}

std::string appdataFile(const std::string& name)
{
    return s_environment->folders->file("appdata/" + name);
}

} // namespace nettest
