/*
 * Sets up a Python test server with fresh certificates and builds URLs for its ports. The
 * certificates must exist before the process starts, since it is given their paths.
 */
#include "support/TestServer.h"

#include "support/Files.h"

#include <stdexcept>
#include <vector>

namespace testsupport {

TestServer::TestServer()
{
    makeCertificates(m_dir.path());
    m_ca = readText(m_dir.file("ca.pem"));

    std::vector<std::string> args = {"python3", sourceDir() + "/tests/support/http_test_server.py"};
    for (const char* name : {"https", "wronghost", "rogue"})
        args.push_back(std::string(name) + "=" + m_dir.file(std::string(name) + ".pem") + ":" +
                       m_dir.file(std::string(name) + ".key"));
    m_process = std::make_unique<ServerProcess>(args);
    // Three certificate pairs go in but four ports must come back. On a throw here, m_process is
    // destroyed and ends the server.
    if (m_process->ports().size() != 4)
        throw std::runtime_error("unexpected ports from the test server");
}

TestServer::~TestServer() = default;

int TestServer::port(const std::string& kind) const
{
    return m_process->port(kind);
}

std::string TestServer::url(const std::string& kind, const std::string& path, const std::string& host) const
{
    // Every kind but "http" uses TLS. The path follows the port directly, so it should begin with
    // a slash; an unknown kind throws in port().
    const std::string scheme = kind == "http" ? "http" : "https";
    return scheme + "://" + host + ":" + std::to_string(port(kind)) + path;
}

} // namespace testsupport
