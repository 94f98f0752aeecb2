#pragma once

#include "util/BaseN.h"

#include <string>

namespace util {

// Upper-case hexadecimal, high nibble first.
class Base16
{
public:
    static std::string encode(const std::string& bytes) { return sm_impl.encode(bytes); }
    // Throws lang::Exception for a character outside "0123456789ABCDEF".
    static std::string decode(const std::string& text) { return sm_impl.decode(text); }

private:
    static const BaseN<1, 2> sm_impl;
};

} // namespace util
