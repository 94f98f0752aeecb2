#pragma once

#include "lang/Object.h"
#include "lang/Ptr.h"

#include <string>

namespace pf {

// Operating system, maker, model and screen density of the device.
class DeviceInfo : public lang::Object
{
public:
    class DeviceInfoImpl : public lang::Object
    {
    public:
        // The text of a static String field; "Unknown" for any failure or null.
        static std::string getStaticField(const std::string& classPath, const std::string& fieldName);
    };

    DeviceInfo();
    ~DeviceInfo() override;

    static bool isSupported() { return true; }

    std::string getOSName() const { return "Android"; }
    int getPPI() const;
    // These three never throw.
    std::string getManufacturer() const;
    std::string getModel() const;
    std::string getOSVersion() const;

private:
    lang::Ptr<DeviceInfoImpl> m_impl;
};

} // namespace pf
