#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>
#include <vector>

namespace pf {

// The identifier the Java side gives the device, and its digest.
class DeviceID : public lang::Object
{
public:
    class Impl : public lang::Object
    {
    };

    DeviceID();
    ~DeviceID() override;

    static bool isSupported() { return true; }
    // Stands for a device that offers no identifier.
    static std::string emptyID() { return "unavailable"; }

    // The id's UTF-8 bytes without a terminating zero; emptyID() when Java
    // has none.
    std::vector<char> getDeviceID();
    // SHA-1 of getDeviceID() as 40 upper-case hexadecimal digits.
    std::string getDeviceIDHash();

private:
    lang::Ptr<Impl> m_impl;
};

} // namespace pf
