#pragma once

#include "util/BaseN.h"

#include <string>

namespace util {

// The URL- and file-name-safe alphabet ("-" and "_"), "=" padding.
class Base64
{
public:
    static std::string encode(const std::string& bytes) { return sm_impl.encode(bytes); }
    // Throws lang::Exception for a character outside the alphabet, "+" and "/" included.
    static std::string decode(const std::string& text) { return sm_impl.decode(text); }

private:
    static const BaseN<3, 4> sm_impl;
};

} // namespace util
