/*
 * Runs a Python server once per test binary and gives tests a C++ handle on it. Linking this unit
 * registers the environment. SetUp() makes the temporary folders, starts the process and copies
 * its CA into the bundle folder, and TearDown() undoes this. Queueing replies, reading the
 * journal, releasing held requests and seeding state all go through control(), which makes one
 * blocking HTTP exchange with the server's control port and throws unless the status is 200. URLs,
 * ports and file paths depend on the process and the folders, so they can be used only between
 * SetUp() and TearDown().
 */
#include "support/cloud/FakeCloudServer.h"

#include "support/Files.h"

#include "io/RootFolders.h"
#include "net/CertificateCopy.h"
#include "util/Base64.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

namespace {

// Changes ASCII letters only, whatever the locale, which is enough to compare header names.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// HTTP/1.0 over loopback: the control port closes the connection after each answer.
std::string exchange(int port, const std::string& method, const std::string& path, const std::string& body,
                     int& status)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // With 20 seconds on each blocking send or receive, a stuck server ends in an exception and
    // not in a hung test run.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("the fake cloud's control port does not answer");
    }
    const std::string request = method + " " + path + " HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nContent-Type: application/json\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
        // send() may take only part of the request, hence the loop. MSG_NOSIGNAL turns a
        // connection closed by the peer into an error return; without it SIGPIPE would kill the
        // test binary.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            close(fd);
            throw std::runtime_error("sending to the fake cloud failed");
        }
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            close(fd);
            throw std::runtime_error("reading from the fake cloud failed");
        }
        // Zero means the server closed the connection, which is the only end mark used here: the
        // answer's Content-Length is never read.
        if (n == 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    // Closed before parsing, so the exceptions below cannot leak the descriptor.
    close(fd);
    const size_t space = answer.find(' ');
    const size_t end = answer.find("\r\n\r\n");
    if (space == std::string::npos || end == std::string::npos)
        throw std::runtime_error("bad answer from the fake cloud: " + answer);
    // The status is the three characters after the first space: in "HTTP/1.0 200 OK" the space is
    // at 8, so characters 9 to 11 give 200.
    status = std::stoi(answer.substr(space + 1, 3));
    return answer.substr(end + 4);
}

// Registered before main() runs the tests: linking this unit starts the fake cloud.
FakeCloud& s_registered = FakeCloud::instance();

} // namespace

std::string FakeCloud::JournalEntry::header(const std::string& name) const
{
    // The colon belongs to the prefix, so "Content" does not match a "Content-Type" line. For
    // "content-type" the prefix has 13 characters; in "Content-Type: text/plain" the value search
    // starts at 13, skips one space and returns "text/plain".
    const std::string prefix = lower(name) + ":";
    for (const std::string& line : headers)
        if (lower(line.substr(0, prefix.size())) == prefix) {
            size_t start = prefix.size();
            while (start < line.size() && line[start] == ' ')
                ++start;
            return line.substr(start);
        }
    return "";
}

// Tells a header sent with an empty value from one not sent at all; header() returns "" for both.
bool FakeCloud::JournalEntry::hasHeader(const std::string& name) const
{
    const std::string prefix = lower(name) + ":";
    for (const std::string& line : headers)
        if (lower(line.substr(0, prefix.size())) == prefix)
            return true;
    return false;
}

FakeCloud& FakeCloud::instance()
{
    // gtest takes ownership of the environment and deletes it, so only a plain pointer is kept
    // here. The static makes sure it is registered once, however many callers there are.
    static FakeCloud* const cloud = static_cast<FakeCloud*>(::testing::AddGlobalTestEnvironment(new FakeCloud));
    return *cloud;
}

void FakeCloud::SetUp()
{
    m_folders = std::make_unique<TempDir>();
    // mkdir() creates one level only, so each parent stands before its children.
    for (const char* dir : {"/bundle", "/bundle/data", "/bundle/data/certificates", "/appdata", "/cloud"})
        mkdir((m_folders->path() + dir).c_str(), 0755);
    m_process = std::make_unique<ServerProcess>(std::vector<std::string>{
        "python3", sourceDir() + "/tests/support/cloud/fake_cloud.py", "--dir", m_folders->file("cloud")});
    // ca.pem comes from the folder passed as --dir, so the copy has to follow the start of the
    // process.
    writeText(bundleFile("data/certificates/cacert.pem"), readText(m_folders->file("cloud/ca.pem")));
    useFolders();
}

void FakeCloud::useFolders()
{
    // An empty app-data folder, as for a test run alone: no registry, no cached configuration.
    std::filesystem::remove_all(m_folders->file("appdata"));
    std::filesystem::create_directory(m_folders->file("appdata"));
    // Called before every test, but without a JVM only the first call takes effect, as the network
    // is then installed once. The bundle folder must therefore stay the same for the whole run.
    detail::useBundleFolder(m_folders->file("bundle"));
    io::detail::setAppdataPath(m_folders->file("appdata"));
    // The next request copies this bundle's CA, whatever an earlier test left.
    net::detail::processCertificates().reset();
}

