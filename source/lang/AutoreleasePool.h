#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

namespace lang {

// Per-thread scope object; nothing to release on this platform.
class AutoreleasePool : public Object
{
public:
    class Impl : public Object
    {
    };

    AutoreleasePool() : m_impl(new Impl) {}

private:
    Ptr<Impl> m_impl;
};

} // namespace lang
