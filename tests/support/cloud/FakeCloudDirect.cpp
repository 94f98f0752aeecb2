#include "support/cloud/FakeCloudServer.h"

#include "cloud/Cloud.h"
#include "cloud/HttpClient.h"
#include "cloud/NetworkAccessProxy.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

// Without a JVM the bundle cannot be read, so the HTTP layer would find no
// certificates: the SDK's requests go to the fake through a network of this file
// instead, trusting the fake's CA alone, as the bundle's copy would.
namespace testsupport {

namespace {

size_t receive(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

class DirectNetwork : public cirrel::NetworkAccessProxy
{
public:
    explicit DirectNetwork(const std::string& caFile) : m_caFile(caFile) {}

    net::HttpResponse get(const std::string& url, const std::set<std::string>& headers, int timeoutMs) override
    {
        return perform(url, nullptr, headers, timeoutMs);
    }

    net::HttpResponse post(const std::string& url, const std::string& body, const std::set<std::string>& headers,
                           int timeoutMs) override
    {
        return perform(url, &body, headers, timeoutMs);
    }

private:
    net::HttpResponse perform(const std::string& url, const std::string* body, const std::set<std::string>& headers,
                              int timeoutMs)
    {
        static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(initialised ? curl_easy_init() : nullptr,
                                                                  &curl_easy_cleanup);
        if (!handle)
            throw std::runtime_error("curl_easy_init failed");
        CURL* h = handle.get();
        curl_slist* list = nullptr;
        for (const std::string& line : headers)
            list = curl_slist_append(list, line.c_str());
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lines(list, &curl_slist_free_all);
        net::HttpResponse response;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        // The fake gives up on a held request after 20 s.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 60000L);
        if (timeoutMs > 0)
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receive);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
        if (body) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
        }
        const CURLcode result = curl_easy_perform(h);
        if (result != CURLE_OK)
            throw std::runtime_error(curl_easy_strerror(result));
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = static_cast<int>(status);
        response.effectiveUrl = url;
        return response;
    }

    const std::string m_caFile;
};

} // namespace

void detail::useBundleFolder(const std::string& folder)
{
    // The folder and its CA stay the same for the whole run: one network serves every test.
    static const bool installed = [&] {
        cirrel::Cloud::getClientInstance()->setNetworkAccessProxy(
            new DirectNetwork(folder + "/data/certificates/cacert.pem"));
        return true;
    }();
    (void)installed;
}

} // namespace testsupport
