#pragma once

#include "lang/Exception.h"

namespace lang {

// Malformed message patterns and malformed numbers.
class FormatException : public Exception
{
public:
    explicit FormatException(const Format& msg) : Exception(msg) {}
};

} // namespace lang
