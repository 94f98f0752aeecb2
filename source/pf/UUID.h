#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// New random UUID texts, from the Java side.
class UUID : public lang::Object
{
public:
    class Impl : public lang::Object
    {
    };

    UUID();
    ~UUID() override;

    static bool isSupported() { return true; }

    // 36 characters: lower-case hexadecimal in groups of 8, 4, 4, 4 and 12.
    std::string generateUUID();

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace pf
