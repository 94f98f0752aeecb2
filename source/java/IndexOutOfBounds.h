#pragma once

#include "java/JavaException.h"

#include <string>

namespace java {

class IndexOutOfBounds : public JavaException
{
public:
    // The range [start, end) that the JNI function refused.
    IndexOutOfBounds(const std::string& function, long long start, long long end)
        : JavaException(lang::Format("{0}: range [{1},{2}) is out of bounds", function, start, end))
    {
    }
};

} // namespace java
