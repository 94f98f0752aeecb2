// net::HttpRequest::get of a 50 MB body over loopback beside the curl command, both
// from the same server in this process: once with a Content-Length, once without
// one (the connection's end ends the body).
#include "support/jvm/Jvm.h"

#include "io/RootFolders.h"
#include "net/HttpRequest.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// 50 << 20 is 52428800 bytes; size_t is applied first so that the shift is done in that type.
constexpr size_t BODY_BYTES = size_t(50) << 20;

// Answers every connection with the body, then closes it.
class Server
{
public:
    Server() : m_body(BODY_BYTES, 'x')
    {
        // One byte in each 4096 is changed, so the body is not one repeated character. i >> 12 is
        // the block number: i = 8192 is block 2 and gets 'c', and the letters start again after 26
        // blocks.
        for (size_t i = 0; i < m_body.size(); i += 4096)
            m_body[i] = static_cast<char>('a' + (i >> 12) % 26);
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port in the zeroed address is 0, so the system picks a free one; getsockname then
        // writes the chosen port back into address for url to use.
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(m_socket, 16) != 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no server socket");
        m_port = ntohs(address.sin_port);
        // The thread starts last because serve uses the listening socket and the body straight
        // away.
        m_thread = std::thread([this] { serve(); });
    }
    ~Server()
    {
        // The flag must be set before the shutdown, which wakes a blocked accept with an error on
        // Linux. serve then goes back to its loop condition, sees the flag and returns, so the
        // join can finish.
        m_stop = true;
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        m_thread.join();
    }

    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    // Handles one client at a time on the server thread; further connections wait in the listen
    // backlog.
    void serve()
    {
        while (!m_stop) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            // The request may arrive in pieces. Searching all the text gathered so far also finds
            // a blank line split between two reads.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // Only a request that begins with this path gets a Content-Length. Another path, such
            // as /close, gets the same body without one.
            const bool withLength = request.find("GET /length") == 0;
            std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (withLength)
                head += "Content-Length: " + std::to_string(m_body.size()) + "\r\n";
            head += "\r\n";
            sendAll(client, head.data(), head.size());
            sendAll(client, m_body.data(), m_body.size());
            // For a response without a length, this close is what tells the client that the body
            // is complete.
            close(client);
        }
    }

    static void sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            // send may take only part of the data, so the loop moves on by what was taken.
            // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a
            // SIGPIPE that would end the process.
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    std::string m_body;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Borrowed, not owned: main points it at its local Server just for the benchmark run, so the
// benchmark functions must not be called outside that span.
Server* s_server = nullptr;

void BM_HttpRequestGet(benchmark::State& state, const char* path)
{
    net::HttpRequest request;
    for (auto _ : state) {
        const net::HttpResponse r = request.get(s_server->url(path));
        if (r.body.size() != BODY_BYTES)
            state.SkipWithError("short body");
        benchmark::DoNotOptimize(r.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BODY_BYTES));
}
// Wall time is used because the body is sent by another thread and much of the work is waiting on
// the socket, which this thread's CPU time would miss.
BENCHMARK_CAPTURE(BM_HttpRequestGet, length, "/length")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HttpRequestGet, no_length, "/close")->Unit(benchmark::kMillisecond)->UseRealTime();

// The curl command as a user would run it, body to /dev/null; and, doing the same job
// as a body kept in memory, to a file in /dev/shm (its pages are new memory too).
void BM_CurlCommand(benchmark::State& state, const char* path, const char* output)
{
    // -f makes curl exit with an error on an HTTP failure status, which the check on system's
    // result relies on. Each iteration also pays for starting a shell and curl.
    const std::string command = std::string("curl -s -f -o ") + output + " '" + s_server->url(path) + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(BODY_BYTES));
}
BENCHMARK_CAPTURE(BM_CurlCommand, length, "/length", "/dev/null")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CurlCommand, no_length, "/close", "/dev/null")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CurlCommand, length_to_memory, "/length", "/dev/shm/catapax-netbench-body")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A bundle with a certificate file for the first request to copy (plain HTTP needs none).
    char folder[] = "/tmp/catapax-netbench-XXXXXX";
    // mkdtemp overwrites the X characters in place, so folder has to be a writable array.
    if (!mkdtemp(folder))
        return 1;
    const std::string root = folder;
    std::system(("mkdir -p " + root + "/bundle/data/certificates " + root + "/appdata && : > " + root +
                 "/bundle/data/certificates/cacert.pem")
                    .c_str());
    testjvm::start();
    testjvm::setBundleFolder(root + "/bundle");
    io::detail::setAppdataPath(root + "/appdata");
    {
        // The inner scope destroys the server, and so joins its thread, before the JVM is stopped.
        Server server;
        s_server = &server;
        benchmark::RunSpecifiedBenchmarks();
        s_server = nullptr;
    }
    testjvm::stop();
    std::system(("rm -rf " + root + " /dev/shm/catapax-netbench-body").c_str());
    benchmark::Shutdown();
    return 0;
}
