#pragma once

#include "lang/Exception.h"

namespace java {

// A failed JNI call. Building one takes the Java exception pending on this
// thread, if any, and clears it; its toString text becomes the message.
class JavaException : public lang::Exception
{
public:
    JavaException();
    explicit JavaException(const lang::Format& msg);
};

} // namespace java
