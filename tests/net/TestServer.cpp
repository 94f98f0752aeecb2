/*
 * Runs a Python HTTP/HTTPS server as a child process for the lifetime of the object. The
 * constructor makes fresh certificates in a temporary folder, starts the child with pipes on its
 * stdin and stdout, and reads the chosen ports from its first output line. The stdin pipe stays
 * open because closing it is the signal to end, which the destructor gives before it reaps the
 * child.
 */
#include "TestServer.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace nettest {

namespace {

// RSA 2048, SHA-256; a CA and its signed server certificates.
const char* const s_makeCertificates = R"(set -e
cd "$1"
ca() {
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=$1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$2.key" -out "$2.pem"
}
server() {
  openssl req -newkey rsa:2048 -sha256 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -sha256 -days 2 -in "$1.csr" -CA "$4.pem" -CAkey "$4.key" -CAcreateserial \
    -extfile "$1.ext" -out "$1.pem"
}
ca "Catapax Test CA" ca
ca "Catapax Other CA" otherca
server https 127.0.0.1 "IP:127.0.0.1,DNS:localhost" ca
server wronghost other.invalid "DNS:other.invalid" ca
server rogue 127.0.0.1 "IP:127.0.0.1,DNS:localhost" otherca
)";

// One line from fd, waiting at most timeoutMs in all.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    // A pass either waits up to 100 ms or takes one byte, and both count as 100. With 20000 that
    // makes 200 passes, which also bounds the length of the line.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        // A child that exits early gives end of file here, so the wait ends at once with the text
        // read so far.
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    throw std::runtime_error("the test server did not start: " + line);
}

} // namespace

TestServer::TestServer()
{
    const std::string script = m_dir.file("make-certificates.sh");
    testsupport::writeText(script, s_makeCertificates);
    // The script runs under "set -e", so the first failing openssl command gives a non-zero
    // status.
    if (testsupport::runCommand("sh " + script + " " + m_dir.path() + " >/dev/null 2>&1") != 0)
        throw std::runtime_error("openssl could not make the test certificates");
    m_ca = testsupport::readText(m_dir.file("ca.pem"));

    std::vector<std::string> args = {"python3", testsupport::sourceDir() + "/tests/net/http_test_server.py"};
    for (const char* name : {"https", "wronghost", "rogue"})
        args.push_back(std::string(name) + "=" + m_dir.file(std::string(name) + ".pem") + ":" +
                       m_dir.file(std::string(name) + ".key"));
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change from here until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child held in[1], it
    // would never see its own input end. The dup2 copies on 0 and 1 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int err = posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; with out[1] still open here, readLine could not see the
    // child's exit as end of file.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (err != 0) {
        close(out[0]);
        m_pid = -1;
        throw std::runtime_error("python3 could not be started");
    }
    std::string line;
    try {
        line = readLine(out[0], 20000);
    } catch (...) {
        close(out[0]);
        throw;
    }
    close(out[0]);
    // "ports http=1234 https=1235 ..."
    size_t pos = line.find(' ');
    // For "ports http=1234 https=1235", pos is 5, eq 10 and end 15, which gives "http" and 1234.
    // At the last entry end is npos, and substr takes the rest of the line.
    while (pos != std::string::npos) {
        const size_t eq = line.find('=', pos);
        const size_t end = line.find(' ', pos + 1);
        m_ports[line.substr(pos + 1, eq - pos - 1)] = std::stoi(line.substr(eq + 1, end - eq - 1));
        pos = end;
    }
    if (m_ports.size() != 4)
        throw std::runtime_error("unexpected answer from the test server: " + line);
}

TestServer::~TestServer()
{
    if (m_stdin >= 0)
        close(m_stdin);
    // waitpid and kill give zero and negative ids a wider meaning than one process, so they must
    // not get that far.
    if (m_pid <= 0)
        return;
    // Closing its input ends the server; it is killed if it lingers.
    for (int i = 0; i < 50; ++i) {
        // Fifty polls 100 ms apart give the server about five seconds to exit.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        usleep(100000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

int TestServer::port(const std::string& kind) const
{
    return m_ports.at(kind);
}

std::string TestServer::url(const std::string& kind, const std::string& path, const std::string& host) const
{
    // Every kind but "http" is served over TLS and differs by certificate. An unknown kind makes
    // port throw std::out_of_range.
    const std::string scheme = kind == "http" ? "http" : "https";
    return scheme + "://" + host + ":" + std::to_string(port(kind)) + path;
}

} // namespace nettest
