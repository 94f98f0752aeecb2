#pragma once

#include "lang/Exception.h"

namespace lang {

// The one exception that may leave a thread body without ending the process.
class ThreadInterruptedException : public Exception
{
public:
    ThreadInterruptedException() = default;
    explicit ThreadInterruptedException(const Format& msg) : Exception(msg) {}
};

} // namespace lang
