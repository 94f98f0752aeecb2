/*
 * Keeps the process-wide settings and the shared HttpClient in static storage. The hash key and
 * the URL each sit beside their own mutex in a function-local static, built on first use, so a
 * call made during static initialisation works too; the timeout is a plain atomic.
 */
#include "cloud/Cloud.h"

#include "cloud/HttpClient.h"

#include <atomic>
#include <mutex>

namespace cirrel {

namespace detail {

// Generated from the build's setting, built in code on every call.
std::string builtInRequestHashKey();

} // namespace detail

namespace {

constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 30000;

// 0 stands for not set: HttpClient then leaves a request's own 0 as it is. The 30000 default comes
// in only through setRequestTimeout.
std::atomic<int> s_requestTimeout{0};

struct HashKey
{
    std::mutex mutex;
    std::string value = detail::builtInRequestHashKey();
};

HashKey& hashKey()
{
    static HashKey key;
    return key;
}

struct ServerUrl
{
    std::mutex mutex;
    std::string value = CATAPAX_CLOUD_SERVER_URL;
};

ServerUrl& serverUrlSetting()
{
    static ServerUrl url;
    return url;
}

} // namespace

int Cloud::setRequestTimeout(int ms)
{
    const int value = ms > 0 ? ms : DEFAULT_REQUEST_TIMEOUT_MS;
    s_requestTimeout = value;
    return value;
}

int Cloud::requestTimeout()
{
    return s_requestTimeout;
}

HttpClient* Cloud::getClientInstance()
{
    static HttpClient client;
    return &client;
}

void Cloud::setRequestHashKey(const std::string& key)
{
    HashKey& k = hashKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    k.value = key;
}

std::string Cloud::requestHashKey()
{
    HashKey& k = hashKey();
    std::lock_guard<std::mutex> lock(k.mutex);
    // The copy is made before the lock is released, so a later setRequestHashKey cannot change the
    // string under the caller.
    return k.value;
}

void Cloud::setServerUrl(const std::string& url)
{
    ServerUrl& u = serverUrlSetting();
    std::lock_guard<std::mutex> lock(u.mutex);
    u.value = url;
}

std::string Cloud::serverUrl()
{
    ServerUrl& u = serverUrlSetting();
    std::lock_guard<std::mutex> lock(u.mutex);
    return u.value;
}

} // namespace cirrel
