#pragma once

#include "support/ServerProcess.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace testsupport {

// The python test server (tests/support/http_test_server.py) on 127.0.0.1 with certificates made by openssl for it:
// "https" has a certificate of the test CA for 127.0.0.1 and localhost,
// "wronghost" one of the same CA for another name only, "rogue" one of a
// second CA. Started by the constructor, stopped by the destructor.
class TestServer
{
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // kind: "http", "https", "wronghost" or "rogue"; path starts with '/'.
    std::string url(const std::string& kind, const std::string& path, const std::string& host = "127.0.0.1") const;
    int port(const std::string& kind) const;
    // The test CA's certificate, PEM.
    const std::string& caCertificate() const { return m_ca; }
    // The certificate of the second CA, which signed "rogue"'s, PEM file.
    std::string otherCaFile() const { return m_dir.file("otherca.pem"); }

private:
    TempDir m_dir;
    std::string m_ca;
    std::unique_ptr<ServerProcess> m_process;
};

} // namespace testsupport
