#pragma once

#include "io/ByteArrayInputStream.h"
#include "io/InputStream.h"

#include <string>

namespace net {

class HttpRequest;

// The body of one GET, fetched whole at construction and read from memory.
class HttpFileInputStream : public io::InputStream
{
public:
    // Any status but 200 throws net::HttpRequestException "Creating
    // HttpFileInputStream failed with status: {0} URL: {1}"; transport failures
    // pass out as the request throws them. The one-argument form uses a request
    // of its own with the default time limits.
    explicit HttpFileInputStream(const std::string& url);
    HttpFileInputStream(const std::string& url, HttpRequest& request);
    ~HttpFileInputStream() override;

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The URL.
    std::string toString() const override;

private:
    void fetch(HttpRequest& request);

    io::ByteArrayInputStream m_body;
    std::string m_url;
};

} // namespace net
