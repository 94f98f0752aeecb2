#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Makes the test certificates of tests/support/make_certificates.sh in folder dir.
void makeCertificates(const std::string& dir);

// A local test server run as a child process. It prints one line
// "ports NAME=<n> ..." once it accepts connections and ends when its standard
// input closes; the destructor closes it and kills the server if it lingers.
class ServerProcess
{
public:
    explicit ServerProcess(const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port(const std::string& name) const;
    const std::map<std::string, int>& ports() const { return m_ports; }

private:
    void stop();

    std::map<std::string, int> m_ports;
    pid_t m_pid = -1;
    int m_stdin = -1;
};

} // namespace testsupport
