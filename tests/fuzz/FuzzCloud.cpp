/*
 * Stands in for the cloud SDK's network: the proxy that setUp installs logs each request and
 * answers with a copy of the reply stored last. Reply, log and folder path sit in one process-wide
 * object, and its mutex guards the first two. A target calls setUp first, since clearFolder works
 * on the path it stores; then it sets replies, drives the SDK through an Identity and empties the
 * log with takeRequests.
 */
#include "FuzzCloud.h"

#include "cloud/Cloud.h"
#include "cloud/CloudServiceException.h"
#include "cloud/HttpClient.h"
#include "cloud/NetworkAccessProxy.h"
#include "io/RootFolders.h"
#include "util/JSON.h"
#include "util/RegistryAccessor.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace fuzzcloud {

namespace {

struct Shared
{
    std::mutex mutex;
    net::HttpResponse reply;
    std::vector<std::string> requests;
    std::string folder;
};

Shared& shared()
{
    // Built on the first call, so no other static object has to exist before it.
    static Shared s;
    return s;
}

class ReplyProxy : public cirrel::NetworkAccessProxy
{
public:
    net::HttpResponse get(const std::string& url, const std::set<std::string>&, int) override
    {
        return answer("GET " + url);
    }
    net::HttpResponse post(const std::string& url, const std::string& body, const std::set<std::string>&,
                           int) override
    {
        return answer("POST " + url + " " + body);
    }

private:
    static net::HttpResponse answer(const std::string& request)
    {
        // One lock covers both the log entry and the copy of the reply, so a setReply from another
        // thread can't change the reply halfway.
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.requests.push_back(request);
        return s.reply;
    }
};

} // namespace

void setUp()
{
    Shared& s = shared();
    // A stored path marks the set-up as done; a second call would otherwise make another folder.
    if (!s.folder.empty())
        return;
    // /dev/shm when there is one: the registry is written at every accessor's end.
    const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fuzz-cloud-XXXXXX";
    // mkdtemp writes the real name over the six X's, so pattern is the folder's path afterwards.
    if (!mkdtemp(pattern.data()))
        std::abort();
    s.folder = pattern;
    io::detail::setAppdataPath(s.folder);
    // 32 bytes, 0xA0 up to 0xBF: the length a 256-bit AES key needs.
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(0xA0 + i);
    util::RegistryAccessor::setRegistryKey(key);
    cirrel::Cloud::setServerUrl(SERVER);
    cirrel::Cloud::getClientInstance()->setNetworkAccessProxy(new ReplyProxy);
    setReply("");
}

const std::string& folder()
{
    return shared().folder;
}

void clearFolder()
{
    // A file that can't be removed is skipped instead of raising an exception in the target.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(shared().folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

void setReply(const std::string& body, int status, const std::vector<std::string>& headers)
{
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Starts from a fresh response, so nothing of the previous reply stays.
    s.reply = net::HttpResponse();
    s.reply.statusCode = status;
    s.reply.body = body;
    s.reply.headers = headers;
}

std::vector<std::string> takeRequests()
{
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> out;
    // The swap hands over the log and leaves it empty in one step.
    out.swap(s.requests);
    return out;
}

Identity::Identity(const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        services[name] = cirrel::ServiceConfiguration(name, std::string(SERVER) + "/" + name + "/", {});
    updateTokens(cirrel::Tokens("fuzz-access", "fuzz-refresh", 0));
}

cirrel::ServiceConfiguration Identity::getServiceConfiguration(const std::string& name) const
{
    const auto it = services.find(name);
    if (it == services.end())
        throw cirrel::CloudServiceException("Service " + name + " is not available with this identity", -1);
    return it->second;
}

bool Identity::isServiceAvailable(const std::string& name) const
{
    return services.count(name) != 0;
}

std::map<std::string, cirrel::ServiceConfiguration> Identity::getAllServiceConfigurations() const
{
    return services;
}

std::string throughJSONText(const std::string& text)
{
    const util::JSON list(util::JSON::ArrayType{util::JSON(text)});
    return util::JSON().parse(list.toString(false)).getString(0u);
}

std::vector<std::string> split(const uint8_t* data, size_t size, char separator)
{
    // Starts with one part, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b", and
    // empty input one empty part.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<char>(data[i]) == separator)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    return parts;
}

void fault(const char* what, const std::string& detail)
{
    // c_str() ends the printed detail at its first zero byte, even before the 600.
    std::fprintf(stderr, "fuzz fault: %s\n%s\n", what, detail.substr(0, 600).c_str());
    std::abort();
}

} // namespace fuzzcloud
