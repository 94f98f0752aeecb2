#include "cloud/Cloud.h"

#include "cloud/HttpClient.h"

#include <atomic>
#include <mutex>

namespace cirrel {

namespace {

constexpr int DEFAULT_REQUEST_TIMEOUT_MS = 30000;

std::atomic<int> s_requestTimeout{0};

struct HashKey
{
    std::mutex mutex;
    std::string value = CATAPAX_CLOUD_REQUEST_HASH_KEY;
};

HashKey& hashKey()
{
    static HashKey key;
    return key;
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
    return k.value;
}

} // namespace cirrel
