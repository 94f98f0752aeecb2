#pragma once

#include <stdexcept>
#include <string>

namespace cirrel {

// Every failure of the SDK. The code is the HTTP status of a refused request,
// or -1 when no usable HTTP answer exists.
class CloudServiceException : public std::runtime_error
{
public:
    CloudServiceException(const std::string& message, int code) : std::runtime_error(message), code(code) {}

    int code;
};

} // namespace cirrel
