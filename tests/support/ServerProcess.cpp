/*
 * Runs a test server as a child with pipes on its standard input and output. The constructor
 * returns only after the server has announced its ports, which are parsed into a map for port().
 * Holding the input pipe open keeps the server running, and stop() closes it and reaps the child.
 */
#include "support/ServerProcess.h"

#include "support/Files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// One line from fd, waiting at most timeoutMs in all.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    // Each round counts as 100 ms, even when a byte arrives at once. With 30000 there are 300
    // rounds, so the line can have at most 299 characters before its newline.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        // End of file means that the server closed its output, usually by exiting; the text read
        // so far goes into the exception.
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    throw std::runtime_error("the test server did not start: " + line);
}

} // namespace

void makeCertificates(const std::string& dir)
{
    if (runCommand("sh " + sourceDir() + "/tests/support/make_certificates.sh " + dir + " >/dev/null 2>&1") != 0)
        throw std::runtime_error("openssl could not make the test certificates");
}

ServerProcess::ServerProcess(const std::vector<std::string>& args)
{
    // argv needs writable char pointers, so they point into this copy, which must stay unchanged
    // until the spawn. args must hold at least the program's name.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Without O_CLOEXEC the child would inherit the write end of its own input pipe and never see
    // it close. The dup2 actions below leave descriptors 0 and 1 open across exec.
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const int err = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; if it kept out[1], a server that died early would give no
    // end of file.
    close(in[0]);
    close(out[1]);
    m_stdin = in[1];
    if (err != 0) {
        close(out[0]);
        close(m_stdin);
        m_stdin = -1;
        m_pid = -1;
        throw std::runtime_error(std::string(argv[0]) + " could not be started");
    }
    std::string line;
    try {
        line = readLine(out[0], 30000);
    } catch (...) {
        close(out[0]);
        // Called by hand, since the destructor does not run when the constructor throws.
        stop();
        throw;
    }
    close(out[0]);
    // "ports a=1234 b=1235 ..."
    if (line.rfind("ports ", 0) != 0) {
        stop();
        throw std::runtime_error("unexpected answer from the test server: " + line);
    }
    // For "ports a=1234 b=1235", pos is 5, eq 7 and end 12, giving "a" and 1234. For the last pair
    // end is npos, and substr then stops at the end of the line.
    size_t pos = line.find(' ');
    while (pos != std::string::npos) {
        const size_t eq = line.find('=', pos);
        const size_t end = line.find(' ', pos + 1);
        m_ports[line.substr(pos + 1, eq - pos - 1)] = std::stoi(line.substr(eq + 1, end - eq - 1));
        pos = end;
    }
}

ServerProcess::~ServerProcess()
{
    stop();
}

// Resets both members to -1, so a second call does nothing.
void ServerProcess::stop()
{
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
    if (m_pid <= 0)
        return;
    const pid_t pid = m_pid;
    m_pid = -1;
    // Closing its input ends the server; it is killed if it lingers.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

int ServerProcess::port(const std::string& name) const
{
    const auto it = m_ports.find(name);
    if (it == m_ports.end())
        throw std::runtime_error("the test server has no port " + name);
    return it->second;
}

} // namespace testsupport
