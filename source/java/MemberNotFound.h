/*
 * Reports a failed member lookup by kind, name and signature, unless the Java exception still
 * pending supplies the message.
 */
#pragma once

#include "java/JavaException.h"

#include <string>

namespace java {

class MemberNotFound : public JavaException
{
public:
    // kind: "Method", "StaticMethod" or "StaticField".
    MemberNotFound(const std::string& kind, const std::string& name, const std::string& signature)
        : JavaException(lang::Format("{0} \"{1}\" with signature \"{2}\" not found", kind, name, signature))
    {
    }
};

} // namespace java
