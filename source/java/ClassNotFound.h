/*
 * Reports a missing class by its path, unless a pending Java exception supplies the message.
 */
#pragma once

#include "java/JavaException.h"

#include <string>

namespace java {

class ClassNotFound : public JavaException
{
public:
    explicit ClassNotFound(const std::string& path) : JavaException(lang::Format("Class \"{0}\" not found", path)) {}
};

} // namespace java
