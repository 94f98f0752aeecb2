#pragma once

#include "lang/Throwable.h"

namespace lang {

// The general kind of failure that engine code throws.
class Exception : public Throwable
{
public:
    Exception() = default;
    explicit Exception(const Format& msg) : Throwable(msg) {}
};

template <class E>
[[noreturn]] void throwError(E e)
{
    throw e;
}

} // namespace lang
