#pragma once

#include "lang/Exception.h"

namespace net {

// Failure of an HTTP request: creation, a malformed header or the transfer itself.
class HttpRequestException : public lang::Exception
{
public:
    explicit HttpRequestException(const lang::Format& msg) : lang::Exception(msg) {}
};

} // namespace net
