#pragma once

#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include "util/JSON.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The fake cloud (tests/support/cloud/fake_cloud.py) of a test binary, as a gtest
// environment: started once, with a bundle folder whose
// "data/certificates/cacert.pem" is its CA and an app-data folder. Tests derive
// from FakeCloudTest (support/cloud/FakeCloud.h), which resets it before each test;
// threaded tests from FakeCloudThreadTest, which needs no JVM.
class FakeCloud : public ::testing::Environment
{
public:
    struct Reply
    {
        std::string method = "GET";
        std::string path;
        int status = 200;
        std::vector<std::string> headers;
        std::string body;
        // Keeps the request waiting until release() or reset().
        bool hold = false;
    };

    struct JournalEntry
    {
        std::string method;
        // Path and query as sent.
        std::string target;
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        std::vector<std::string> headers;
        std::string body;
        // "answered", "held", "released" or "abandoned".
        std::string state;
        int status = 0;

        // The value of the first header line of that name (any case), or "".
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    // The one environment of the binary, registered on first use.
    static FakeCloud& instance();

    void SetUp() override;
    void TearDown() override;

    // https://127.0.0.1:<port><path> on the port with the trusted certificate.
    std::string url(const std::string& path) const;
    // The same path on the port whose certificate comes from another CA.
    std::string otherCaUrl(const std::string& path) const;
    int port(const std::string& name) const { return m_process->port(name); }

    // The client secret the identity service checks device logins with.
    static constexpr const char* CLIENT_SECRET = "fake-cloud-secret-20";

    void queue(const Reply& reply);
    // Queues reply held until a request to path arrives, or until release() or reset().
    void queueUntil(const Reply& reply, const std::string& path);
    // Polls the journal (bounded, about ten seconds) until count requests to path
    // are held; false when they never were.
    bool waitUntilHeld(const std::string& path, size_t count = 1) const;
    // Requests to path in the journal.
    size_t requests(const std::string& path) const;
    // Answers the held requests of method and path (empty: any); returns how many.
    int release(const std::string& method = "", const std::string& path = "");
    std::vector<JournalEntry> journal() const;
    void reset();
    // Points the bundle, an emptied app-data folder and the CA copy at this cloud's folders.
    void useFolders();
    util::JSON state(const std::string& service) const;
    void seed(const std::string& service, const util::JSON& state);

    std::string bundleFile(const std::string& asset) const;
    std::string appdataFile(const std::string& name) const;

private:
    FakeCloud() = default;

    // One exchange with the control port; throws unless it answers 200.
    util::JSON control(const std::string& method, const std::string& path, const std::string& body = "") const;

    std::unique_ptr<TempDir> m_folders;
    std::unique_ptr<ServerProcess> m_process;
};

inline FakeCloud& fakeCloud()
{
    return FakeCloud::instance();
}

// For the threaded tests, which run without a JVM under ThreadSanitizer too.
class FakeCloudThreadTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

namespace detail {

// Makes the engine read the bundle at folder: through the JVM's file reader
// (cx_testcloud), or without a JVM by sending the SDK's requests past the bundle
// with its CA (cx_testcloud_threads).
void useBundleFolder(const std::string& folder);

} // namespace detail

} // namespace testsupport
