#pragma once

#include "java/JavaException.h"

#include <string>

namespace java {

class OutOfMemory : public JavaException
{
public:
    // function: the JNI function that returned nothing.
    explicit OutOfMemory(const std::string& function) : JavaException(lang::Format("{0}: out of memory", function)) {}
};

} // namespace java