void FakeCloud::TearDown()
{
    // The app-data path is moved away first, so that it does not point into a deleted folder. The
    // process goes before the folders because it was started on one of them.
    io::detail::setAppdataPath(".");
    net::detail::processCertificates().reset();
    m_process.reset();
    m_folders.reset();
}

std::string FakeCloud::url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port("https")) + path;
}

std::string FakeCloud::otherCaUrl(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port("other")) + path;
}

util::JSON FakeCloud::control(const std::string& method, const std::string& path, const std::string& body) const
{
    int status = 0;
    const std::string answer = exchange(port("control"), method, path, body, status);
    // The server's answer goes into the message, so a failing test shows why the request was
    // refused.
    if (status != 200)
        throw std::runtime_error("the fake cloud refused " + method + " " + path + ": " + answer);
    util::JSON value;
    value.parse(answer);
    return value;
}

void FakeCloud::queue(const Reply& reply)
{
    // An empty path leaves "releasedBy" out of the message, so only reply.hold decides whether the
    // request waits.
    queueUntil(reply, "");
}

void FakeCloud::queueUntil(const Reply& reply, const std::string& path)
{
    util::JSON value;
    value["method"] = reply.method;
    value["path"] = reply.path;
    value["status"] = static_cast<double>(reply.status);
    util::JSON::ArrayType headers;
    for (const std::string& line : reply.headers)
        headers.emplace_back(line);
    value["headers"] = headers;
    // Base64 carries bytes that JSON text could not, such as those of binary bodies; journal()
    // decodes request bodies in the same way.
    value["body"] = util::Base64::encode(reply.body);
    value["hold"] = reply.hold;
    if (!path.empty())
        value["releasedBy"] = path;
    control("POST", "/reply", value.toString(false));
}

bool FakeCloud::waitUntilHeld(const std::string& path, size_t count) const
{
    // 400 rounds of 25 ms make ten seconds, plus the time of the journal requests. Requests are
    // counted whatever their method, but those already released or abandoned do not count. A count
    // of 0 succeeds in the first round.
    for (int i = 0; i < 400; ++i) {
        size_t held = 0;
        for (const JournalEntry& e : journal())
            if (e.path == path && e.state == "held")
                ++held;
        if (held >= count)
            return true;
        usleep(25000);
    }
    return false;
}

size_t FakeCloud::requests(const std::string& path) const
{
    size_t n = 0;
    // Compares the path without regard to method or state, so held and abandoned requests count
    // too.
    for (const JournalEntry& e : journal())
        n += e.path == path;
    return n;
}

int FakeCloud::release(const std::string& method, const std::string& path)
{
    util::JSON value;
    // Empty strings are sent as they are and act as wildcards, unlike the path in queueUntil(),
    // which is left out when empty.
    value["method"] = method;
    value["path"] = path;
    return control("POST", "/release", value.toString(false)).getInt("released");
}

std::vector<FakeCloud::JournalEntry> FakeCloud::journal() const
{
    std::vector<JournalEntry> entries;
    // Kept in a named variable because the loop runs over its array: a temporary document would be
    // destroyed before the first round.
    const util::JSON all = control("GET", "/journal");
    for (const util::JSON& item : all.getArray()) {
        JournalEntry e;
        e.method = item.getString("method");
        e.target = item.getString("target");
        e.path = item.getString("path");
        // Each pair is an array of name and value. The vector keeps their order and any repeated
        // names.
        for (const util::JSON& pair : item.getArray("query"))
            e.query.emplace_back(pair.getString(0u), pair.getString(1u));
        for (const util::JSON& line : item.getArray("headers"))
            e.headers.push_back(line.getString());
        e.body = util::Base64::decode(item.getString("body"));
        e.state = item.getString("state");
        e.status = item.getInt("status");
        entries.push_back(std::move(e));
    }
    return entries;
}

void FakeCloud::reset()
{
    control("POST", "/reset");
}

util::JSON FakeCloud::state(const std::string& service) const
{
    return control("GET", "/state/" + service);
}

void FakeCloud::seed(const std::string& service, const util::JSON& state)
{
    control("PUT", "/state/" + service, state.toString(false));
}

std::string FakeCloud::bundleFile(const std::string& asset) const
{
    return m_folders->file("bundle/" + asset);
}

// The file lasts only until the next useFolders(), which empties this folder before every test.
std::string FakeCloud::appdataFile(const std::string& name) const
{
    return m_folders->file("appdata/" + name);
}

void FakeCloudThreadTest::SetUp()
{
    FakeCloud::instance().useFolders();
    FakeCloud::instance().reset();
}

} // namespace testsupport
